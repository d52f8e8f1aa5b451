// Times a whole processing run (re-validation, analysis, conversions, copies and the run log) over
// the shared 40-file benchmark folder against a shell loop that makes the same outputs with sox
// (remix for the mono conversions, cp for the copies), and prints the ratio and the run's peak
// memory. A second folder with files a quarter as long shows whether peak memory grows with file
// length when nothing is resampled.
//
//   ProcessingBench [durationScale] [folder]
//
// The folders (default: trimwell-processing-bench in the temporary folder) are generated once and
// reused while their stamps match. Each run happens in a child process so that its peak resident
// memory is its own.

#include "pipeline/FolderScanThread.h"
#include "pipeline/ScanThread.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <map>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

long residentKB()
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/status").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return 0;
}

std::vector<juce::File> preflightOrder (const juce::File& folder)
{
    PreflightResult result;
    FolderScanThread worker (folder, PreflightSettings {}, {}, {}, [&result] (PreflightResult r) { result = std::move (r); });
    worker.startThread (juce::Thread::Priority::normal);
    worker.waitForThreadToExit (-1);
    return result.files;
}

// The settings a new user starts with, plus stripping silent sides so that the one-sided files
// become mono as well.
ScanSettings benchSettings()
{
    ScanSettings s;
    s.skipEmptyAndDup = true;
    s.stripSilentStereoSide = true;
    return s;
}

struct RunFigures
{
    bool ok = false;
    double seconds = 0.0;
    long peakKB = 0, baselineKB = 0;
    juce::StringArray processed;   // the run's "Processed: " lines
};

/** Runs the processing in a child process and collects its time, peak memory and decisions. */
RunFigures runInChild (const juce::File& folder, const std::vector<juce::File>& files)
{
    int fds[2];

    if (::pipe (fds) != 0)
        return {};

    const pid_t child = ::fork();

    if (child == 0)
    {
        ::close (fds[0]);
        const long baseline = residentKB();
        std::vector<juce::String> paths;

        for (auto& f : files)
            paths.push_back (f.getFullPathName());

        juce::StringArray processed;
        bool finished = false;
        ScanThread worker (folder, paths, benchSettings());
        worker.onLogLine = [&] (const juce::String& line)
        {
            if (line.startsWith ("Processed: "))
                processed.add (line);
        };
        worker.onFinished = [&] (const juce::File&, const juce::File&, int, int) { finished = true; };

        const auto start = juce::Time::getHighResolutionTicks();
        worker.startThread (juce::Thread::Priority::normal);
        worker.waitForThreadToExit (-1);
        const double seconds = secondsSince (start);

        rusage usage {};
        ::getrusage (RUSAGE_SELF, &usage);
        juce::String report;
        report << (finished ? 1 : 0) << "\n" << seconds << "\n" << (juce::int64) usage.ru_maxrss << "\n" << (juce::int64) baseline << "\n"
               << processed.joinIntoString ("\n");
        const auto utf8 = report.toStdString();
        [[maybe_unused]] auto written = ::write (fds[1], utf8.data(), utf8.size());
        ::_exit (0);
    }

    ::close (fds[1]);
    juce::MemoryOutputStream text;
    char buffer[4096];

    for (ssize_t n; (n = ::read (fds[0], buffer, sizeof (buffer))) > 0;)
        text.write (buffer, (size_t) n);

    ::close (fds[0]);
    int status = 0;
    ::waitpid (child, &status, 0);

    juce::StringArray lines;
    lines.addLines (text.toString());
    RunFigures figures;

    if (lines.size() < 4)
        return figures;

    figures.ok = lines[0] == "1";
    figures.seconds = lines[1].getDoubleValue();
    figures.peakKB = (long) lines[2].getLargeIntValue();
    figures.baselineKB = (long) lines[3].getLargeIntValue();

    for (int i = 4; i < lines.size(); ++i)
        figures.processed.add (lines[i]);

    return figures;
}

/** The sox (or cp) command that makes the same output as the run's decision for a file. */
juce::String soxCommandFor (const juce::String& decision, const juce::File& source, const juce::File& outFolder, int index)
{
    const auto in = source.getFullPathName().quoted ('\'');
    const auto out = outFolder.getChildFile (juce::String (index) + " " + source.getFileName()).getFullPathName().quoted ('\'');

    if (decision.contains ("Converted to mono from RIGHT"))
        return "sox " + in + " " + out + " remix 2";

    if (decision.contains ("Converted to mono"))
        return "sox " + in + " " + out + " remix 1";

    return "cp " + in + " " + out;
}
} // namespace

