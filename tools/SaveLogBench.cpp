// Times SAVE LOG on a long log view: the message thread's share of saving a view of 30,000 display
// lines, which is the click (the text of the view taken, the save chooser opened) and the chooser's
// callback (the file written, the result dialog shown). The user waits for both; the goal is at
// most 100 ms together. Prints every run and the median and slowest of each part.
//
//   SaveLogBench [lines] [runs]
//
// Needs an X display (or xvfb-run). The saved files and the window's options file go to a scratch
// folder that is removed at the end.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/WindowBenchSupport.h"
#include "mainwindow/MainComponent.h"
#include "mainwindow/SavedLogFile.h"
#include "mainwindow/TerminalText.h"

#include <cstdio>
#include <vector>

struct MainComponentTestAccess
{
    MainComponent& m;

    RichTerminal& terminal() { return m.terminal; }
    juce::File& target() { return m.targetFolder; }
    void closeChooser() { m.logChooser.reset(); }
    void saveAs (const juce::File& chosen, const juce::String& text) { m.saveLogAs (chosen, text); }
};

namespace
{
/** The run log of a long run, as the view shows it: file blocks whose analysis lines and long paths
    wrap, cut so that the view holds exactly `displayLines` lines.
*/
juce::String runLogText (int displayLines)
{
    juce::MemoryOutputStream text;
    int shown = 0;
    const auto add = [&] (const juce::String& line)
    {
        const int pieces = (int) wrapTerminalLine (line).size();
        if (shown + pieces > displayLines)
            return false;
        text << line << "\n";
        shown += pieces;
        return true;
    };

    for (int file = 1; shown < displayLines; ++file)
    {
        const auto number = juce::String (file).paddedLeft ('0', 3);
        const auto name = "take_" + juce::String (file).paddedLeft ('0', 5) + " Violins section close mic.wav";
        const juce::String folder = "/Session 2026-12-16/Strings/Violins " + juce::String (file % 40) + "/";
        const juce::String block[] = {
            "Processed: " + number + " " + name + " -> Dual mono -> Converted to mono",
            "Path: " + folder + name,
            "Sample Rate: 48000 | Bit Depth: 24 | Channels: 2 | Duration: 4m07s",
            "Measured correlation: 0.9999 | Median Side/Mid: -62.35 dB | Active chunks: 247 | Ignored silent chunks: 3 | Total chunks: 250",
            "Decision: Dual mono -> Converted to mono",
            "Output (Mono): /Session 2026-12-16/twl/Mono Files/Strings/Violins " + juce::String (file % 40) + "/" + name,
            {},
            {},
        };
        for (auto& line : block)
            if (! add (line))
                break;
        // A short line fills the view up when a wrapped one no longer fits.
        while (shown < displayLines && shown + 2 > displayLines)
            add ("Decision: filler");
    }
    // Without the last line break, which the view would show as one more, empty line.
    return text.toUTF8().dropLastCharacters (1);
}

/** Presses OK on every result dialog that is showing, so the next run starts from a clear window. */
void closeResultDialogs (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (c); button != nullptr && button->isShowing() && button->getButtonText() == "OK")
            button->triggerClick();
        closeResultDialogs (*c);
    }
}

void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

}   // namespace

int main (int argc, char** argv)
{
    const int displayLines = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 30000;
    const int runs = argc > 2 ? juce::jmax (1, juce::String (argv[2]).getIntValue()) : 5;

    juce::ScopedJuceInitialiser_GUI gui;
    bench::ignoreXErrorsLikeTheApplication();

    const bench::WindowScratch scratch ("trimwell-save-log-bench");
    const auto logs = scratch.root.getChildFile ("logs");
    logs.createDirectory();

    int result = 0;
    {
        auto main = std::make_unique<MainComponent>();
        MainComponentTestAccess access { *main };
        main->addToDesktop (0);
        main->setVisible (true);
        // The start-up splash runs for two seconds; the save happens on a settled window.
        pumpFor (2500);

        access.target() = logs;
        main->showPreflightText (runLogText (displayLines));
        const auto& lines = access.terminal().getLines();
        const auto text = savedLogText (lines);
        std::printf ("View: %d display lines, %d characters saved\n", (int) lines.size(), text.length());

        std::vector<double> clickTimes, writeTimes, totals;
        for (int run = 0; run < runs; ++run)
        {
            // The click: the view's text taken and the chooser opened.
            auto start = juce::Time::getHighResolutionTicks();
            main->saveTerminalLogAsTxt();
            clickTimes.push_back (bench::millisecondsSince (start));
            access.closeChooser();
            pumpFor (100);

            // The chooser's callback with the file the user picked.
            const auto chosen = logs.getChildFile ("run " + juce::String (run));
            start = juce::Time::getHighResolutionTicks();
            access.saveAs (chosen, text);
            writeTimes.push_back (bench::millisecondsSince (start));
            totals.push_back (clickTimes.back() + writeTimes.back());

            const auto saved = chosen.withFileExtension ("txt");
            if (saved.getSize() != (juce::int64) (text.getNumBytesAsUTF8() + (size_t) lines.size()))
            {
                std::printf ("run %d: %s has %lld bytes, not the view's text\n", run + 1, saved.getFullPathName().toRawUTF8(),
                             (long long) saved.getSize());
                result = 1;
            }
            std::printf ("run %d: click %8.1f ms, write %8.1f ms, together %8.1f ms\n", run + 1, clickTimes.back(),
                         writeTimes.back(), totals.back());

            pumpFor (100);
            closeResultDialogs (*main);
            pumpFor (200);
        }

        const auto click = bench::spreadOf (clickTimes);
        const auto write = bench::spreadOf (writeTimes);
        const auto total = bench::spreadOf (totals);
        std::printf ("Click (text taken, chooser opened): median %.1f ms, slowest %.1f ms\n", click.median, click.slowest);
        std::printf ("Callback (file written, dialog shown): median %.1f ms, slowest %.1f ms\n", write.median, write.slowest);
        std::printf ("Message thread's share of saving: median %.1f ms, slowest %.1f ms (goal 100 ms)\n", total.median,
                     total.slowest);
        if (result == 0 && total.median > 100.0)
            result = 2;
        main.reset();
    }

    return result;
}
