#pragma once

// The base of every embedded dialog's content: a dark glass panel that carries the dialogs'
// look-and-feel for its host to install.

#include <juce_gui_basics/juce_gui_basics.h>

#include "uikit/TamDialogLookAndFeel.h"

namespace TamDialog
{
class TamModalContent : public juce::Component
{
public:
    /** A non-opaque panel. Message thread only. */
    TamModalContent();
    ~TamModalContent() override;

    /** The standard shadowed panel over the whole content. */
    void paint (juce::Graphics&) override;

    /** Called by the host when its backdrop outside the content is pressed; does nothing, since
        a dialog is closed only by its buttons.
    */
    virtual void backdropClicked();

    /** The look-and-feel that the host installs, so the content and its children draw with it. */
    TamDialogLookAndFeel& getDialogLookAndFeel() noexcept { return lookAndFeel; }

private:
    TamDialogLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamModalContent)
};
}   // namespace TamDialog
