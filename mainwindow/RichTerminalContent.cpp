/*
 * Paints the owning terminal's lines straight from its vector, using its font, fill and line
 * height. Each line is a sequence of coloured runs drawn left to right, each starting where the
 * previous run's measured width ended.
 */
#include "mainwindow/RichTerminalContent.h"

#include "mainwindow/RichTerminal.h"

RichTerminalContent::RichTerminalContent (RichTerminal& owner)
    : terminal (&owner)
{
}

RichTerminalContent::~RichTerminalContent() = default;

void RichTerminalContent::paint (juce::Graphics& g)
{
    g.fillAll (terminal->getBackgroundFill());

    const auto& font = terminal->getTerminalFont();
    g.setFont (font);

    const auto& lines = terminal->getLines();
    const int lineHeight = terminal->getLineHeight();
    const int width = getWidth();

    // Only the lines inside the clip: a long report is repainted at the cost of one page.
    const auto clip = g.getClipBounds();
    const int first = juce::jlimit (0, (int) lines.size(), (clip.getY() - 4) / lineHeight);
    const int last = juce::jlimit (0, (int) lines.size(), (clip.getBottom() - 4) / lineHeight + 1);

    for (int i = first; i < last; ++i)
    {
        const int y = 4 + i * lineHeight;
        float x = 4.0f;
        for (auto& run : lines[(size_t) i])
        {
            g.setColour (run.colour);
            // false turns off the ellipsis, so text past the edge is clipped rather than
            // shortened.
            g.drawText (run.text, juce::roundToInt (x), y, width, lineHeight, juce::Justification::topLeft, false);
            x += font.getStringWidthFloat (run.text);
        }
    }
}
