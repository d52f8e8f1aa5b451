// The preflight and the processing run with helpers reading ahead give what one thread gives: the
// same report, file list and START verdict, the same run log, counters, names and output bytes, on a
// folder with every kind of file, damaged ones and duplicates farther apart than the look-ahead
// reaches; also when the run is stopped mid-way and when the disk fills up.

#include "pipeline/FolderScanThread.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace
{
// Runs most projects twice, once with one thread and once with helpers, under two scratch roots
// that both end in "Project". Before comparing, it masks the root, the times and the log file
// name. writeProject builds the files, and runPreflight drives a FolderScanThread, gathering its
// callbacks under a mutex. comparable and outputsOf make logs and outputs comparable, and
// expectSameRuns checks two RunRecords field by field. The first test drives LookAhead directly.
// Each wait for a thread or run is bounded by this many milliseconds, so a hang fails instead of
// blocking the suite.
constexpr int deadlineMs = 120000;
// Helper count for the many-thread side. The preflight test also runs with 0 and expects the same
// report as with this count.
constexpr int manyThreads = 4;

// Only the signal and length are set here; callers change bit depth or format on the returned
// copy.
AudioFileRecipe recipe (Signal signal, double seconds = 0.25)
{
    AudioFileRecipe s;
    s.signal = signal;
    s.seconds = seconds;
    return s;
}

/** A project of every kind of file the checks tell apart, in WAV, AIFF and FLAC, an L/R pair, and
    copies of the first files at the end, far beyond the look-ahead window of the helpers. With
    `refused`, also damaged files and a 32-bit integer file, which block START and refuse a run.
*/
std::vector<juce::File> writeProject (const juce::File& root, bool refused)
{
    ProjectFolder project (root);
    std::vector<juce::File> files;
    const Signal kinds[] = { Signal::mono, Signal::stereo, Signal::dualMono, Signal::inverted, Signal::oneSidedLeft,
                             Signal::oneSidedRight, Signal::panned, Signal::silent, Signal::clipped, Signal::multiChannel };

    // Two rounds of the ten kinds, named a00.wav to a09.wav and b00.aiff to b09.aiff. Each kind
    // gets its own length of 0.2 + 0.05 * k seconds, so kind 3 lasts 0.35 s.
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < (int) std::size (kinds); ++k)
            files.push_back (project.add (juce::String::formatted ("%c%02d.%s", 'a' + round, k, round == 0 ? "wav" : "aiff"),
                                          recipe (kinds[k], 0.2 + 0.05 * k)));

    auto flac = recipe (Signal::dualMono);
    flac.bitsPerSample = 16;
    files.push_back (project.add ("sub/c-dual.flac", flac));

    if (refused)
    {
        auto int32 = recipe (Signal::stereo);
        int32.bitsPerSample = 32;
        int32.floatingPoint = false;
        files.push_back (project.add ("sub/c-int32.wav", int32));
        // Sixteen bytes that begin like a WAV file but continue with junk, so the file looks like
        // audio yet cannot be read as such.
        files.push_back (project.addBytes ("sub/damaged.wav", juce::MemoryBlock ("RIFF\x10\0\0\0WAVEjunk", 16)));
        files.push_back (project.addText ("sub/damaged.flac", "not a FLAC stream at all"));
    }
    const auto pair = project.addLRPair ("sub/Keys L.wav", "sub/Keys R.wav", 9600, 9000);
    files.push_back (pair.first);
    files.push_back (pair.second);

    // The first six entries, still unsorted, are a00.wav to a05.wav. Their copies under z/ sort
    // after everything else, so duplicate detection must reach far beyond the look-ahead window.
    for (int i = 0; i < 6; ++i)
        files.push_back (project.addCopy (files[(size_t) i].getFileName(), "z/late copy " + files[(size_t) i].getFileName()));

    // Eight short files after the copies, so work continues past the last duplicate.
    for (int i = 0; i < 8; ++i)
        files.push_back (project.add ("z/tail" + juce::String (i) + ".wav", recipe (i % 2 == 0 ? Signal::mono : Signal::stereo)));

    // Puts the list in the order that FolderScanThread's own sort gives. The comparisons check
    // outputs and file lists position by position.
    FolderScanThread::sortByRelativePath (files, root);
    return files;
}

//==============================================================================
struct PreflightOutcome
{
    // Each report callback overwrites this field, so it holds the last text sent.
    juce::String report;
    std::vector<juce::String> files;
    bool startBlocked = false;
    // Every (done, total) pair in the order it arrived. The pairs are compared exactly, so a
    // helper run must report the same sequence.
    std::vector<std::pair<int, int>> progress;
};

