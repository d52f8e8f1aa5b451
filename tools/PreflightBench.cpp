// Times a whole preflight over the shared benchmark folder, on one thread and with a helper per
// core, against `sox FILE -n stats` over the same files, one after the other, and prints the times,
// their ratios and the throughput in MB/s. Aim: at most 0.4x sox with every core.
//
//   PreflightBench [runs] [scale] [folder]   (see BenchSupport.h; default 1 run, full length)
//
// The files are generated afresh in a new folder trimwell-preflight-bench, removed at the end.

#include "pipeline/FolderScanThread.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/TestSupport.h"
#include "tools/BenchSupport.h"

namespace
{
/** One whole preflight; false when it did not end within 30 minutes or missed files. */
bool runPreflight (const juce::File& folder, size_t expectedFiles, int threads)
{
    juce::String lastReport;
    PreflightResult result;
    FolderScanThread worker (
        folder, PreflightSettings {}, {},
        [&lastReport] (const juce::String& text)
        { lastReport = text; },
        [&result] (PreflightResult r)
        { result = std::move (r); });
    worker.threadCount = threads;
    worker.startThread (juce::Thread::Priority::normal);

    if (! worker.waitForThreadToExit (30 * 60 * 1000))
    {
        std::printf ("preflight did not end within 30 minutes\n");
        return false;
    }

    if (result.files.size() != expectedFiles)
    {
        std::printf ("preflight found %d files, expected %d\n%s\n", (int) result.files.size(), (int) expectedFiles,
                     lastReport.toRawUTF8());
        return false;
    }

    return true;
}
}   // namespace

int main (int argc, char** argv)
{
    const auto args = bench::parseArgs (argc, argv, 1);
    const bench::ScratchFolder scratch (args.parent, "trimwell-preflight-bench");
    if (! scratch.made())
        return 1;
    const auto folder = scratch.path();

    std::printf ("Benchmark folder: %s (duration scale %.3f)\n", folder.getFullPathName().toRawUTF8(), args.scale);
    const bench::Stopwatch generation;
    const auto generated = testsupport::writeBenchmarkProjectFolder (folder, args.scale);
    std::printf ("  %d files, %.1f MB (ready in %.1f s)\n", (int) generated.files.size(), bench::mb (generated.totalBytes),
                 generation.elapsed().wall);

    // Warm the page cache for both contenders alike.
    for (auto& f : generated.files)
        testsupport::runCommand ("cat " + bench::shellQuoted (f) + " > /dev/null");

    //==============================================================================
    bool ok = true;
    const auto one = bench::bestOf (args.runs, RUSAGE_SELF, [&]
                                    { ok = ok && runPreflight (folder, generated.files.size(), 1); });
    const auto many = bench::bestOf (args.runs, RUSAGE_SELF, [&]
                                     { ok = ok && runPreflight (folder, generated.files.size(), 0); });

    if (! ok)
        return 1;

    const auto cores = juce::SystemStats::getNumCpus();
    const auto manyName = "preflight, " + juce::String (cores) + " threads";
    bench::printTiming ("preflight, 1 thread", one, generated.totalBytes);
    bench::printTiming (manyName.toRawUTF8(), many, generated.totalBytes);

    if (! testsupport::haveProgram ("sox"))
    {
        std::printf ("sox not found, no comparison\n");
        return 0;
    }

    const auto sox = bench::bestOf (args.runs, RUSAGE_CHILDREN, [&]
                                    {
        for (auto& f : generated.files)
            if (testsupport::runCommand ("sox " + bench::shellQuoted (f) + " -n stats 2>/dev/null") != 0)
                std::printf ("sox failed on %s\n", f.getFullPathName().toRawUTF8()); });

    bench::printTiming ("sox -n stats", sox, generated.totalBytes);
    bench::printRatio ("1 thread / sox", one, sox);
    bench::printRatio ((juce::String (cores) + " threads / sox").toRawUTF8(), many, sox, "at most 0.4 in wall time");
    return 0;
}
