// Paths that are not what they seem: pipes named like audio files, names that are not UTF-8 or hold
// line breaks, names that look like path expressions ("~", "..d.wav", "a\b.wav"), paths that lead
// out of the target folder, folders that cannot be read, and files replaced while helpers judged
// them. Nothing may wait for ever, nothing may be left out without a word, one file stays one row,
// and nothing outside the target folder is read.

#include "engine/CheckedReader.h"
#include "engine/FileMeasurements.h"
#include "engine/LiteralPaths.h"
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
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using namespace testsupport;

namespace
{
constexpr int deadlineMs = 120000;

// A stop takes effect within one engine block; how soon is the benchmarks' business. Only a
// worker that ignores the stop (or hangs) stays past this.
constexpr int stopBoundMs = 60000;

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

/** Points HOME at one folder and makes another the working folder, both restored at the end. Each
    test case runs in a process of its own, so nothing else sees the change.
*/
class HomeAndWorkingFolder
{
public:
    HomeAndWorkingFolder (const juce::File& home, const juce::File& workingFolder)
    {
        if (const char* old = std::getenv ("HOME"))
            oldHome = old;

        char old[PATH_MAX];
        oldWorkingFolder = ::getcwd (old, sizeof (old)) != nullptr ? old : "/";
        EXPECT_EQ (::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1), 0);
        EXPECT_EQ (::chdir (workingFolder.getFullPathName().toRawUTF8()), 0);
    }

    ~HomeAndWorkingFolder()
    {
        if (oldHome.has_value())
            ::setenv ("HOME", oldHome->c_str(), 1);
        else
            ::unsetenv ("HOME");

        EXPECT_EQ (::chdir (oldWorkingFolder.c_str()), 0);
    }

private:
    std::optional<std::string> oldHome;
    std::string oldWorkingFolder;
};

/** Names that juce::File::getChildFile reads as paths (a home folder, a folder below the working
    folder), and other odd but plain ones: each is one entry's name.
*/
juce::StringArray namesLikePaths()
{
    juce::StringArray names { "~", "~old", "~take.wav", "~.wav", "..d.wav", ".e.wav", "a\\b.wav", "with space.wav",
                              " two  spaces .wav" };

    if (const auto* user = ::getpwuid (::getuid()))
        names.add ("~" + juce::String (user->pw_name));

    return names;
}

juce::String audioName (const juce::String& name)
{
    return name.endsWith (".wav") ? name : name + ".wav";
}