/** A whole preflight; with stopAt above 0 the preflight is stopped as file stopAt begins. */
PreflightOutcome runPreflight (const juce::File& root, const PreflightSettings& settings, int threads, int stopAt = 0)
{
    PreflightOutcome outcome;
    // The callbacks can run on the worker thread, so every write to outcome and finished happens
    // under this lock.
    std::mutex lock;
    int finished = 0;
    // The progress callback must reach the worker, which exists only after construction. It
    // therefore goes through this pointer, which is set right after construction and before
    // startThread.
    FolderScanThread* self = nullptr;
    FolderScanThread worker (
        root, settings,
        [&] (int done, int total)
        {
            {
                const std::lock_guard<std::mutex> g (lock);
                outcome.progress.emplace_back (done, total);
            }

            // Sets both the cancel flag and the exit signal when the count reaches stopAt, so a
            // worker that checks either one stops.
            if (done == stopAt)
            {
                self->cancel = true;
                self->signalThreadShouldExit();
            }
        },
        [&] (const juce::String& text)
        {
            const std::lock_guard<std::mutex> g (lock);
            outcome.report = text;
        },
        [&] (PreflightResult result)
        {
            const std::lock_guard<std::mutex> g (lock);
            ++finished;
            outcome.startBlocked = result.startBlocked;

            // Keeps the files in the order the result gives them, because the tests compare them
            // index by index.
            for (auto& f : result.files)
                outcome.files.push_back (f.getFullPathName());
        });
    self = &worker;
    worker.threadCount = threads;
    worker.startThread (juce::Thread::Priority::normal);
    // A timeout is recorded without aborting, so the outcome gathered so far is still returned.
    EXPECT_TRUE (worker.waitForThreadToExit (deadlineMs)) << "the preflight did not end in time";
    // A stopped preflight must never call the finished callback; a complete one must call it
    // exactly once.
    EXPECT_EQ (finished, stopAt > 0 ? 0 : 1);
    return outcome;
}

//==============================================================================
/** A run's log with what differs between two runs of one project at two places masked: the root,
    the times and the log file's name.
*/
juce::StringArray comparable (const juce::StringArray& log, const juce::File& root)
{
    juce::StringArray lines;

    for (auto line : log)
    {
        // "Started: <time>" becomes just "Started:", and a Finished line is trimmed the same way.
        if (line.startsWith ("Started: ") || line.startsWith ("Finished: "))
            line = line.upToFirstOccurrenceOf (":", true, false);

        // Each run's own root is replaced by the same marker, so paths written in the log compare
        // equal.
        line = line.replace (root.getFullPathName(), "<root>");

        // Everything after "twl log " is cut, because the log file's name differs between runs.
        if (line.contains ("twl log "))
            line = line.upToFirstOccurrenceOf ("twl log ", true, false);

        lines.add (line);
    }

    return lines;
}

/** Every output below the output folder with its bytes, the log file left out. */
std::map<juce::String, juce::MemoryBlock> outputsOf (const juce::File& outputFolder)
{
    std::map<juce::String, juce::MemoryBlock> outputs;

    // The paths are relative to the output folder and serve as map keys, so two runs compare by
    // relative name. The log is skipped by its name prefix.
    for (const auto& path : listFilesBelow (outputFolder))
        if (! path.startsWith ("twl log "))
            outputs[path] = readBytes (outputFolder.getChildFile (path));

    return outputs;
}

/** The same project written below two roots of the same name, one for each thread count. */
class TwoProjects : public ::testing::Test
{
protected:
    // Both roots share the final name "Project", so names derived from the root match and only the
    // scratch part differs.
    juce::File rootFor (int which) const { return (which == 0 ? one : many).path().getChildFile ("Project"); }

    std::vector<juce::File> filesFor (int which, bool refused = false)
    {
        return writeProject (rootFor (which), refused);
    }

    // "one" holds the single-thread project and "many" the helper project.
    ScratchFolder one, many;
};

void expectSameRuns (const RunRecord& a, const juce::File& rootA, const RunRecord& b, const juce::File& rootB)
{
    EXPECT_EQ (a.finishedCalls, b.finishedCalls);
    EXPECT_EQ (a.errorCalls, b.errorCalls);
    EXPECT_EQ (a.errorMessage, b.errorMessage);
    EXPECT_EQ (a.outputsWritten, b.outputsWritten);
    // Only the number of progress calls is compared here, not their values.
    EXPECT_EQ (a.progress.size(), b.progress.size());
    EXPECT_EQ (comparable (a.lines, rootA), comparable (b.lines, rootB));
    EXPECT_EQ (listFilesBelow (a.outputFolder).size(), listFilesBelow (b.outputFolder).size());
    // Map equality compares the set of relative names and each file's bytes.
    EXPECT_TRUE (outputsOf (a.outputFolder) == outputsOf (b.outputFolder)) << "the outputs differ in name or bytes";
}
}   // namespace

