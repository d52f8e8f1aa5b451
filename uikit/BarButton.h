#pragma once

// The embedded dialogs' buttons: a rounded bar whose fill blends from dark grey to the accent
// colour while the mouse is over it, with the upper-case text in white.

#include <juce_gui_basics/juce_gui_basics.h>

namespace TamDialog
{
class BarButton : public juce::Button,
                  private juce::Timer
{
public:
    /** A button named `name`, in Montserrat Medium 16, that never takes keyboard focus.
        Message thread only.
    */
    explicit BarButton (const juce::String& name);
    ~BarButton() override;

    /** The corner radius of the bar (12 in the dialogs). */
    void setCornerSize (float newSize);
    float getCornerSize() const noexcept { return cornerSize; }

    /** The highlight level 0..1 drawn now. */
    float getHover() const noexcept { return hover; }

    /** The fill for a highlight level: dark grey at 0, the accent colour at 1. */
    static juce::Colour fillForAmount (float amount);

    /** The eased highlight level `elapsedMs` after an animation from `start` to `target` began;
        it takes 250 ms.
    */
    static float hoverAt (float start, float target, double elapsedMs);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    /** One step of the highlight animation at the millisecond counter nowMs; the timer calls it
        with the current time.
    */
    void advance (juce::uint32 nowMs);

private:
    void timerCallback() override;
    /** Starts easing the highlight from where it is towards target, from nowMs on. */
    void animateTo (float target, juce::uint32 nowMs);

    juce::Font font;
    float cornerSize = 12.0f;
    float hover = 0.0f;
    float animationStart = 0.0f, animationTarget = 0.0f;
    juce::uint32 animationStartMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarButton)
};
}   // namespace TamDialog