/** The report's order: by relative path ignoring case, then by the exact text. */
void sortAsTheReport (juce::StringArray& paths)
{
    std::sort (paths.begin(), paths.end(), [] (const juce::String& a, const juce::String& b)
               {
        const int ignoringCase = a.compareIgnoreCase (b);
        return ignoringCase != 0 ? ignoringCase < 0 : a.compare (b) < 0; });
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
          {
              const int out = ::open (dir.getChildFile ("copy.wav").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
              int error = 0;
              const bool copied = out >= 0 && checkedFileCopy (f, out, error);
              ::close (out);
              return copied; } },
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

            if (outcome.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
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

//==============================================================================
TEST_P (OddPaths, NamesThatLookLikePathsAreTakenAsNames)
{
    // Each name as a file, and as a folder holding a file of that name, in two target folders.
    // HOME and the working folder hold audio files of their own: were a name read as a home folder
    // or a path below the working folder, their files would be listed, read or written beside.
    ScratchFolder world;
    ProjectFolder places (world.path());
    places.add ("home/Home.wav");
    places.add ("cwd/Cwd.wav");
    places.add ("cwd/~old/Old.wav");
    const SourceSnapshot homeBefore (world / "home"), workingFolderBefore (world / "cwd");
    const HomeAndWorkingFolder env (world / "home", world / "cwd");

    juce::StringArray asFiles, asFolders;

    for (const auto& name : namesLikePaths())
    {
        asFiles.addIfNotAlreadyThere (audioName (name));   // "~" as a file is "~.wav"
        asFolders.add (name + "/" + audioName (name));
    }

    for (auto layout : { std::make_pair (juce::String ("files"), asFiles), std::make_pair (juce::String ("folders"), asFolders) })
    {
        SCOPED_TRACE (layout.first);
        const auto target = world / layout.first;
        auto expected = layout.second;
        ProjectFolder tree (target);

        for (const auto& path : expected)
            tree.add (path);

        sortAsTheReport (expected);
        const int count = expected.size();

        PreflightOutcome outcome;
        runPreflight (target, subfoldersOn(), threads(), outcome);

        const auto lines = outcome.lines();
        ASSERT_GE (lines.size(), 5 + count);
        EXPECT_EQ (lines[3], "Found " + juce::String (count) + " audio files in " + layout.first + ":");

        for (int i = 0; i < count; ++i)
            EXPECT_EQ (lines[5 + i], juce::String (i + 1).paddedLeft ('0', 3) + " " + expected[i] + " (mono, size 0MB)");

        for (const auto& line : lines)
            EXPECT_FALSE (line.startsWith ("Left out")) << line;

        EXPECT_FALSE (outcome.finished[0].startBlocked);
        ASSERT_EQ ((int) outcome.finished[0].files.size(), count);

        for (int i = 0; i < count; ++i)
            EXPECT_EQ (outcome.finished[0].files[(size_t) i].getFullPathName(), target.getFullPathName() + "/" + expected[i]);

        RunHooks hooks;
        hooks.beforeStart = [this] (ScanThread& w)
        { w.threadCount = threads(); };
        ScanSettings settings;
        settings.keepSameFolder = true;
        const auto r = runProcessingKeepingSources (target, outcome.finished[0].files, settings, hooks);

        ASSERT_TRUE (r.ended);
        EXPECT_EQ (r.errorCalls, 0) << r.errorMessage;
        EXPECT_EQ (r.summaryCount ("Errors"), 0);
        ASSERT_EQ (r.processedLines().size(), count);
        juce::StringArray written;

        for (int i = 0; i < count; ++i)
        {
            const auto name = expected[i].fromLastOccurrenceOf ("/", false, false);
            EXPECT_EQ (r.processedLines()[i], "Processed: " + juce::String (i + 1).paddedLeft ('0', 3) + " " + name + " -> Mono -> Copied");
            EXPECT_TRUE (r.lines.contains ("Path: /" + layout.first + "/" + expected[i])) << expected[i];
            EXPECT_TRUE (r.lines.contains ("Output (Mono): /" + layout.first + "/twl/" + expected[i])) << expected[i];
            EXPECT_EQ (readBytes (joinPathLiterally (r.outputFolder, expected[i])), readBytes (joinPathLiterally (target, expected[i])))
                << expected[i];
            written.add (expected[i]);
        }

        written.add (r.logFile.getFileName());
        written.sort (false);
        EXPECT_EQ (everyFileBelow (r.outputFolder), written);
    }

    // Nothing was written to HOME or the working folder, and nothing appeared beside the targets.
    homeBefore.expectUnchanged();
    workingFolderBefore.expectUnchanged();
    std::vector<std::string> topLevel;

    for (const auto& entry : listFolder (world.path()).entries)
        topLevel.push_back (entry.name);

    std::sort (topLevel.begin(), topLevel.end());
    EXPECT_EQ (topLevel, (std::vector<std::string> { "cwd", "files", "folders", "home" }));
}

TEST_P (OddPaths, RunNeverReadsAPathOutsideTheTargetFolder)
{
    // The run takes its file list from the window. A path in it that leads out of the target
    // folder (standing elsewhere, through "..", or through a home folder) fails that file with its
    // own block, and nothing reads it: not the checks before the run (junk.wav would refuse the
    // whole run), not the helpers, not the file's turn.
    ScratchFolder world;
    ProjectFolder places (world.path());
    const auto target = world / "song";
    const auto inside = places.add ("song/in.wav");
    const auto elsewhere = places.add ("elsewhere/out.wav");
    const auto junk = places.addText ("elsewhere/junk.wav", "not audio at all\n");
    places.add ("home/Home.wav");
    places.addFolder ("cwd");
    const SourceSnapshot elsewhereBefore (world / "elsewhere"), homeBefore (world / "home");
    const HomeAndWorkingFolder env (world / "home", world / "cwd");

    const std::vector<juce::File> files {
        inside,
        elsewhere,
        junk,
        juce::File::createFileWithoutCheckingPath (target.getFullPathName() + "/../elsewhere/out.wav"),
        juce::File::createFileWithoutCheckingPath ("~/Home.wav"),
    };

    RunHooks hooks;
    hooks.beforeStart = [this] (ScanThread& w)
    { w.threadCount = threads(); };
    ScanSettings settings;
    settings.keepSameFolder = true;
    settings.joinLRMonoPairs = true;
    const auto r = runProcessing (target, files, settings, hooks, deadlineMs);

    ASSERT_TRUE (r.ended);
    EXPECT_EQ (r.errorCalls, 0) << r.errorMessage;
    EXPECT_EQ (r.processedLines(), (juce::StringArray { "Processed: 001 in.wav -> Mono -> Copied",
                                                        "Processed: 002 out.wav -> Read FAILED",
                                                        "Processed: 003 junk.wav -> Read FAILED",
                                                        "Processed: 004 out.wav -> Read FAILED",
                                                        "Processed: 005 Home.wav -> Read FAILED" }));
    const auto refusal = "Decision: Error: the file lies outside the target folder; it was not read";
    EXPECT_EQ (std::count (r.lines.begin(), r.lines.end(), refusal), 4);
    EXPECT_TRUE (r.lines.contains ("Path: " + elsewhere.getFullPathName()));
    EXPECT_TRUE (r.lines.contains ("Path: " + (world / "home/Home.wav").getFullPathName()));
    EXPECT_EQ (r.summaryCount ("Errors"), 4);
    EXPECT_EQ (r.outputsWritten, 1);
    EXPECT_EQ (everyFileBelow (r.outputFolder), (juce::StringArray { "in.wav", r.logFile.getFileName() }));
    elsewhereBefore.expectUnchanged();
    homeBefore.expectUnchanged();
}

TEST_P (OddPaths, LineBreakInAPairsOutputNameKeepsOneRow)
{
    project.addLRPair ("two\nlines L.wav", "two\nlines R.wav", 4800, 4800);

    PreflightSettings settings;
    settings.joinLRMonoPairs = true;
    PreflightOutcome outcome;
    runPreflight (scratch.path(), settings, threads(), outcome);

    const auto lines = outcome.lines();
    const int heading = lines.indexOf ("1 mono L/R pairs will be joined into stereo:");
    ASSERT_GE (heading, 0);
    ASSERT_LT (heading + 1, lines.size());
    EXPECT_EQ (lines[heading + 1], "001 two\\nlines L.wav + two\\nlines R.wav -> two\\nlines_ST.wav");
    EXPECT_FALSE (lines.contains ("lines_ST.wav"));
}

TEST (OddPathsText, LogFileWarningKeepsOneLine)
{
    // The target folder's name holds a line break, and its path leaves no room for the log file's
    // long name: the warning names the log file on one line, escaped as every other path is.
    ScratchFolder scratch;
    const auto base = makeFolderWithPathLength (scratch.path(), 4062);
    ASSERT_TRUE (base.isDirectory());
    const auto root = childFileLiterally (base, "a\nb");
    ProjectFolder project (root);
    const auto a = project.add ("a.wav");

    ScanSettings settings;
    settings.keepSameFolder = true;
    const auto r = runProcessing (root, { a }, settings);

    ASSERT_TRUE (r.ended);
    ASSERT_EQ (r.finishedCalls, 1);
    ASSERT_FALSE (r.lines.isEmpty());
    EXPECT_FALSE (r.logFile.exists());
    EXPECT_TRUE (r.logFile.getFullPathName().contains ("/a\nb/"));
    EXPECT_EQ (r.lines[0], "WARNING: Could not create log file: " + escapeControlCharacters (r.logFile.getFullPathName()));
    EXPECT_TRUE (r.lines[0].contains ("/a\\nb/"));
    EXPECT_FALSE (r.lines[0].containsChar ('\n'));
}
