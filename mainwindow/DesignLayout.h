#pragma once

// Where every control of the main window sits on the fixed 1128 x 840 design canvas. The layout
// and the tests both read this table, so a position is written once.

#include <juce_graphics/juce_graphics.h>

namespace design
{
inline constexpr int canvasWidth = 1128, canvasHeight = 840;

inline const juce::Rectangle<int> headerArea { 24, 36, 384, 72 };
inline const juce::Rectangle<int> dropZone { 48, 132, 336, 144 };

inline const juce::Rectangle<int> sampleRateBox { 48, 306, 168, 36 };
inline const juce::Rectangle<int> sampleRateLabel { 228, 304, 144, 36 };
inline const juce::Rectangle<int> bitDepthBox { 48, 354, 168, 36 };
inline const juce::Rectangle<int> bitDepthLabel { 228, 352, 144, 36 };

/** The option rows start at y 408 and are 36 apart. */
inline juce::Rectangle<int> optionToggle (int row)
{
    return { 48, 408 + 36 * row, 24, 24 };
}
inline juce::Rectangle<int> optionCaption (int row)
{
    return { 84, 408 + 36 * row, 300, 24 };
}

inline const juce::Rectangle<int> normaliseSlider { 42, 536, 348, 60 };
inline const juce::Rectangle<int> startStopButton { 48, 600, 144, 48 };
inline const juce::Rectangle<int> showFolderButton { 216, 600, 168, 48 };
inline const juce::Rectangle<int> progressLogo { 48, 672, 336, 24 };

inline const juce::Rectangle<int> statusPanel { 48, 720, 336, 72 };
inline const juce::Rectangle<int> statusLabel { 66, 728, 300, 56 };

inline const juce::Rectangle<int> terminalPanel { 432, 48, 648, 744 };
inline const juce::Rectangle<int> terminal { 444, 60, 624, 720 };

/** SAVE LOG sits in the terminal panel's top right corner: 952, 64, 112, 32. */
inline const juce::Rectangle<int> saveLogButton { terminalPanel.getRight() - 128, terminalPanel.getY() + 16, 112, 32 };
}   // namespace design
