#pragma once

// One row of the interface-size menu: the scale followed by "%", a hover fill, and the accent bar
// on the scale in use. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tamRescale
{
class Row : public juce::Button,
            private juce::Timer
{
public:
    /** A row for this scale; its name and text are the scale followed by "%". */
    Row (int percent, bool isTicked, bool isFirstRow, bool isLastRow, const juce::Font& rowFont);
    ~Row() override;

    /** The scale this row applies. */
    int getPercent() const { return getButtonText().getIntValue(); }

    /** Whether this row shows the scale in use. */
    void setTicked (bool isTicked);
    bool isTicked() const noexcept { return ticked; }

    /** The current hover level, 0..1. */
    float getHoverAmount() const noexcept { return hoverAmount; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawAsHighlighted, bool shouldDrawAsDown) override;

    /** One step of the hover animation at the millisecond counter nowMs; the timer calls it with
        the current time.
    */
    void advance (juce::uint32 nowMs);

private:
    void timerCallback() override;
    /** Starts moving the hover level from where it is towards target, from nowMs on. */
    void aimHover (float target, juce::uint32 nowMs);

    bool ticked = false;
    bool isFirst = false, isLast = false;
    juce::Font font;
    float hoverAmount = 0.0f, hoverFrom = 0.0f, hoverTarget = 0.0f;
    juce::uint32 hoverStartMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
};
}   // namespace tamRescale
