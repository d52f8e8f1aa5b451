// The run log of real runs on disk: the file holds exactly the lines the window got; a run killed
// half-way keeps a block for every output it published; the disk is forced about once per output,
// not once per log line; and a log whose name was taken away during the run is told at the end.

#include "tests/support/ProcessingHarness.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>

using namespace testsupport;

namespace
{
AudioFileRecipe tiny (Signal signal)
{
    AudioFileRecipe r;
    r.signal = signal;
    r.numSamples = 441;
    r.sampleRate = 44100.0;
    r.bitsPerSample = 16;
    return r;
}

/** A project of `count` tiny mono takes in a few subfolders; returns them in the run's order. */
std::vector<juce::File> tinyTakes (ProjectFolder& project, int count)
{
    std::vector<juce::File> files;
    for (int i = 0; i < count; ++i)
        files.push_back (project.add ("Folder " + juce::String (i % 4) + "/take_" + juce::String (i).paddedLeft ('0', 4) + ".wav",
                                      tiny (Signal::mono)));

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName() < b.getFullPathName(); });
    return files;
}

/** The run log below outputFolder (the only "twl log *.txt" there), or a file that does not exist. */
juce::File findRunLog (const juce::File& outputFolder)
{
    const auto logs = outputFolder.findChildFiles (juce::File::findFiles, false, "twl log *.txt");
    return logs.size() == 1 ? logs[0] : juce::File();
}

/** The outputs a log names ("Output (Mono): " and "Output (Stereo): " lines), as printed. */
std::set<juce::String> outputsNamedIn (const juce::String& logText)
{
    std::set<juce::String> named;
    for (const auto& line : juce::StringArray::fromLines (logText))
        for (const char* prefix : { "Output (Mono): ", "Output (Stereo): " })
            if (line.startsWith (prefix))
                named.insert (line.fromFirstOccurrenceOf (prefix, false, false));
    return named;
}

/** Waits for one byte on `fd`, at most timeoutMs; false when none came. */
bool waitForByte (int fd, int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    char c = 0;
    return ::poll (&p, 1, timeoutMs) == 1 && ::read (fd, &c, 1) == 1;
}
}   // namespace

//==============================================================================
TEST (RunLogOnDisk, WholeRunLogEqualsTheLinesTheWindowGot)
{
    ScratchFolder scratch;
    ProjectFolder project (scratch.path());
    // Copies, a conversion, a skipped file, and a name that is not ASCII in a subfolder.
    const std::vector<juce::File> files { project.add ("a mono.wav", tiny (Signal::mono)),
                                          project.add ("b dual.wav", tiny (Signal::dualMono)),
                                          project.add ("c stereo.aiff", tiny (Signal::stereo)),
                                          project.add ("d four.wav", tiny (Signal::multiChannel)),
                                          project.add (juce::String::fromUTF8 ("Sub/\xc3\xa9t\xc3\xa9.flac"), tiny (Signal::mono)) };

    const auto r = runProcessing (scratch.path(), files, ScanSettings(), {});
    ASSERT_TRUE (r.ended);
    ASSERT_EQ (r.errorCalls, 0) << r.errorMessage;
    ASSERT_EQ (r.finishedCalls, 1);
    EXPECT_FALSE (r.outcome.logIncomplete);
    EXPECT_FALSE (r.outcome.logGone);
    EXPECT_EQ (r.lines[r.lines.size() - 1], "Tamvox trimwell | Process complete.");
    EXPECT_EQ (r.logFile.loadFileAsString(), r.lines.joinIntoString ("\n") + "\n");
}

