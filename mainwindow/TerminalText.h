#pragma once

// How a line of report or run-log text becomes display lines of the terminal view: coloured whole by
// its beginning, then wrapped at 75 characters with a hanging indent after known prefixes, every
// piece keeping the colours it had in the whole line. Both steps key on line beginnings that the
// pipeline writes (preflight report, per-file decisions, run log), so a change of those texts is
// made on both sides together. Pure functions; any thread.

#include "mainwindow/TerminalLine.h"

#include <vector>

/** The longest display line, in characters (code points). */
inline constexpr int terminalColumns = 75;

/** The display lines of one text line: the line alone when it has at most 75 characters, else
    pieces broken after the last white space that fits (a hard break when none does), each
    continuation indented by the width of a known prefix ("Path: ", "Log file: " ...).
*/
std::vector<juce::String> wrapTerminalLine (const juce::String& line);

/** The coloured runs of one display line: headings in the accent colour, file and folder names
    picked out in the accent colour on the keyed lines, everything else in the text colour.
*/
TerminalLine styleTerminalLine (const juce::String& line);

/** The display lines of one text line as the view shows them: the texts of wrapTerminalLine, each
    in the colours that styleTerminalLine gives the whole line, so a continuation is coloured as the
    rest of its line and never read as a line of its own (a row number, a file name). The hanging
    indent takes the colour of the prefix it stands under; neighbouring pieces of one colour are one
    run. A line that is not wrapped is styleTerminalLine's line, unchanged.
*/
std::vector<TerminalLine> wrapStyledTerminalLine (const juce::String& line);

/** Appends one run to a line. */
void appendRun (TerminalLine& line, const juce::String& text, juce::Colour colour);

/** A line of one run. */
TerminalLine singleRunLine (const juce::String& text, juce::Colour colour);
