#pragma once

// The caption of an option toggle on the main panel: a label that lights up under the mouse (its
// level kept in the hover property by the window's hover animator) and toggles its switch when
// clicked without a drag. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "uikit/EmbeddedFonts.h"
#include "uikit/PanelMetrics.h"

class HoverToggleLabel : public juce::Label
{
public:
    /** Flashes as a caption does (corner 6, inset 0.5) unless given another flash shape. */
    HoverToggleLabel();
    ~HoverToggleLabel() override = default;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    /** A click that did not drag clicks the attached toggle (the toggle flips a moment later,
        when JUCE delivers the posted click; a disabled toggle ignores it).
    */
    void mouseUp (const juce::MouseEvent&) override;
    /** The rounded hover highlight, then the text. */
    void paint (juce::Graphics&) override;

    /** The toggle this label is the caption of; not owned, may stay null. */
    juce::ToggleButton* attachedToggle = nullptr;
    /** The mouse is over the label. */
    bool hovered = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverToggleLabel)
};

namespace hoverCaption
{
/** Fills the caption's hover highlight: white at 0.3 x the hover level, rounded by 6, when the
    level (the hover property, else 1 while hovered and 0 otherwise) is above 0.001.
*/
void paintHighlight (juce::Graphics&, const juce::Label&, bool hovered);

/** Clicks the toggle when the event was a click without drag and the toggle is set. */
void clickToggleAfter (const juce::MouseEvent&, juce::ToggleButton* toggle);

/** Sets up a caption as the option rows show it: the text (without notification), white,
    centred-left, Montserrat Medium 18, attached to its toggle.
*/
void configure (HoverToggleLabel& caption, juce::ToggleButton& toggle, const juce::String& text);
}   // namespace hoverCaption
