#pragma once

// The browser inside a chooser window: the path box with its up button on top, the list of the
// folder shown, and the file box with its "file:" label at the bottom, in the look of JUCE's own
// file browser. Every listed name is shown, entered and returned as itself, and what the user
// types is read by resolveTypedPath: a name in the folder shown, unless it begins with "/" or
// "~/". (JUCE's browser joins names with getChildFile, which reads a leading "~" as a home
// folder, in code that cannot be changed from outside; hence this one.)
//
// Nothing here touches the file system on the message thread, so a slow or stalled mount never
// holds the window. The folder shown is read by a ChooserFolderReader: rows appear as they are
// read, and the selection and a typed name stay while the list fills. A folder read again (Ctrl+H,
// the return of this program to the front, a new folder made) keeps its old rows until the new
// reading is complete. Every other question (what a typed name is, where a typed path leads, the
// Desktop folder's place) is answered by a ChooserAsker, and its answer is used only while the
// user's choice is still the one it was asked for. A folder that turns out not to be there is
// said to be gone (when this chooser saw it) or not to exist, and the nearest folder above it that
// is there is shown instead. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/platform/FolderListing.h"
#include "uikit/ChooserAsker.h"
#include "uikit/ChooserFileList.h"
#include "uikit/ChooserFolderReader.h"

#include <functional>
#include <memory>
#include <optional>

