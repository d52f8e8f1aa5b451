#pragma once

// One display line of the terminal view: pieces of text, each in one colour, drawn left to right.

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** One piece of a terminal line in one colour. */
struct TerminalRun
{
    juce::String text;
    juce::Colour colour;
};

/** A display line of the terminal view, its runs in drawing order. */
using TerminalLine = std::vector<TerminalRun>;
