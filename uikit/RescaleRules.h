#pragma once

// The arithmetic of the interface scale: the allowed scales, the window size that matches a
// scale, the fit test against a display's work area and the choice of the scale to ask for.
// Pure functions, so that they are tested without a display.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>

namespace tamRescale
{
/** The only scales ever applied, in percent, smallest first. */
inline constexpr std::array<int, 4> allowedScales { 75, 100, 150, 200 };

/** True for 75, 100, 150 and 200. */
bool isAllowedScale (int percent) noexcept;

/** The window size that matches a scale: (percent x width / 100, percent x height / 100), with
    integer division.
*/
juce::Point<int> matchingSize (int percent, int designWidth, int designHeight) noexcept;

/** The first allowed scale whose matching size equals (width, height) exactly; 0 when none does. */
int percentForSize (int width, int height, int designWidth, int designHeight) noexcept;

/** Whether the design canvas at percent fits a work area. chrome is what the window adds around
    its content (the in-window menu bar, say); k is screen pixels per content pixel. A margin of
    32 across and 72 down is kept free.
*/
bool fitsWorkArea (juce::Rectangle<int> workArea, juce::Point<int> chrome, int designWidth, int designHeight,
                   double k, int percent) noexcept;

/** The scale to ask for when percent is requested: for an allowed request the largest allowed
    scale not above it that fits, never below 75; for any other request 100 when it fits, else 75.
*/
int scaleToRequest (int percent, const std::function<bool (int)>& fits);

/** A stored "percent" value as a scale: allowed values as they are, anything else 100. */
int scaleFromStoredValue (const juce::var& stored);
}   // namespace tamRescale
