#pragma once

// The main window's colours and the combo-box indent text: process-wide constants, set up during
// static initialisation and never changed.

#include <juce_graphics/juce_graphics.h>

namespace Tamvox::ui
{
/** Window background behind the picture (0xff161616). */
extern const juce::Colour backgroundColour;
/** Default text colour of the terminal view (0xffe6e7e8). */
extern const juce::Colour textColour;
/** Outlines, value tracks, toggles that are on, thumbs and accent text (0xffd366ac). */
extern const juce::Colour accentColour;
/** Quiet outlines and hover fills (0xff4c4c4c). */
extern const juce::Colour greyColour;
/** Background of the interface-size menu (0xff383838). */
extern const juce::Colour scaleMenuColour;
/** Text of the interface-size menu's ticked row (0xfff2f0e9). */
extern const juce::Colour scaleMenuTickedTextColour;
/** Text of the interface-size menu's other rows (0xffa0a0a0). */
extern const juce::Colour scaleMenuTextColour;
/** Five spaces: the prefix of combo-box item texts, whose width is the combo-box text indent. */
extern const juce::String fiveSpaces;
}   // namespace Tamvox::ui
