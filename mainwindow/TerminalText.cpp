#include "mainwindow/TerminalText.h"

#include "uikit/Palette.h"

#include <cstring>

using Tamvox::ui::accentColour;
using Tamvox::ui::textColour;

namespace
{
// Prefixes after which a wrapped line continues under the text rather than under the prefix.
const char* const hangingPrefixes[] = { "Path: ", "Output (Mono): ", "Output (Stereo): ",
                                        "Output settings: ", "twl path: ", "Log file: " };

// Lines coloured whole: the headings of the run log and of the preflight report.
const char* const headingLines[] = { "Deets", "Tamvox trimwell | Process complete.", "Tamvox trimwell run log",
                                     "Target folder path:", "Preflight summary:" };

bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

/** True when characters 0, 1 and 2 of the text at `start` are digits and character 3 a space. */
bool numberedAt (const juce::String& line, int start)
{
    auto p = line.getCharPointer();
    for (int i = 0; i < start; ++i)
        ++p;
    return isDigit (p[0]) && isDigit (p[1]) && isDigit (p[2]) && p[3] == ' ';
}

/** Where one text line breaks into display lines, as character indexes into the line. The first
    display line shows the prefix (characters [0, prefixLength)) and then its piece; every later one
    shows as many spaces as the prefix has characters and then its piece.
*/
struct LineBreaks
{
    int prefixLength = 0;
    std::vector<juce::Range<int>> pieces;

    /** The line stays one display line, as it is. */
    bool keepsWhole (int length) const
    {
        return pieces.size() == 1 && prefixLength == 0 && pieces[0] == juce::Range<int> (0, length);
    }
};

LineBreaks breakTerminalLine (const juce::String& line, juce::CharPointer_UTF32 all, int length)
{
    LineBreaks breaks;
    if (length <= terminalColumns)
    {
        breaks.pieces.push_back ({ 0, length });
        return breaks;
    }

    for (auto* candidate : hangingPrefixes)
        if (line.startsWith (candidate))
        {
            breaks.prefixLength = (int) strlen (candidate);
            break;
        }

    const int prefixLength = breaks.prefixLength;
    const int width = juce::jmax (1, terminalColumns - prefixLength);
    const auto body = all + prefixLength;
    const int bodyLength = length - prefixLength;
    const auto isSpace = [&body] (int i)
    { return juce::CharacterFunctions::isWhitespace (body[i]); };

    int pos = 0;
    while (pos < bodyLength)
    {
        int end = juce::jmin (pos + width, bodyLength);
        if (end < bodyLength)
            for (int j = end - 1; j >= pos; --j)
                if (isSpace (j))
                {
                    end = j + 1;
                    break;
                }

        // The piece without the white space at its ends, as juce::String::trim leaves it.
        int first = pos, last = end;
        while (first < last && isSpace (first))
            ++first;
        while (last > first && isSpace (last - 1))
            --last;
        breaks.pieces.push_back ({ prefixLength + first, prefixLength + last });

        pos = end;
        while (pos < bodyLength && isSpace (pos))
            ++pos;
    }

    if (breaks.pieces.empty())
        breaks = { 0, { { 0, length } } };
    return breaks;
}

/** Appends text to a line, joining it to the last run when that has the same colour. */
void appendMergedRun (TerminalLine& line, const juce::String& text, juce::Colour colour)
{
    if (text.isEmpty())
        return;
    if (! line.empty() && line.back().colour == colour)
        line.back().text += text;
    else
        appendRun (line, text, colour);
}
}   // namespace

//==============================================================================
std::vector<juce::String> wrapTerminalLine (const juce::String& line)
{
    // Indexes work on a UTF-32 copy: stepping through UTF-8 by index would make long lines quadratic.
    const auto all = line.toUTF32();
    const int length = (int) all.length();
    const auto breaks = breakTerminalLine (line, all, length);
    if (breaks.keepsWhole (length))
        return { line };

    const auto prefix = juce::String (all, all + breaks.prefixLength);
    const auto indent = juce::String::repeatedString (" ", breaks.prefixLength);

    std::vector<juce::String> out;
    out.reserve (breaks.pieces.size());
    for (size_t i = 0; i < breaks.pieces.size(); ++i)
    {
        const auto piece = breaks.pieces[i];
        out.push_back ((i == 0 ? prefix : indent) + juce::String (all + piece.getStart(), all + piece.getEnd()));
    }
    return out;
}

