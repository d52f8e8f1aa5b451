// Temporary outputs of a run that was killed: they never pass for outputs, and a later run over the
// same target folder removes exactly them and nothing else: never another program's file at such a
// name where the file system keeps the run's mark, never a live run's files at any depth, nothing
// on another file system, and no more once it is told to stop. A run's output folder is its
// own: no other run can take it, and nothing is published outside it or once it has gone. Writes
// past the file-size limit fail like a full disk instead of killing the program.

#include "engine/CheckedWriter.h"
#include "engine/platform/OutputLeftovers.h"
#include "engine/platform/ProcessSignals.h"
#include "engine/platform/TemporaryOutput.h"
#include "tests/support/PassthroughMount.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/PublishingFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace testsupport;

namespace
{
/** Waits for a child process to end, at most timeoutMs (then kills it); returns its status. */
int waitForChild (pid_t child, int timeoutMs)
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (::waitpid (child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            ADD_FAILURE() << "the child process did not end in time";
            return -1;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return status;
}

/** A leftover of a killed run: a regular file named as a temporary output, marked as a run marks
    it (on the local disk, which keeps the mark).
*/
juce::File addLeftover (const juce::File& folder, const char* hex8)
{
    // Plain system calls: some tests make tens of thousands of them.
    const auto file = folder.getChildFile (juce::String (".trimwell-") + hex8 + ".tmp");
    folder.createDirectory();
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_TRUE (fd >= 0 && markAsTemporaryOutput (fd) == 0 && ::write (fd, "unfinished", 10) == 10) << file.getFullPathName();
    ::close (fd);
    return file;
}

/** A file system mounted at a folder for as long as it lives; nothing when the process may not
    mount (then mounted() is false).
*/
class ScopedMount
{
public:
    ScopedMount (const char* source, const juce::File& at, const char* type, unsigned long flags)
        : point (at.getFullPathName().toStdString())
    {
        at.createDirectory();
        ok = ::mount (source, point.c_str(), type, flags, nullptr) == 0;
    }

    ~ScopedMount()
    {
        if (ok)
            ::umount2 (point.c_str(), MNT_DETACH);
    }

    bool mounted() const noexcept { return ok; }

private:
    std::string point;
    bool ok = false;
};

juce::AudioBuffer<float> noise (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (7);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);

    return buffer;
}
}   // namespace

//==============================================================================
TEST (OutputLeftovers, NamesOfTemporaryFilesAndOutputFolders)
{
    ScratchFolder scratch;

    for (int i = 0; i < 20; ++i)
    {
        const auto temp = makeTemporaryOutputName();
        EXPECT_TRUE (isTemporaryOutputName (temp)) << temp;
    }

    for (const char* name : { ".trimwell-0123abcd.tmp", ".trimwell-ffffffff.tmp" })
        EXPECT_TRUE (isTemporaryOutputName (name)) << name;

    for (const char* name : { "Kick_temp1a2b3c4d.wav", ".trimwell-0123ABCD.tmp", ".trimwell-0123abc.tmp",
                              ".trimwell-0123abcde.tmp", "trimwell-0123abcd.tmp", ".trimwell-0123abcd.tmp.wav",
                              ".trimwell-0123abcd.TMP", ".trimwell-0123abcg.tmp", "" })
        EXPECT_FALSE (isTemporaryOutputName (name)) << name;

    for (const char* name : { "twl", "twl_2", "twl_10", "twl_123456" })
        EXPECT_TRUE (isOutputFolderName (name)) << name;

    for (const char* name : { "TWL", "twl_", "twl_0", "twl_02", "twl_2a", "twlBackup", "twl 2", "tw" })
        EXPECT_FALSE (isOutputFolderName (name)) << name;
}