TEST (RunLogOnDisk, ALogNameTakenAwayDuringTheRunIsToldAtTheEnd)
{
    enum class Act
    {
        nothing,
        deleted,
        replaced,     // deleted and a new file made at its name
        movedAside,   // renamed within the output folder
        folderMoved   // the whole output folder moved: the log is still under its name there
    };

    struct Case
    {
        const char* name;
        Act act;
        bool logGone, folderLost;
    };

    const Case cases[] = {
        { "untouched", Act::nothing, false, false },
        { "deleted", Act::deleted, true, false },
        { "replaced", Act::replaced, true, false },
        { "moved aside", Act::movedAside, true, false },
        { "output folder moved", Act::folderMoved, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        ProjectFolder project (scratch.path());
        const auto files = tinyTakes (project, 4);

        bool acted = false;
        RunHooks hooks;
        hooks.onProgress = [&] (ScanThread&, int done)
        {
            if (done != 2)
                return;

            const auto out = scratch / "twl";
            const auto log = findRunLog (out);
            ASSERT_TRUE (log.existsAsFile());

            switch (c.act)
            {
                case Act::nothing: break;
                case Act::deleted: acted = log.deleteFile(); break;
                case Act::replaced: acted = log.deleteFile() && log.replaceWithText ("someone else's\n"); break;
                case Act::movedAside: acted = log.moveFileTo (scratch / "twl/elsewhere.txt"); break;
                case Act::folderMoved: acted = out.moveFileTo (scratch / "moved away"); break;
            }
        };

        const auto r = runProcessing (scratch.path(), files, ScanSettings(), hooks);
        ASSERT_TRUE (r.ended);
        ASSERT_EQ (r.finishedCalls, 1);
        EXPECT_EQ (acted, c.act != Act::nothing);
        EXPECT_EQ (r.outcome.logGone, c.logGone);
        EXPECT_EQ (r.outcome.outputFolderLost, c.folderLost);
        EXPECT_FALSE (r.outcome.logIncomplete);   // every line reached the file the run wrote
        EXPECT_EQ (r.outcome.hadFailures(), c.logGone || c.folderLost);
    }
}

TEST (RunLogOnDisk, KilledRunKeepsABlockForEveryPublishedOutput)
{
    ScratchFolder scratch;
    ProjectFolder project (scratch.path());
    const auto files = tinyTakes (project, 160);

    // The child tells the parent once ten blocks are written, then runs on and is killed wherever
    // it then stands; it holds still before file 150 so that the kill always lands mid-run.
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        ::close (ready[0]);
        int blocks = 0;
        RunHooks hooks;
        hooks.onLogLine = [&] (ScanThread&, const juce::String& line)
        {
            if (line.startsWith ("Processed: ") && ++blocks == 10)
                (void) ::write (ready[1], "k", 1);
        };
        hooks.onProgress = [] (ScanThread&, int done)
        {
            if (done == 150)
                for (;;)
                    ::pause();
        };
        runProcessing (scratch.path(), files, ScanSettings(), hooks);
        ::_exit (3);
    }

    ::close (ready[1]);
    const bool signalled = waitForByte (ready[0], 60000);
    ::kill (child, SIGKILL);
    int status = 0;
    ::waitpid (child, &status, 0);
    ::close (ready[0]);
    ASSERT_TRUE (signalled) << "the run in the child did not reach its tenth file";
    ASSERT_TRUE (WIFSIGNALED (status));

    const auto out = scratch / "twl";
    const auto log = findRunLog (out);
    ASSERT_TRUE (log.existsAsFile());
    const auto text = log.loadFileAsString();
    EXPECT_FALSE (text.contains ("Process complete")) << "the kill came after the run's end";

    // Every published output (no temporary file, no log) is named in the log, but for the one
    // whose block was under way at the kill.
    const auto named = outputsNamedIn (text);
    std::vector<juce::String> unnamed;
    int published = 0;

    for (const auto& path : listFilesBelow (out))
    {
        if (path.endsWith (".txt"))
            continue;

        ++published;
        if (named.count ("/" + scratch.path().getFileName() + "/twl/" + path) == 0)
            unnamed.push_back (path);
    }

    EXPECT_GE (published, 10);
    EXPECT_LE (unnamed.size(), 1u) << (unnamed.empty() ? juce::String() : unnamed.front());
    EXPECT_EQ ((int) named.size() + (int) unnamed.size(), published);
}

