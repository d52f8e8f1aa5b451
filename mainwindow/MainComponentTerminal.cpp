// The terminal view's content: whole report texts shown as wrapped, coloured lines.

#include "mainwindow/MainComponent.h"

#include "mainwindow/TerminalText.h"

void MainComponent::showPreflightText (const juce::String& text)
{
    terminal.clear();

    juce::StringArray textLines;
    textLines.addLines (text);

    std::vector<TerminalLine> display;
    display.reserve ((size_t) textLines.size());
    for (auto& line : textLines)
        for (auto& piece : wrapStyledTerminalLine (line))
            display.push_back (std::move (piece));

    terminal.appendLines (std::move (display));
}
