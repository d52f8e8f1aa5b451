// Times the chooser on a large folder as the user meets it: how long the message thread is held
// while the window opens, when the first rows show, when the list is complete, and the longest
// time the message thread went without turning while the list filled (a 1 ms timer's largest gap:
// what the user feels as a window that does not answer). Each size runs `runs` times; every run
// is printed, then the worst of each figure.
//
//   ChooserFillBench [runs] [scale] [folder]     (scale 1: folders of 20,000 and 100,000 files)
//
// Needs an X display (or xvfb-run). The folders are made in a scratch folder removed at the end.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/WindowBenchSupport.h"
#include "uikit/LiteralChooserDialog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
struct Figures
{
    double openMs = 0, firstRowsMs = 0, completeMs = 0, longestGapMs = 0;
};

/** A 1 ms timer that keeps the largest gap between its ticks. */
struct GapTimer : public juce::Timer
{
    juce::int64 last = juce::Time::getHighResolutionTicks();
    double longest = 0;

    void timerCallback() override
    {
        longest = std::max (longest, bench::millisecondsSince (last));
        last = juce::Time::getHighResolutionTicks();
    }
};

void makeFolder (const juce::File& folder, int files)
{
    folder.createDirectory();
    const auto path = folder.getFullPathName().toStdString();
    for (int i = 0; i < files; ++i)
    {
        const auto fd = ::open ((path + "/take " + std::to_string (i) + ".wav").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close (fd);
    }
}

Figures fillOnce (const juce::File& folder, int files)
{
    Figures f;
    const auto start = juce::Time::getHighResolutionTicks();
    using Flags = juce::FileBrowserComponent;
    LiteralChooserDialog dialog ("Choose", Flags::openMode | Flags::canSelectFiles, folder, "*", false);
    dialog.centreWithDefaultSize();
    dialog.setVisible (true);
    f.openMs = bench::millisecondsSince (start);

    GapTimer gaps;
    gaps.startTimer (1);
    auto& browser = dialog.getBrowser();
    const auto deadline = juce::Time::getMillisecondCounter() + 600000;

    while (browser.isReading() && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        if (f.firstRowsMs == 0 && ! browser.getFileList().getEntries().empty())
            f.firstRowsMs = bench::millisecondsSince (start);
    }

    f.completeMs = bench::millisecondsSince (start);
    f.longestGapMs = gaps.longest;
    if ((int) browser.getFileList().getEntries().size() != files)
        std::printf ("  (only %d of %d rows)\n", (int) browser.getFileList().getEntries().size(), files);
    return f;
}
}   // namespace

int main (int argc, char** argv)
{
    const auto args = bench::parseArgs (argc, argv, 3, "trimwell-chooser-bench");
    bench::ignoreXErrorsLikeTheApplication();
    juce::ScopedJuceInitialiser_GUI gui;
    args.folder.createDirectory();

    for (const int size : { 20000, 100000 })
    {
        const auto files = std::max (1, (int) (size * args.scale));
        const auto folder = args.folder.getChildFile ("files-" + juce::String (files));
        makeFolder (folder, files);

        Figures worst;
        for (int run = 0; run < args.runs; ++run)
        {
            const auto f = fillOnce (folder, files);
            std::printf ("%7d files: open %6.1f ms, first rows %7.1f ms, complete %8.1f ms, longest stall %6.1f ms\n", files, f.openMs,
                         f.firstRowsMs, f.completeMs, f.longestGapMs);
            worst.openMs = std::max (worst.openMs, f.openMs);
            worst.firstRowsMs = std::max (worst.firstRowsMs, f.firstRowsMs);
            worst.completeMs = std::max (worst.completeMs, f.completeMs);
            worst.longestGapMs = std::max (worst.longestGapMs, f.longestGapMs);
        }
        std::printf ("%7d files, worst: open %6.1f ms, first rows %7.1f ms, complete %8.1f ms, longest stall %6.1f ms\n\n", files,
                     worst.openMs, worst.firstRowsMs, worst.completeMs, worst.longestGapMs);
    }

    args.folder.deleteRecursively();
    return 0;
}
