// Paths that are not what they seem: pipes named like audio files, names that are not UTF-8 or hold
// line breaks, folders that cannot be read, and files replaced while helpers judged them. Nothing
// may wait for ever, nothing may be left out without a word, and one file stays one row.

#include "engine/CheckedReader.h"
#include "engine/FileMeasurements.h"
#include "engine/platform/CheckedFileCopy.h"
#include "engine/platform/DescriptorInputStream.h"
#include "engine/platform/FolderListing.h"
#include "pipeline/FileDecisions.h"
#include "pipeline/FolderScanThread.h"
#include "pipeline/PreflightReport.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

using namespace testsupport;

namespace
{
constexpr int deadlineMs = 120000;

// A stop takes effect within one engine block; this leaves room for a slow (sanitized) build.
constexpr int stopBoundMs = 5000;

const juce::String emDash = juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 "));

/** What a preflight reported: its last report's lines and its result. */
struct PreflightOutcome
{
    std::mutex lock;
    juce::String report;
    std::vector<PreflightResult> finished;

    juce::StringArray lines()
    {
        const std::lock_guard<std::mutex> g (lock);
        return juce::StringArray::fromLines (report.upToLastOccurrenceOf ("\n", false, false));
    }
};

/** A preflight worker with `threads` threads; onProgress runs on the worker thread. */
std::unique_ptr<FolderScanThread> makePreflight (const juce::File& root, const PreflightSettings& settings, int threads,
                                                 PreflightOutcome& outcome, std::function<void (FolderScanThread&, int)> onProgress = {})
{
    auto worker = std::make_unique<FolderScanThread> (
        root, settings, nullptr,
        [&outcome] (const juce::String& text)
        {
            const std::lock_guard<std::mutex> g (outcome.lock);
            outcome.report = text;
        },
        [&outcome] (PreflightResult result)
        {
            const std::lock_guard<std::mutex> g (outcome.lock);
            outcome.finished.push_back (std::move (result));
        });

    auto* raw = worker.get();
    worker->onProgress = [raw, onProgress] (int done, int)
    {
        if (onProgress)
            onProgress (*raw, done);
    };
    worker->threadCount = threads;
    return worker;
}

void runPreflight (const juce::File& root, const PreflightSettings& settings, int threads, PreflightOutcome& outcome)
{
    auto worker = makePreflight (root, settings, threads, outcome);
    worker->startThread (juce::Thread::Priority::normal);
    ASSERT_TRUE (worker->waitForThreadToExit (deadlineMs)) << "preflight did not end in time";
    ASSERT_EQ (outcome.finished.size(), 1u);
}

juce::File makeFifo (const juce::File& file)
{
    EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0) << file.getFullPathName();
    return file;
}

/** Writes a generated mono WAV at a path given as raw bytes (which JUCE cannot name). */
void writeWavAtRawPath (const juce::File& scratchFile, const std::string& rawPath)
{
    ASSERT_TRUE (writeSignalFile (scratchFile, {}));
    ASSERT_EQ (::rename (scratchFile.getFullPathName().toRawUTF8(), rawPath.c_str()), 0) << rawPath;
}

/** Runs fn on a thread of its own without the rights that let root read any folder, so that
    permissions apply as they do for everyone else; the threads it starts inherit this. Linux keeps
    these rights per thread, so the rest of the test process keeps them.
*/
void runWithoutPermissionOverrides (const std::function<void()>& fn)
{
    std::thread t ([&fn]
                   {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] {};
        ASSERT_EQ (::syscall (SYS_capget, &header, data), 0);

        for (const int cap : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
            data[cap / 32].effective &= ~(1u << (cap % 32));

        ASSERT_EQ (::syscall (SYS_capset, &header, data), 0);
        fn(); });
    t.join();
}

PreflightSettings subfoldersOn()
{
    PreflightSettings settings;
    settings.includeSubfolders = true;
    return settings;
}

class OddPaths : public ::testing::TestWithParam<int>
{
protected:
    int threads() const { return GetParam(); }