//==============================================================================
namespace
{
const char* const syncRunFolderVariable = "TRIMWELL_SYNC_RUN_FOLDER";

/** The disk forces in a trace of strace -f -y (each call once, an interrupted one by its start):
    all of them, and those of the run log (by the path strace prints for the descriptor).
*/
struct SyncCount
{
    int all = 0;
    int log = 0;
    bool logEndsForced = false;   // the log's last call is a force, after its last write
};

SyncCount syncsIn (const juce::String& trace)
{
    SyncCount count;
    for (const auto& line : juce::StringArray::fromLines (trace))
    {
        if (line.contains ("resumed>"))
            continue;

        const bool ofLog = line.contains ("/twl log ");
        bool force = false;

        for (const char* call : { " fsync(", " fdatasync(", " sync_file_range(", " syncfs(", " sync(" })
            force = force || line.contains (call);

        count.all += force ? 1 : 0;
        count.log += force && ofLog ? 1 : 0;

        if (ofLog)
            count.logEndsForced = force;
    }
    return count;
}
}   // namespace

// Run by the test below in a process of its own, under strace: one run over the folder it names,
// held still for longer than a second before its second file and again half-way.
TEST (RunLogOnDisk, DISABLED_RunOverTheFolderInTheEnvironment)
{
    const char* folder = std::getenv (syncRunFolderVariable);
    ASSERT_NE (folder, nullptr);
    const juce::File root (folder);
    auto found = root.findChildFiles (juce::File::findFiles, true, "*.wav");
    std::vector<juce::File> files (found.begin(), found.end());
    std::sort (files.begin(), files.end());

    // The holds make the run's log lines span more than a second, whatever the machine's speed.
    RunHooks hooks;
    hooks.onProgress = [&files] (ScanThread&, int done)
    {
        if (done == 2 || done == (int) files.size() / 2)
            juce::Thread::sleep (1200);
    };

    const auto r = runProcessing (root, files, ScanSettings(), hooks);
    ASSERT_TRUE (r.ended);
    ASSERT_EQ (r.finishedCalls, 1);
    EXPECT_EQ (r.outputsWritten, (int) files.size());
}

TEST (RunLogOnDisk, ARunForcesEachOutputOnceAndItsLogAboutOnceASecond)
{
    if (! haveProgram ("strace"))
        GTEST_SKIP() << "strace is not installed";

    ScratchFolder scratch;
    ProjectFolder project (scratch / "project");
    const int count = 300;
    tinyTakes (project, count);

    const auto trace = scratch / "strace.txt";
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // A leak check at the child's exit cannot work under strace (in a sanitizer build).
    const auto command = juce::String (syncRunFolderVariable) + "=" + project.root().getFullPathName().quoted ('\'')
                         + " ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -y -o " + trace.getFullPathName().quoted ('\'')
                         + " -e trace=fsync,fdatasync,sync_file_range,syncfs,sync,write,pwrite64,writev "
                         + self.getFullPathName().quoted ('\'')
                         + " --gtest_also_run_disabled_tests --gtest_filter=RunLogOnDisk.DISABLED_RunOverTheFolderInTheEnvironment"
                         + " > " + (scratch / "child.txt").getFullPathName().quoted ('\'') + " 2>&1";
    const auto started = std::chrono::steady_clock::now();
    const int status = runCommand (command);
    const auto seconds = (int) std::chrono::duration_cast<std::chrono::seconds> (std::chrono::steady_clock::now() - started).count() + 1;
    const auto childOutput = (scratch / "child.txt").loadFileAsString();

    if (status != 0 && childOutput.contains ("ptrace"))
        GTEST_SKIP() << "strace may not trace here: " << childOutput;

    ASSERT_EQ (status, 0) << childOutput;
    const auto text = trace.loadFileAsString();
    const auto syncs = syncsIn (text);

    // The log's lines span more than a second (the run is held twice for 1.2 s): they are forced
    // before the close as well as at it; and no more than about once a second, not per line (the
    // run writes some 2,700 lines). The seconds are the whole child's, start-up included.
    EXPECT_GE (syncs.log, 2) << text;
    EXPECT_LE (syncs.log, seconds + 2) << seconds << " s\n"
                                       << text;

    // The close forces what the last second wrote: the summary.
    EXPECT_TRUE (syncs.logEndsForced);

    // One per output before its publish, the log's, and a few to spare.
    EXPECT_GE (syncs.all - syncs.log, count) << text;
    EXPECT_LE (syncs.all - syncs.log, count + 5) << text;
}
