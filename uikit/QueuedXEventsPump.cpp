#include "uikit/QueuedXEventsPump.h"

// JUCE's entry that runs the callback registered for a descriptor, as its own loop does when poll
// finds the descriptor readable; part of the compiled library, declared only in this header.
#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>

 #include <sys/socket.h>
 #include <sys/un.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
/** A connected stream socket whose peer is bound to a name (a socket path, an abstract name or an
    address): a connection to a server. JUCE's message queue is a socket pair, whose peer has none.
*/
bool isServerConnection (int fd)
{
    int type = 0;
    socklen_t typeLength = sizeof (type);
    if (getsockopt (fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
        return false;

    sockaddr_storage peer {};
    socklen_t peerLength = sizeof (peer);
    if (getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &peerLength) != 0)
        return false;

    if (peer.ss_family == AF_UNIX)
        return peerLength > (socklen_t) offsetof (sockaddr_un, sun_path);

    return peer.ss_family == AF_INET || peer.ss_family == AF_INET6;
}
#endif
}   // namespace

//==============================================================================
QueuedXEventsPump::QueuedXEventsPump()
{
#if JUCE_LINUX || JUCE_BSD
    startTimer (periodMs);
#endif
}

QueuedXEventsPump::~QueuedXEventsPump()
{
    stopTimer();
}

std::vector<int> QueuedXEventsPump::findXConnections()
{
    std::vector<int> found;
#if JUCE_LINUX || JUCE_BSD
    for (auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        if (isServerConnection (fd))
            found.push_back (fd);
#endif
    return found;
}

int QueuedXEventsPump::serveNow()
{
#if JUCE_LINUX || JUCE_BSD
    // The descriptors are looked at again only when the registered set changes.
    auto now = juce::LinuxEventLoopInternal::getRegisteredFds();
    if (now != registered)
    {
        registered = std::move (now);
        connections = findXConnections();
    }

    // JUCE's handler returns at once when Xlib's queue is empty and nothing waits on the socket.
    for (auto fd : connections)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);

    return (int) connections.size();
#else
    return 0;
#endif
}

void QueuedXEventsPump::timerCallback()
{
    serveNow();
}
