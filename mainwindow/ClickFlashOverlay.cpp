// The click-flash layer of the main window.

#include "mainwindow/ClickFlashOverlay.h"

#include "uikit/AnimationCurves.h"

ClickFlashOverlay::ClickFlashOverlay()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

// Intensity starts at 1 and is repainted at once, so the flash shows at full strength before the
// first tick; restarting the timer replaces any flash still running.
void ClickFlashOverlay::triggerClickFlash (juce::Rectangle<float> area, float radius, juce::uint32 nowMs)
{
    flashBounds = area;
    cornerRadius = radius;
    startMs = nowMs;
    intensity = 1.0f;
    startTimer (animation::timerIntervalMs);
    repaint();
}

void ClickFlashOverlay::advance (juce::uint32 nowMs)
{
    auto elapsed = animation::elapsedMs (startMs, nowMs);
    intensity = animation::flashIntensityAt (elapsed);
    if (animation::progressOf (elapsed, animation::flashMs) >= 1.0f)
    {
        // Intensity is forced to 0 at the end, so paint draws nothing and the last repaint clears
        // the final frame.
        intensity = 0.0f;
        stopTimer();
    }
    repaint();
}

void ClickFlashOverlay::timerCallback()
{
    advance (juce::Time::getMillisecondCounter());
}

void ClickFlashOverlay::paint (juce::Graphics& g)
{
    if (intensity <= 0.001f || flashBounds.getWidth() <= 0.0f || flashBounds.getHeight() <= 0.0f)
        return;

    // Alpha is 0.8 x intensity of 255, rounded: intensity 1 gives 204 and intensity 0.5 gives 102.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) juce::roundToInt (0.8f * intensity * 255.0f)));
    if (cornerRadius > 0.0f)
        g.fillRoundedRectangle (flashBounds, cornerRadius);
    else
        g.fillRect (flashBounds);
}
