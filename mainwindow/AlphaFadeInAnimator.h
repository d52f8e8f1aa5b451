#pragma once

// Fades one component in from fully transparent to opaque (250 ms by default, smoothstep eased),
// driven by a 16 ms timer from the elapsed time. The window fades SAVE LOG in with it. Message
// thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class AlphaFadeInAnimator : private juce::Timer
{
public:
    AlphaFadeInAnimator() = default;
    ~AlphaFadeInAnimator() override = default;

    /** Makes the component visible at alpha 0 and starts fading it in from the millisecond
        counter nowMs on; a fade of another component still running is given up.
    */
    void fadeIn (juce::Component& component, juce::uint32 nowMs);

    /** Stops any fade and forgets its component, which keeps its current alpha. */
    void reset();

    /** The component being faded, or null. */
    juce::Component* getComponent() const { return component.get(); }
    bool isFading() const { return isTimerRunning(); }
    int getDurationMs() const { return durationMs; }

    /** One step of the fade at the given millisecond counter; the timer calls it with the current time. */
    void advance (juce::uint32 nowMs);

private:
    void timerCallback() override;

    juce::WeakReference<juce::Component> component;
    juce::uint32 startMs = 0;
    int durationMs = 250;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlphaFadeInAnimator)
};