int main (int argc, char** argv)
{
    const double scale = argc > 1 ? juce::String (argv[1]).getDoubleValue() : 1.0;
    const juce::File base = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])
                                     : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("trimwell-processing-bench");
    const auto folder = base.getChildFile ("full");
    const auto shortFolder = base.getChildFile ("quarter");

    std::printf ("Benchmark folders below %s (duration scale %.3f)\n", base.getFullPathName().toRawUTF8(), scale);
    const auto generationStart = juce::Time::getHighResolutionTicks();
    const auto generated = testsupport::writeBenchmarkProjectFolder (folder, scale);
    const auto generatedShort = testsupport::writeBenchmarkProjectFolder (shortFolder, scale / 4.0);
    std::printf ("  %d files, %.1f MB; the quarter-length folder %.1f MB (ready in %.1f s)\n", (int) generated.files.size(),
                 mb (generated.totalBytes), mb (generatedShort.totalBytes), secondsSince (generationStart));

    // Old outputs would be in the way of the name "twl".
    for (auto* f : { &folder, &shortFolder })
        for (const auto& old : f->findChildFiles (juce::File::findDirectories, false, "twl*"))
            old.deleteRecursively();

    const auto files = preflightOrder (folder);
    const auto shortFiles = preflightOrder (shortFolder);

    if (files.size() != 40 || shortFiles.size() != 40)
    {
        std::printf ("the preflight found %d and %d files, expected 40 each\n", (int) files.size(), (int) shortFiles.size());
        return 1;
    }

    // Warm the page cache for both contenders alike.
    for (auto& f : files)
        testsupport::runCommand ("cat " + f.getFullPathName().quoted ('\'') + " > /dev/null");

    //==============================================================================
    const auto run = runInChild (folder, files);
    folder.getChildFile ("twl").deleteRecursively();
    const auto shortRun = runInChild (shortFolder, shortFiles);
    shortFolder.getChildFile ("twl").deleteRecursively();

    if (! run.ok || ! shortRun.ok || run.processed.size() != 40)
    {
        std::printf ("the processing run failed (%d decisions)\n", run.processed.size());
        return 1;
    }

    std::map<juce::String, int> kinds;

    for (const auto& line : run.processed)
        ++kinds[line.fromFirstOccurrenceOf (" -> ", false, false)];

    std::printf ("Decisions:\n");

    for (const auto& [decision, count] : kinds)
        std::printf ("  %2d x %s\n", count, decision.toRawUTF8());

    if (! testsupport::haveProgram ("sox"))
    {
        std::printf ("processing run: %.2f s; sox not found, no comparison\n", run.seconds);
        return 0;
    }

    //==============================================================================
    const auto soxOut = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("trimwell-sox-out", "");
    soxOut.createDirectory();
    juce::String script = "set -e\n";

    for (int i = 0; i < (int) files.size(); ++i)
        script << soxCommandFor (run.processed[i], files[(size_t) i], soxOut, i) << "\n";

    const auto scriptFile = soxOut.getSiblingFile (soxOut.getFileName() + ".sh");
    scriptFile.replaceWithText (script, false, false, "\n");

    const auto soxStart = juce::Time::getHighResolutionTicks();
    const int soxStatus = testsupport::runCommand ("sh " + scriptFile.getFullPathName().quoted ('\''));
    const double soxSeconds = secondsSince (soxStart);
    soxOut.deleteRecursively();
    scriptFile.deleteFile();

    if (soxStatus != 0)
    {
        std::printf ("the sox loop failed (%d)\n", soxStatus);
        return 1;
    }

    std::printf ("processing run: %8.2f s  %8.1f MB/s\n", run.seconds, mb (generated.totalBytes) / run.seconds);
    std::printf ("sox loop:       %8.2f s  %8.1f MB/s\n", soxSeconds, mb (generated.totalBytes) / soxSeconds);
    std::printf ("ratio run / sox loop: %.2f (%s)\n", run.seconds / soxSeconds, run.seconds <= soxSeconds ? "run faster" : "run slower");
    std::printf ("peak memory, full length:    %.1f MB (%.1f MB at the start)\n", run.peakKB / 1024.0, run.baselineKB / 1024.0);
    std::printf ("peak memory, quarter length: %.1f MB (%.1f MB at the start)\n", shortRun.peakKB / 1024.0, shortRun.baselineKB / 1024.0);
    return 0;
}
