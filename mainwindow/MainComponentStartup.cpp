// Start-up sequence: the splash over the window, and the lock that keeps the interface-size control hidden meanwhile.

#include "mainwindow/MainComponent.h"

//==============================================================================
void MainComponent::startStartupSequence()
{
    if (! startupLocked)
    {
        startupLocked = true;
        if (onStartupLockChanged)
            onStartupLockChanged (true);
    }

    startupSplash.layer = 1;
    startupSplash.shownNotified = false;
    startupSplash.onShown = [this]
    { layoutOverlays(); };
    // The splash is a member, so this window outlives every call.
    startupSplash.onFinished = [this]
    { finishStartupSequence(); };
    startupSplash.alpha = 0.0f;
    startupSplash.fadeOutFrom = 1.0f;
    startupSplash.state = 1;
    startupSplash.stateStartMs = juce::Time::getMillisecondCounter();

    startupSplash.setVisible (true);
    startupSplash.startTimer (StartupSplashComponent::timerIntervalMs);
    startupSplash.repaint();

    layoutOverlays();
}

void MainComponent::finishStartupSequence()
{
    if (startupLocked)
    {
        startupLocked = false;
        if (onStartupLockChanged)
            onStartupLockChanged (false);
    }

    layoutOverlays();
}