//==============================================================================
TEST (LookAhead, ResultsPassThroughTheRingInOrderAlsoWhenTheOwnerPassesSomeBy)
{
    // The results wait in a ring of window + 1 slots: each index taken gets its own result however
    // far the list runs past the ring, also when the owner leaves indices untaken (their slots go
    // to later indices, and a late result of a passed index must not land in them).
    struct Case
    {
        // The fields are the helper count, the number of indices, the look-ahead window, and step:
        // the owner takes every step-th index.
        int threads, count, window, step;
    };

    // The cases cover a long list through a tiny window, skipped indices, a single index, a window
    // larger than the list, and window 1 with eight threads.
    for (const auto& c : { Case { 4, 5000, 2, 1 }, Case { 4, 5000, 2, 3 }, Case { 3, 2000, 8, 7 }, Case { 2, 1, 4, 1 },
                           Case { 4, 3, 100, 1 }, Case { 8, 600, 1, 2 } })
    {
        SCOPED_TRACE (juce::String (c.threads) + " threads, " + juce::String (c.count) + " indices, window "
                      + juce::String (c.window) + ", every " + juce::String (c.step) + ". taken");
        int taken = 0, wrong = 0;

        // Runs the owner loop on its own thread under the deadline, so a LookAhead that never
        // delivers fails the assertion.
        ASSERT_TRUE (runOnThread ([&]
                                  {
            LookAhead<juce::String> ahead (c.threads, c.count, c.window, [] (int i, juce::AudioFormatManager&)
                                           {
                // Uneven work, so that helpers finish out of order.
                if (i % 5 == 0)
                    std::this_thread::yield();

                // Each result is i * 7, so a value delivered for the wrong index shows up; index 3
                // must give "21".
                return juce::String (i * 7); });

            for (int i = 0; i < c.count; i += c.step)
            {
                const auto result = ahead.take (i);
                ++taken;

                // A missing result or another index's value both count as wrong.
                if (! result || *result != juce::String (i * 7))
                    ++wrong;
            } },
                                  -1, deadlineMs));
        // Expects count divided by step, rounded up; 5000 indices with step 3 give 1667 takes.
        EXPECT_EQ (taken, (c.count + c.step - 1) / c.step);
        EXPECT_EQ (wrong, 0);
    }
}

TEST_F (TwoProjects, PreflightReportsAreTheSameWithHelpers)
{
    // The second project is identical, so only the first list is kept, as the expected count.
    const auto filesA = filesFor (0, true);
    filesFor (1, true);

    const std::pair<const char*, std::function<void (PreflightSettings&)>> cases[] = {
        { "defaults", [] (PreflightSettings&) {} },
        { "skipping, stripping, panned, joining", [] (PreflightSettings& s)
          { s.skipEmptyAndDup = s.stripSilentStereoSide = s.joinLRMonoPairs = true; s.pannedMonoMaxDiffDb = 12.0; } },
        { "32-bit rule with normalising", [] (PreflightSettings& s)
          { s.normaliseOn = true; } },
        { "24-bit, 44.1 kHz, WAV", [] (PreflightSettings& s)
          { s.targetBitDepth = 24; s.targetSampleRate = 44100; s.preserveOriginalFormat = false; } },
    };

    for (const auto& [label, configure] : cases)
    {
        SCOPED_TRACE (label);
        PreflightSettings settings;
        configure (settings);
        const auto single = runPreflight (rootFor (0), settings, 1);
        const auto helped = runPreflight (rootFor (1), settings, manyThreads);
        // A third run with threadCount 0 on the helper root is compared unmasked with the helper
        // run, since both use the same root.
        const auto cores = runPreflight (rootFor (1), settings, 0);

        // The list must hold every written file, damaged ones included.
        ASSERT_EQ (single.files.size(), filesA.size());
        EXPECT_TRUE (single.report.contains ("Found "));
        EXPECT_EQ (single.report.replace (rootFor (0).getFullPathName(), "<root>"), helped.report.replace (rootFor (1).getFullPathName(), "<root>"));
        EXPECT_EQ (helped.report, cores.report);
        EXPECT_EQ (single.startBlocked, helped.startBlocked);
        EXPECT_EQ (single.progress, helped.progress);

        // Paths are compared relative to their roots, so the order of the two lists must match
        // entry by entry.
        for (size_t i = 0; i < single.files.size() && i < helped.files.size(); ++i)
            EXPECT_EQ (juce::File (single.files[i]).getRelativePathFrom (rootFor (0)),
                       juce::File (helped.files[i]).getRelativePathFrom (rootFor (1)));
    }
}

