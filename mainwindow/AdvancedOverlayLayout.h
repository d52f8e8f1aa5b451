#pragma once

// Where everything of the advanced settings overlay sits, relative to its panel, which is centred
// in the overlay. The overlay's layout and painting and the tests all read this table, so a
// position is written once. Halves are integer divisions, rounded toward zero.

#include <juce_graphics/juce_graphics.h>

namespace advancedDesign
{
/** The panel: at most 624 x 640, less a margin of 48, centred; (276, 124, 576, 592) on the
    1128 x 840 canvas.
*/
inline constexpr int panelMaxWidth = 624, panelMaxHeight = 640, panelMargin = 48;

inline juce::Rectangle<int> panel (int overlayWidth, int overlayHeight)
{
    auto pw = juce::jmin (overlayWidth, panelMaxWidth) - panelMargin;
    auto ph = juce::jmin (overlayHeight, panelMaxHeight) - panelMargin;
    return { overlayWidth / 2 - pw / 2, overlayHeight / 2 - ph / 2, pw, ph };
}

/** "ADVANCED", centred in the panel's top 16 + 48 pixels, 16 in from each side. */
inline juce::Rectangle<int> title (juce::Rectangle<int> p)
{
    return { p.getX() + 16, p.getY() + 16, juce::jmax (p.getWidth() - 32, 0), 48 };
}

//==============================================================================
// The four slider rows, k = 0 (correlation) to 3 (pan bias), 36 apart: the name label on the
// left (at most 204 wide), the slider filling the rest of the panel's inner width (its width
// less 64).

inline constexpr int rowLeft = 32, rowPitch = 36, nameLabelMaxWidth = 204;

inline int innerWidth (juce::Rectangle<int> p)
{
    return juce::jmax (0, p.getWidth() - 2 * rowLeft);
}

inline int nameLabelWidth (juce::Rectangle<int> p)
{
    return juce::jmin (innerWidth (p), nameLabelMaxWidth);
}

inline juce::Rectangle<int> sliderName (juce::Rectangle<int> p, int k)
{
    return { p.getX() + rowLeft, p.getY() + 66 + rowPitch * k, nameLabelWidth (p), 24 };
}

inline juce::Rectangle<int> slider (juce::Rectangle<int> p, int k)
{
    auto lw = nameLabelWidth (p);
    return { p.getX() + rowLeft + lw, p.getY() + 60 + rowPitch * k, innerWidth (p) - lw, 36 };
}

/** A value label overlaps the slider's left end by 16 and the end of its name label: 58 wide
    for the correlation (k = 0), 82 for the others.
*/
inline juce::Rectangle<int> valueLabel (juce::Rectangle<int> sliderBounds, int k)
{
    auto width = k == 0 ? 58 : 82;
    return { sliderBounds.getX() - (width - 16), sliderBounds.getY(), width, sliderBounds.getHeight() };
}

//==============================================================================
// The seven switch rows, top to bottom (row 0 "Append _MONO" to row 6 "Preserve original
// format"), 36 apart from 220 below the panel's top: the toggle, then its caption up to 32
// from the panel's right edge.

inline constexpr int switchTop = 220;

inline juce::Rectangle<int> switchToggle (juce::Rectangle<int> p, int row)
{
    return { p.getX() + 36, p.getY() + switchTop + rowPitch * row, 24, 24 };
}

inline juce::Rectangle<int> switchCaption (juce::Rectangle<int> p, int row)
{
    return { p.getX() + 72, p.getY() + switchTop + rowPitch * row, juce::jmax (p.getWidth() - 104, 0), 24 };
}

//==============================================================================
// The bottom row, 544 below the panel's top (less when the panel is short): CLOSE in the middle,
// the version line right-aligned 32 from the panel's right edge.

inline int bottomRowY (juce::Rectangle<int> p)
{
    return p.getY() + 444 + juce::jmin (100, p.getHeight() - 444);
}

inline juce::Rectangle<int> closeButton (juce::Rectangle<int> p)
{
    return { p.getX() + p.getWidth() / 2 - 56, bottomRowY (p), 112, 32 };
}

inline juce::Rectangle<int> versionLabel (juce::Rectangle<int> p)
{
    return { p.getX() + p.getWidth() - 292, bottomRowY (p), 260, 32 };
}
}   // namespace advancedDesign