TEST (OutputLeftovers, KilledRunLeavesOnlyAHiddenFileThatTheNextRunRemoves)
{
    ScratchFolder scratch;
    ProjectFolder project (scratch.path());
    const auto source = project.add ("Take.wav");
    const auto output = scratch / "twl/Mono Files/Take.wav";

    // A child process is killed while it writes an output, as a crash or a kill would end a run:
    // an unnamed temporary file goes with the process; a named one stays behind, hidden.
    for (const bool named : { false, true })
    {
        SCOPED_TRACE (named ? "named temporary" : "unnamed temporary");
        std::optional<NamedTemporariesOnly> namedOnly;

        if (named)
            namedOnly.emplace();

        int ready[2];
        ASSERT_EQ (::pipe (ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            CheckedWriter w;
            createCheckedWriter (w, output, ".wav", 1, 24, {}, 48000.0);
            const auto block = noise (1, 4096);
            const bool wrote = w.writer != nullptr && w.writer->writeFromAudioSampleBuffer (block, 0, 4096);
            w.writer->flush();
            const char c = wrote ? 'y' : 'n';
            (void) ::write (ready[1], &c, 1);
            ::pause();
            ::_exit (0);
        }

        ::close (ready[1]);
        char c = 0;
        ASSERT_EQ (::read (ready[0], &c, 1), 1);
        ::close (ready[0]);
        ::kill (child, SIGKILL);
        ::waitpid (child, nullptr, 0);
        ASSERT_EQ (c, 'y');

        const auto left = everyFileBelow (scratch / "twl");
        ASSERT_EQ (left.size(), named ? 1 : 0);
        EXPECT_TRUE (! named || isTemporaryOutputName (left[0].fromLastOccurrenceOf ("/", false, false).toStdString())) << left[0];
        EXPECT_FALSE (output.exists());
    }

    // Names that only look alike, the pattern outside output folders or on what is not a regular
    // file, and another program's own file at a temporary name (it carries no run's mark) are not
    // ours to remove.
    const juce::StringArray kept { "twl/Mono Files/Take_temp1a2b3c4d.wav", "twl/Mono Files/.trimwell-0123ABCD.tmp",
                                   "twl/.trimwell-0123abcd.tmp.wav", "twlBackup/.trimwell-0123abcd.tmp",
                                   ".trimwell-0123abcd.tmp", "Sub/.trimwell-0123abcd.tmp",
                                   "twl/Mono Files/.trimwell-44444444.tmp" };

    for (const auto& path : kept)
        ASSERT_TRUE ((scratch / path).create() && (scratch / path).replaceWithText ("not ours"));

    (scratch / "twl/Stereo Files/.trimwell-00000000.tmp").createDirectory();
    ASSERT_TRUE (source.createSymbolicLink (scratch / "twl/.trimwell-11111111.tmp", false));

    // Nor is the pattern on another user's file (where this test may give one away).
    const juce::String othersPath = "twl/Mono Files/.trimwell-33333333.tmp";
    ASSERT_TRUE ((scratch / othersPath).create() && (scratch / othersPath).replaceWithText ("someone else's"));
    const bool givenAway = ::chown ((scratch / othersPath).getFullPathName().toRawUTF8(), 65534, 65534) == 0;

    // A leftover deeper down, in a mirrored subfolder, goes too.
    const auto deeper = addLeftover (scratch / "twl/Mono Files/Drums", "22222222");

    const SourceSnapshot sources (scratch.path());
    const auto sourceBytes = readBytes (source);

    // The second run writes into "twl_2" and clears the leftovers of the first.
    ScanSettings settings;
    const auto r = runProcessing (scratch.path(), { source }, settings);
    ASSERT_TRUE (r.ended);
    EXPECT_EQ (r.outputFolder, scratch / "twl_2");
    EXPECT_EQ (r.processedLines(), juce::StringArray { "Processed: 001 Take.wav -> Mono -> Copied" });

    auto expected = kept;
    expected.add (r.outputFolder.getFileName() + "/Mono Files/Take.wav");
    expected.add ("Take.wav");
    expected.add ("twl/.trimwell-11111111.tmp");   // the link itself, still pointing at the source
    expected.add (r.outputFolder.getFileName() + "/" + r.logFile.getFileName());

    if (givenAway)
        expected.add (othersPath);

    expected.sort (false);
    EXPECT_EQ (everyFileBelow (scratch.path()), expected);
    EXPECT_TRUE ((scratch / "twl/Stereo Files/.trimwell-00000000.tmp").isDirectory());
    EXPECT_EQ (readBytes (source), sourceBytes);
    sources.expectUnchanged();
}

TEST (OutputLeftovers, AnotherProgramsFileAtATemporaryNameIsKeptWhereTheFileSystemKeepsMarks)
{
    // A run killed while it holds a named temporary file (as on file systems without unnamed
    // ones), and beside it another program's own file at such a name, as a swap would leave it.
    // Where the file system keeps extended attributes, only the run's marked file goes. Where it
    // keeps none (the FUSE mount refuses them), nothing can tell the two apart: both go, so that
    // a killed run's leftovers are still cleared there.
    struct Case
    {
        const char* name;
        bool fuse;
        int removed;
    };

    const Case cases[] = {
        { "local disk, with marks", false, 1 },
        { "FUSE mount without extended attributes", true, 2 },
    };

    const NamedTemporariesOnly namedOnly;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        std::optional<PassthroughMount> mount;

        if (c.fuse)
        {
            mount.emplace (scratch / "backing", scratch / "mount", PassthroughMount::Options {});

            if (! mount->isMounted())
            {
                std::cout << "[ SKIPPED  ] " << c.name << ": " << mount->whyNot() << "\n";
                continue;
            }
        }

        const auto target = c.fuse ? scratch / "mount" : scratch.path();
        const auto folder = target.getChildFile ("twl/Mono Files");
        ASSERT_TRUE (folder.createDirectory());

        const pid_t child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            const HeldFolder held (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), folder);
            TemporaryOutput output;
            const bool made = output.create (held) == 0 && ! output.getName().empty();
            const int fd = made ? output.duplicateDescriptor() : -1;
            const bool wrote = fd >= 0 && ::write (fd, "unfinished", 10) == 10;
            ::_exit (wrote ? 0 : 3);   // dies as a killed run would: nothing is discarded
        }

        const int status = waitForChild (child, 60000);
        ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;
        const auto leftovers = temporaryFilesBelow (target);
        ASSERT_EQ (leftovers.size(), 1);

        const auto strangers = folder.getChildFile (".trimwell-5555aaaa.tmp");
        const int fd = ::open (strangers.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_TRUE (fd >= 0 && ::write (fd, "someone else's", 14) == 14);
        ::close (fd);

        EXPECT_EQ (removeOutputLeftovers (target), c.removed);
        EXPECT_TRUE (! mount || mount->waitForHiddenFilesToGo());
        EXPECT_EQ (everyFileBelow (target), c.removed == 1 ? juce::StringArray { "twl/Mono Files/.trimwell-5555aaaa.tmp" } : juce::StringArray());
    }
}

