/*
 * Paints a progress bar made of two images: the base wordmark stretched over the whole component,
 * then the accent wordmark clipped to a strip on the left. fillEdge sets the strip's width from
 * the fraction read through progressSource at each paint. Nothing is cached between paints, so a
 * changed fraction shows only after a repaint.
 */
#include "mainwindow/ProgressLogoComponent.h"

#include <cmath>

ProgressLogoComponent::ProgressLogoComponent (const double* source)
    : progressSource (source)
{
}

ProgressLogoComponent::~ProgressLogoComponent() = default;

int ProgressLogoComponent::fillEdge (double p, int width) noexcept
{
    // std::lround rounds halves away from zero; a plain cast or banker's rounding would not.
    return (int) std::lround (juce::jlimit (0.0, 1.0, p) * (double) width);
}

void ProgressLogoComponent::paint (juce::Graphics& g)
{
    auto w = (float) getWidth(), h = (float) getHeight();
    auto stretch = [w, h] (const juce::Image& image)
    {
        return juce::AffineTransform::scale (w / (float) image.getWidth(), h / (float) image.getHeight());
    };

    if (baseWordmark.isValid() && ! g.isClipEmpty())
        g.drawImageTransformed (baseWordmark, stretch (baseWordmark));

    if (! accentWordmark.isValid() || progressSource == nullptr)
        return;

    // Example: p = 0.5 on a component 301 wide gives 150.5, which fillEdge rounds to 151 accent
    // pixels.
    auto p = juce::jlimit (0.0, 1.0, *progressSource);
    if (p <= 0.0)
        return;

    // A tiny fraction can still round to nothing; for example, 0.001 on a width of 300 gives 0.3,
    // which rounds to 0, so nothing is drawn.
    auto cut = fillEdge (p, getWidth());
    if (cut <= 0)
        return;

    // The saved state restores the clip when this scope ends, so the narrowed region never affects
    // drawing done later with this Graphics.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (0, 0, cut, getHeight());
    g.drawImageTransformed (accentWordmark, stretch (accentWordmark));
}
