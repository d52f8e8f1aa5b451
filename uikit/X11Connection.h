#pragma once

// The few X11 calls that JUCE 7 does not make for us: reading the desktop's work area and keeping
// a fixed-size window's size hints. They use their own connection to the display that JUCE
// draws on, watched by the message loop. On a system without that display every call does nothing
// and answers empty. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

// Xlib's display connection, named without bringing Xlib's macros along.
struct _XDisplay;

namespace tamRescale::x11
{
/** The work area the window manager publishes for the current desktop (_NET_WORKAREA), in
    physical root-window pixels; empty when there is no display or no such hint.
*/
juce::Rectangle<int> desktopWorkArea();

/** Sets the size hints of the window's native peer so that the window manager keeps it at its
    current size (minimum = maximum = the size now), and from then on sets them again whenever
    they change: JUCE 7 drops these hints of a non-resizable window whenever it sets the window's
    bounds. Call it again after every size change of the window. Does nothing when the component
    is not on the desktop.
*/
void keepFixedSize (juce::Component& window);

/** The program's own connection to the display, once one of the calls above has opened it;
    nullptr before and when there is no display. Its events are handled when the message loop
    finds it readable; those that its round trips read into Xlib's queue are left to the
    queued-events pump (QueuedXEventsPump), which serves this connection by this name.
*/
_XDisplay* openedConnection() noexcept;

}   // namespace tamRescale::x11
