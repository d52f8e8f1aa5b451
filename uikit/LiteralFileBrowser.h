#pragma once

// The browser inside a chooser window: the path box with its up button on top, the list of the
// folder shown, and the file box with its "file:" label at the bottom, in the look and at the
// measures of JUCE's own file browser. Every listed name is shown, entered and returned as itself,
// and what the user types is read by resolveTypedPath: a name in the folder shown, unless it
// begins with "/" or "~/". (JUCE's browser joins names with getChildFile, which reads a leading
// "~" as a home folder, in code that cannot be changed from outside; hence this one.)
//
// The folder shown is read by a ChooserFolderReader on a thread of its own: rows appear as they
// are read, and the selection and a typed name stay while the list fills. A folder read again
// (Ctrl+H, the return of this program to the front, a new folder made) keeps its old rows until
// the new reading is complete. A folder that turns out to be gone is said to be gone, and the
// nearest folder above it that is still there is shown instead. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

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
        box with its folder shown; none shows the working folder. filePatterns selects the files
        listed ("*.txt"); folders are always listed.
    */
    LiteralFileBrowser (int flags, const juce::File& initialFileOrFolder, const juce::String& filePatterns);
    /** Stops the reading of the folder (without waiting for it) and the look at the front. */
    ~LiteralFileBrowser() override;

    //==============================================================================
    /** The folder shown. */
    const juce::File& getRoot() const noexcept { return root; }
    /** Shows this folder and starts reading it (reading it again when it is the one shown); it
        joins the path list once it has proved to be there.
    */
    void setRoot (const juce::File& folder);
    /** Shows the folder above the one shown. */
    void goUp();
    /** Reads the folder shown again; its rows stay until the new reading is complete. */
    void refresh();
    /** True while the folder shown is being read. */
    bool isReading() const noexcept { return reader != nullptr; }
    /** Puts a name into the file box and selects its row when it is listed (or once it is). */
    void setFileName (const juce::String& name);

    //==============================================================================
    /** The file the user has chosen: the folder shown when folders can be chosen and the file box
        is empty; the row's entry when the box still holds the name a row put there; otherwise
        what the box's text names (resolveTypedPath). Empty when the box names a listed entry that
        cannot be handed on (a name that is not UTF-8).
    */
    juce::File getSelectedFile() const;
    /** Whether the dialog's action may go ahead with getSelectedFile: it exists and is a folder
        when only folders can be chosen, it is not a folder when only files can be chosen, and in
        open mode it exists.
    */
    bool currentFileIsValid() const;
    /** The action was asked for while the choice is not valid: when the choice is the folder shown
        or a listed folder, it is looked at again, and one that has gone is said to be gone.
    */
    void recheckInvalidChoice();
    bool isSaveMode() const noexcept;
    /** "Open", "Save" or "Choose", as JUCE's browser says. */
    juce::String getActionVerb() const;

    /** The file box's text. */
    juce::String getFileBoxText() const { return fileBox.getText(); }
    /** Whether names beginning with "." are listed (Ctrl+H switches). */
    bool showsHiddenFiles() const noexcept { return rules.showHidden; }

    /** The selection, the folder shown, its rows or the file box changed. */
    std::function<void()> onChange;
    /** The user asked for the dialog's action: a file row double-clicked, or Return in the file box
        on a name that is not a folder.
    */
    std::function<void()> onActionRequested;

    /** The parts, for the dialog around the browser and for tests. */
    ChooserFileList& getFileList() noexcept { return fileList; }
    juce::TextEditor& getFileBox() noexcept { return fileBox; }
    juce::ComboBox& getPathBox() noexcept { return pathBox; }

    //==============================================================================
    /** The path box, up button, list and file box at their measured places. */
    void resized() override;
    /** Takes the look-and-feel's up button and browser colours. */
    void lookAndFeelChanged() override;
    /** Ctrl+H shows or hides names beginning with "."; returns whether the key was used. */
    bool keyPressed (const juce::KeyPress&) override;

private:
    //==============================================================================
    // Setting up
    void buildPathBox();
    void buildFileBox (const juce::String& proposedName);
    void buildFileList();
    void fillPathListWithRoots();
    void makeUpButton();
    void updateUpButton();

    //==============================================================================
    // Reading the folder shown
    void startReading (bool keepRowsUntilRead);
    void rowsArrived (std::vector<ChooserEntry> run, const std::vector<size_t>& places);
    void readingEnded (int error);
    void folderProvedThere();
    void folderGone();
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

    bool allows (int flag) const noexcept { return (flags & flag) != 0; }

    //==============================================================================
    int flags;
    ChooserListingRules rules;
    juce::File root;
    bool wasForeground = true;

    std::unique_ptr<ChooserFolderReader> reader;
    /** A folder read again keeps its rows on screen; the new ones gather here until complete. */
    std::optional<std::vector<ChooserEntry>> rowsOfRereading;
    /** The folder shown joins the path list once its reading shows it is there. */
    bool rootJoinsPathList = false;
    /** Set while the browser climbs from a gone folder: it is said once, not for each step. */
    bool climbingFromGoneFolder = false;

    /** The name a selected row put into the file box, with that row's entry: while the box still
        holds exactly this text, it stands for that entry, whatever its bytes.
    */
    std::optional<std::pair<juce::String, ChooserEntry>> boxFromRow;

    /** The path list's folders by item id (id = place + 1): the fixed roots first (separators
        hold an empty place), then the folders shown.
    */
    juce::Array<juce::File> pathItems;

    juce::ComboBox pathBox { "path" };
    std::unique_ptr<juce::Button> upButton;
    ChooserFileList fileList;
    juce::TextEditor fileBox;
    juce::Label fileLabel { "f", "file:" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiteralFileBrowser)
};
