/*
 * Defines the colours and indent text declared in the palette header as namespace-scope constants;
 * two are parsed from hex strings, the rest given as ARGB values.
 */
#include "uikit/Palette.h"

namespace Tamvox::ui
{
const juce::Colour backgroundColour (0xff161616);
const juce::Colour textColour (0xffe6e7e8);
const juce::Colour accentColour = juce::Colour::fromString ("FFD366AC");
const juce::Colour greyColour = juce::Colour::fromString ("FF4C4C4C");
const juce::Colour scaleMenuColour (0xff383838);
const juce::Colour scaleMenuTickedTextColour (0xfff2f0e9);
const juce::Colour scaleMenuTextColour (0xffa0a0a0);
const juce::String fiveSpaces ("     ");
}   // namespace Tamvox::ui
