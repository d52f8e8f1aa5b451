#pragma once

// The one painter of the window's outlined panels: the status and terminal panels, the drop zone
// and the outlined buttons. Message thread only (it paints).

#include <juce_graphics/juce_graphics.h>

namespace Tamvox::ui
{
/** The area an outline is stroked on: bounds shrunk by metrics::outlineInset on every side, the
    width and height not below 0.
*/
juce::Rectangle<float> outlinedArea (juce::Rectangle<float> bounds);

/** Paints a panel on the outlined area of bounds, rounded by metrics::cornerRadius: the fill (when
    not fully transparent), then a white wash at 0.3 x hover (when hover is above 0.001), then the
    3-pixel outline (when not fully transparent).
*/
void paintOutlinedPanel (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour fill, float hover, juce::Colour outline);
}   // namespace Tamvox::ui
