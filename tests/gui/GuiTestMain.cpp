// The main of every GUI test program: JUCE's GUI support exists once, for the whole run, and the
// options files of the run live in a scratch folder, never in the user's own.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <X11/Xlib.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testsupport::ScratchFolder config;
    setenv ("XDG_CONFIG_HOME", config.path().getFullPathName().toRawUTF8(), 1);
    juce::ScopedJuceInitialiser_GUI gui;

    // JUCE 7 installs its forgiving X error handlers only in a standalone application; in a test
    // program Xlib's default handler would end the process at the first error. On a bare X server
    // without a window manager JUCE asks for properties whose atoms nobody has created yet, which
    // is harmless: go on, as the application does.
    XSetErrorHandler ([] (::Display*, XErrorEvent*)
                      { return 0; });

    return RUN_ALL_TESTS();
}
