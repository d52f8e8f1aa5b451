/*
 * Runs the splash as a numbered state that each timer tick advances. State 1 raises alpha along a
 * smoothstep curve, state 2 holds, and state 3 lowers alpha from the level it reached, then hides
 * the component and calls onFinished. paint reads layer, picture and alpha. The fields are set
 * from outside. advance takes the counter value as an argument, so one step can be driven without
 * the timer.
 */
#include "mainwindow/StartupSplashComponent.h"

#include "uikit/AnimationCurves.h"

StartupSplashComponent::StartupSplashComponent()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

StartupSplashComponent::~StartupSplashComponent()
{
    stopTimer();
}

void StartupSplashComponent::paint (juce::Graphics& g)
{
    // Black at every opacity: the picture fades in from and out to black, and the window stays
    // covered while the splash is visible.
    g.fillAll (juce::Colours::black);

    // Only the picture is skipped here, so the black fill above still covers the window.
    auto a = juce::jlimit (0.0f, 1.0f, alpha);
    if (a <= 0.001f || layer != 1 || ! picture.isValid() || g.isClipEmpty())
        return;

    g.setOpacity (a);
    g.drawImageTransformed (picture,
                            juce::AffineTransform::scale ((float) getWidth() / (float) picture.getWidth(),
                                                          (float) getHeight() / (float) picture.getHeight()));
}

void StartupSplashComponent::notifyShown()
{
    if (shownNotified)
        return;
    shownNotified = true;
    if (onShown)
        onShown();
}

void StartupSplashComponent::timerCallback()
{
    advance (juce::Time::getMillisecondCounter());
}

void StartupSplashComponent::advance (juce::uint32 now)
{
    // Each phase is timed from the tick that began it, so a late tick does not stretch the next.
    auto elapsed = now - stateStartMs;
    // Progress through the fade-in; for example, 250 ms elapsed gives 0.5, and it is clamped at 1.
    auto t = juce::jmin (1.0f, (float) elapsed / (float) fadeInMs);

    switch (state)
    {
        case 1:
            alpha = animation::smoothstep (t);
            if (t >= 1.0f)
            {
                alpha = 1.0f;
                notifyShown();
                stateStartMs = now;
                state = 2;
            }
            repaint();
            break;

        case 2:
            // shownNotified guards this, so onShown runs once even when the hold is entered
            // directly.
            notifyShown();
            if (elapsed < holdMs)
                return;
            // Scaling by the alpha reached lets the fade-out start at 0.8 when the hold began at
            // 0.8.
            fadeOutFrom = alpha;
            state = 3;
            stateStartMs = now;
            break;

        case 3:
            t = juce::jmin (1.0f, (float) elapsed / (float) fadeOutMs);
            alpha = (1.0f - animation::smoothstep (t)) * fadeOutFrom;
            if (t >= 1.0f)
            {
                alpha = 0.0f;
                state = 0;
                stopTimer();
                // The component hides before onFinished runs.
                setVisible (false);
                if (onFinished)
                    onFinished();
            }
            repaint();
            break;

        default:
            stopTimer();
            break;
    }
}