TEST (OutputLeftovers, APublishedOutputCarriesNoMark)
{
    // The mark tells a temporary from another program's file; an output the user keeps must not
    // carry it (nor would a copy of it elsewhere pass for a run's temporary).
    const NamedTemporariesOnly namedOnly;
    ScratchFolder scratch;
    const auto output = scratch / "twl/Mono Files/Take.wav";
    ASSERT_TRUE (output.getParentDirectory().createDirectory());

    CheckedWriter w;
    createCheckedWriter (w, output, ".wav", 1, 24, {}, 48000.0);
    ASSERT_NE (w.writer, nullptr);
    ASSERT_TRUE (w.writer->writeFromAudioSampleBuffer (noise (1, 4096), 0, 4096));
    ASSERT_TRUE (commitCheckedWriter (w));
    ASSERT_TRUE (output.existsAsFile());

    EXPECT_EQ (::getxattr (output.getFullPathName().toRawUTF8(), "user.trimwell.temporary", nullptr, 0), -1);
    EXPECT_EQ (errno, ENODATA);
}

TEST (OutputLeftovers, FolderOfALiveRunIsLeftAlone)
{
    ScratchFolder scratch;
    const auto live = scratch / "twl_3";
    const auto dead = scratch / "twl";
    live.createDirectory();
    dead.createDirectory();
    addLeftover (live, "aaaaaaaa");
    addLeftover (dead, "bbbbbbbb");

    {
        const OutputFolderClaim claim (live);
        ASSERT_TRUE (claim.isHeld());
        EXPECT_EQ (removeOutputLeftovers (scratch.path()), 1);
        EXPECT_TRUE (live.getChildFile (".trimwell-aaaaaaaa.tmp").existsAsFile());
        EXPECT_FALSE (dead.getChildFile (".trimwell-bbbbbbbb.tmp").exists());
    }

    // Once the run has ended (or died), its folder's leftovers are fair game.
    EXPECT_EQ (removeOutputLeftovers (scratch.path()), 1);
    EXPECT_FALSE (live.getChildFile (".trimwell-aaaaaaaa.tmp").exists());
}

