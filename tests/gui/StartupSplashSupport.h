#pragma once

// For window tests that look at the window at rest: the start-up splash covers it for its first
// two seconds. This runs the splash to its end at once, as if that time had passed.

#include "mainwindow/MainComponent.h"

inline void finishStartupSplash (MainComponent& main)
{
    for (auto* c : main.getChildren())
        if (auto* splash = dynamic_cast<StartupSplashComponent*> (c))
            for (int i = 0; i < 3 && splash->state != 0; ++i)
                splash->advance (splash->stateStartMs + 5000);
}
