// Times a whole processing run (re-validation, analysis, conversions, copies and the run log) over
// the shared 40-file benchmark folder, on one thread and with a helper per core reading ahead,
// against two shell loops that make the same outputs with sox:
// one that knows the run's decisions (remix for the mono conversions, cp for the copies), and one
// that must find them as a careful engineer would script it: per file a content hash (sha256sum),
// `sox FILE -n stats` (per-channel peak and RMS: empty, clipped, one-sided), for stereo files
// `sox FILE -n remix 1,2i stats` (the difference of the channels: dual mono), then sox remix, sox
// gain or cp for the output. Prints the ratios and the run's peak memory; aim with every core: at
// most 0.25x the loop that finds the decisions. A second folder with files
// a quarter as long shows whether peak memory grows with file length when nothing is resampled.
//
//   ProcessingBench [runs] [scale] [folder]   (see BenchSupport.h; default 1 run, full length)
//
// The folders, the outputs and the shell loops' files are made afresh in a new folder
// trimwell-processing-bench, removed at the end. Each run happens in a child process so that its
// peak resident memory is its own.

#include "pipeline/FolderScanThread.h"
#include "pipeline/ScanThread.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/TestSupport.h"
#include "tools/BenchSupport.h"

#include <map>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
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
    FolderScanThread worker (folder, PreflightSettings {}, {}, {}, [&result] (PreflightResult r)
                             { result = std::move (r); });
    worker.startThread (juce::Thread::Priority::normal);
    worker.waitForThreadToExit (-1);
    return result.files;
}

// The settings a new user starts with, plus skipping empty files and duplicates and stripping
// silent sides, so that every decision the finding loop makes has its twin in the run.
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
    bench::Timing time;
    long peakKB = 0, baselineKB = 0;
    juce::StringArray processed;   // the run's "Processed: " lines
};

/** Runs the processing in a child process and collects its time, peak memory and decisions. */
RunFigures runInChild (const juce::File& folder, const std::vector<juce::File>& files, int threads)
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
        worker.threadCount = threads;
        worker.onLogLine = [&] (const juce::String& line)
        {
            if (line.startsWith ("Processed: "))
                processed.add (line);
        };
        worker.onFinished = [&] (const juce::File&, const juce::File&, int, int, const RunOutcome&)
        { finished = true; };

        const bench::Stopwatch watch;
        worker.startThread (juce::Thread::Priority::normal);
        worker.waitForThreadToExit (-1);
        const auto time = watch.elapsed();

        rusage usage {};
        ::getrusage (RUSAGE_SELF, &usage);
        juce::String report;
        report << (finished ? 1 : 0) << "\n"
               << time.wall << "\n"
               << time.cpu << "\n"
               << (juce::int64) usage.ru_maxrss << "\n"
               << (juce::int64) baseline << "\n"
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

    if (lines.size() < 5)
        return figures;

    figures.ok = lines[0] == "1";
    figures.time = { lines[1].getDoubleValue(), lines[2].getDoubleValue() };
    figures.peakKB = (long) lines[3].getLargeIntValue();
    figures.baselineKB = (long) lines[4].getLargeIntValue();

    for (int i = 5; i < lines.size(); ++i)
        figures.processed.add (lines[i]);

    return figures;
}

/** The best of `runs` processing runs of a folder; the output folder goes after each. */
RunFigures bestRun (int runs, const juce::File& folder, const std::vector<juce::File>& files, int threads)
{
    RunFigures best;

    for (int i = 0; i < runs; ++i)
    {
        auto figures = runInChild (folder, files, threads);
        folder.getChildFile ("twl").deleteRecursively();

        if (! figures.ok)
            return figures;

        if (i == 0 || figures.time.wall < best.time.wall)
            best = figures;
    }

    return best;
}

/** The kind of a run decision, in the finding loop's words. */
juce::String kindOf (const juce::String& processedLine)
{
    const auto decision = processedLine.fromFirstOccurrenceOf (" -> ", false, false);

    if (decision.contains ("duplicate"))
        return "duplicate";
    if (decision.contains ("empty"))
        return "empty";
    if (decision.contains ("Converted to mono from"))
        return "one-sided";
    if (decision.startsWith ("Dual mono"))
        return "dual";
    if (decision.contains ("Copied"))
        return "copied";
    return "rewritten";
}

/** The sox (or cp) command that makes the same output as the run's decision for a file. */
juce::String knownCommandFor (const juce::String& processedLine, const juce::File& source, const juce::File& outFolder, int index)
{
    const auto in = bench::shellQuoted (source);
    const auto out = bench::shellQuoted (outFolder.getChildFile (juce::String (index) + " " + source.getFileName()));
    const auto decision = processedLine.fromFirstOccurrenceOf (" -> ", false, false);

    if (decision.contains ("Skipped"))
        return ":";

    if (decision.contains ("Converted to mono from RIGHT"))
        return "sox " + in + " " + out + " remix 2";

    if (decision.contains ("Converted to mono"))
        return "sox " + in + " " + out + " remix 1";

    return "cp " + in + " " + out;
}

