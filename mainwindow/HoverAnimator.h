#pragma once

// Eases the hover level of the window's controls between 0 and 1 over 250 ms, keeping each
// level in the control's hover property, from which the look-and-feel and the caption labels
// paint their highlights. One 16 ms timer serves every control. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

class HoverAnimator : private juce::Timer
{
public:
    HoverAnimator() = default;
    ~HoverAnimator() override = default;

    /** Starts easing the component's hover level from where it is now towards target (limited
        to 0..1), from the millisecond counter nowMs on. Reversing within an animation continues
        from the level reached.
    */
    void animateTo (juce::Component* component, float target, juce::uint32 nowMs);

    /** True while a level is still moving. */
    bool isAnimating() const { return isTimerRunning(); }

    /** One step of every running animation at the given millisecond counter; the timer calls it
        with the current time.
    */
    void advance (juce::uint32 nowMs);

private:
    struct HoverEntry
    {
        juce::WeakReference<juce::Component> component;
        float from = 0.0f, level = 0.0f, to = 0.0f;
        juce::uint32 startMs = 0;
    };

    void timerCallback() override;

    std::map<juce::Component*, HoverEntry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverAnimator)
};