    ScratchFolder scratch;
    ProjectFolder project { scratch.path() };
};
}   // namespace

INSTANTIATE_TEST_SUITE_P (Threads, OddPaths, ::testing::Values (1, 4),
                          [] (const auto& test)
                          { return std::to_string (test.param) + "Threads"; });

//==============================================================================
TEST_P (OddPaths, PipeNamedLikeAudioIsListedAndNeverOpened)
{
    project.add ("a.wav");
    project.add ("b.wav");
    project.add ("c.wav");
    makeFifo (project.file ("d.wav"));

    PreflightOutcome outcome;
    runPreflight (scratch.path(), {}, threads(), outcome);

    const auto lines = outcome.lines();
    ASSERT_GE (lines.size(), 9);
    EXPECT_EQ (lines[3], "Found 3 audio files in " + scratch.path().getFileName() + ":");
    EXPECT_EQ (lines[5], "Left out: d.wav" + emDash + "a named pipe (FIFO), not an audio file; it is not read.");
    EXPECT_EQ (lines[6], "001 a.wav (mono, size 0MB)");
    EXPECT_EQ (lines[8], "003 c.wav (mono, size 0MB)");
    EXPECT_EQ (lines[lines.size() - 2], "Left out: 1 path listed above is not read and will not be processed.");

    // Not an audio file: it blocks nothing, and the run never sees it.
    EXPECT_FALSE (outcome.finished[0].startBlocked);
    EXPECT_EQ (outcome.finished[0].files.size(), 3u);
}

