#pragma once

// The chooser's window: its title on top, a LiteralFileBrowser below it, and a row of buttons at
// the bottom: the action ("Open" or "Save") at the right with "Cancel" before it, and "New Folder"
// at the left when saving. Every name is the browser's, shown and returned as itself.
//
// Warnings and questions (a folder gone, a file to be replaced, a new folder's name) are
// ChooserNotices inside this window, above everything else in it, so they can never fall behind
// it; while one is up the rest of the window takes no click or key, and it answers again once the
// notice is answered. Every look at the file system (whether the choice can be taken, whether it
// would replace a file, the new folder made) is done off the message thread by the browser's
// asker; the window stays drawn and answering meanwhile. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "uikit/ChooserNotice.h"
#include "uikit/LiteralFileBrowser.h"

#include <memory>
#include <vector>

class LiteralChooserDialog : public juce::ResizableWindow
{
public:
    /** A window titled `title` on the desktop (not yet visible) around a new browser made with
        these arguments (LiteralFileBrowser). warnAboutOverwriting: in save mode, the action asks
        before an existing file is chosen.
    */
    LiteralChooserDialog (const juce::String& title, int browserFlags, const juce::File& initialFileOrFolder,
                          const juce::String& filePatterns, bool warnAboutOverwriting);
    /** Takes the window's content down before the browser it shows. */
    ~LiteralChooserDialog() override;

    /** The browser and the three buttons ("Open" or "Save", "Cancel", "New Folder"). */
    LiteralFileBrowser& getBrowser() noexcept { return browser; }
    juce::TextButton& getActionButton() noexcept;
    juce::TextButton& getCancelButton() noexcept;
    juce::TextButton& getNewFolderButton() noexcept;
    /** The notice on top while one is up, else nullptr. */
    ChooserNotice* getNotice() const noexcept { return notices.empty() ? nullptr : notices.back().get(); }

    /** The window at its usual size (600 x 500), centred on the main display. */
    void centreWithDefaultSize();

    /** The action (its button, Return, a file row double-clicked): asks the file system what the
        choice is, then asks first when it would replace a file and that was asked for, and ends
        the modal state with 1. A choice that cannot be taken closes nothing; a folder chosen that
        has gone meanwhile is said to be gone.
    */
    void actionPressed();
    /** Cancel (and Escape): ends the modal state with 0. */
    void closeButtonPressed();
    /** New Folder: asks for the name in a notice. */
    void askForNewFolder();
    /** Makes a folder of exactly this name in the folder shown, off the message thread. Refuses,
        saying why, what cannot name a folder (empty, ".", "..", a name holding "/") and a name
        that is taken.
    */
    void createNewFolderNamed (const juce::String& typedName);
    /** Shows a warning with an OK button inside the window. */
    void showWarning (const juce::String& title, const juce::String& message);

    /** The file chosen when the window ended its modal state with 1; empty before. */
    const juce::File& getChosenFile() const noexcept { return chosenFile; }
    /** True while the browser reads or any question about the file system waits for its answer. */
    bool isBusy() const { return checkingAction || makingFolder || browser.isBusy(); }

private:
    class Panel;

    void wireButtons();
    void updateButtons();
    void showNotice (const ChooserNotice::Content& content, std::function<void (int)> onAnswer);
    void dismissNotice (ChooserNotice* notice);
    void askToReplace (const juce::File& chosen);
    void newFolderProblem (const juce::String& problem);
    void finishWith (const juce::File& chosen);

    LiteralFileBrowser browser;
    Panel* panel = nullptr;   // the window's content, owned by the window
    bool warnAboutOverwriting;
    bool checkingAction = false;
    bool makingFolder = false;
    juce::File chosenFile;

    std::vector<std::unique_ptr<ChooserNotice>> notices;
    juce::Component::SafePointer<ChooserNotice> newFolderNotice;
    juce::Component::SafePointer<juce::Component> focusBeforeNotices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiteralChooserDialog)
};