TEST (OutputLeftovers, WritePastTheFileSizeLimitFailsLikeAFullDisk)
{
    // In a child process with the start-up's signal handling and a 256 KiB file-size limit: a copy
    // and a rewrite that do not fit fail, publish nothing and leave no temporary file.
    ScratchFolder scratch;
    ProjectFolder project (scratch.path());
    AudioFileRecipe big;
    big.seconds = 3.0;   // 432 KB of 24-bit mono
    const auto source = project.add ("Big.wav", big);
    const auto out = scratch / "out";
    out.createDirectory();

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        ignoreWriteFailureSignals();
        const rlimit limit { 256 * 1024, 256 * 1024 };
        ::setrlimit (RLIMIT_FSIZE, &limit);

        const auto copy = copyFileSafely (source, out.getChildFile ("Copy.wav"));
        const bool rewrote = writeBufferToFile (out.getChildFile ("Rewrite.wav"), ".wav", noise (2, 48000), 48000, 24, {});
        const bool small = writeBufferToFile (out.getChildFile ("Small.wav"), ".wav", noise (1, 1000), 48000, 24, {});
        ::_exit (! copy.published && ! copy.targetExisted && ! rewrote && small ? 0 : 3);
    }

    const int status = waitForChild (child, 60000);
    ASSERT_TRUE (WIFEXITED (status)) << "killed by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
    EXPECT_EQ (WEXITSTATUS (status), 0);
    EXPECT_EQ (everyFileBelow (out), juce::StringArray { "Small.wav" });
}

TEST (OutputLeftovers, LiveRunBelowANestedOutputFolderKeepsItsFiles)
{
    // An earlier output folder processed again as a target gets its own output folder inside: the
    // sweep of the outer target meets that run's folder at depth and must leave it alone while it
    // runs, yet still clear what dead runs left at any depth.
    ScratchFolder scratch;
    const auto dead = scratch / "twl";
    const auto live = scratch / "twl/Stereo Files/twl";
    const auto deadNested = scratch / "twl/Mono Files/Drums/twl_2";
    live.getChildFile ("Stereo Files/Sub").createDirectory();
    deadNested.createDirectory();

    const auto deadFiles = { addLeftover (dead, "00000001"), addLeftover (dead.getChildFile ("Mono Files/Drums"), "00000002"),
                             addLeftover (deadNested, "00000003") };
    const auto liveFiles = { addLeftover (live, "0000000a"), addLeftover (live.getChildFile ("Stereo Files/Sub"), "0000000b") };

    {
        const OutputFolderClaim claim (live);
        ASSERT_TRUE (claim.isHeld());
        EXPECT_EQ (removeOutputLeftovers (scratch.path()), 3);

        for (const auto& f : liveFiles)
            EXPECT_TRUE (f.existsAsFile()) << f.getFullPathName();

        for (const auto& f : deadFiles)
            EXPECT_FALSE (f.exists()) << f.getFullPathName();
    }

    // That run has ended: its folder is an old one like any other.
    EXPECT_EQ (removeOutputLeftovers (scratch.path()), 2);
    EXPECT_TRUE (temporaryFilesBelow (scratch.path()).isEmpty());
}

TEST (OutputLeftovers, SweepNeverLeavesTheTargetsFileSystem)
{
    // What another file system holds below an output folder is not part of the target's tree,
    // even when its names fit. A real mount where this process may mount (a tmpfs, and a bind
    // mount that shares the target's device), and always a folder made to report another device.
    struct Case
    {
        const char* name;
        bool mount;
        const char* type;
        unsigned long flags;
    };

    const Case cases[] = {
        { "another device number", false, nullptr, 0 },
        { "tmpfs", true, "tmpfs", 0 },
        { "bind mount of the same device", true, nullptr, MS_BIND },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        const auto elsewhere = scratch / "elsewhere";
        elsewhere.createDirectory();
        const auto other = scratch / "twl/Mono Files/Other";
        const ScopedMount mount (c.mount ? elsewhere.getFullPathName().toRawUTF8() : "",
                                 other, c.type, c.flags);

        if (c.mount && ! mount.mounted())
        {
            std::cout << "[ SKIPPED  ] " << c.name << ": this process may not mount\n";
            continue;
        }

        const auto foreign = addLeftover (other, "0000000f");
        const auto ours = addLeftover (scratch / "twl/Mono Files", "00000001");

        LeftoverSweepOptions options;
        options.onFolderDevice = [&c] (const std::string& folderName, std::uint64_t& device)
        {
            if (! c.mount && folderName == "Other")
                ++device;
        };

        EXPECT_EQ (removeOutputLeftovers (scratch.path(), options), 1);
        EXPECT_TRUE (foreign.existsAsFile());
        EXPECT_FALSE (ours.exists());
    }
}

