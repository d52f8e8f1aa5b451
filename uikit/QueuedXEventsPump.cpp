// JUCE's display connection is reached through its X window system, which its GUI module declares
// only when asked to bring the X headers along.
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "uikit/QueuedXEventsPump.h"

// JUCE's entry that runs the callback registered for a descriptor, as its own loop does when poll
// finds the descriptor readable; part of the compiled library, declared only in this header.
#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>

 #include "uikit/X11Connection.h"
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
/** The connections this program holds: JUCE's, then its own once open. */
std::vector<::Display*> heldConnections()
{
    std::vector<::Display*> held;
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* display = windowSystem->getDisplay())
            held.push_back (display);
    if (auto* own = tamRescale::x11::openedConnection())
        held.push_back (own);
    return held;
}
#endif
}   // namespace

//==============================================================================
QueuedXEventsPump::QueuedXEventsPump (juce::Component& window)
    : frames (&window, [this]
              { serveQueued(); })
{
}

QueuedXEventsPump::~QueuedXEventsPump() = default;

int QueuedXEventsPump::serveQueued()
{
    return serve (true);
}

int QueuedXEventsPump::serveNow()
{
    return serve (false);
}

int QueuedXEventsPump::serve ([[maybe_unused]] bool onlyWhenQueued)
{
    int servedNow = 0;
#if JUCE_LINUX || JUCE_BSD
    for (auto* display : heldConnections())
    {
        // QueuedAlready answers from Xlib's own count, without reading or flushing the connection:
        // at every frame this costs no system call.
        if (onlyWhenQueued && XEventsQueued (display, QueuedAlready) <= 0)
            continue;

        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
        ++servedNow;
    }
#endif
    served += servedNow;
    return servedNow;
}

std::vector<int> QueuedXEventsPump::findXConnections()
{
    std::vector<int> found;
#if JUCE_LINUX || JUCE_BSD
    for (auto* display : heldConnections())
        found.push_back (ConnectionNumber (display));
#endif
    return found;
}
