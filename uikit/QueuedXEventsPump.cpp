// JUCE's display connection is reached through its X window system, which its GUI module declares
// only when asked to bring the X headers along.
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "uikit/QueuedXEventsPump.h"

#include <array>

// JUCE's entry that runs the callback registered for a descriptor, as its own loop does when poll
// finds the descriptor readable; part of the compiled library, declared only in this header.
#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>

 #include "uikit/X11Connection.h"
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
/** The connections this program holds: JUCE's, then its own once open (null where not open).
    Asked at every frame, so it allocates nothing.
*/
std::array<::Display*, 2> heldConnections()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return { windowSystem != nullptr ? windowSystem->getDisplay() : nullptr, tamRescale::x11::openedConnection() };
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
        if (display == nullptr)
            continue;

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
        if (display != nullptr)
            found.push_back (ConnectionNumber (display));
#endif
    return found;
}
