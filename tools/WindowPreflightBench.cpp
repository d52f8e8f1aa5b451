// Times a preflight of many short files shown through the window against the same preflight with
// no window, and measures how long the message thread stalls meanwhile: a 1 ms timer notes the
// longest gap between two of its calls while the window takes the preflight's report and progress.
// The goals: the longest stall at most 50 ms, the window's total at most 1.1 times the headless one.
//
//   WindowPreflightBench [files] [runs]
//
// Needs an X display (or xvfb-run). The folder of generated files and the window's options file go
// to scratch folders that are removed at the end.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/WindowBenchSupport.h"
#include "mainwindow/MainComponent.h"
#include "tests/support/ProjectFolderFixtures.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
/** Notes the longest gap between two of its calls, in milliseconds. */
struct StallMeter : private juce::Timer
{
    StallMeter() { startTimer (1); }
    ~StallMeter() override { stopTimer(); }

    void timerCallback() override
    {
        const auto now = juce::Time::getHighResolutionTicks();
        if (last != 0)
            longest = std::max (longest, 1000.0 * juce::Time::highResolutionTicksToSeconds (now - last));
        last = now;
    }

    juce::int64 last = 0;
    double longest = 0.0;
};

/** The status line's text. */
juce::String statusOf (MainComponent& main)
{
    const auto* label = bench::statusLabelOf (main);
    return label != nullptr ? label->getText() : juce::String();
}

double headlessPreflight (const juce::File& folder, size_t expectedFiles)
{
    PreflightResult result;
    FolderScanThread worker (
        folder, PreflightSettings {}, {}, [] (const juce::String&) {},
        [&result] (PreflightResult r)
        { result = std::move (r); });

    const auto start = juce::Time::getHighResolutionTicks();
    worker.startThread (juce::Thread::Priority::normal);
    worker.waitForThreadToExit (-1);
    const double ms = bench::millisecondsSince (start);

    if (result.files.size() != expectedFiles)
        std::printf ("headless preflight found %d files, expected %d\n", (int) result.files.size(), (int) expectedFiles);
    return ms;
}

struct WindowFigures
{
    double totalMs = 0.0, longestStallMs = 0.0;
    bool finished = false;
};

WindowFigures windowPreflight (MainComponent& main, const juce::File& folder)
{
    const juce::String ready = "Files ready\nClick on START to start the process";

    StallMeter meter;
    auto* mm = juce::MessageManager::getInstance();

    const auto start = juce::Time::getHighResolutionTicks();
    main.setTargetFolder (folder);

    WindowFigures f;
    while (bench::millisecondsSince (start) < 30.0 * 60.0 * 1000.0)
    {
        mm->runDispatchLoopUntil (1);
        if (statusOf (main) == ready)
        {
            f.finished = true;
            break;
        }
    }
    f.totalMs = bench::millisecondsSince (start);
    f.longestStallMs = meter.longest;
    return f;
}
}   // namespace

int main (int argc, char** argv)
{
    const int numFiles = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 5000;
    const int runs = argc > 2 ? juce::jmax (1, juce::String (argv[2]).getIntValue()) : 3;

    juce::ScopedJuceInitialiser_GUI gui;
    bench::ignoreXErrorsLikeTheApplication();

    const bench::WindowScratch scratch ("trimwell-window-preflight-bench");
    const auto folder = scratch.root.getChildFile ("project");

    // Short mono and stereo takes, a few per subfolder, as a large session folder holds them.
    {
        testsupport::ProjectFolder project (folder);
        for (int i = 0; i < numFiles; ++i)
        {
            testsupport::AudioFileRecipe recipe;
            recipe.signal = i % 4 == 0 ? testsupport::Signal::stereo : testsupport::Signal::mono;
            recipe.seconds = 0.05;
            recipe.bitsPerSample = 16;
            project.add ("Take " + juce::String (i / 100).paddedLeft ('0', 2) + "/take_" + juce::String (i).paddedLeft ('0', 5) + ".wav", recipe);
        }
    }
    std::printf ("%d files in %s\n", numFiles, folder.getFullPathName().toRawUTF8());

    // Warm the page cache and the code once, then alternate the two ways.
    headlessPreflight (folder, (size_t) numFiles);

    auto main = std::make_unique<MainComponent>();
    main->addToDesktop (0);
    main->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    std::vector<double> headless, window, stalls;
    for (int r = 0; r < runs; ++r)
    {
        headless.push_back (headlessPreflight (folder, (size_t) numFiles));
        auto f = windowPreflight (*main, folder);
        if (! f.finished)
            std::printf ("the window's preflight did not finish; status: %s\n", statusOf (*main).toRawUTF8());
        window.push_back (f.totalMs);
        stalls.push_back (f.longestStallMs);
        std::printf ("run %d: headless %8.1f ms, window %8.1f ms, longest stall %6.1f ms\n", r + 1, headless.back(),
                     window.back(), stalls.back());
    }

    main.reset();

    const double medianHeadless = bench::spreadOf (headless).median, medianWindow = bench::spreadOf (window).median;
    const auto stall = bench::spreadOf (stalls);
    const double medianStall = stall.median, worstStall = stall.slowest;

    std::printf ("median headless %.1f ms, median window %.1f ms, ratio %.3f (goal 1.1)\n", medianHeadless, medianWindow,
                 medianWindow / medianHeadless);
    std::printf ("longest stall of the message thread: median of the runs %.1f ms, worst run %.1f ms (goal 50)\n",
                 medianStall, worstStall);
    return 0;
}