std::vector<TerminalLine> wrapStyledTerminalLine (const juce::String& line)
{
    auto styled = styleTerminalLine (line);

    const auto all = line.toUTF32();
    const int length = (int) all.length();
    const auto breaks = breakTerminalLine (line, all, length);
    if (breaks.keepsWhole (length))
        return { std::move (styled) };

    // The styled runs cover the line end to end; each gets its range of characters.
    std::vector<juce::Range<int>> runRanges;
    runRanges.reserve (styled.size());
    int runStart = 0;
    for (auto& run : styled)
    {
        const int runEnd = runStart + run.text.length();
        runRanges.push_back ({ runStart, runEnd });
        runStart = runEnd;
    }
    jassert (runStart == length);

    // The characters [range) of the line, each in the colour its run gave it.
    const auto appendCharacters = [&] (TerminalLine& out, juce::Range<int> range)
    {
        for (size_t k = 0; k < styled.size(); ++k)
        {
            const auto part = runRanges[k].getIntersectionWith (range);
            if (! part.isEmpty())
                appendMergedRun (out, juce::String (all + part.getStart(), all + part.getEnd()), styled[k].colour);
        }
    };

    // The indent stands under the prefix and takes its colour.
    const auto indent = juce::String::repeatedString (" ", breaks.prefixLength);
    const auto indentColour = styled.empty() ? textColour : styled.front().colour;

    std::vector<TerminalLine> out;
    out.reserve (breaks.pieces.size());
    for (size_t i = 0; i < breaks.pieces.size(); ++i)
    {
        TerminalLine display;
        if (i == 0)
            appendCharacters (display, { 0, breaks.prefixLength });
        else
            appendMergedRun (display, indent, indentColour);
        appendCharacters (display, breaks.pieces[i]);

        // A piece that was all white space, without prefix: an empty line, as styleTerminalLine gives it.
        if (display.empty())
            display = singleRunLine ({}, textColour);
        out.push_back (std::move (display));
    }
    return out;
}

//==============================================================================
void appendRun (TerminalLine& line, const juce::String& text, juce::Colour colour)
{
    line.push_back ({ text, colour });
}

TerminalLine singleRunLine (const juce::String& text, juce::Colour colour)
{
    return { { text, colour } };
}

TerminalLine styleTerminalLine (const juce::String& line)
{
    for (auto* heading : headingLines)
        if (line == heading)
            return singleRunLine (line, accentColour);

    const int length = line.length();

    if (line.startsWith ("Processed: "))
    {
        int head = 11;
        if (length >= 15 && numberedAt (line, 11))
            head = 15;

        const int arrow = line.indexOf (" -> ");
        if (head < arrow)
        {
            TerminalLine runs;
            appendRun (runs, line.substring (0, head), textColour);
            appendRun (runs, line.substring (head, arrow), accentColour);
            appendRun (runs, line.substring (arrow), textColour);
            return runs;
        }
    }

    if (line.startsWith ("Path: ") || line.startsWith ("Output (Mono): ") || line.startsWith ("Output (Stereo): "))
    {
        const int slash = line.lastIndexOfChar ('/');
        if (0 < slash && slash < length - 1)
        {
            TerminalLine runs;
            appendRun (runs, line.substring (0, slash + 1), textColour);
            appendRun (runs, line.substring (slash + 1), accentColour);
            return runs;
        }
    }

    if (length > 3 && numberedAt (line, 0))
    {
        TerminalLine runs;
        appendRun (runs, line.substring (0, 4), textColour);
        const int details = line.indexOf (" (");
        if (details < 5)
        {
            appendRun (runs, line.substring (4), accentColour);
        }
        else
        {
            appendRun (runs, line.substring (4, details), accentColour);
            appendRun (runs, line.substring (details), textColour);
        }
        return runs;
    }

    if (line.startsWith ("Found ") && line.endsWithChar (':'))
    {
        const int v = line.indexOf (" audio files in ");
        if (v > 0)
        {
            // 16 is the length of " audio files in ".
            TerminalLine runs;
            appendRun (runs, line.substring (0, v + 16), textColour);
            appendRun (runs, line.substring (v + 16, length - 1), accentColour);
            appendRun (runs, ":", textColour);
            return runs;
        }
    }

    return singleRunLine (line, textColour);
}
