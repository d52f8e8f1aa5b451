// The fixed-size window's hints on a real X server: dropped by someone else, they are set again,
// also when the drop arrives while the program reads the desktop's work area on the same
// connection (as it does whenever the interface-size menu opens), with the program's X events
// served as the application serves them.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/gui/support/ChildProcess.h"
#include "tests/gui/support/MouseDriving.h"
#include "tests/support/TestSupport.h"
#include "uikit/QueuedXEventsPump.h"
#include "uikit/X11Connection.h"

#include <gtest/gtest.h>

namespace
{
const bool standalone = mouseDriving::runAsStandaloneApplication();

struct FixedWindow : public juce::Component
{
    FixedWindow()
    {
        setSize (320, 200);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
        tamRescale::x11::keepFixedSize (*this);
    }

    ~FixedWindow() override { removeFromDesktop(); }

    juce::String id() const { return juce::String ((juce::pointer_sized_uint) getPeer()->getNativeHandle()); }

    /** The minimum and maximum size in the hints, as "W by H/W by H"; "" when there are none. */
    juce::String hints() const
    {
        juce::String minimum, maximum;
        for (auto& line : juce::StringArray::fromLines (testsupport::capture ("xprop -id " + id() + " WM_NORMAL_HINTS")))
        {
            if (line.contains ("minimum size:"))
                minimum = line.fromFirstOccurrenceOf ("minimum size:", false, false).trim();
            if (line.contains ("maximum size:"))
                maximum = line.fromFirstOccurrenceOf ("maximum size:", false, false).trim();
        }
        return minimum.isEmpty() && maximum.isEmpty() ? juce::String() : minimum + "/" + maximum;
    }

    /** Removes the hints from another client; returns once the server has done it. */
    bool dropHints() const { return testsupport::runCommand ("xprop -id " + id() + " -remove WM_NORMAL_HINTS") == 0; }
};

constexpr auto fixed = "320 by 200/320 by 200";
}   // namespace

TEST (X11Connection, DroppedHintsAreSetAgainAlsoWhenTheDropArrivesDuringAWorkAreaRead)
{
    ASSERT_TRUE (standalone);
    if (! testsupport::haveProgram ("xprop") || juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display and xprop";

    FixedWindow window;
    ASSERT_NE (window.getPeer(), nullptr);
    ASSERT_TRUE (mouseDriving::pumpUntil ([&]
                                          { return window.hints() == fixed; },
                                          30000))
        << window.hints();

    // Dropped while the message loop runs: the watch on the connection answers.
    ASSERT_TRUE (window.dropHints());
    EXPECT_TRUE (mouseDriving::pumpUntil ([&]
                                          { return window.hints() == fixed; },
                                          30000))
        << window.hints();

    // Dropped before a work-area read on the same connection: the server has sent the change
    // notice before the read's replies, so the read takes it into Xlib's queue and the watch never
    // fires for it. The queued-events pump, as the application runs it at every frame, serves the
    // program's own connection too. Checked before the loop runs again: any later property change
    // of the window would wake the watch and hide the fault, but an idle window may see none for
    // as long as it stays open.
    QueuedXEventsPump pump (window);
    ASSERT_TRUE (window.dropHints());
    tamRescale::x11::desktopWorkArea();
    EXPECT_GE (pump.serveQueued(), 1);
    EXPECT_EQ (window.hints(), fixed);
}
