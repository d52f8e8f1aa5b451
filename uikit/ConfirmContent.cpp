/*
 * Builds the confirm dialog's panel. makeConfirmContent creates a ConfirmContent, styles its
 * header, title, message and buttons, and sizes the panel from the message's measured height.
 * resized places the parts for whatever size the host gives. Empty button texts fall back to OK
 * and CANCEL, and both buttons show their labels upper-cased. With no cancel text the cancel
 * button is hidden, and resized then centres the confirm button alone.
 */
#include "uikit/ConfirmContent.h"

#include "uikit/EmbeddedFonts.h"

#include <cmath>

namespace TamDialog
{
namespace
{
constexpr int contentWidth = 480;
// This matches the width resized gives the message in a 480-wide panel: 480 - 28 = 452.
constexpr int messageWidth = 452;
constexpr int buttonWidth = 128, buttonHeight = 32, buttonGap = 20;

const juce::Colour headingColour = juce::Colour::fromString ("FFF2F0E9");

juce::String orDefault (const juce::String& text, const char* fallback)
{
    return text.isEmpty() ? juce::String (fallback) : text;
}
}   // namespace

ConfirmContent::ConfirmContent (const juce::String& confirmName, const juce::String& cancelName)
    : confirm (confirmName),
      cancel (cancelName)
{
}

ConfirmContent::~ConfirmContent() = default;

int headerTextWidth (const juce::String& text, const juce::Font& font)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

// A 100-high message gives 212. The top end is continuous, since 248 + 112 = 360. Below 68 the
// floor is 180, one more than 67 + 112.
int confirmContentHeight (int h)
{
    if (h < 68)
        return 180;
    if (h < 248)
        return h + 112;
    return 360;
}

void ConfirmContent::resized()
{
    const int W = getWidth(), H = getHeight();

    // The top band is 40 high, or the whole height when the panel is shorter; the text line is 12
    // less, so 28.
    const int band = juce::jmin (H, 40);
    const int lineHeight = juce::jmax (0, band - 12);

    const int tw = headerTextWidth (header.getText(), Tamvox::ui::montserratBold (16.0f));
    const int aw = juce::jmax (0, W - 24);
    // The header keeps its natural width up to the room available, and the title gets the rest.
    // With W = 480 and a 100-wide header, aw is 456 and the title is 356 wide, starting at x =
    // 112.
    const int hw = juce::jmin (aw, tw);

    header.setBounds (12, 6, hw, lineHeight);
    title.setBounds (12 + hw, 6, aw - hw, lineHeight);

    // For a 212-high panel the message gets min(172, 112) - 12 = 100, the height it was measured
    // at, with 100 kept below it for the buttons.
    message.setBounds (14, band + 6, juce::jmax (0, W - 28), juce::jmax (0, juce::jmin (H - band, juce::jmax (0, H - 100)) - 12));

    const int y = H - 44;
    if (cancel.isVisible())
    {
        // Both buttons centred as a pair: (480 - 276) / 2 = 102.
        const int x = (W - (2 * buttonWidth + buttonGap)) / 2;
        confirm.setBounds (x, y, buttonWidth, buttonHeight);
        cancel.setBounds (x + buttonWidth + buttonGap, y, buttonWidth, buttonHeight);
    }
    else
    {
        confirm.setBounds ((W - buttonWidth) / 2, y, buttonWidth, buttonHeight);
    }
}

ConfirmContent* makeConfirmContent (const juce::String& titleText, const juce::String& messageText,
                                    const juce::String& confirmText, const juce::String& cancelText)
{
    const auto confirmLabel = orDefault (confirmText, "OK");
    const auto cancelLabel = orDefault (cancelText, "CANCEL");

    auto* content = new ConfirmContent (confirmLabel, cancelLabel);

    content->addAndMakeVisible (content->header);
    content->header.setText ("Tamvox  |", juce::dontSendNotification);
    content->header.setFont (Tamvox::ui::montserratBold (16.0f));
    content->header.setColour (juce::Label::textColourId, headingColour);
    content->header.setJustificationType (juce::Justification::centredLeft);

    content->addAndMakeVisible (content->title);
    content->title.setText (titleText, juce::dontSendNotification);
    content->title.setFont (Tamvox::ui::montserratMedium (16.0f));
    content->title.setColour (juce::Label::textColourId, headingColour);
    content->title.setJustificationType (juce::Justification::centredLeft);

    auto& message = content->message;
    content->addAndMakeVisible (message);
    message.setText (messageText, juce::dontSendNotification);
    message.setFont (Tamvox::ui::montserratMedium (16.0f));
    message.resized();
    message.repaint();
    message.setColour (juce::Label::textColourId, juce::Colours::white);
    message.setJustificationType (juce::Justification::centred);

    content->addAndMakeVisible (content->confirm);
    content->confirm.setButtonText (confirmLabel.toUpperCase());
    content->confirm.setCornerSize (12.0f);

    content->addAndMakeVisible (content->cancel);
    content->cancel.setButtonText (cancelLabel.toUpperCase());
    content->cancel.setCornerSize (12.0f);
    // This checks the caller's text rather than the label, because the label was already given
    // "CANCEL" as its fallback.
    if (cancelText.isEmpty())
        content->cancel.setVisible (false);

    // Measured at the width resized will give the message, so the panel height fits the wrapped
    // text.
    const int h = measureMessageHeight (message, messageWidth);
    content->setSize (contentWidth, confirmContentHeight (h));
    return content;
}
}   // namespace TamDialog
