#pragma once

// The confirm dialog's panel: the header "Tamvox  |" and the title on one line, the message that
// wraps and scrolls, and one or two buttons.

#include <juce_gui_basics/juce_gui_basics.h>

#include "uikit/BarButton.h"
#include "uikit/ModalMessageLabel.h"
#include "uikit/TamModalContent.h"

namespace TamDialog
{
class ConfirmContent : public TamModalContent
{
public:
    /** The parts, unconfigured; makeConfirmContent sets them up. Message thread only. */
    ConfirmContent (const juce::String& confirmName, const juce::String& cancelName);
    ~ConfirmContent() override;

    /** Places header, title, message and buttons for the content's size. */
    void resized() override;

    juce::Label header;
    juce::Label title;
    Tamvox::ui::ModalMessageLabel message;
    BarButton confirm;
    BarButton cancel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmContent)
};

/** A new confirm content, sized 480 wide and as high as its message needs (180 to 360), for the
    caller to host and own. An empty confirmText gives "OK"; an empty cancelText hides the cancel
    button.
*/
ConfirmContent* makeConfirmContent (const juce::String& title, const juce::String& message,
                                    const juce::String& confirmText, const juce::String& cancelText);

/** The content height for a measured message height: 180 below 68, h + 112 below 248, else 360. */
int confirmContentHeight (int messageHeight);

/** The width of the text set in one line in this font, rounded up. */
int headerTextWidth (const juce::String& text, const juce::Font& font);
}   // namespace TamDialog
