#pragma once

// The "Interface size" button of the scaled content surface: two outward corner arrows in the
// canvas's bottom-right corner, a hover glow, a fade-in when the start-up lock ends. A release
// whose press did not start on it (the click that closed the menu, say) does not click it.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tamRescale
{
class ResizeButton : public juce::Button,
                     private juce::Timer
{
public:
    /** Named, captioned and tooltipped "Interface size"; takes no keyboard focus. */
    ResizeButton();
    ~ResizeButton() override;

    /** Advances the hover level to nowMs (high-resolution milliseconds) and aims it at 1 while the
        menu is open, the mouse is over the button or the button is held down, else at 0.
    */
    void updateHoverTarget (double nowMs);

    /** The start-up lock: stops every animation, clears the hover level, and leaves the button
        transparent, disabled and hidden.
    */
    void hideForLock();
    /** The end of the lock at nowMs (high-resolution milliseconds): visible and enabled again,
        fading in from transparent over 250 ms.
    */
    void startFadeIn (double nowMs);
    /** One step of the hover and fade-in animations at nowMs; the timer calls it with the current time. */
    void advance (double nowMs);

    /** Whether the menu is open or fading in; holds the glow on. */
    void setMenuOpen (bool isOpen, double nowMs);
    bool isMenuOpen() const noexcept { return menuOpen; }

    /** The current hover level, 0..1. */
    float getHoverAmount() const noexcept { return hoverAmount; }
    /** True while the unlock fade-in runs. */
    bool isFadingIn() const noexcept { return fadingIn; }

    /** The icon's transform for a button of this size: uniformly scaled and centred in the button
        less 6 pixels on every side, the stroke's half width included.
    */
    juce::AffineTransform iconTransform (float width, float height) const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawAsHighlighted, bool shouldDrawAsDown) override;

    static constexpr double fadeMs = 250.0;

private:
    void timerCallback() override;
    void advanceHover (double nowMs);

    juce::Path icon;
    bool pressStartedHere = false;
    bool fadingIn = false;
    double fadeStartMs = 0.0;
    bool menuOpen = false;
    float hoverAmount = 0.0f, hoverFrom = 0.0f, hoverTarget = 0.0f;
    double hoverStartMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizeButton)
};
}   // namespace tamRescale
