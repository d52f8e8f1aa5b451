#pragma once

// Paints the dark glass panel of the dialogs and the advanced settings overlay: two soft blurred
// shadows, a gradient fill, a sheen, a shade and a thin outline, all inside the panel's rounded
// outline. The blurred shadow pictures are cached. Message thread only.

#include <juce_graphics/juce_graphics.h>

#include "uikit/PanelStyle.h"

namespace Tamvox::ui
{
/** Paints the panel whose outer rounded rectangle is `bounds`. The shadows are drawn with the
    context's current fill, through their pictures' alpha. The graphics state is the same after
    the call as before it.
*/
void paintShadowedPanel (juce::Graphics& g, const PanelStyle& style, juce::Rectangle<float> bounds);

/** The blurred picture of a width x height rounded rectangle filled with `colour`, with a
    transparent margin of 2r + 6 on every side (r = radius, at least 2; sizes below 1 count as 1).
    Made once per key and cached; the returned image shares the cached pixels and stays valid
    after the cache has dropped them.
*/
juce::Image makeShadowImage (int width, int height, juce::Colour colour, int radius, float cornerRadius);

/** How many pictures the shadow cache keeps at most; the least recently used goes first. */
inline constexpr int shadowCacheCapacity = 16;

/** The number of pictures in the shadow cache now. */
int shadowCacheSize();

/** Empties the shadow cache. */
void clearShadowCache();
}   // namespace Tamvox::ui