class LiteralFileBrowser : public juce::Component,
                           private juce::Timer
{
public:
    /** flags: juce::FileBrowserComponent's, openMode or saveMode with canSelectFiles and/or
        canSelectDirectories. An initial folder is shown; an initial file is proposed in the file
        box with its folder shown; none shows the working folder. In save mode with files the
        initial is first taken as a proposed file, else as a folder, until the file system says.
        filePatterns selects the files listed ("*.txt"); folders are always listed.
    */
    LiteralFileBrowser (int flags, const juce::File& initialFileOrFolder, const juce::String& filePatterns);
    /** Disarms the reader and the asker (without waiting for their threads) and the front check. */
    ~LiteralFileBrowser() override;

    //==============================================================================
    /** The folder shown. */
    const juce::File& getRoot() const noexcept { return root; }
    /** Shows this folder and starts reading it (reading it again when it is the one shown); it
        joins the path list once it has proved to be there. seenToExist: this chooser has seen the
        folder (a listed row, a folder shown before): if it is not there, it was moved or deleted.
    */
    void setRoot (const juce::File& folder, bool seenToExist = true);
    /** Shows the folder above the one shown. */
    void goUp();
    /** Reads the folder shown again; its rows stay until the new reading is complete. */
    void refresh();
    /** True while the folder shown is being read. */
    bool isReading() const noexcept { return reader != nullptr; }
    /** True while the folder is read or a question about the file system waits for its answer. */
    bool isBusy() const { return isReading() || asker.isBusy(); }
    /** Puts a name into the file box and selects its row when it is listed (or once it is). */
    void setFileName (const juce::String& name);

    //==============================================================================
    /** The file the user has chosen: the folder shown when folders can be chosen and the file box
        is empty; the row's entry when the box still holds the name a row put there; otherwise
        what the box's text names (resolveTypedPath). Empty when the box names a listed entry that
        cannot be handed on (a name that is not UTF-8).
    */
    juce::File getSelectedFile() const;
    /** What is known of the chosen file: from the listing or an answer of the asker; nothing
        while it is being asked.
    */
    std::optional<FileKind> knownKindOfChoice() const;
    /** Whether the dialog's action may go ahead with a file of this kind: a folder only where
        folders can be chosen; a file only where files can, and in open mode only one that exists.
    */
    bool isValidChoice (const juce::File& chosen, FileKind kind) const;
    /** True when the choice is known to be one the action cannot take (while it is being asked,
        false: the action asks again anyway).
    */
    bool choiceIsKnownInvalid() const;
    /** The dialog's action found, just now, that its choice is of this kind and cannot be taken:
        a folder shown or a listed folder that has gone is said to be gone and read again.
    */
    void choiceRefused (const juce::File& chosen, FileKind kind);
    /** Learns the kind of a file from an answer, for the buttons. */
    void learnKind (const juce::File& file, FileKind kind);
    bool isSaveMode() const noexcept;
    /** "Open", "Save" or "Choose", as JUCE's browser says. */
    juce::String getActionVerb() const;

    /** Asks the file system a question off the message thread (ChooserAsker::ask); the answer
        runs while this browser lives.
    */
    template <typename Result>
    void ask (const char* key, std::function<Result()> work, std::function<void (std::optional<Result>)> answer)
    {
        asker.ask<Result> (key, std::move (work), std::move (answer));
    }

    /** The file box's text. */
    juce::String getFileBoxText() const { return fileBox.getText(); }
    /** Whether names beginning with "." are listed (Ctrl+H switches). */
    bool showsHiddenFiles() const noexcept { return rules.showHidden; }

    /** The selection, the folder shown, its rows, the file box or what is known of the choice
        changed.
    */
    std::function<void()> onChange;
    /** The user asked for the dialog's action: a file row double-clicked, or Return in the file box
        on a name that is not a folder.
    */
    std::function<void()> onActionRequested;
    /** Something the user should read (a folder gone, a name that cannot be used) goes to this
        handler: the dialog shows it over itself. What was said before a handler was set (a
        thread that could not start) is handed to it at once.
    */
    using WarningHandler = std::function<void (const juce::String& title, const juce::String& message)>;
    void setWarningHandler (WarningHandler handler);

    /** The parts, for the dialog around the browser and for tests. */
    ChooserFileList& getFileList() noexcept { return fileList; }
    juce::TextEditor& getFileBox() noexcept { return fileBox; }
    juce::ComboBox& getPathBox() noexcept { return pathBox; }
    juce::Button* getUpButton() noexcept { return upButton.get(); }
    juce::Label& getFileLabel() noexcept { return fileLabel; }

    //==============================================================================
    /** The path box, up button, list and file box at their places. */
    void resized() override;
    /** Takes the look-and-feel's up button and browser colours. */
    void lookAndFeelChanged() override;
    /** Ctrl+H shows or hides names beginning with "."; returns whether the key was used. */
    bool keyPressed (const juce::KeyPress&) override;

private:
    //==============================================================================
    // Setting up
    void buildPathBox();
    void buildFileBox();
    void buildFileList();
    void askForDesktopFolder();
    void rebuildPathList();
    void makeUpButton();
    void updateUpButton();
    void showInitial (const juce::File& initialFileOrFolder);

    //==============================================================================
    // Reading the folder shown
    void startReading (bool keepRowsUntilRead);
    void readingCouldNotStart (int error);
    void rowsArrived (std::vector<ChooserEntry> run, const std::vector<size_t>& places);
    void readingEnded (int error);
    void folderProvedThere();
    void folderNotThere();
    void rememberInPathList (const juce::File& folder);
    /** Reads the folder again when this program comes back to the front, as JUCE's browser does:
        what the user did meanwhile in another program shows.
    */
    void timerCallback() override;

    //==============================================================================
    // What the user does
    void pathBoxChanged();
    void goToTypedPath (const juce::String& typed);
    void fileBoxChanged();
    void fileBoxReturn();
    void rowSelected();
    void entryActivated (const ChooserEntry& entry);
    void enterFolder (const juce::File& folder, bool clearBox);
    void clearFileBox();
    void tellChange();
    void askAboutChoice();
    void warn (const juce::String& title, const juce::String& message);

    bool allows (int flag) const noexcept { return (flags & flag) != 0; }

    //==============================================================================
    int flags;
    ChooserListingRules rules;
    juce::File root;
    bool wasForeground = true;

    ChooserAsker asker;
    std::unique_ptr<ChooserFolderReader> reader;
    /** A folder read again keeps its rows on screen; the new ones gather here until complete. */
    std::optional<std::vector<ChooserEntry>> rowsOfRereading;
    /** The folder shown joins the path list once its reading shows it is there. */
    bool rootJoinsPathList = false;
    /** The folder shown has been seen to be there (by this chooser, before or by its reading). */
    bool rootSeen = false;
    /** The folder shown is the initial one, which may yet prove to be a file (or nothing) proposed
        in its folder.
    */
    bool rootMayBeProposedFile = false;
    /** Set while the browser climbs from a folder not there: it is said once, not for each step. */
    bool climbingFromMissingFolder = false;

    /** The name a selected row put into the file box, with that row's entry: while the box still
        holds exactly this text, it stands for that entry, whatever its bytes.
    */
    std::optional<std::pair<juce::String, ChooserEntry>> boxFromRow;
    WarningHandler warningHandler;
    std::vector<std::pair<juce::String, juce::String>> warningsUntold;
    /** The kind of a file as the asker last told it. */
    std::optional<std::pair<juce::File, FileKind>> lastAnswer;

    /** The path list: the fixed roots, then the folders shown (item id = place + 1; a separator
        holds an empty place).
    */
    struct PathItem
    {
        juce::String name;
        juce::File folder;
    };
    std::vector<PathItem> roots;
    std::vector<juce::File> foldersShown;
    juce::Array<juce::File> pathItems;

    juce::ComboBox pathBox;
    std::unique_ptr<juce::Button> upButton;
    ChooserFileList fileList;
    juce::TextEditor fileBox;
    juce::Label fileLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiteralFileBrowser)
};
