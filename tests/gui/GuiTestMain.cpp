// The main of every GUI test program: JUCE's GUI support exists once, for the whole run, and the
// options files of the run live in a scratch folder, never in the user's own.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testsupport::ScratchFolder config;
    setenv ("XDG_CONFIG_HOME", config.path().getFullPathName().toRawUTF8(), 1);
    juce::ScopedJuceInitialiser_GUI gui;
    return RUN_ALL_TESTS();
}