TEST_P (OddPaths, PreflightWithAPipeStopsWithinTheBound)
{
    // A long first file, so that the stop lands while it is read and the helpers are ahead.
    AudioFileRecipe longStereo;
    longStereo.signal = Signal::stereo;
    longStereo.seconds = 60.0;
    project.add ("a.wav", longStereo);
    project.add ("b.wav");
    project.add ("c.wav");
    makeFifo (project.file ("d.wav"));

    PreflightOutcome outcome;
    std::atomic<bool> stopped { false };
    auto worker = makePreflight (scratch.path(), {}, threads(), outcome, [&] (FolderScanThread& w, int done)
                                 {
        if (done == 1)
        {
            w.cancel = true;
            w.signalThreadShouldExit();
            stopped = true;
        } });

    worker->startThread (juce::Thread::Priority::normal);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;

    while (! stopped && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_TRUE (stopped);
    EXPECT_TRUE (worker->waitForThreadToExit (stopBoundMs)) << "still running " << stopBoundMs << " ms after the stop";
    worker.reset();
    EXPECT_TRUE (outcome.finished.empty());
}

TEST_P (OddPaths, RunMeetingAPipeRefusesWithoutWaiting)
{
    // A file that became a pipe after the preflight: the run's checks refuse it, on helpers and
    // on the run's own thread alike, and nothing opens it.
    const std::vector<juce::File> files { project.add ("a.wav"), project.add ("b.wav"), makeFifo (project.file ("d.wav")) };
    RunHooks hooks;
    hooks.beforeStart = [this] (ScanThread& w)
    { w.threadCount = threads(); };

    const auto r = runProcessing (scratch.path(), files, ScanSettings(), hooks, deadlineMs);

    ASSERT_TRUE (r.ended);
    EXPECT_EQ (r.errorCalls, 1);
    EXPECT_EQ (r.errorMessage, "d.wav: Could not open audio file.");
    EXPECT_FALSE (scratch.path().getChildFile ("twl").exists());
}

TEST (OddPathsHelpers, HelpersReadOnlyRegularFiles)
{
    // The reads that helpers do ahead stop at the stamp for anything but a regular file, so even a
    // path turned into a pipe after the listing costs them nothing.
    ScratchFolder scratch;
    const auto pipe = makeFifo (scratch / "x.wav");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (int pass = 0; pass < preflightPasses; ++pass)
    {
        const auto probe = probePreflightPass (formats, pipe, {}, false, pass);
        EXPECT_TRUE (probe.stamp.exists);
        EXPECT_FALSE (probe.stamp.isRegularFile());
        EXPECT_FALSE (probe.error || probe.opened || probe.hash || probe.peak || probe.handling) << "pass " << pass;
    }

    const auto probe = probeRunFile (formats, pipe, ScanSettings());
    EXPECT_FALSE (probe.opened || probe.peak || probe.hash || probe.handling);
}

TEST (OddPathsHelpers, SourceTurnedIntoAPipeAtItsOpenIsNeitherWaitedForNorRead)
{
    // Between the check that a source is a regular file and its open, a pipe takes its place: with
    // no writer, a blocking open would wait for ever; with one, the pipe's bytes would be read as
    // the file. Every open of a source must refuse it at once and leave its bytes unread.
    struct Opener
    {
        const char* name;
        const char* extension;
        std::function<bool (const juce::File& source, const juce::File& scratchFolder)> gotSomething;
    };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto reader = [&formats] (const juce::File& f, const juce::File&)
    { return openCheckedReader (formats, f) != nullptr; };

    const Opener openers[] = {
        { "WAV reader", ".wav", reader },
        { "AIFF reader", ".aiff", reader },
        { "FLAC reader", ".flac", reader },
        { "content hash", ".wav", [] (const juce::File& f, const juce::File&)
          { return hashFileContents (f).isNotEmpty(); } },
        { "copy", ".wav", [] (const juce::File& f, const juce::File& dir)
          { return checkedFileCopy (f, dir.getChildFile ("copy.wav")); } },
    };

    for (const auto& opener : openers)
    {
        for (const bool withWriter : { false, true })
        {
            SCOPED_TRACE (juce::String (opener.name) + (withWriter ? ", pipe with a writer" : ", pipe without a writer"));
            ScratchFolder scratch;
            const auto source = scratch / (juce::String ("Take") + opener.extension);
            ASSERT_TRUE (writeSignalFile (source, {}));
            const auto bytes = readBytes (source);
            ASSERT_LT (bytes.getSize(), 60000u);   // fits in the pipe's buffer

            int writerFd = -1;
            int swaps = 0;

            setBeforeSourceOpenHook ([&] (const juce::File& f)
                                     {
                if (f != source)
                    return;

                ++swaps;
                ::unlink (source.getFullPathName().toRawUTF8());
                makeFifo (source);

                if (withWriter)
                {
                    writerFd = ::open (source.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                    EXPECT_EQ (::write (writerFd, bytes.getData(), bytes.getSize()), (ssize_t) bytes.getSize());
                } });

            std::promise<bool> result;
            auto outcome = result.get_future();
            std::thread opening ([&]
                                 { result.set_value (opener.gotSomething (source, scratch.path())); });

            if (outcome.wait_for (std::chrono::seconds (5)) != std::future_status::ready)
            {
                ADD_FAILURE() << "the open waited on the pipe";
                ::close (::open (source.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));   // lets it go
            }

            opening.join();
            setBeforeSourceOpenHook ({});

            EXPECT_EQ (swaps, 1);
            EXPECT_FALSE (outcome.get());

            if (writerFd >= 0)
            {
                int unread = -1;
                EXPECT_EQ (::ioctl (writerFd, FIONREAD, &unread), 0);
                EXPECT_EQ (unread, (int) bytes.getSize());
                ::close (writerFd);
            }
        }
    }
}

//==============================================================================
TEST_P (OddPaths, NamesThatAreNotUtf8AreNamedInTheReport)
{
    project.add ("good.wav");
    const auto root = scratch.path().getFullPathName().toStdString();
    writeWavAtRawPath (scratch / "tmp1.wav", root + "/bad\xff\xfe.wav");
    ASSERT_EQ (::mkdir ((root + "/Sub\xc3(").c_str(), 0755), 0);
    writeWavAtRawPath (scratch / "tmp2.wav", root + "/Sub\xc3(/inner.wav");
    writeWavAtRawPath (scratch / "tmp3.wav", root + "/notes\xff.txt");   // not audio: not mentioned

    PreflightOutcome outcome;
    runPreflight (scratch.path(), subfoldersOn(), threads(), outcome);

    const auto lines = outcome.lines();
    ASSERT_GE (lines.size(), 8);
    EXPECT_EQ (lines[3], "Found 1 audio files in " + scratch.path().getFileName() + ":");
    EXPECT_EQ (lines[5], "Left out: bad\\xFF\\xFE.wav" + emDash + "the name is not valid UTF-8, so the file is not included; rename it to include it.");
    EXPECT_EQ (lines[6], "Left out: Sub\\xC3(" + emDash + "the folder's name is not valid UTF-8, so no file in it is included; rename it to include them.");
    EXPECT_EQ (lines[7], "001 good.wav (mono, size 0MB)");
    EXPECT_EQ (lines[lines.size() - 2], "Left out: 2 paths listed above are not read and will not be processed.");
    EXPECT_FALSE (outcome.finished[0].startBlocked);
    ASSERT_EQ (outcome.finished[0].files.size(), 1u);
    EXPECT_EQ (outcome.finished[0].files[0].getFileName(), "good.wav");
}

TEST_P (OddPaths, UnreadableSubfolderIsNamedInTheReport)
{
    // Root reads every folder whatever its permissions; the walk runs without that right, so the
    // test shows the same as it would for any other user.
    project.add ("a.wav");
    project.add ("Locked/inside.wav");
    project.add ("Open/b.wav");
    const auto locked = project.file ("Locked");
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0), 0);

    PreflightOutcome outcome;
    runWithoutPermissionOverrides ([&]
                                   { runPreflight (scratch.path(), subfoldersOn(), threads(), outcome); });
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);

    ASSERT_EQ (outcome.finished.size(), 1u);
    const auto lines = outcome.lines();
    ASSERT_GE (lines.size(), 8);
    EXPECT_EQ (lines[3], "Found 2 audio files in " + scratch.path().getFileName() + ":");
    EXPECT_EQ (lines[5], "Left out: Locked" + emDash + "this folder cannot be read (Permission denied); no file in it is included.");
    EXPECT_EQ (lines[6], "001 a.wav (mono, size 0MB)");
    EXPECT_EQ (lines[7], "002 Open/b.wav (mono, size 0MB)");
    EXPECT_EQ (lines[lines.size() - 2], "Left out: 1 path listed above is not read and will not be processed.");
    EXPECT_FALSE (outcome.finished[0].startBlocked);
}

