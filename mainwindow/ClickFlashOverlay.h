#pragma once

// A transparent layer over the whole window that draws a white flash over a pressed control and
// fades it out over 250 ms. It never takes a mouse click and stays the window's topmost child.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class ClickFlashOverlay : public juce::Component, private juce::Timer
{
public:
    /** Non-opaque and transparent to the mouse. */
    ClickFlashOverlay();
    ~ClickFlashOverlay() override = default;

    /** Starts a flash over area (in this layer's coordinates), rounded by cornerRadius (0 gives a
        plain rectangle), at the millisecond counter nowMs; a flash still running is replaced.
    */
    void triggerClickFlash (juce::Rectangle<float> area, float cornerRadius, juce::uint32 nowMs);

    /** White at 0.8 x intensity over the flash area; nothing once the flash has faded. */
    void paint (juce::Graphics&) override;

    /** The current flash, for the window's tests. */
    juce::Rectangle<float> getFlashBounds() const { return flashBounds; }
    float getCornerRadius() const { return cornerRadius; }
    float getIntensity() const { return intensity; }
    bool isFlashing() const { return isTimerRunning(); }

    /** One step of the fade at the given millisecond counter; the timer calls it with the current time. */
    void advance (juce::uint32 nowMs);

private:
    void timerCallback() override;

    juce::Rectangle<float> flashBounds;
    float cornerRadius = 0.0f;
    juce::uint32 startMs = 0;
    float intensity = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickFlashOverlay)
};
