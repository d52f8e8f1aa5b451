// The hover caption of the advanced overlay's switches.

#include "mainwindow/AdvancedHoverToggleLabel.h"

void AdvancedHoverToggleLabel::mouseEnter (const juce::MouseEvent&)
{
    // Repainting here makes the hover highlight follow the mouse at once.
    hovered = true;
    repaint();
}

void AdvancedHoverToggleLabel::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void AdvancedHoverToggleLabel::mouseUp (const juce::MouseEvent& e)
{
    // hoverCaption decides whether this release clicks the attached toggle, which may be null,
    // before the base Label handles the event as usual.
    hoverCaption::clickToggleAfter (e, attachedToggle);
    juce::Label::mouseUp (e);
}

void AdvancedHoverToggleLabel::paint (juce::Graphics& g)
{
    hoverCaption::paintHighlight (g, *this, hovered);
    juce::Label::paint (g);
}
