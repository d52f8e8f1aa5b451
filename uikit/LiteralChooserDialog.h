#pragma once

// The chooser's window, in the frame and layout of JUCE's own chooser dialog: the title on top,
// the browser below it, and at the bottom the action button ("Open" or "Save") with "Cancel"
// beside it and, when saving, "New Folder" on the left. It holds a LiteralFileBrowser, so every
// name is shown and returned as itself. Message thread only.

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

    /** JUCE's chooser size (600 x 500), centred on the main display. */
    void centreWithDefaultSize();

    /** The action: asks first when it would replace a file and that was asked for; then ends the
        modal state with 1. Nothing while the browser's choice is not valid.
    */
    void actionPressed();
    /** Cancel (and Escape): ends the modal state with 0. */
    void closeButtonPressed();
    /** Makes a folder of the typed name in the folder shown (the name is a name, "~x" included). */
    void createNewFolderNamed (const juce::String& typedName);

private:
    class Content;

    void updateButtons();
    void askForNewFolder();

    LiteralFileBrowser browser;
    Content* content = nullptr;   // owned by the window
    bool warnAboutOverwriting;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiteralChooserDialog)
};
