#pragma once

// Left clicks sent to a window through the X server from a connection of the test's own, and a
// look at whether descriptors (the program's X connections) have data waiting. A click sent this
// way reaches the program exactly as a user's does: as events on its X connection.

#include <juce_gui_basics/juce_gui_basics.h>

#include <poll.h>

#include <vector>

// After the JUCE headers: Xlib's macros (None, Bool, Status ...) would otherwise reach them.
#include <X11/Xlib.h>

namespace serverClicks
{
/** Whether any of the descriptors has data to read, waiting up to timeoutMs for it. */
inline bool anyReadable (const std::vector<int>& fds, int timeoutMs)
{
    std::vector<pollfd> p;
    for (auto fd : fds)
        p.push_back ({ fd, POLLIN, 0 });
    return ! p.empty() && poll (p.data(), (nfds_t) p.size(), timeoutMs) > 0;
}

class ClickSender
{
public:
    ClickSender()
        : display (XOpenDisplay (nullptr)) {}
    ~ClickSender()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isConnected() const noexcept { return display != nullptr; }

    /** A press and release of the left button at a point of a top-level component, in its own
        coordinates. Returns once the server has handled both (and so sent them to the window).
    */
    void click (juce::Component& window, juce::Point<int> at)
    {
        const auto handle = (::Window) reinterpret_cast<juce::pointer_sized_uint> (window.getPeer()->getNativeHandle());
        for (const int type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            auto& b = event.xbutton;
            b.type = type;
            b.display = display;
            b.window = handle;
            b.root = DefaultRootWindow (display);
            b.time = CurrentTime;
            b.x = b.x_root = at.x;
            b.y = b.y_root = at.y;
            b.state = type == ButtonPress ? 0 : Button1Mask;
            b.button = Button1;
            b.same_screen = True;
            XSendEvent (display, handle, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        XSync (display, False);
    }

private:
    ::Display* display;

    JUCE_DECLARE_NON_COPYABLE (ClickSender)
};
}   // namespace serverClicks