TEST (OddPathsText, ControlCharactersAreEscaped)
{
    const struct
    {
        juce::String name, shown;
    } cases[] = {
        { "plain.wav", "plain.wav" },
        { "two\nlines.wav", "two\\nlines.wav" },
        { "cr\r\ttab.wav", "cr\\r\\ttab.wav" },
        { juce::String ("esc") + juce::String::charToString (0x1b) + ".wav", "esc\\x1B.wav" },
        { juce::String ("sep") + juce::String::charToString (0x2028) + ".wav", "sep\\u2028.wav" },
        { juce::String (juce::CharPointer_UTF8 ("K\xc3\xb6rper.wav")), juce::String (juce::CharPointer_UTF8 ("K\xc3\xb6rper.wav")) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (escapeControlCharacters (c.name), c.shown);

    EXPECT_EQ (nameFromBytes ("a\xff\n\xc3\xa9.wav"), juce::String (juce::CharPointer_UTF8 ("a\\xFF\\n\xc3\xa9.wav")));
    EXPECT_TRUE (isValidUtf8 ("K\xc3\xb6rper"));

    for (const std::string bad : { "\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\xe2\x82" })
        EXPECT_FALSE (isValidUtf8 (bad)) << nameFromBytes (bad);
}

TEST_P (OddPaths, LineBreakInANameKeepsOneRow)
{
    project.add ("a.wav");
    const auto odd = project.add ("two\nlines.wav");

    PreflightOutcome outcome;
    runPreflight (scratch.path(), {}, threads(), outcome);

    const auto lines = outcome.lines();
    ASSERT_GE (lines.size(), 7);
    EXPECT_EQ (lines[5], "001 a.wav (mono, size 0MB)");
    EXPECT_EQ (lines[6], "002 two\\nlines.wav (mono, size 0MB)");
    EXPECT_EQ (outcome.finished[0].files.size(), 2u);

    RunHooks hooks;
    hooks.beforeStart = [this] (ScanThread& w)
    { w.threadCount = threads(); };
    ScanSettings settings;
    settings.keepSameFolder = true;
    const auto r = runProcessingKeepingSources (scratch.path(), outcome.finished[0].files, settings, hooks);

    ASSERT_TRUE (r.ended);
    const auto name = scratch.path().getFileName();
    EXPECT_EQ (r.processedLines(), (juce::StringArray { "Processed: 001 a.wav -> Mono -> Copied",
                                                        "Processed: 002 two\\nlines.wav -> Mono -> Copied" }));
    EXPECT_TRUE (r.lines.contains ("Path: /" + name + "/two\\nlines.wav"));
    EXPECT_TRUE (r.lines.contains ("Output (Mono): /" + name + "/twl/two\\nlines.wav"));

    // The file itself keeps its name; the log file has the same rows as the view.
    EXPECT_EQ (readBytes (r.outputFolder.getChildFile ("two\nlines.wav")), readBytes (odd));
    juce::StringArray logLines;
    logLines.addLines (r.logFile.loadFileAsString());
    EXPECT_TRUE (logLines.contains ("Processed: 002 two\\nlines.wav -> Mono -> Copied"));
    EXPECT_FALSE (logLines.contains ("lines.wav -> Mono -> Copied"));

    // The status line and a refusal name the file alike, on one line.
    ASSERT_EQ (r.progress.size(), 2u);
    EXPECT_EQ (r.progress[1].fileName, "two\\nlines.wav");

    odd.replaceWithText ("not audio at all\n");
    const auto refused = runProcessing (scratch.path(), outcome.finished[0].files, settings, hooks, deadlineMs);
    ASSERT_TRUE (refused.ended);
    EXPECT_EQ (refused.errorCalls, 1);
    EXPECT_EQ (refused.errorMessage, "two\\nlines.wav: Could not open audio file.");
}

//==============================================================================
TEST_P (OddPaths, FileReplacedAfterTheHelpersJudgedItIsRefused)
{
    // b.wav is replaced by text once it has been judged: by a helper when there are helpers (right
    // after its verdict, before the run's thread takes it), else right after a.flac's check. Either
    // way the run must judge the file that stands there at b.wav's turn.
    AudioFileRecipe flac;
    flac.bitsPerSample = 16;
    const std::vector<juce::File> files { project.add ("a.flac", flac), project.add ("b.wav") };
    const auto b = files[1];
    std::atomic<bool> replaced { false };

    const auto replace = [&]
    {
        if (replaced.exchange (true))
            return;

        const auto text = scratch / "text.tmp";
        text.replaceWithText ("not audio at all\n");
        ASSERT_EQ (::rename (text.getFullPathName().toRawUTF8(), b.getFullPathName().toRawUTF8()), 0);
    };

    RunHooks hooks;
    hooks.beforeStart = [&] (ScanThread& w)
    {
        w.threadCount = threads();
        w.onAheadVerdict = [&] (int index)
        {
            if (index == 1)
                replace();
        };
    };

    if (threads() == 1)
        replace();   // no helper judges anything: the run's own check comes after the replacement

    const auto r = runProcessing (scratch.path(), files, ScanSettings(), hooks, deadlineMs);

    ASSERT_TRUE (r.ended);
    EXPECT_TRUE (replaced);
    EXPECT_EQ (r.errorCalls, 1);
    EXPECT_EQ (r.errorMessage, "b.wav: Could not open audio file.");
    EXPECT_FALSE (scratch.path().getChildFile ("twl").exists());
}
