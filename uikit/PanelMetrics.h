#pragma once

// The measures the main window's outlined panels and controls share, beside the palette's
// colours: one place for the corner, the outline and the text sizes.

namespace Tamvox::ui::metrics
{
/** Corner radius of the panels, the drop zone, the outlined buttons and the toggles. */
inline constexpr float cornerRadius = 12.0f;
/** Corner radius of the smaller shapes: combo-box flashes, hover washes, caption highlights. */
inline constexpr float smallCornerRadius = 6.0f;
/** Width of every outline. */
inline constexpr float outlineThickness = 3.0f;
/** Outlines are stroked inside the bounds, so the outlined area is the bounds shrunk by half of
    the stroke.
*/
inline constexpr float outlineInset = outlineThickness / 2.0f;
/** Alpha of the white hover wash at a hover level of 1. */
inline constexpr float hoverWashAlpha = 0.3f;

/** Text heights: the window's text, the quiet buttons' text (CLOSE, SAVE LOG), the advanced
    overlay's title.
*/
inline constexpr float textHeight = 18.0f;
inline constexpr float quietButtonTextHeight = 17.0f;
inline constexpr float titleTextHeight = 28.0f;
}   // namespace Tamvox::ui::metrics
