#pragma once

// The browser inside a chooser dialog: the path list with its "up" button, the folder's entries
// and the file box, laid out and drawn as JUCE's own file browser. Every listed name is shown,
// entered and returned as itself, and what the user types into the file box is read by
// resolveTypedPath: a name in the folder shown, unless it begins with "/" or "~/".
// JUCE's browser joins every name with getChildFile, which reads a leading "~" as a home folder
// (a folder "~" listed as "home" and entered as the real home folder), and it cannot be mended
// from outside: its joins sit in non-virtual code. So this one is built from JUCE's pieces.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "uikit/ChooserFileList.h"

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
    /** Stops the refresh timer. */
    ~LiteralFileBrowser() override;

    /** The folder shown. */
    const juce::File& getRoot() const noexcept { return root; }
    /** Shows this folder (reading it again when it is the one shown) and adds it to the path list. */
    void setRoot (const juce::File& folder);
    /** Shows the folder above the one shown. */
    void goUp();
    /** Reads the folder shown again. */
    void refresh();
    /** Puts a name into the file box and selects its row when it is listed. */
    void setFileName (const juce::String& name);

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
    bool isSaveMode() const noexcept;
    /** "Open", "Save" or "Choose", as JUCE's browser says. */
    juce::String getActionVerb() const;

    /** The file box's text. */
    juce::String getFileBoxText() const { return filenameBox.getText(); }
    /** Whether names beginning with "." are listed (Ctrl+H switches). */
    bool showsHiddenFiles() const noexcept { return rules.showHidden; }

    /** The selection, the folder shown or the file box changed. */
    std::function<void()> onChange;
    /** The user asked for the dialog's action: a file row double-clicked, or Return in the file box
        on a name that is not a folder.
    */
    std::function<void()> onActionRequested;

    /** The parts, for the dialog around the browser and for tests. */
    ChooserFileList& getFileList() noexcept { return fileList; }
    juce::TextEditor& getFileBox() noexcept { return filenameBox; }
    juce::ComboBox& getPathBox() noexcept { return pathBox; }

    /** The path list, up button, list and file box at the measures of JUCE's browser. */
    void resized() override;
    /** Takes the look-and-feel's up button and browser colours, as JUCE's browser does. */
    void lookAndFeelChanged() override;
    /** Ctrl+H shows or hides names beginning with "."; returns whether the key was used. */
    bool keyPressed (const juce::KeyPress&) override;

private:
    /** Reads the folder again when this program comes back to the front, as JUCE's browser does:
        what the user did meanwhile in another program shows.
    */
    void timerCallback() override;
    void readRoot (bool sameFolder);
    void resetPathList();
    void pathBoxChanged();
    void fileBoxReturn();
    void rowSelected();
    void entryActivated (const ChooserEntry& entry);
    void tellChange();

    int flags;
    ChooserListingRules rules;
    juce::File root;
    bool wasForeground = true;

    /** The name a selected row put into the file box, with that row's entry: while the box still
        holds exactly this text, it stands for that entry, whatever its bytes.
    */
    std::optional<std::pair<juce::String, ChooserEntry>> boxFromRow;

    /** The path list's folders by item id: the fixed roots first, then the folders shown. */
    juce::Array<juce::File> pathItems;

    juce::ComboBox pathBox { "path" };
    std::unique_ptr<juce::Button> goUpButton;
    ChooserFileList fileList;
    juce::TextEditor filenameBox;
    juce::Label fileLabel { "f", "file:" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiteralFileBrowser)
};