// The loop that finds the decisions: one function per file, printing the decision it took. The
// thresholds are the run's: -90 dBFS silence, a side above -80 dBFS carrying the signal, the
// channels' difference 50 dB below their level for dual mono, -0.1 dBFS for the clip guard.
const char* const findingLoopHead = R"SH(set -e
: > "$hashes"
decide() {
    f=$1; o=$2
    h=$(sha256sum "$f" | cut -d' ' -f1)
    if grep -qx "$h" "$hashes"; then echo duplicate; return; fi
    echo "$h" >> "$hashes"
    st=$(sox "$f" -n stats 2>&1)
    pk=$(printf '%s\n' "$st" | awk '/^Pk lev dB/ {print $4}')
    if awk -v p="$pk" 'BEGIN { exit !(p == "-inf" || p + 0 <= -90) }'; then echo empty; return; fi
    if [ "$(soxi -c "$f")" = 2 ]; then
        side=$(printf '%s\n' "$st" | awk '
            function silent(v) { return v == "-inf" || v + 0 <= -90 }
            /^Pk lev dB/  { pl = $5; pr = $6 }
            /^RMS lev dB/ { rl = $5; rr = $6 }
            END { if (silent(pr) && ! silent(pl) && pl + 0 > -80 && rl + 0 > -80) print 1;
                  else if (silent(pl) && ! silent(pr) && pr + 0 > -80 && rr + 0 > -80) print 2; else print 0 }')
        if [ "$side" != 0 ]; then sox "$f" "$o" remix "$side"; echo one-sided; return; fi
        rms=$(printf '%s\n' "$st" | awk '/^RMS lev dB/ {print $4}')
        diff=$(sox "$f" -n remix 1,2i stats 2>&1 | awk '/^RMS lev dB/ {print $4}')
        if awk -v d="$diff" -v r="$rms" 'BEGIN { exit !(d == "-inf" || d - r <= -50) }'; then
            sox "$f" "$o" remix 1; echo dual; return
        fi
    fi
    if awk -v p="$pk" 'BEGIN { exit !(p + 0 > -0.1) }'; then sox "$f" "$o" gain -0.01; echo rewritten; return; fi
    cp "$f" "$o"; echo copied
}
)SH";

struct LoopFigures
{
    bool ok = false;
    bench::Timing time;
    juce::StringArray decisions;   // the finding loop's, one per file
};

/** Runs a shell script `runs` times into a fresh output folder each time; the best time counts.
    Each run's script, its output and its notes go into a folder of their own inside `work`.
*/
LoopFigures timeScript (int runs, const juce::File& work, const std::function<juce::String (const juce::File& out)>& scriptFor)
{
    LoopFigures figures;
    figures.time = { 1.0e300, 1.0e300 };

    for (int i = 0; i < runs; ++i)
    {
        const bench::ScratchFolder loop (work, "sox-loop");
        if (! loop.made())
            return figures;
        const auto out = loop.path().getChildFile ("out");
        out.createDirectory();
        const auto scriptFile = loop.path().getChildFile ("loop.sh");
        const auto decisionsFile = loop.path().getChildFile ("decisions.txt");
        scriptFile.replaceWithText ("hashes=" + bench::shellQuoted (loop.path().getChildFile ("hashes.txt")) + "\n" + scriptFor (out),
                                    false, false, "\n");

        const bench::Stopwatch watch (RUSAGE_CHILDREN);
        const int status = bench::shell ("bash " + bench::shellQuoted (scriptFile) + " > " + bench::shellQuoted (decisionsFile));
        const auto t = watch.elapsed();
        figures.decisions.clear();
        figures.decisions.addLines (decisionsFile.loadFileAsString().trim());

        if (status != 0)
        {
            std::printf ("a sox loop failed (%d)\n", status);
            return figures;
        }

        figures.time = { std::min (figures.time.wall, t.wall), std::min (figures.time.cpu, t.cpu) };
    }

    figures.ok = true;
    return figures;
}
}   // namespace

