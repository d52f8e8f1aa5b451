/*
 * Works out the usable part of a display in three steps. A lookup set with setWorkAreaSource wins
 * when present. Otherwise the desktop's published work area is mapped from physical pixels into
 * JUCE's logical coordinates and clipped to the display. JUCE's user area is the last resort. The
 * lookup is a function-local static, so both functions share one slot.
 */
#include "uikit/DisplayWorkArea.h"

#include "uikit/X11Connection.h"

namespace tamRescale
{
namespace
{
std::function<juce::Rectangle<int> (const juce::Displays::Display&)>& workAreaSource()
{
    static std::function<juce::Rectangle<int> (const juce::Displays::Display&)> source;
    return source;
}
}   // namespace

juce::Rectangle<int> workAreaOf (const juce::Displays::Display& display)
{
    if (auto& source = workAreaSource())
        return source (display);

    if (auto physical = x11::desktopWorkArea(); ! physical.isEmpty())
    {
        // The hint is in physical root-window pixels; JUCE's areas are logical.
        auto scale = display.scale > 0.0 ? display.scale : 1.0;
        auto origin = display.totalArea.getPosition().toDouble();
        // The physical offset from the display's physical top-left is divided by the scale and
        // moved to the display's logical origin. For example, a hint at (100, 60) on a display
        // with physical top-left (0, 0), scale 2 and total area at (0, 0) lands at (50, 30).
        auto topLeft = (physical.getPosition() - display.topLeftPhysical).toDouble() / scale + origin;
        auto logical = juce::Rectangle<double> (topLeft.x, topLeft.y,
                                                physical.getWidth() / scale, physical.getHeight() / scale)
                           .getSmallestIntegerContainer()
                           .getIntersection (display.totalArea);

        if (! logical.isEmpty())
            return logical;
    }

    return display.userArea;
}

void setWorkAreaSource (std::function<juce::Rectangle<int> (const juce::Displays::Display&)> source)
{
    workAreaSource() = std::move (source);
}
}   // namespace tamRescale
