#include "mainwindow/TerminalText.h"

#include "uikit/Palette.h"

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
}   // namespace

//==============================================================================
std::vector<juce::String> wrapTerminalLine (const juce::String& line)
{
    // Indexes work on a UTF-32 copy: stepping through UTF-8 by index would make long lines quadratic.
    const auto all = line.toUTF32();
    const int length = (int) all.length();
    if (length <= terminalColumns)
        return { line };

    juce::String prefix;
    for (auto* candidate : hangingPrefixes)
        if (line.startsWith (candidate))
        {
            prefix = candidate;
            break;
        }

    const int prefixLength = prefix.length();
    const int width = juce::jmax (1, terminalColumns - prefixLength);
    const auto body = all + prefixLength;
    const int bodyLength = length - prefixLength;
    const auto indent = juce::String::repeatedString (" ", prefixLength);

    std::vector<juce::String> out;
    int pos = 0;
    bool first = true;
    while (pos < bodyLength)
    {
        int end = juce::jmin (pos + width, bodyLength);
        if (end < bodyLength)
            for (int j = end - 1; j >= pos; --j)
                if (juce::CharacterFunctions::isWhitespace (body[j]))
                {
                    end = j + 1;
                    break;
                }

        auto piece = juce::String (body + pos, body + end).trim();
        out.push_back ((first ? prefix : indent) + piece);

        pos = end;
        while (pos < bodyLength && juce::CharacterFunctions::isWhitespace (body[pos]))
            ++pos;
        first = false;
    }

    if (out.empty())
        out.push_back (line);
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
