#include "uikit/X11Connection.h"

// After the JUCE headers: Xlib's macros (None, Bool, Status ...) would otherwise reach them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>

namespace tamRescale::x11
{
namespace
{
void readEvents (int);

/** The connection once opened; nullptr before and when there is no display. */
::Display* opened = nullptr;

// One connection for the whole process, opened on first use; size changes are rare, but an open
// and close per change would add a round trip to the server each time.
::Display* connection()
{
    static ::Display* display = []() -> ::Display*
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            return nullptr;
        auto* d = XOpenDisplay (nullptr);
        // Its events are read when the loop finds the connection readable; those that our own
        // round trips take into Xlib's queue are served by the queued-events pump.
        if (d != nullptr)
            juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (d), readEvents);
        return d;
    }();
    opened = display;
    return display;
}

::Window nativeWindowOf (juce::Component& window)
{
    if (auto* peer = window.getPeer())
        return (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
    return 0;
}

/** Reads a CARDINAL array property of the root window; empty when absent. */
std::vector<long> rootCardinals (::Display* display, const char* name, long count)
{
    std::vector<long> values;
    auto atom = XInternAtom (display, name, True);
    if (atom == 0)
        return values;

    Atom type = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;

    if (XGetWindowProperty (display, DefaultRootWindow (display), atom, 0, count, False, XA_CARDINAL,
                            &type, &format, &items, &remaining, &data)
            == Success
        && data != nullptr)
    {
        // Xlib hands 32-bit properties back as longs.
        if (type == XA_CARDINAL && format == 32)
            values.assign ((long*) data, (long*) data + items);
        XFree (data);
    }

    return values;
}

juce::Rectangle<int> readWorkArea (::Display* display)
{
    // One x, y, width, height quadruple per virtual desktop.
    auto current = rootCardinals (display, "_NET_CURRENT_DESKTOP", 1);
    auto desktop = current.empty() ? 0L : current.front();
    auto areas = rootCardinals (display, "_NET_WORKAREA", 4 * 64);

    if (desktop < 0 || (size_t) (desktop * 4 + 4) > areas.size())
        desktop = 0;
    if (areas.size() < 4)
        return {};

    auto* a = areas.data() + desktop * 4;
    return { (int) a[0], (int) a[1], (int) a[2], (int) a[3] };
}
}   // namespace

juce::Rectangle<int> desktopWorkArea()
{
    auto* display = connection();
    if (display == nullptr)
        return {};

    return readWorkArea (display);
}

_XDisplay* openedConnection() noexcept
{
    return opened;
}

namespace
{
/** Whether the window's hints hold min = max = its current size. */
bool hintsHoldSize (::Display* display, ::Window handle, int width, int height)
{
    bool held = false;
    if (auto* hints = XAllocSizeHints())
    {
        long supplied = 0;
        held = XGetWMNormalHints (display, handle, hints, &supplied) != 0 && (hints->flags & PMinSize) != 0 && (hints->flags & PMaxSize) != 0 && hints->min_width == width && hints->max_width == width && hints->min_height == height && hints->max_height == height;
        XFree (hints);
    }
    return held;
}

void applyFixedSize (juce::Component& window)
{
    auto* display = connection();
    auto handle = nativeWindowOf (window);
    if (display == nullptr || handle == 0)
        return;

    auto* peer = window.getPeer();
    auto bounds = peer->getBounds();
    auto scale = peer->getPlatformScaleFactor();
    auto width = juce::jmax (1, juce::roundToInt (bounds.getWidth() * scale));
    auto height = juce::jmax (1, juce::roundToInt (bounds.getHeight() * scale));

    // Our own change notifies us too: nothing to do when the hints already say it.
    if (hintsHoldSize (display, handle, width, height))
        return;

    if (auto* hints = XAllocSizeHints())
    {
        // JUCE's own position and size hints are kept alongside.
        hints->flags = PMinSize | PMaxSize | USPosition | USSize;
        hints->x = juce::roundToInt (bounds.getX() * scale);
        hints->y = juce::roundToInt (bounds.getY() * scale);
        hints->width = width;
        hints->height = height;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints (display, handle, hints);
        XFree (hints);
        XFlush (display);
    }
}

/** The windows kept at their size, by native window. */
std::map<::Window, juce::Component::SafePointer<juce::Component>>& keptWindows()
{
    static std::map<::Window, juce::Component::SafePointer<juce::Component>> windows;
    return windows;
}

/** Reads our connection's events: whenever a kept window's size hints change (JUCE rewrites them
    without minimum and maximum at every bounds change, sometimes without the component moving,
    and on its own connection, so after any call of ours), they are set again.
*/
void readEvents (int)
{
    auto* display = connection();
    while (display != nullptr && XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);

        if (event.type != PropertyNotify || event.xproperty.atom != XA_WM_NORMAL_HINTS)
            continue;

        auto& windows = keptWindows();
        auto found = windows.find (event.xproperty.window);
        if (found == windows.end())
            continue;

        if (auto* component = found->second.getComponent(); component != nullptr && component->getPeer() != nullptr)
            applyFixedSize (*component);
        else
            windows.erase (found);
    }
}
}   // namespace

void keepFixedSize (juce::Component& window)
{
    auto* display = connection();
    auto handle = nativeWindowOf (window);
    if (display == nullptr || handle == 0)
        return;

    auto& windows = keptWindows();
    if (windows.find (handle) == windows.end())
    {
        // Event selections are per connection: this does not change what JUCE receives.
        XSelectInput (display, handle, PropertyChangeMask);
    }
    windows[handle] = &window;

    applyFixedSize (window);
}

}   // namespace tamRescale::x11
