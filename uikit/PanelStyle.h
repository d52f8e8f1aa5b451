#pragma once

// How a dark glass panel is drawn: its two soft shadows, fill gradient, sheen, shade and outline.
// Plain values, shared by the embedded dialogs and the advanced settings overlay.

#include <juce_graphics/juce_graphics.h>

namespace Tamvox::ui
{
/** One blurred shadow of a panel. A shadow whose colour has alpha 0 is not drawn. */
struct PanelShadow
{
    juce::Colour colour;
    /** Blur radius in pixels. */
    int radius = 0;
    /** Pixels by which the shadow's rectangle is larger than the panel on every side. */
    float spread = 0.0f;
    /** Pixels by which the shadow is moved down. */
    float offsetY = 0.0f;
};

/** Everything paintShadowedPanel needs to draw a panel. */
struct PanelStyle
{
    PanelShadow shadow1, shadow2;
    juce::Colour fillTop, fillBottom;
    juce::Colour outline;
    juce::Colour highlight;
    juce::Colour shade;
    float cornerRadius = 0.0f;
    float outlineThickness = 0.0f;
};

/** The one panel style in use, by the dialogs and the advanced settings overlay alike. */
extern const PanelStyle standardPanelStyle;
}   // namespace Tamvox::ui