TEST (OutputLeftovers, SweepStopsWhereItIsAsked)
{
    ScratchFolder scratch;
    constexpr int leftovers = 3000;

    for (int i = 0; i < leftovers; ++i)
        addLeftover (scratch / (i % 2 == 0 ? "twl" : "twl/Mono Files"), juce::String::toHexString (i).paddedLeft ('0', 8).toRawUTF8());

    // Asked between entries: told to stop part-way through removing the first folder's leftovers
    // (after listing its 1500 files and one folder), it removes no more; a later sweep takes the rest.
    int asked = 0;
    LeftoverSweepOptions options;
    options.shouldStop = [&asked]
    { return ++asked > 2000; };

    const int removed = removeOutputLeftovers (scratch.path(), options);
    EXPECT_GT (removed, 0);
    EXPECT_LT (removed, leftovers / 2);
    EXPECT_EQ (temporaryFilesBelow (scratch.path()).size(), leftovers - removed);

    // The thread's exit flag stops it too.
    std::atomic<int> removedOnThread { -1 };
    juce::Thread::launch ([&]
                          {
        juce::Thread::getCurrentThread()->signalThreadShouldExit();
        removedOnThread = removeOutputLeftovers (scratch.path()); });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (removedOnThread < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    ASSERT_EQ (removedOnThread, 0);
    EXPECT_EQ (removeOutputLeftovers (scratch.path()), leftovers - removed);
}

TEST (OutputLeftovers, StopDuringTheSweepEndsTheRunWithoutFinishingIt)
{
    // The sweep comes after the log is open, and a stop pressed then ends it where it stands.
    ScratchFolder scratch;
    ProjectFolder project (scratch.path());
    const auto source = project.add ("Take.wav");
    constexpr int leftovers = 20000;

    for (int i = 0; i < leftovers; ++i)
        addLeftover (scratch / "twl", juce::String::toHexString (i).paddedLeft ('0', 8).toRawUTF8());

    RunHooks hooks;
    ScanThread* worker = nullptr;
    hooks.beforeStart = [&worker] (ScanThread& t)
    { worker = &t; };
    hooks.onOutputReady = [&worker] (const juce::File&)
    {
        worker->cancel = true;
        worker->signalThreadShouldExit();
    };

    const auto r = runProcessing (scratch.path(), { source }, ScanSettings(), hooks, 30000);
    ASSERT_TRUE (r.ended);
    EXPECT_EQ (r.outputFolder, scratch / "twl_2");
    EXPECT_EQ (r.finishedCalls, 1);
    EXPECT_TRUE (r.processedLines().isEmpty());
    EXPECT_GT (temporaryFilesBelow (scratch / "twl").size(), leftovers / 2);
}

TEST (OutputLeftovers, TwoRunsRacingForOneFolderGetOneEach)
{
    // Both runs find "twl" free and are held there until the other has found it free too; the
    // folder is then created by a call that only one of them can win.
    ScratchFolder scratch;
    ProjectFolder project (scratch.path());
    const auto source = project.add ("Take.wav");
    std::atomic<int> atTheLine { 0 };

    RunHooks hooks;
    hooks.beforeStart = [&atTheLine] (ScanThread& t)
    {
        t.onOutputFolderChosen = [&atTheLine] (const juce::File& candidate)
        {
            if (candidate.getFileName() != "twl")
                return;

            ++atTheLine;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

            while (atTheLine < 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        };
    };

    RunRecord records[2];
    std::thread other ([&]
                       { records[1] = runProcessing (scratch.path(), { source }, ScanSettings(), hooks, 60000); });
    records[0] = runProcessing (scratch.path(), { source }, ScanSettings(), hooks, 60000);
    other.join();

    ASSERT_EQ (atTheLine, 2);
    juce::StringArray folders;

    for (const auto& r : records)
    {
        ASSERT_TRUE (r.ended);
        EXPECT_EQ (r.errorCalls, 0);
        EXPECT_EQ (r.outputsWritten, 1);
        folders.add (r.outputFolder.getFileName());

        // Each folder holds its own run's output and log, and nothing of the other's.
        EXPECT_EQ (r.logFile.getParentDirectory(), r.outputFolder);
        auto expected = juce::StringArray { juce::String ("Mono Files/Take.wav"), r.logFile.getFileName() };
        expected.sort (false);
        EXPECT_EQ (everyFileBelow (r.outputFolder), expected);

        const auto logLines = juce::StringArray::fromLines (r.logFile.loadFileAsString());
        const auto count = [&logLines] (const juce::String& line)
        { return std::count (logLines.begin(), logLines.end(), line); };
        EXPECT_EQ (count ("Tamvox trimwell run log"), 1);
        EXPECT_EQ (count ("Processed: 001 Take.wav -> Mono -> Copied"), 1);
    }

    folders.sort (false);
    EXPECT_EQ (folders, (juce::StringArray { juce::String ("twl"), juce::String ("twl_2") }));
}

TEST (OutputLeftovers, PublishingStaysInsideTheRunsOwnFolder)
{
    ScratchFolder scratch;
    ProjectFolder project (scratch.path());
    const auto source = project.add ("Take.wav");
    const auto folder = scratch / "twl";
    const auto claim = OutputFolderClaim::createNew (folder);
    ASSERT_NE (claim, nullptr);
    ASSERT_TRUE (claim->isHeld());
    EXPECT_EQ (OutputFolderClaim::createNew (folder), nullptr);   // taken: the next run goes on
    EXPECT_EQ (errno, EEXIST);

    const OutputFolderClaim::PublishScope publishing (*claim);
    const auto buffer = noise (1, 1000);

    // A computed path that would leave the folder fails, and creates nothing on the way.
    for (const auto& target : { folder.getChildFile ("Mono Files/../../Escaped.wav"),
                                juce::File (folder.getFullPathName() + "/Sub/../../Escaped.wav"),
                                scratch / "Sibling/Escaped.wav", scratch / "twlx/Escaped.wav" })
    {
        SCOPED_TRACE (target.getFullPathName());
        EXPECT_FALSE (writeBufferToFile (target, ".wav", buffer, 48000, 24, {}));
        const auto copy = copyFileSafely (source, target);
        EXPECT_FALSE (copy.published || copy.targetExisted);
    }

    EXPECT_FALSE ((scratch / "Sibling").exists() || (scratch / "twlx").exists() || (scratch / "Escaped.wav").exists());

    // Inside it, folders are made as needed.
    EXPECT_TRUE (writeBufferToFile (folder.getChildFile ("Mono Files/Deep/A.wav"), ".wav", buffer, 48000, 24, {}));
    EXPECT_TRUE (copyFileSafely (source, folder.getChildFile ("Mono Files/Other/B.wav")).published);

    // A writer whose folder is moved away before it is done publishes nothing, anywhere.
    CheckedWriter w;
    createCheckedWriter (w, folder.getChildFile ("Mono Files/Deep/C.wav"), ".wav", 1, 24, {}, 48000.0);
    ASSERT_NE (w.writer, nullptr);
    ASSERT_TRUE (w.writer->writeFromAudioSampleBuffer (buffer, 0, 1000));
    w.samplesWritten = 1000;
    const auto moved = scratch / "moved";
    ASSERT_TRUE (folder.moveFileTo (moved));
    EXPECT_FALSE (commitCheckedWriter (w));
    EXPECT_FALSE (claim->isInPlace());
    EXPECT_TRUE (temporaryFilesBelow (moved).isEmpty());   // its temporary file went with it, and then went

    // Nor does anything later: the old path is never made again.
    EXPECT_FALSE (writeBufferToFile (folder.getChildFile ("Mono Files/Deep/D.wav"), ".wav", buffer, 48000, 24, {}));
    EXPECT_FALSE (copyFileSafely (source, folder.getChildFile ("Mono Files/E.wav")).published);
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (listFilesBelow (moved), (juce::StringArray { juce::String ("Mono Files/Deep/A.wav"), juce::String ("Mono Files/Other/B.wav") }));

    // A folder put back at the path is not the one the run made.
    folder.createDirectory();
    EXPECT_FALSE (claim->isInPlace());
    EXPECT_FALSE (writeBufferToFile (folder.getChildFile ("F.wav"), ".wav", buffer, 48000, 24, {}));
    EXPECT_TRUE (everyFileBelow (folder).isEmpty());
}
