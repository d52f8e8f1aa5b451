// Temporary outputs of a run that was killed: they never pass for outputs, and a later run over the
// same target folder removes exactly them and nothing else. Writes past the file-size limit fail
// like a full disk instead of killing the program.

#include "engine/CheckedWriter.h"
#include "engine/platform/OutputLeftovers.h"
#include "engine/platform/ProcessSignals.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
        const auto temp = temporaryOutputFileFor (scratch / "Sub/Kick.wav");
        EXPECT_EQ (temp.getParentDirectory(), scratch / "Sub");
        EXPECT_TRUE (temp.getFileName().startsWith ("."));
        EXPECT_TRUE (temp.getFileName().endsWith (".tmp"));
        EXPECT_TRUE (isTemporaryOutputName (temp.getFileName().toStdString())) << temp.getFileName();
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

    // A child process is killed while it writes an output, as a crash or a kill would end a run.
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
    ASSERT_EQ (left.size(), 1);
    EXPECT_TRUE (isTemporaryOutputName (left[0].fromLastOccurrenceOf ("/", false, false).toStdString())) << left[0];
    EXPECT_FALSE (output.exists());

    // Names that only look alike, and the pattern outside output folders or on what is not a
    // regular file, are not ours to remove.
    const juce::StringArray kept { "twl/Mono Files/Take_temp1a2b3c4d.wav", "twl/Mono Files/.trimwell-0123ABCD.tmp",
                                   "twl/.trimwell-0123abcd.tmp.wav", "twlBackup/.trimwell-0123abcd.tmp",
                                   ".trimwell-0123abcd.tmp", "Sub/.trimwell-0123abcd.tmp" };

    for (const auto& path : kept)
        ASSERT_TRUE ((scratch / path).create() && (scratch / path).replaceWithText ("not ours"));

    (scratch / "twl/Stereo Files/.trimwell-00000000.tmp").createDirectory();
    ASSERT_TRUE (source.createSymbolicLink (scratch / "twl/.trimwell-11111111.tmp", false));

    // A leftover deeper down, in a mirrored subfolder, goes too.
    const auto deeper = scratch / "twl/Mono Files/Drums/.trimwell-22222222.tmp";
    ASSERT_TRUE (deeper.create() && deeper.replaceWithText ("unfinished"));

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
    expected.sort (false);
    EXPECT_EQ (everyFileBelow (scratch.path()), expected);
    EXPECT_TRUE ((scratch / "twl/Stereo Files/.trimwell-00000000.tmp").isDirectory());
    EXPECT_EQ (readBytes (source), sourceBytes);
    sources.expectUnchanged();
}

TEST (OutputLeftovers, FolderOfALiveRunIsLeftAlone)
{
    ScratchFolder scratch;
    const auto live = scratch / "twl_3";
    const auto dead = scratch / "twl";
    live.createDirectory();
    dead.createDirectory();
    live.getChildFile (".trimwell-aaaaaaaa.tmp").create();
    dead.getChildFile (".trimwell-bbbbbbbb.tmp").create();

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
