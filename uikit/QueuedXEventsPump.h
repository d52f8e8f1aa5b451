#pragma once

// Hands X events that already wait in Xlib's own queue to JUCE's X event handling, on the
// message thread, once a frame.
//
// JUCE 7's Linux loop reads the X connection only when poll says its descriptor is readable. But
// Xlib reads whatever the server has sent into its own queue whenever a call waits for a reply
// or checks for an event: JUCE's painting does so at every frame (it looks for its image-put
// completions), and so does any round trip. Events read that way leave the descriptor empty, so
// nothing wakes the loop for them: a click made while the window draws a busy run waited until
// the next X traffic, seconds later or not at all. This pump asks JUCE's own handler of each X
// connection, once a frame, to take what waits (the handler returns at once when nothing does).
//
// Message thread only. Elsewhere than on Linux it does nothing.

#include <juce_events/juce_events.h>

#include <vector>

class QueuedXEventsPump : private juce::Timer
{
public:
    /** Starts serving the X connections every periodMs. Create on the message thread, after the
        GUI support exists.
    */
    QueuedXEventsPump();
    ~QueuedXEventsPump() override;

    /** Serves every X connection registered with the event loop now: JUCE's handler of each one
        dispatches the events queued in Xlib or waiting on the connection. Returns the number of
        connections served (0 without a display).
    */
    int serveNow();

    /** Every descriptor registered with the event loop that is a connection to an X server (or
        any server: a stream socket whose peer has a name), as opposed to JUCE's own message
        socket pair. Empty elsewhere than on Linux.
    */
    static std::vector<int> findXConnections();

    /** About one frame of a 60 Hz display: a click is taken within a frame of the message thread
        being free for it.
    */
    static constexpr int periodMs = 16;

private:
    void timerCallback() override;

    std::vector<int> registered, connections;

    JUCE_DECLARE_NON_COPYABLE (QueuedXEventsPump)
};
