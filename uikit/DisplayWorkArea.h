#pragma once

// The part of a display that windows may use (without panels, docks and menu bars). JUCE 7
// reports the whole screen as the usable area on Linux, so the desktop's own work area
// (_NET_WORKAREA on the root window) is read where the window manager publishes one.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tamRescale
{
/** The work area of this display in JUCE's logical desktop coordinates: the desktop's work area
    clipped to the display where the window manager publishes one, else JUCE's user area.
*/
juce::Rectangle<int> workAreaOf (const juce::Displays::Display& display);

/** Replaces the lookup above (tests stand in for a display of another size with it); an empty
    function restores the desktop's own.
*/
void setWorkAreaSource (std::function<juce::Rectangle<int> (const juce::Displays::Display&)> source);
}   // namespace tamRescale
