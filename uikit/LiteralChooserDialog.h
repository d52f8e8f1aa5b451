#pragma once

// The chooser's window: its title on top, a LiteralFileBrowser below it, and a row of buttons at
// the bottom: the action ("Open" or "Save") at the right with "Cancel" before it, and "New Folder"
// at the left when saving. It looks and measures as JUCE's own chooser window does, and asks the
// same questions in the same words (a file to be replaced, a new folder's name). Every name is
// the browser's, shown and returned as itself. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "uikit/LiteralFileBrowser.h"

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

    /** The window at its usual size (600 x 500), centred on the main display. */
    void centreWithDefaultSize();

    /** The action (its button, Return, a file row double-clicked): asks first when it would
        replace a file and that was asked for, then ends the modal state with 1. While the choice
        is not valid nothing closes; a folder chosen that has gone meanwhile is said to be gone.
    */
    void actionPressed();
    /** Cancel (and Escape): ends the modal state with 0. */
    void closeButtonPressed();
    /** Makes a folder of the typed name in the folder shown (the name is a name, "~x" included);
        says so when it cannot.
    */
    void createNewFolderNamed (const juce::String& typedName);

private:
    class Panel;

    void wireButtons();
    void updateButtons();
    void askToReplace (const juce::File& chosen);
    void askForNewFolder();

    LiteralFileBrowser browser;
    Panel* panel = nullptr;   // the window's content, owned by the window
    bool warnAboutOverwriting;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiteralChooserDialog)
};
