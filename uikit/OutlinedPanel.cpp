// The painter of the outlined panels.

#include "uikit/OutlinedPanel.h"

#include "uikit/PanelMetrics.h"

namespace Tamvox::ui
{
// With metrics::outlineInset at 1.5, bounds (0, 0, 10, 10) give (1.5, 1.5, 7, 7); bounds under 3
// pixels wide or high get width or height 0, never negative.
juce::Rectangle<float> outlinedArea (juce::Rectangle<float> bounds)
{
    constexpr auto inset = metrics::outlineInset;
    return { bounds.getX() + inset, bounds.getY() + inset, juce::jmax (0.0f, bounds.getWidth() - 2.0f * inset),
             juce::jmax (0.0f, bounds.getHeight() - 2.0f * inset) };
}

void paintOutlinedPanel (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour fill, float hover, juce::Colour outline)
{
    auto r = outlinedArea (bounds);

    // Fill, then wash, then outline: each layer is painted over the one before, so the outline
    // lies on top.
    if (! fill.isTransparent())
    {
        g.setColour (fill);
        g.fillRoundedRectangle (r, metrics::cornerRadius);
    }

    // A hover near zero, as at the end of a fade, paints nothing; hover 0.5 gives a wash alpha of
    // 0.3 x 0.5 = 0.15.
    if (hover > 0.001f)
    {
        g.setColour (juce::Colours::white.withAlpha (metrics::hoverWashAlpha * hover));
        g.fillRoundedRectangle (r, metrics::cornerRadius);
    }

    if (! outline.isTransparent())
    {
        g.setColour (outline);
        // The stroke is centred on r's edge, and r is inset by half the stroke, so the outline's
        // outer edge meets bounds.
        g.drawRoundedRectangle (r, metrics::cornerRadius, metrics::outlineThickness);
    }
}
}   // namespace Tamvox::ui
