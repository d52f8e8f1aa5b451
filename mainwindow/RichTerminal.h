#pragma once

// The terminal-like log view: coloured lines of monospaced text in a vertically scrolling view,
// kept without limit and scrolled to the newest line. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/RichTerminalContent.h"
#include "mainwindow/TerminalLine.h"

#include <memory>
#include <vector>

class RichTerminal : public juce::Component
{
public:
    using ContentComponent = ::RichTerminalContent;

    RichTerminal();
    ~RichTerminal() override;

    /** Removes all lines; the content shrinks to the view and the scroll bar goes. */
    void clear();
    /** Appends a copy of one line and scrolls to the bottom. */
    void appendLine (const TerminalLine& runs);
    /** Appends many lines at once, as appendLine does for each, with one resize and scroll at the
        end; the view rebuilds a long report without a layout pass per line.
    */
    void appendLines (std::vector<TerminalLine>&& newLines);
    /** Keeps the first `first` lines, puts these after them and scrolls to the bottom: the same
        view as clear and appendLines of the whole, at the cost of the new part only.
    */
    void replaceLinesFrom (size_t first, std::vector<TerminalLine>&& newLines);
    /** Counts every change of the lines (clear, append, replace): a caller that remembers it can
        tell whether anything else changed the view since.
    */
    juce::uint64 getChangeCount() const noexcept { return changeCount; }

    /** Stores the font of all text and sets the line height from it. */
    void setTerminalFont (const juce::Font& font);
    /** Sets the fill behind the text. */
    void setBackgroundFill (juce::Colour colour);

    /** Every line shown, oldest first. */
    const std::vector<TerminalLine>& getLines() const noexcept { return lines; }
    const juce::Font& getTerminalFont() const noexcept { return terminalFont; }
    juce::Colour getBackgroundFill() const noexcept { return backgroundFill; }
    int getLineHeight() const noexcept { return lineHeight; }
    /** The scrolling view; tests and the benchmark read its position and scroll bar. */
    juce::Viewport& getViewport() noexcept { return viewport; }

    void resized() override;

private:
    void updateContentSize();
    void scrollToBottom();

    juce::Viewport viewport;
    std::unique_ptr<ContentComponent> content;
    std::vector<TerminalLine> lines;
    juce::Font terminalFont;
    juce::Colour backgroundFill { juce::Colours::transparentBlack };
    int lineHeight = 18;
    juce::uint64 changeCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RichTerminal)
};
