// Times the terminal view with a large preflight report: replacing the whole view by a report of
// 10,000 file rows (as every report message of a large preflight does), and painting one page of
// it. Prints the median and the slowest of several runs; the goals are 20 ms and 2 ms.
//
//   TerminalBench [rows]
//
// Needs an X display (or xvfb-run). The window's options file goes to a scratch folder.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/WindowBenchSupport.h"
#include "mainwindow/MainComponent.h"
#include "mainwindow/DesignLayout.h"

#include <cstdio>
#include <vector>

namespace
{
/** A report like the preflight's: headings, one row per file (some long enough to wrap), summary. */
juce::String report (int rows)
{
    juce::String text = "Target folder path:\n/home/engineer/Projects/Session 2026-12-16 Orchestral overdubs\n\n"
                        "Found "
                        + juce::String (rows) + " audio files in Session 2026-12-16:\n";
    for (int i = 1; i <= rows; ++i)
    {
        text << juce::String (i % 1000).paddedLeft ('0', 3) << " Strings/Violins " << (i % 40) << "/take_" << i;
        text << (i % 3 == 0 ? ".wav (stereo, size 14.2MB, dual mono, will be converted to mono in the shared folder)\n"
                            : ".wav (mono, size 7.1MB)\n");
    }
    text << "\nPreflight summary:\nFound 2 duplicate files and 1 empty file. They will be skipped.\n"
         << "Output settings: 48 kHz, 24-bit, normalise to -3.0 dBFS.\n";
    return text;
}

}   // namespace

int main (int argc, char** argv)
{
    const int rows = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 10000;

    const bench::WindowScratch scratch ("trimwell-terminal-bench");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        auto main = std::make_unique<MainComponent>();

        RichTerminal* terminal = nullptr;
        for (auto* c : main->getChildren())
            if (auto* t = dynamic_cast<RichTerminal*> (c))
                terminal = t;
        if (terminal == nullptr)
        {
            std::printf ("no terminal view found\n");
            return 1;
        }

        const auto text = report (rows);
        std::printf ("Report: %d rows, %d text lines, %d characters\n", rows, juce::StringArray::fromLines (text).size(), text.length());

        std::vector<double> setTimes;
        for (int run = 0; run < 15; ++run)
        {
            const auto start = juce::Time::getHighResolutionTicks();
            main->showPreflightText (text);
            setTimes.push_back (bench::millisecondsSince (start));
        }
        std::printf ("  display lines: %d\n", (int) terminal->getLines().size());

        // One page as the window paints it: the terminal's area of the window, scrolled to the end.
        juce::Image page (juce::Image::ARGB, design::terminal.getWidth(), design::terminal.getHeight(), true);
        std::vector<double> paintTimes;
        for (int run = 0; run < 50; ++run)
        {
            juce::Graphics g (page);
            const auto start = juce::Time::getHighResolutionTicks();
            terminal->paintEntireComponent (g, false);
            paintTimes.push_back (bench::millisecondsSince (start));
        }

        const auto set = bench::spreadOf (setTimes);
        const auto paint = bench::spreadOf (paintTimes);
        std::printf ("Setting the text: median %.2f ms, slowest %.2f ms (goal 20 ms)\n", set.median, set.slowest);
        std::printf ("Painting one page: median %.3f ms, slowest %.3f ms (goal 2 ms)\n", paint.median, paint.slowest);
        result = (set.median <= 20.0 && paint.median <= 2.0) ? 0 : 2;
        main.reset();
    }

    return result;
}
