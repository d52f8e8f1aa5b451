// The file that was analysed is the file that is written. A source held for its turn is read only
// through the descriptor opened at the turn's start, whatever is exchanged, moved or put at its
// path meanwhile; a source whose content or status changed after its stamp is never published
// from; and a read made ahead on a helper counts only when it was made from the very same file.

#include "engine/BufferOps.h"
#include "engine/CheckedReader.h"
#include "engine/FileMeasurements.h"
#include "engine/Resampler.h"
#include "engine/platform/CheckedFileCopy.h"
#include "engine/platform/DescriptorInputStream.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

using namespace testsupport;

namespace
{
constexpr int deadlineMs = 120000;

/** checkedFileCopy of `source` into a new file at `dest`; false when the copy fails. */
bool copyInto (const juce::File& source, const juce::File& dest)
{
    const int fd = ::open (dest.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (fd < 0)
        return false;

    int error = 0;
    const bool copied = checkedFileCopy (source, fd, error);
    return (::close (fd) == 0) && copied;
}

/** Exchanges what stands at two paths in one step (files or folders alike). */
bool exchangePaths (const juce::File& a, const juce::File& b)
{
    return ::renameat2 (AT_FDCWD, a.getFullPathName().toRawUTF8(), AT_FDCWD, b.getFullPathName().toRawUTF8(),
                        RENAME_EXCHANGE)
           == 0;
}

struct timespec changeTimeOf (const juce::File& file)
{
    struct stat info
    {
    };

    EXPECT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
    return info.st_ctim;
}

bool sameTime (const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

/** Overwrites the file's bytes in place (same inode) with `bytes`, as another program saving over
    it would. The file system's clock is coarse: the write is repeated until the file's change time
    shows it, as it would for any write that does not come within the same tick as the last one.
*/
void rewriteInPlace (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto before = changeTimeOf (file);
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE (fd, 0) << file.getFullPathName();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    do
    {
        ASSERT_EQ (::pwrite (fd, bytes.getData(), bytes.getSize(), 0), (ssize_t) bytes.getSize());
    } while (sameTime (changeTimeOf (file), before) && std::chrono::steady_clock::now() < deadline);

    ::close (fd);
    EXPECT_FALSE (sameTime (changeTimeOf (file), before)) << "the change time never moved";
}

/** Sets the after-stamp hook for the length of a scope, and clears it at the end. */
struct ScopedStampHook
{
    explicit ScopedStampHook (std::function<void (const juce::File&)> hook) { setAfterSourceStampHook (std::move (hook)); }
    ~ScopedStampHook() { setAfterSourceStampHook ({}); }
};

AudioFileRecipe recipeOf (Signal signal)
{
    AudioFileRecipe recipe;
    recipe.signal = signal;
    return recipe;
}

juce::AudioBuffer<float> channelOf (const juce::AudioBuffer<float>& source, int channel)
{
    juce::AudioBuffer<float> one (1, source.getNumSamples());
    one.copyFrom (0, 0, source, channel, 0, source.getNumSamples());
    return one;
}

/** Largest difference between two buffers of the same shape; infinity when the shapes differ. */
double maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return INFINITY;

    double diff = 0.0;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            diff = std::max (diff, (double) std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return diff;
}

// One step of a 24-bit output, with room for the rounding of both the reference and the output.
constexpr double samePcmTolerance = 2.0 / 8388608.0;

/** The only audio output (the run log aside) below the output folder, or a non-existent file;
    fails the calling test when there are several.
*/
juce::File onlyOutputBelow (const juce::File& outputFolder, const juce::String& mirroredFolder)
{
    juce::File found;

    for (const auto& path : everyFileBelow (outputFolder))
    {
        if (! path.endsWith (".wav") || ! path.contains (mirroredFolder + "/"))
            continue;

        EXPECT_FALSE (found.exists()) << "a second output: " << path;
        found = joinPathLiterally (outputFolder, path);
    }

    return found;
}

/** A stereo file's content as the run must have written it when it analysed that file: its
    decision text, and whether an output matches what that decision makes of the file.
*/
struct ExpectedOutput
{
    juce::String decision;
    std::function<bool (const juce::File& output)> matches;
};

/** What the run makes of `source` (a dual-mono or true-stereo 48 kHz file) under the default
    settings (copy or streamed conversion), or with targetRate set (in memory).
*/
ExpectedOutput expectedFrom (const juce::File& source, bool dualMono, int targetRate)
{
    const auto bytes = readBytes (source);
    const auto audio = readWithJuce (source);
    auto reference = dualMono ? channelOf (audio, 0) : audio;

    if (targetRate > 0)
        reference = resampleBuffer (reference, 48000, targetRate);

    ExpectedOutput expected;

    if (targetRate > 0)
        expected.decision = dualMono ? "Dual mono -> Converted/Resampled" : "Stereo -> Resampled/Rewritten";
    else
        expected.decision = dualMono ? "Dual mono -> Converted to mono" : "Stereo -> Copied";

    expected.matches = [=] (const juce::File& output)
    {
        if (targetRate == 0 && ! dualMono)
            return readBytes (output) == bytes;

        return maxDifference (readWithJuce (output), reference) <= samePcmTolerance;
    };

    return expected;
}

/** A project whose listed source "take/a.wav" has a twin of the same shape at "alt/a.wav" (one of
    them true stereo, the other a dual-mono take), behind a plain mono file so that helpers run.
*/
struct TwinProject
{
    TwinProject (const juce::File& root, bool listedIsDualMono)
        : project (root)
    {
        plain = project.add ("first.wav");
        listed = project.add ("take/a.wav", recipeOf (listedIsDualMono ? Signal::dualMono : Signal::stereo));
        twin = project.add ("alt/a.wav", recipeOf (listedIsDualMono ? Signal::stereo : Signal::dualMono));
        EXPECT_EQ (listed.getSize(), twin.getSize());
    }

    std::vector<juce::File> files() const { return { plain, listed }; }

    ProjectFolder project;
    juce::File plain, listed, twin;
};

juce::String decisionOf (const RunRecord& r, int index)
{
    const auto lines = r.processedLines();
    return index < lines.size() ? lines[index].fromFirstOccurrenceOf (" -> ", false, false) : juce::String();
}

class HeldSourceRun : public ::testing::TestWithParam<int>
{
protected:
    int threads() const { return GetParam(); }

    /** Hooks that set the thread count and note the worker and the start of the file loop. */
    RunHooks hooksNotingTheLoop()
    {
        RunHooks hooks;
        hooks.beforeStart = [this] (ScanThread& w)
        {
            w.threadCount = threads();
            worker = &w;
        };
        hooks.onOutputReady = [this] (const juce::File&)
        { inFileLoop = true; };
        return hooks;
    }

    /** True on the run's own thread once its file loop has begun (the turns, not the checks). */
    bool atATurn() const { return inFileLoop && juce::Thread::getCurrentThread() == worker; }

    std::atomic<ScanThread*> worker { nullptr };
    std::atomic<bool> inFileLoop { false };
};
}   // namespace

INSTANTIATE_TEST_SUITE_P (Threads, HeldSourceRun, ::testing::Values (1, 4),
                          [] (const auto& test)
                          { return std::to_string (test.param) + "Threads"; });

//==============================================================================
TEST (HeldSource, EveryReadStaysOnTheHeldFileWhateverStandsAtThePath)
{
    // While the file is held on this thread, each of the turn's kinds of read gets the held file's
    // content, whatever the path leads to by then; another thread, and this one once the hold has
    // ended, open the path as it stands.
    juce::AudioFormatManager& formats = basicFormats();

    struct Reader
    {
        const char* name;
        std::function<juce::MemoryBlock (const juce::File& source, const juce::File& scratchFolder)> read;
    };

    const auto samples = [] (const juce::AudioBuffer<float>& b)
    {
        juce::MemoryBlock m;

        for (int c = 0; c < b.getNumChannels(); ++c)
            m.append (b.getReadPointer (c), sizeof (float) * (size_t) b.getNumSamples());

        return m;
    };

    const Reader readers[] = {
        { "checked reader", [&] (const juce::File& f, const juce::File&)
          {
              auto reader = openCheckedReader (formats, f);
              juce::AudioBuffer<float> b (2, reader != nullptr ? (int) reader->lengthInSamples : 0);

              if (reader != nullptr)
                  reader->read (&b, 0, b.getNumSamples(), 0, true, true);

              return samples (b);
          } },
        { "whole read", [&] (const juce::File& f, const juce::File&)
          {
              juce::AudioBuffer<float> b;
              int rate = 0, bits = 0, channels = 0;
              readWholeFile (formats, f, b, rate, bits, channels, nullptr);
              return samples (b);
          } },
        { "content hash", [] (const juce::File& f, const juce::File&)
          {
              const auto hash = hashFileContents (f);
              return juce::MemoryBlock (hash.toRawUTF8(), hash.getNumBytesAsUTF8());
          } },
        { "copy", [] (const juce::File& f, const juce::File& dir)
          {
              const auto dest = dir.getChildFile ("copy.bin");
              dest.deleteFile();
              return copyInto (f, dest) ? readBytes (dest) : juce::MemoryBlock();
          } },
    };

    enum class Change
    {
        filesExchanged,
        foldersExchanged,
        fileDeleted,
        pipeInItsPlace
    };

    const struct
    {
        const char* name;
        Change change;
    } changes[] = {
        { "files exchanged", Change::filesExchanged },
        { "folders exchanged", Change::foldersExchanged },
        { "file deleted", Change::fileDeleted },
        { "a pipe in its place", Change::pipeInItsPlace },
    };

    for (const auto& change : changes)
    {
        for (const auto& reader : readers)
        {
            SCOPED_TRACE (juce::String (change.name) + ", " + reader.name);
            ScratchFolder scratch;
            ProjectFolder project (scratch.path());
            const auto source = project.add ("take/a.wav", recipeOf (Signal::stereo));
            const auto other = project.add ("alt/a.wav", recipeOf (Signal::dualMono));
            const auto expected = reader.read (source, scratch.path());
            const auto otherContent = reader.read (other, scratch.path());
            ASSERT_GT (expected.getSize(), 0u);
            ASSERT_NE (expected, otherContent);

            {
                const HeldSource held (source);
                ASSERT_TRUE (held.isOpen());

                switch (change.change)
                {
                    case Change::filesExchanged: ASSERT_TRUE (exchangePaths (source, other)); break;
                    case Change::foldersExchanged: ASSERT_TRUE (exchangePaths (scratch / "take", scratch / "alt")); break;
                    case Change::fileDeleted: ASSERT_TRUE (source.deleteFile()); break;
                    case Change::pipeInItsPlace:
                        ASSERT_TRUE (source.deleteFile());
                        ASSERT_EQ (::mkfifo (source.getFullPathName().toRawUTF8(), 0644), 0);
                        break;
                }

                EXPECT_EQ (reader.read (source, scratch.path()), expected);

                // The hold is this thread's alone.
                juce::MemoryBlock elsewhere;
                std::thread t ([&]
                               { elsewhere = reader.read (source, scratch.path()); });
                t.join();
                EXPECT_NE (elsewhere, expected);
            }

            const auto after = reader.read (source, scratch.path());
            EXPECT_NE (after, expected);

            if (change.change == Change::filesExchanged || change.change == Change::foldersExchanged)
            {
                EXPECT_EQ (after, otherContent);
            }
        }
    }
}

TEST (HeldSource, ReadersOfOneHeldFileKeepTheirOwnPositions)
{
    // A turn can have a reader open while it copies, and copies read at the open file's offset: each
    // new open of a held file starts at its beginning and leaves the others where they are.
    ScratchFolder scratch;
    ProjectFolder project (scratch.path());
    const auto source = project.add ("a.wav", recipeOf (Signal::stereo));
    const auto bytes = readBytes (source);
    const auto half = (int) bytes.getSize() / 2;

    const HeldSource held (source);
    auto first = openSourceStream (source);
    ASSERT_NE (first, nullptr);
    juce::MemoryBlock start ((size_t) half);
    ASSERT_EQ (first->read (start.getData(), half), half);

    for (const auto* name : { "copy1.wav", "copy2.wav" })
    {
        ASSERT_TRUE (copyInto (source, scratch / name)) << name;
        EXPECT_EQ (readBytes (scratch / name), bytes) << name;
    }

    juce::MemoryBlock rest (bytes.getSize() - (size_t) half);
    ASSERT_EQ (first->read (rest.getData(), (int) rest.getSize()), (int) rest.getSize());
    start.append (rest.getData(), rest.getSize());
    EXPECT_EQ (start, bytes);
}

TEST (HeldSource, UnchangedUntilAHeldFileItselfChanges)
{
    // The question a publish asks: has any file held on this thread changed since its stamp? A
    // change at the path alone (its folder exchanged) leaves the held file as it was; a write to it,
    // a rename of it and a hold that never opened do not.
    enum class Action
    {
        nothing,
        foldersExchanged,
        rewrittenSameSize,
        appended,
        fileExchanged,
        holdFailed
    };

    const struct
    {
        const char* name;
        Action action;
        bool onEarlierHold;   // a pair holds two files: the change may be on either
        bool unchanged;
    } cases[] = {
        { "nothing", Action::nothing, false, true },
        { "its folder exchanged", Action::foldersExchanged, false, true },
        { "rewritten in place", Action::rewrittenSameSize, false, false },
        { "earlier hold rewritten in place", Action::rewrittenSameSize, true, false },
        { "appended to", Action::appended, false, false },
        { "exchanged with another file", Action::fileExchanged, false, false },
        { "earlier hold exchanged", Action::fileExchanged, true, false },
        { "never opened", Action::holdFailed, false, false },
    };

    EXPECT_TRUE (heldSourceUnchanged());   // nothing held

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        ProjectFolder project (scratch.path());
        const auto first = project.add ("take/a.wav", recipeOf (Signal::stereo));
        const auto second = project.add ("take/b.wav", recipeOf (Signal::stereo));
        const auto twin = project.add ("alt/a.wav", recipeOf (Signal::dualMono));
        const auto missing = scratch / "take/missing.wav";

        {
            const HeldSource holdFirst (first);
            const HeldSource holdSecond (c.action == Action::holdFailed ? missing : second);
            const auto& target = c.onEarlierHold ? first : second;
            const auto twinOfTarget = c.onEarlierHold ? twin : scratch / "alt/b.wav";

            switch (c.action)
            {
                case Action::nothing:
                case Action::holdFailed: break;
                case Action::foldersExchanged: ASSERT_TRUE (exchangePaths (scratch / "take", scratch / "alt")); break;
                case Action::rewrittenSameSize: rewriteInPlace (target, readBytes (twin)); break;
                case Action::appended: ASSERT_TRUE (target.appendText ("x")); break;
                case Action::fileExchanged:
                    if (! twinOfTarget.exists())
                    {
                        ASSERT_TRUE (twin.copyFileTo (twinOfTarget));
                    }

                    ASSERT_TRUE (exchangePaths (target, twinOfTarget));
                    break;
            }

            EXPECT_EQ (heldSourceUnchanged(), c.unchanged);

            // Only this thread's holds count.
            bool elsewhere = false;
            std::thread t ([&]
                           { elsewhere = heldSourceUnchanged(); });
            t.join();
            EXPECT_TRUE (elsewhere);
        }

        EXPECT_TRUE (heldSourceUnchanged());
    }
}

TEST (HeldSource, FailedHoldKeepsThePathClosedOnItsThread)
{
    // A turn whose file could not be opened reads nothing at all, not even a file that appears at
    // the path later in the turn.
    ScratchFolder scratch;
    const auto path = scratch / "late.wav";

    {
        const HeldSource held (path);
        EXPECT_FALSE (held.isOpen());
        ASSERT_TRUE (writeSignalFile (path, {}));
        EXPECT_EQ (openSourceStream (path), nullptr);
        EXPECT_EQ (openCheckedReader (basicFormats(), path), nullptr);

        bool opensElsewhere = false;
        std::thread t ([&]
                       { opensElsewhere = openSourceStream (path) != nullptr; });
        t.join();
        EXPECT_TRUE (opensElsewhere);
    }

    EXPECT_NE (openSourceStream (path), nullptr);
}

//==============================================================================
TEST_P (HeldSourceRun, SourceExchangedAfterItsStampIsWrittenFromTheAnalysedFileOrFails)
{
    // Right after the turn stamps "take/a.wav", what stands at that path changes to its twin of the
    // same shape (a true-stereo file for a dual-mono take, or the reverse). When its folder is
    // exchanged, the held file itself is untouched: the output is made from it and matches the
    // decision. When the file itself is exchanged, the file that was stamped has been renamed: the
    // turn fails and nothing is published for it. Never is the twin's content written.
    const struct
    {
        const char* name;
        bool foldersExchanged;
        bool listedIsDualMono;
        int targetRate;
    } cases[] = {
        { "stereo, folders exchanged", true, false, 0 },
        { "dual mono, folders exchanged", true, true, 0 },
        { "stereo resampled, folders exchanged", true, false, 44100 },
        { "dual mono resampled, folders exchanged", true, true, 44100 },
        { "stereo, files exchanged", false, false, 0 },
        { "dual mono, files exchanged", false, true, 0 },
        { "dual mono resampled, files exchanged", false, true, 44100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        const TwinProject twins (scratch.path(), c.listedIsDualMono);
        const auto expected = expectedFrom (twins.listed, c.listedIsDualMono, c.targetRate);
        worker = nullptr;
        inFileLoop = false;
        std::atomic<int> exchanges { 0 };

        const ScopedStampHook hook ([&] (const juce::File& f)
                                    {
            if (f == twins.listed && atATurn() && exchanges == 0)
            {
                const bool done = c.foldersExchanged ? exchangePaths (scratch / "take", scratch / "alt")
                                                     : exchangePaths (twins.listed, twins.twin);
                exchanges += done ? 1 : 100;
            } });

        ScanSettings settings;
        settings.targetSampleRate = c.targetRate;
        const auto r = runProcessing (scratch.path(), twins.files(), settings, hooksNotingTheLoop(), deadlineMs);

        ASSERT_TRUE (r.ended);
        ASSERT_EQ (exchanges, 1);
        ASSERT_EQ (r.processedLines().size(), 2);
        const auto output = onlyOutputBelow (r.outputFolder, "take");

        if (c.foldersExchanged)
        {
            EXPECT_EQ (decisionOf (r, 1), expected.decision);
            ASSERT_TRUE (output.existsAsFile());
            EXPECT_TRUE (expected.matches (output));
            EXPECT_EQ (r.summaryCount ("Errors"), 0);
            EXPECT_EQ (r.outputsWritten, 2);
        }
        else
        {
            EXPECT_TRUE (decisionOf (r, 1).endsWith ("FAILED")) << decisionOf (r, 1);
            EXPECT_FALSE (output.exists()) << output.getFullPathName();
            EXPECT_EQ (r.summaryCount ("Errors"), 1);
            EXPECT_EQ (r.outputsWritten, 1);
        }

        EXPECT_TRUE (temporaryFilesBelow (scratch.path()).isEmpty());
    }
}

TEST_P (HeldSourceRun, SourceRewrittenInPlaceAfterItsStampIsNeverPublished)
{
    // Another program saves new content over the source (same file, same size) after the turn took
    // its stamp: whichever way the output is made, it is not published and the file fails.
    const struct
    {
        const char* name;
        Signal signal;
        ScanSettings settings;
    } cases[] = {
        { "copied", Signal::stereo, {} },
        { "converted block by block", Signal::dualMono, {} },
        { "resampled in memory", Signal::mono, []
          { ScanSettings s; s.targetSampleRate = 44100; return s; }() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        ProjectFolder project (scratch.path());
        const std::vector<juce::File> files { project.add ("first.wav"), project.add ("take/a.wav", recipeOf (c.signal)) };
        const auto newContent = readBytes (project.add ("alt/a.wav", recipeOf (c.signal)));
        worker = nullptr;
        inFileLoop = false;
        std::atomic<bool> rewritten { false };

        const ScopedStampHook hook ([&] (const juce::File& f)
                                    {
            if (f == files[1] && atATurn() && ! rewritten.exchange (true))
                rewriteInPlace (f, newContent); });

        const auto r = runProcessing (scratch.path(), files, c.settings, hooksNotingTheLoop(), deadlineMs);

        ASSERT_TRUE (r.ended);
        ASSERT_TRUE (rewritten);
        ASSERT_EQ (r.processedLines().size(), 2);
        EXPECT_TRUE (decisionOf (r, 1).endsWith ("FAILED")) << decisionOf (r, 1);
        EXPECT_FALSE (onlyOutputBelow (r.outputFolder, "take").exists());
        EXPECT_EQ (r.summaryCount ("Errors"), 1);
        EXPECT_EQ (r.outputsWritten, 1);
        EXPECT_TRUE (temporaryFilesBelow (scratch.path()).isEmpty());
    }
}

TEST_P (HeldSourceRun, PairMemberRewrittenAfterItsStampFailsTheJoin)
{
    // Both members of a pair are held for the join, and the publish asks about both.
    for (const bool leftChanged : { true, false })
    {
        SCOPED_TRACE (leftChanged ? "left member" : "right member");
        ScratchFolder scratch;
        ProjectFolder project (scratch.path());
        const auto first = project.add ("first.wav");
        const auto pair = project.addLRPair ("take/a L.wav", "take/a R.wav", 12000, 12000);
        const auto changed = leftChanged ? pair.first : pair.second;
        const auto newContent = readBytes (project.add ("alt/new.wav", []
                                                        { AudioFileRecipe r; r.numSamples = 12000; return r; }()));
        ASSERT_EQ (newContent.getSize(), (size_t) changed.getSize());
        worker = nullptr;
        inFileLoop = false;
        std::atomic<bool> rewritten { false };

        const ScopedStampHook hook ([&] (const juce::File& f)
                                    {
            // Both members are held before either is read: the change comes after the second hold.
            if (f == pair.second && atATurn() && ! rewritten.exchange (true))
                rewriteInPlace (changed, newContent); });

        ScanSettings settings;
        settings.joinLRMonoPairs = true;
        const auto r = runProcessing (scratch.path(), { first, pair.first, pair.second }, settings, hooksNotingTheLoop(), deadlineMs);

        ASSERT_TRUE (r.ended);
        ASSERT_TRUE (rewritten);
        EXPECT_EQ (r.processedLines(), (juce::StringArray { "Processed: 001 first.wav -> Mono -> Copied",
                                                            "Processed: 002 a L.wav -> L/R mono pair -> Join FAILED" }));
        EXPECT_FALSE (onlyOutputBelow (r.outputFolder, "take").exists());
        EXPECT_EQ (r.summaryCount ("Errors"), 1);
    }
}

TEST (HeldSourceReadAhead, ReadAheadOfAnotherFileIsNotUsed)
{
    // A helper reads "take/a.wav" ahead while its folder stands exchanged with the twin's, so it
    // analyses the twin (a dual-mono take); by the turn the folders are back, and the turn holds the
    // true-stereo file. The helper's verdict must not decide for it: it is copied as stereo.
    ScratchFolder scratch;
    const TwinProject twins (scratch.path(), false);
    const auto expected = expectedFrom (twins.listed, false, 0);
    std::atomic<ScanThread*> worker { nullptr };
    std::atomic<bool> exchangedForTheLoop { false };
    std::atomic<int> helperExchanges { 0 };

    RunHooks hooks;
    hooks.beforeStart = [&] (ScanThread& w)
    {
        w.threadCount = 4;
        worker = &w;
    };
    hooks.onOutputReady = [&] (const juce::File&)
    {
        // Before the file loop's helpers start: they find the twin at the path.
        EXPECT_TRUE (exchangePaths (scratch / "take", scratch / "alt"));
        exchangedForTheLoop = true;
    };

    const ScopedStampHook hook ([&] (const juce::File& f)
                                {
        // A helper of the file loop has stamped the twin: the folders go back before it reads.
        if (f == twins.listed && exchangedForTheLoop && juce::Thread::getCurrentThread() != worker
            && helperExchanges == 0)
        {
            const bool done = exchangePaths (scratch / "take", scratch / "alt");
            helperExchanges += done ? 1 : 100;
        } });

    const auto r = runProcessing (scratch.path(), twins.files(), ScanSettings(), hooks, deadlineMs);

    ASSERT_TRUE (r.ended);
    ASSERT_EQ (helperExchanges, 1) << "no helper read the file ahead";
    EXPECT_EQ (decisionOf (r, 1), expected.decision);
    const auto output = onlyOutputBelow (r.outputFolder, "take");
    ASSERT_TRUE (output.existsAsFile());
    EXPECT_TRUE (expected.matches (output));
    EXPECT_EQ (r.summaryCount ("Errors"), 0);
}

TEST_P (HeldSourceRun, ExchangingThreadNeverMixesOneFileWithAnother)
{
    // While the run goes, another process keeps exchanging every listed source with its twin: half
    // by exchanging their folders, half by exchanging the files themselves. Whatever a turn found,
    // every output that the log reports is made from the file its decision was made on: a copy is
    // byte for byte the true-stereo file, a dual-mono output is the dual-mono take's channel. A file
    // exchanged itself may fail; one whose folders moved is always written.
    constexpr int count = 8;
    ScratchFolder scratch;
    ProjectFolder project (scratch.path());
    std::vector<juce::File> files;
    std::vector<ExpectedOutput> fromStereo, fromDualMono;

    for (int i = 0; i < count; ++i)
    {
        const auto listedIsDual = i % 4 >= 2;
        const auto listed = project.add ("take" + juce::String (i) + "/a.wav", recipeOf (listedIsDual ? Signal::dualMono : Signal::stereo));
        const auto twin = project.add ("alt" + juce::String (i) + "/a.wav", recipeOf (listedIsDual ? Signal::stereo : Signal::dualMono));
        files.push_back (listed);
        fromStereo.push_back (expectedFrom (listedIsDual ? twin : listed, false, 0));
        fromDualMono.push_back (expectedFrom (listedIsDual ? listed : twin, true, 0));
    }

    std::atomic<bool> runEnded { false };
    std::atomic<int> exchanges { 0 };
    std::thread exchanger ([&]
                           {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (deadlineMs);

        while (! runEnded && std::chrono::steady_clock::now() < deadline)
        {
            for (int i = 0; i < count; ++i)
            {
                const auto n = juce::String (i);
                const bool done = i % 2 == 0 ? exchangePaths (scratch / ("take" + n), scratch / ("alt" + n))
                                             : exchangePaths (scratch / ("take" + n + "/a.wav"), scratch / ("alt" + n + "/a.wav"));

                if (done)
                    ++exchanges;
            }

            std::this_thread::yield();
        } });

    RunHooks hooks;
    hooks.beforeStart = [this] (ScanThread& w)
    { w.threadCount = threads(); };
    const auto r = runProcessing (scratch.path(), files, ScanSettings(), hooks, deadlineMs);
    runEnded = true;
    exchanger.join();

    ASSERT_TRUE (r.ended);
    EXPECT_EQ (r.errorCalls, 0) << r.errorMessage;
    EXPECT_GT (exchanges, count);
    ASSERT_EQ (r.processedLines().size(), count);
    int written = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto decision = decisionOf (r, i);
        const auto output = onlyOutputBelow (r.outputFolder, "take" + juce::String (i));
        SCOPED_TRACE ("take" + juce::String (i) + ": " + decision);

        if (decision.endsWith ("FAILED"))
        {
            EXPECT_EQ (i % 2, 1) << "a file whose folders were exchanged failed";
            EXPECT_FALSE (output.exists());
            continue;
        }

        ASSERT_TRUE (output.existsAsFile());
        ++written;

        if (decision == fromStereo[(size_t) i].decision)
            EXPECT_TRUE (fromStereo[(size_t) i].matches (output)) << "a stereo copy of other content";
        else if (decision == fromDualMono[(size_t) i].decision)
            EXPECT_TRUE (fromDualMono[(size_t) i].matches (output)) << "a dual-mono output of other content";
        else
            ADD_FAILURE() << "unexpected decision";
    }

    EXPECT_EQ (r.outputsWritten, written);
    EXPECT_GE (written, count / 2);
    EXPECT_TRUE (temporaryFilesBelow (scratch.path()).isEmpty());
}
