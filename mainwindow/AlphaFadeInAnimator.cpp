// The fade-in animator of the main window.

#include "mainwindow/AlphaFadeInAnimator.h"

#include "uikit/AnimationCurves.h"

// Replacing the component and start time means an earlier component is no longer advanced and
// keeps whatever alpha it had reached.
void AlphaFadeInAnimator::fadeIn (juce::Component& c, juce::uint32 nowMs)
{
    component = &c;
    durationMs = animation::fadeInMs;
    startMs = nowMs;
    c.setVisible (true);
    // Alpha is set to 0 before the timer starts, so the component never shows opaque before the
    // first tick.
    c.setAlpha (0.0f);
    startTimer (animation::timerIntervalMs);
}

void AlphaFadeInAnimator::reset()
{
    stopTimer();
    component = nullptr;
    durationMs = animation::fadeInMs;
}

void AlphaFadeInAnimator::advance (juce::uint32 nowMs)
{
    auto* c = component.get();
    // The weak reference turns null when the component is deleted, which stops the fade.
    if (c == nullptr)
    {
        stopTimer();
        return;
    }

    auto elapsed = animation::elapsedMs (startMs, nowMs);
    c->setAlpha (animation::fadeInAlphaAt (elapsed, durationMs));
    if (animation::progressOf (elapsed, durationMs) >= 1.0f)
        stopTimer();
}

void AlphaFadeInAnimator::timerCallback()
{
    advance (juce::Time::getMillisecondCounter());
}
