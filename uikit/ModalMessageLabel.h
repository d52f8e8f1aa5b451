#pragma once

// The message of an embedded dialog: centred text that wraps, also inside words too long for a
// line, and scrolls with a thin scroll bar when it is taller than the label.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tamvox::ui
{
class ModalMessageLabel : public juce::Label,
                          private juce::ScrollBar::Listener
{
public:
    /** An empty, non-editable label with a hidden scroll bar. Message thread only. */
    ModalMessageLabel();
    ~ModalMessageLabel() override;

    /** Scrolls by the wheel (140 pixels a notch, 512 per unit of smooth scrolling) while the text
        is taller than the label; the event goes no further.
    */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    /** Lays the text out at the label's width and sets up the scroll bar. */
    void resized() override;
    void colourChanged() override;

    /** The scroll bar at the right edge, visible only while the text is taller than the label. */
    const juce::ScrollBar& getScrollBar() const noexcept { return scrollBar; }
    /** The height of the laid-out text, in pixels. */
    float getTextHeight() const noexcept { return layout.getHeight(); }

protected:
    /** Scrolls back to the top and lays the new text out. */
    void textWasChanged() override;

private:
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    juce::TextLayout layout;
    juce::ScrollBar scrollBar { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalMessageLabel)
};

/** The message's text with its justification (centred), character wrap, no extra line spacing,
    and the label's font and text colour over the whole text.
*/
juce::AttributedString makeMessageAttributedString (const juce::Label& label);

/** The message laid out for a label of this width: the text runs max(1, width - 14) pixels wide.
    Words wider than that are broken at character boundaries, since JUCE 7's own layout here
    breaks lines only between words.
*/
void layoutMessage (juce::TextLayout& layout, const juce::Label& label, int width);

/** The height in pixels that the label's text needs at this label width: the laid-out height
    rounded up, plus 4.
*/
int measureMessageHeight (const ModalMessageLabel& label, int width);

/** The text with every word wider than maxWidth in this font broken into pieces that fit, one
    per line. Other text is left as it is.
*/
juce::String breakWideWords (const juce::String& text, const juce::Font& font, float maxWidth);
}   // namespace Tamvox::ui