TEST_F (TwoProjects, PreflightsStoppedMidWayEndAlike)
{
    filesFor (0, true);

    for (const int stopAt : { 3, 20 })
    {
        SCOPED_TRACE (stopAt);
        const auto single = runPreflight (rootFor (0), PreflightSettings(), 1, stopAt);
        const auto helped = runPreflight (rootFor (0), PreflightSettings(), manyThreads, stopAt);
        EXPECT_EQ (single.progress, helped.progress);
        // Exactly stopAt progress calls arrive, so nothing is reported after the stop in either
        // mode.
        ASSERT_EQ ((int) helped.progress.size(), stopAt);
        // A stopped preflight must end without its summary.
        EXPECT_FALSE (helped.report.contains ("Preflight summary:"));
    }
}

TEST_F (TwoProjects, RunsAreTheSameWithHelpers)
{
    const auto filesA = filesFor (0);
    const auto filesB = filesFor (1);

    const std::pair<const char*, std::function<void (ScanSettings&)>> cases[] = {
        { "skipping, stripping, panned, joining, numbered", [] (ScanSettings& s)
          { s.skipEmptyAndDup = s.stripSilentStereoSide = s.joinLRMonoPairs = s.prefixSequential = s.appendMono = true; s.pannedMonoMaxDiffDb = 12.0; } },
        { "resampled to 24-bit WAV, normalised, one folder", [] (ScanSettings& s)
          { s.targetBitDepth = 24; s.targetSampleRate = 44100; s.preserveOriginalFormat = false; s.normaliseOn = true;
            s.keepSameFolder = s.skipEmptyAndDup = true; } },
    };

    for (const auto& [label, configure] : cases)
    {
        SCOPED_TRACE (label);
        ScanSettings settings;
        configure (settings);
        // Each hook sets the thread count before the worker starts.
        RunHooks single, helped;
        single.beforeStart = [] (ScanThread& w)
        { w.threadCount = 1; };
        helped.beforeStart = [] (ScanThread& w)
        { w.threadCount = manyThreads; };

        const auto a = runProcessingKeepingSources (rootFor (0), filesA, settings, single);
        const auto b = runProcessingKeepingSources (rootFor (1), filesB, settings, helped);
        expectSameRuns (a, rootFor (0), b, rootFor (1));
        EXPECT_EQ (a.finishedCalls, 1);
        // Both settings skip duplicates, so the late copies under z/ must be found even though
        // they lie far from their originals.
        EXPECT_GT (a.summaryCount ("Duplicate files skipped"), 0);
        EXPECT_GT (a.summaryCount ("Multi-channel skipped"), 0);
    }
}

TEST_F (TwoProjects, RefusedRunsNameTheSameFirstFile)
{
    const auto filesA = filesFor (0, true);
    const auto filesB = filesFor (1, true);

    for (const bool normalise : { false, true })
    {
        SCOPED_TRACE (normalise);
        ScanSettings settings;
        settings.normaliseOn = normalise;
        RunHooks single, helped;
        single.beforeStart = [] (ScanThread& w)
        { w.threadCount = 1; };
        helped.beforeStart = [] (ScanThread& w)
        { w.threadCount = manyThreads; };

        const auto a = runProcessingKeepingSources (rootFor (0), filesA, settings, single);
        const auto b = runProcessingKeepingSources (rootFor (1), filesB, settings, helped);
        EXPECT_EQ (a.errorCalls, 1);
        EXPECT_EQ (a.errorMessage, b.errorMessage);
        EXPECT_EQ (b.errorCalls, 1);
        // The first refused file differs by setting: "damaged.flac" without normalising and
        // "c-int32.wav" with it. The helper run must name the same file.
        EXPECT_EQ (a.errorMessage.upToFirstOccurrenceOf (":", false, false), normalise ? "c-int32.wav" : "damaged.flac");
        // A refused run must leave no output folder behind.
        EXPECT_FALSE (rootFor (1).getChildFile ("twl").exists());
    }
}

