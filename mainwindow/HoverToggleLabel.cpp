// The hover caption of the main panel's option toggles.

#include "mainwindow/HoverToggleLabel.h"

#include "uikit/ControlStyle.h"
#include "uikit/TamLookAndFeel.h"

void hoverCaption::paintHighlight (juce::Graphics& g, const juce::Label& label, bool hovered)
{
    // The threshold keeps a faded-out level from leaving a faint wash over the label.
    auto h = getHoverAmount (label, hovered ? 1.0f : 0.0f);
    if (h <= 0.001f)
        return;

    g.setColour (juce::Colours::white.withAlpha (h * Tamvox::ui::metrics::hoverWashAlpha));
    // Inset by half a pixel on each side, matching the 0.5 flash inset set in the constructor; a
    // label under 1 wide or high gets a zero size.
    g.fillRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (0.0f, (float) label.getWidth() - 1.0f),
                              juce::jmax (0.0f, (float) label.getHeight() - 1.0f) },
                            Tamvox::ui::metrics::smallCornerRadius);
}

void hoverCaption::clickToggleAfter (const juce::MouseEvent& e, juce::ToggleButton* toggle)
{
    // The drag test covers the whole press, so a press dragged away and released back over the
    // label still does not toggle.
    if (toggle != nullptr && ! e.mouseWasDraggedSinceMouseDown())
        toggle->triggerClick();
}

void hoverCaption::configure (HoverToggleLabel& caption, juce::ToggleButton& toggle, const juce::String& text)
{
    // Kept as a raw pointer used on every click, so the toggle must outlive the caption; the text
    // is set without notification so setting up counts as no change.
    caption.attachedToggle = &toggle;
    caption.setText (text, juce::dontSendNotification);
    caption.setColour (juce::Label::textColourId, juce::Colours::white);
    caption.setJustificationType (juce::Justification::centredLeft);
    caption.setFont (Tamvox::ui::montserratMedium (Tamvox::ui::metrics::textHeight));
}

//==============================================================================
HoverToggleLabel::HoverToggleLabel()
{
    // The flash follows the rounded hover highlight, which is drawn half a pixel inside.
    Tamvox::ui::setFlashShape (*this, { Tamvox::ui::metrics::smallCornerRadius, 0.5f });
}

void HoverToggleLabel::mouseEnter (const juce::MouseEvent&)
{
    // Only the flag changes; painting uses it only when no hover level has been stored in the
    // property.
    hovered = true;
    repaint();
}

void HoverToggleLabel::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void HoverToggleLabel::mouseUp (const juce::MouseEvent& e)
{
    // The toggle is clicked first, then the base handler still runs, so Label's own mouse-up
    // handling is kept.
    hoverCaption::clickToggleAfter (e, attachedToggle);
    juce::Label::mouseUp (e);
}

void HoverToggleLabel::paint (juce::Graphics& g)
{
    // Highlight first, so the text paints over it.
    hoverCaption::paintHighlight (g, *this, hovered);
    juce::Label::paint (g);
}
