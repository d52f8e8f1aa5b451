#pragma once

// A file or folder chooser that takes names as they are: it shows a LiteralChooserDialog and hands
// back the file the user chose, the way juce::FileChooser's launchAsync does (which, on Linux
// without a desktop chooser program, shows JUCE's own browser and its getChildFile joins). Always
// this window, on every desktop, so the rules for names are the same everywhere. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "uikit/LiteralChooserDialog.h"

#include <functional>
#include <memory>

class LiteralFileChooser
{
public:
    /** title: the window's title and heading. initialFileOrFolder: the folder shown first, or a
        file proposed in its folder; none shows the working folder. filePatterns: the files listed
        ("*.txt").
    */
    LiteralFileChooser (const juce::String& title, const juce::File& initialFileOrFolder, const juce::String& filePatterns);
    /** Closes the window if it is open; the callback is then never called. */
    ~LiteralFileChooser();

    /** Shows the window, modal, and returns at once. flags: juce::FileBrowserComponent's
        (openMode or saveMode, canSelectFiles and/or canSelectDirectories, warnAboutOverwriting).
        When the window closes it is destroyed and then the callback runs with this object, whose
        getResult is the chosen file, or empty when the user cancelled. A second launch while one
        is open replaces it, without calling the first one's callback.
    */
    void launchAsync (int flags, std::function<void (const LiteralFileChooser&)> callback);

    /** The file chosen in the last closed window; empty when it was cancelled or none has closed. */
    juce::File getResult() const { return result; }

    /** The window while it is open, else nullptr. */
    LiteralChooserDialog* getDialog() const noexcept { return dialog.get(); }

private:
    void finished (int returnValue);

    juce::String title, filePatterns;
    juce::File initial, result;
    std::unique_ptr<LiteralChooserDialog> dialog;
    std::function<void (const LiteralFileChooser&)> callback;
    /** Counts the windows shown: a late answer of a replaced window is told apart by it. */
    int launches = 0;
    /** Tells a late modal callback whether this object still exists. */
    std::shared_ptr<LiteralFileChooser*> alive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiteralFileChooser)
};
