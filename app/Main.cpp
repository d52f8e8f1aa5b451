#include "app/TrimwellApplication.h"

// JUCE's standard entry: creates the application object through createApplication, runs its
// initialise, then the message loop until quit, then shutdown.
START_JUCE_APPLICATION (trimwellApplication)
