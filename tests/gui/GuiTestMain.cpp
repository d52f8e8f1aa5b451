// The main of every GUI test program: JUCE's GUI support exists once, for the whole run.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;

    // JUCE 7 installs its forgiving X error handlers only in a standalone application; in a test
    // program Xlib's default handler would end the process at the first error. On a bare X server
    // without a window manager JUCE asks for properties whose atoms nobody has created yet, which
    // is harmless: go on, as the application does.
    XSetErrorHandler ([] (::Display*, XErrorEvent*)
                      { return 0; });

    return RUN_ALL_TESTS();
}