int main (int argc, char** argv)
{
    const auto args = bench::parseArgs (argc, argv, 1);
    const bench::ScratchFolder scratch (args.parent, "trimwell-processing-bench");
    if (! scratch.made())
        return 1;
    const auto folder = scratch.path().getChildFile ("full");
    const auto shortFolder = scratch.path().getChildFile ("quarter");

    std::printf ("Benchmark folders below %s (duration scale %.3f)\n", scratch.path().getFullPathName().toRawUTF8(), args.scale);
    const bench::Stopwatch generation;
    const auto generated = testsupport::writeBenchmarkProjectFolder (folder, args.scale);
    const auto generatedShort = testsupport::writeBenchmarkProjectFolder (shortFolder, args.scale / 4.0);
    std::printf ("  %d files, %.1f MB; the quarter-length folder %.1f MB (ready in %.1f s)\n", (int) generated.files.size(),
                 bench::mb (generated.totalBytes), bench::mb (generatedShort.totalBytes), generation.elapsed().wall);

    const auto files = preflightOrder (folder);
    const auto shortFiles = preflightOrder (shortFolder);

    if (files.size() != 40 || shortFiles.size() != 40)
    {
        std::printf ("the preflight found %d and %d files, expected 40 each\n", (int) files.size(), (int) shortFiles.size());
        return 1;
    }

    // Warm the page cache for every contender alike.
    for (auto& f : files)
        testsupport::runCommand ("cat " + bench::shellQuoted (f) + " > /dev/null");

    //==============================================================================
    const auto one = bestRun (args.runs, folder, files, 1);
    const auto run = bestRun (args.runs, folder, files, 0);
    const auto shortRun = bestRun (1, shortFolder, shortFiles, 0);

    if (! one.ok || ! run.ok || ! shortRun.ok || run.processed.size() != 40)
    {
        std::printf ("the processing run failed (%d decisions)\n", run.processed.size());
        return 1;
    }

    if (one.processed != run.processed)
        std::printf ("THE ONE-THREAD AND THE MANY-THREAD RUN DECIDED DIFFERENTLY\n");

    const auto cores = juce::SystemStats::getNumCpus();
    const auto manyName = juce::String (cores) + " threads";

    std::map<juce::String, int> kinds;

    for (const auto& line : run.processed)
        ++kinds[line.fromFirstOccurrenceOf (" -> ", false, false)];

    std::printf ("Decisions:\n");

    for (const auto& [decision, count] : kinds)
        std::printf ("  %2d x %s\n", count, decision.toRawUTF8());

    bench::printTiming ("processing run, 1 thread", one.time, generated.totalBytes);
    bench::printTiming (("processing run, " + manyName).toRawUTF8(), run.time, generated.totalBytes);

    if (! testsupport::haveProgram ("sox") || ! testsupport::haveProgram ("sha256sum"))
    {
        std::printf ("sox or sha256sum not found, no comparison\n");
        return 0;
    }

    //==============================================================================
    const auto known = timeScript (args.runs, scratch.path(), [&] (const juce::File& out)
                                   {
        juce::String script = "set -e\n";

        for (int i = 0; i < (int) files.size(); ++i)
            script << knownCommandFor (run.processed[i], files[(size_t) i], out, i) << "\n";

        return script; });

    const auto finding = timeScript (args.runs, scratch.path(), [&] (const juce::File& out)
                                     {
        juce::String script = findingLoopHead;

        for (int i = 0; i < (int) files.size(); ++i)
            script << "decide " << bench::shellQuoted (files[(size_t) i]) << " "
                   << bench::shellQuoted (out.getChildFile (juce::String (i) + " " + files[(size_t) i].getFileName())) << "\n";

        return script; });

    if (! known.ok || ! finding.ok)
        return 1;

    int disagreements = 0;

    for (int i = 0; i < run.processed.size(); ++i)
        if (finding.decisions[i] != kindOf (run.processed[i]))
            ++disagreements;

    bench::printTiming ("sox loop knowing the decisions", known.time, generated.totalBytes);
    bench::printTiming ("sox loop finding the decisions", finding.time, generated.totalBytes);
    std::printf ("  (the finding loop disagrees with the run on %d of %d files)\n", disagreements, run.processed.size());
    bench::printRatio ("1 thread / knowing loop", one.time, known.time);
    bench::printRatio ("1 thread / finding loop", one.time, finding.time);
    bench::printRatio ((manyName + " / knowing loop").toRawUTF8(), run.time, known.time);
    bench::printRatio ((manyName + " / finding loop").toRawUTF8(), run.time, finding.time, "at most 0.25 in wall time");
    std::printf ("peak memory, 1 thread, full length:  %.1f MB (%.1f MB at the start)\n", one.peakKB / 1024.0, one.baselineKB / 1024.0);
    std::printf ("peak memory, %s, full length:    %.1f MB (%.1f MB at the start)\n", manyName.toRawUTF8(), run.peakKB / 1024.0, run.baselineKB / 1024.0);
    std::printf ("peak memory, %s, quarter length: %.1f MB (%.1f MB at the start)\n", manyName.toRawUTF8(), shortRun.peakKB / 1024.0, shortRun.baselineKB / 1024.0);
    return 0;
}
