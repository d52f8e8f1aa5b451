/*
 * Owns a viewport and the one content component it shows, which draws the lines kept here. Every
 * change to the lines increments changeCount, resizes the content and repaints it. appendLines
 * goes through replaceLinesFrom, which cuts the list at a position, moves the new lines in and
 * scrolls so the newest is at the bottom. The viewport does not own content (setViewedComponent
 * with false).
 */
#include "mainwindow/RichTerminal.h"

#include <cmath>
#include <limits>

RichTerminal::RichTerminal()
{
    content = std::make_unique<ContentComponent> (*this);
    viewport.setViewedComponent (content.get(), false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
}

RichTerminal::~RichTerminal()
{
    // Members are destroyed in reverse order, so content dies before viewport. Detaching it here
    // keeps the viewport from pointing at a deleted component in its own destructor.
    viewport.setViewedComponent (nullptr, false);
}

//==============================================================================
void RichTerminal::clear()
{
    ++changeCount;
    lines.clear();
    updateContentSize();
    content->repaint();
}

void RichTerminal::appendLine (const TerminalLine& runs)
{
    ++changeCount;
    lines.push_back (runs);
    updateContentSize();
    scrollToBottom();
    content->repaint();
}

void RichTerminal::appendLines (std::vector<TerminalLine>&& newLines)
{
    if (newLines.empty())
        return;

    replaceLinesFrom (lines.size(), std::move (newLines));
}

void RichTerminal::replaceLinesFrom (size_t first, std::vector<TerminalLine>&& newLines)
{
    ++changeCount;
    // Clamping first to the current size means that a position at or past the end keeps every line
    // and only appends.
    lines.erase (lines.begin() + (std::ptrdiff_t) juce::jmin (first, lines.size()), lines.end());
    // When nothing is kept, the new vector is moved in whole instead of line by line.
    if (lines.empty())
        lines = std::move (newLines);
    else
        lines.insert (lines.end(), std::make_move_iterator (newLines.begin()), std::make_move_iterator (newLines.end()));

    updateContentSize();
    scrollToBottom();
    content->repaint();
}

void RichTerminal::setTerminalFont (const juce::Font& font)
{
    terminalFont = font;
    // 1.25 x the font height leaves room for descenders: 19 for the height 15.
    lineHeight = juce::jmax (1, (int) std::ceil (1.25f * font.getHeight()));
    updateContentSize();
    content->repaint();
}

void RichTerminal::setBackgroundFill (juce::Colour colour)
{
    backgroundFill = colour;
    content->repaint();
}

//==============================================================================
void RichTerminal::resized()
{
    viewport.setBounds (getLocalBounds());
    updateContentSize();
}

void RichTerminal::updateContentSize()
{
    // content is null only until the constructor sets it.
    if (content == nullptr)
        return;

    // 8 is the 4-pixel margin above the first line and below the last.
    const auto textHeight = 8 + (juce::int64) lines.size() * lineHeight;
    // Example: 3 lines of 19 give 65; in a view 200 high the content is 200, so no scroll bar
    // shows. The 64-bit sum cannot overflow before it is clamped to the int range.
    const auto height = (int) juce::jmin<juce::int64> (std::numeric_limits<int>::max(),
                                                       juce::jmax<juce::int64> (viewport.getHeight(), textHeight));
    content->setSize (juce::jmax (1, viewport.getWidth()), height);
}

void RichTerminal::scrollToBottom()
{
    // When the content fits in the view, jmax keeps the position at 0.
    viewport.setViewPosition (0, juce::jmax (0, content->getHeight() - viewport.getHeight()));
}