TEST_F (TwoProjects, RunsStoppedMidWayEndAlike)
{
    const auto filesA = filesFor (0);
    const auto filesB = filesFor (1);
    ScanSettings settings;
    settings.skipEmptyAndDup = true;

    for (const int stopAt : { 2, 9, 30 })
    {
        SCOPED_TRACE (stopAt);
        auto hooksFor = [stopAt] (int threads)
        {
            RunHooks hooks;
            hooks.beforeStart = [threads] (ScanThread& w)
            { w.threadCount = threads; };
            hooks.onProgress = [stopAt] (ScanThread& w, int done)
            {
                if (done == stopAt)
                {
                    w.cancel = true;
                    w.signalThreadShouldExit();
                }
            };
            return hooks;
        };

        const auto a = runProcessingKeepingSources (rootFor (0), filesA, settings, hooksFor (1));
        const auto b = runProcessingKeepingSources (rootFor (1), filesB, settings, hooksFor (manyThreads));
        expectSameRuns (a, rootFor (0), b, rootFor (1));
        EXPECT_EQ (a.finishedCalls, 1);
        // The file the stop cut short has the stopped block at most; none after it has a block.
        EXPECT_LE ((int) a.processedLines().size(), stopAt);
        // Both modes must end with the same stop line as the log's last entry.
        EXPECT_EQ (a.lines[a.lines.size() - 1], "Tamvox trimwell | Process stopped by user.");
    }
}

TEST_F (TwoProjects, RunsOnAFullDiskEndAlike)
{
    // A file-size limit in a child process stands in for a full disk (as in the failure tests):
    // the longer outputs cannot be written, the short ones can.
    std::vector<juce::File> lists[2] = { filesFor (0), filesFor (1) };
    // A twelve-second stereo file, far longer than the rest, so its output passes the size limit
    // while the short outputs stay below it.
    ProjectFolder (rootFor (0)).add ("m-long.wav", recipe (Signal::stereo, 12.0));
    ProjectFolder (rootFor (1)).add ("m-long.wav", recipe (Signal::stereo, 12.0));

    for (int which = 0; which < 2; ++which)
    {
        lists[which].push_back (rootFor (which).getChildFile ("m-long.wav"));
        FolderScanThread::sortByRelativePath (lists[which], rootFor (which));
        // Each side runs in a forked child, so the file-size limit applies only there and not to
        // the test process.
        const pid_t child = fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            ::signal (SIGXFSZ, SIG_IGN);
            // Limits every file the child writes to 1 MiB.
            const rlimit limit { 1 << 20, 1 << 20 };
            ::setrlimit (RLIMIT_FSIZE, &limit);
            RunHooks hooks;
            hooks.beforeStart = [which] (ScanThread& w)
            { w.threadCount = which == 0 ? 1 : manyThreads; };
            ScanSettings settings;
            settings.skipEmptyAndDup = settings.stripSilentStereoSide = true;
            const auto r = runProcessing (rootFor (which), lists[which], settings, hooks);
            ::_exit (r.ended && r.finishedCalls == 1 ? 0 : 3);
        }

        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);

        // Polls every 20 ms without blocking. At the deadline it kills the child and reaps it
        // before failing.
        while (::waitpid (child, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ::kill (child, SIGKILL);
                ::waitpid (child, &status, 0);
                FAIL() << "the run in the child process did not end in time";
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        // A child that crashed or was killed fails here. Exit code 3 means the run did not end or
        // did not finish exactly once.
        ASSERT_TRUE (WIFEXITED (status));
        ASSERT_EQ (WEXITSTATUS (status), 0);
    }

    const auto outA = rootFor (0).getChildFile ("twl");
    const auto outB = rootFor (1).getChildFile ("twl");
    auto logOf = [] (const juce::File& out, const juce::File& root)
    {
        // Each output folder must hold exactly one log.
        const auto logs = out.findChildFiles (juce::File::findFiles, false, "twl log *.txt");
        EXPECT_EQ (logs.size(), 1);
        return logs.isEmpty() ? juce::StringArray() : comparable (juce::StringArray::fromLines (logs[0].loadFileAsString()), root);
    };

    const auto logA = logOf (outA, rootFor (0));
    // The long file's copy must be logged as failed, showing the limit really took effect.
    EXPECT_TRUE (logA.joinIntoString ("\n").contains (" m-long.wav -> Stereo -> Copy FAILED")) << logA.joinIntoString ("\n");
    EXPECT_EQ (logA, logOf (outB, rootFor (1)));
    EXPECT_TRUE (outputsOf (outA) == outputsOf (outB));
}
