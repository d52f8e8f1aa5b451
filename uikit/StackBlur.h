#pragma once

// The integer stack blur: a fast approximation of a Gaussian blur by a triangular kernel, run
// over rows and then columns with running sums.

#include <juce_graphics/juce_graphics.h>

namespace Tamvox::ui
{
/** Blurs every channel of an ARGB image in place (premultiplied pixels, so colour and alpha
    blur alike), first every row, then every column. The radius is clamped to 1..254; an image
    that is not ARGB, or is empty, is left as it is.
*/
void stackBlur (juce::Image& image, int radius);

/** The blur's fixed-point factors, indexed by radius (0..254): a running sum times
    stackBlurMultiplier (radius) shifted right by stackBlurShift (radius) divides it by
    (radius + 1) squared.
*/
int stackBlurMultiplier (int radius);
int stackBlurShift (int radius);
}   // namespace Tamvox::ui
