// The terminal view's content: whole report texts shown as wrapped, coloured lines.

#include "mainwindow/MainComponent.h"

#include "mainwindow/TerminalText.h"

void MainComponent::showPreflightText (const juce::String& text)
{
    juce::StringArray textLines;
    textLines.addLines (text);

    // The lines the view still shows of the last text, up to the first that differs: a report
    // grows at its end, so most of it stays. Anything else shown since means a whole rebuild.
    int kept = 0;
    if (terminal.getChangeCount() == shownTextChange)
        while (kept < textLines.size() && kept < shownTextLines.size() && textLines[kept] == shownTextLines[kept])
            ++kept;

    const size_t firstReplaced = kept == 0                      ? 0
                                 : kept < shownTextLines.size() ? shownTextStarts[(size_t) kept]
                                                                : terminal.getLines().size();
    shownTextStarts.resize ((size_t) kept);

    std::vector<TerminalLine> display;
    display.reserve ((size_t) (textLines.size() - kept));
    for (int i = kept; i < textLines.size(); ++i)
    {
        shownTextStarts.push_back (firstReplaced + display.size());
        for (auto& piece : wrapStyledTerminalLine (textLines[i]))
            display.push_back (std::move (piece));
    }

    terminal.replaceLinesFrom (firstReplaced, std::move (display));
    shownTextLines = std::move (textLines);
    shownTextChange = terminal.getChangeCount();
}
