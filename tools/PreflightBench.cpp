// Times a whole preflight over the shared benchmark folder against `sox FILE -n stats` over the same
// files, and prints both times, their ratio and the throughput in MB/s.
//
//   PreflightBench [folder] [durationScale]
//
// The folder (default: trimwell-bench-folder in the temporary folder) is generated once and
// reused while its stamp matches; durationScale shortens the files for a quick run.

#include "pipeline/FolderScanThread.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/TestSupport.h"

#include <cstdio>

namespace
{
double secondsSince (juce::int64 startTicks)
{
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
}

double mb (juce::int64 bytes)
{
    return (double) bytes / 1048576.0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::File folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                       : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("trimwell-bench-folder");
    const double scale = argc > 2 ? juce::String (argv[2]).getDoubleValue() : 1.0;

    std::printf ("Benchmark folder: %s (duration scale %.3f)\n", folder.getFullPathName().toRawUTF8(), scale);
    const auto generationStart = juce::Time::getHighResolutionTicks();
    const auto generated = testsupport::writeBenchmarkProjectFolder (folder, scale);
    std::printf ("  %d files, %.1f MB (ready in %.1f s)\n", (int) generated.files.size(), mb (generated.totalBytes),
                 secondsSince (generationStart));

    // Warm the page cache for both contenders alike.
    for (auto& f : generated.files)
        testsupport::runCommand ("cat " + f.getFullPathName().quoted ('\'') + " > /dev/null");

    //==============================================================================
    juce::String lastReport;
    PreflightResult result;
    FolderScanThread worker (folder, PreflightSettings {}, {},
                             [&lastReport] (const juce::String& text) { lastReport = text; },
                             [&result] (PreflightResult r) { result = std::move (r); });

    const auto preflightStart = juce::Time::getHighResolutionTicks();
    worker.startThread (juce::Thread::Priority::normal);

    if (! worker.waitForThreadToExit (30 * 60 * 1000))
    {
        std::printf ("preflight did not end within 30 minutes\n");
        return 1;
    }

    const double preflightSeconds = secondsSince (preflightStart);

    if (result.files.size() != generated.files.size())
    {
        std::printf ("preflight found %d files, expected %d\n%s\n", (int) result.files.size(),
                     (int) generated.files.size(), lastReport.toRawUTF8());
        return 1;
    }

    //==============================================================================
    if (! testsupport::haveProgram ("sox"))
    {
        std::printf ("preflight: %.2f s, %.1f MB/s; sox not found, no comparison\n", preflightSeconds,
                     mb (generated.totalBytes) / preflightSeconds);
        return 0;
    }

    const auto soxStart = juce::Time::getHighResolutionTicks();

    for (auto& f : generated.files)
        if (testsupport::runCommand ("sox " + f.getFullPathName().quoted ('\'') + " -n stats 2>/dev/null") != 0)
            std::printf ("sox failed on %s\n", f.getFullPathName().toRawUTF8());

    const double soxSeconds = secondsSince (soxStart);

    std::printf ("preflight:       %8.2f s  %8.1f MB/s\n", preflightSeconds, mb (generated.totalBytes) / preflightSeconds);
    std::printf ("sox -n stats:    %8.2f s  %8.1f MB/s\n", soxSeconds, mb (generated.totalBytes) / soxSeconds);
    std::printf ("ratio preflight / sox: %.2f (%s)\n", preflightSeconds / soxSeconds,
                 preflightSeconds < soxSeconds ? "preflight faster" : "preflight slower");
    return 0;
}
