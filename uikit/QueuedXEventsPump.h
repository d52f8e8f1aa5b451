#pragma once

// Hands X events that already wait in Xlib's own queue to their handlers, on the message thread,
// at the frames of a window, and only when there are any.
//
// JUCE 7's Linux loop reads an X connection only when poll says its descriptor is readable. But
// Xlib reads whatever the server has sent into its own queue whenever a call waits for a reply or
// checks for an event: JUCE's painting does so at every frame (it looks for its image-put
// completions), and so does any round trip, ours included. Events read that way leave the
// descriptor empty, so nothing wakes the loop for them: a click made while the window draws a
// busy run waited until the next X traffic, seconds later or not at all.
//
// At each frame of the window it follows (JUCE's own frame tick, so the pump adds no wake-up of its
// own), the pump asks Xlib how many events each connection holds in its queue (no system call) and
// runs the loop's handler of a connection only when that queue is not empty. The connections are
// the two this program holds by name: JUCE's display connection and the program's own
// (tamRescale::x11). Message thread only. Elsewhere than on Linux it does nothing.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class QueuedXEventsPump
{
public:
    /** Serves the queued events at every frame of the window, from now on, whenever the window
        is on the desktop (also after it is put there later). The window must outlive the pump.
        Create on the message thread, after the GUI support exists.
    */
    explicit QueuedXEventsPump (juce::Component& window);
    ~QueuedXEventsPump();

    /** Runs the loop's handler of every connection whose Xlib queue holds events, as the loop
        does when poll finds a descriptor readable. A connection with nothing queued is left
        alone, also when data waits on its descriptor: the loop's poll sees that. Returns the
        number of connections served (0 without a display).
    */
    int serveQueued();

    /** Runs the loop's handler of every connection now, whatever waits: in Xlib's queue or on the
        descriptor. For a caller that wants an event handled at a chosen moment. Returns the
        number of connections served.
    */
    int serveNow();

    /** How many times a connection was served, by the frames or by either call: what the pump
        did, for checks of when it serves.
    */
    int timesServed() const noexcept { return served; }

    /** The descriptors of the connections served: JUCE's display connection, then the program's
        own once it is open. Empty without a display, and elsewhere than on Linux.
    */
    static std::vector<int> findXConnections();

private:
    int serve (bool onlyWhenQueued);

    juce::VBlankAttachment frames;
    int served = 0;

    JUCE_DECLARE_NON_COPYABLE (QueuedXEventsPump)
};
