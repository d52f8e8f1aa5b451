// Outputs made and published through the folders a run holds: whatever is swapped for a link,
// taken or refused at the moment of a publish, nothing lands outside the run's own output folder,
// nothing there is replaced, and every output the log lists is the complete one.

#include "engine/CheckedWriter.h"
#include "engine/platform/DescriptorOutputStream.h"
#include "engine/platform/HeldFolder.h"
#include "engine/platform/MadeFolders.h"
#include "engine/platform/OutputLeftovers.h"
#include "engine/platform/TemporaryOutput.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/PublishingFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <cstring>
#include <thread>

using namespace testsupport;

namespace
{
/** Swaps the two names in one step (renameat2 with RENAME_EXCHANGE); false when either is missing. */
bool exchange (const juce::File& a, const juce::File& b)
{
    return ::syscall (SYS_renameat2, AT_FDCWD, a.getFullPathName().toRawUTF8(), AT_FDCWD,
                      b.getFullPathName().toRawUTF8(), RENAME_EXCHANGE)
           == 0;
}

/** A processing run while another program exchanges two names as fast as it can, from the moment
    the run's output folder exists until the run has ended; the names are put back as they were.
*/
struct ExchangedRun
{
    RunRecord run;
    int exchanges = 0;
};

ExchangedRun runWhileExchanging (const juce::File& root, const std::vector<juce::File>& sources, int threads,
                                 const juce::File& a, const juce::File& b)
{
    std::atomic<bool> ready { false }, done { false };
    ExchangedRun result;

    std::thread swapper ([&]
                         {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);

        while (! ready && ! done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();

        while (! done && std::chrono::steady_clock::now() < deadline)
        {
            if (exchange (a, b))
                ++result.exchanges;

            std::this_thread::yield();
        } });

    RunHooks hooks;
    hooks.beforeStart = [threads] (ScanThread& t)
    { t.threadCount = threads; };
    hooks.onOutputReady = [&ready] (const juce::File&)
    { ready = true; };

    result.run = runProcessing (root, sources, ScanSettings(), hooks);
    done = true;
    swapper.join();

    if (result.exchanges % 2 != 0)
    {
        EXPECT_TRUE (exchange (a, b)) << "the exchanged names could not be put back";
    }

    return result;
}

/** Every case once with unnamed temporary files and once with named ones, but a case that injects
    EINVAL (the file system refusing to rename without replacing, which only a named temporary
    meets) only with named ones.
*/
template <typename Case, size_t n>
std::vector<std::pair<Case, bool>> casesWithEachKindOfTemporary (const Case (&cases)[n])
{
    std::vector<std::pair<Case, bool>> all;

    for (const auto& c : cases)
        for (const bool named : { false, true })
            if (named || c.injected != EINVAL)
                all.push_back ({ c, named });

    return all;
}

bool isLink (const juce::File& f)
{
    struct stat info
    {
    };
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

/** One block of the log that names an output. */
struct LoggedOutput
{
    juce::String sourceName, decision;
    juce::File output;
};

/** Every output that the run's log lists, with its block's source name and decision. The log prints
    outputs as "/" + target folder name + "/" + path below it.
*/
std::vector<LoggedOutput> loggedOutputs (const RunRecord& r, const juce::File& root)
{
    std::vector<LoggedOutput> outputs;
    juce::String sourceName, decision;

    for (const auto& line : r.lines)
    {
        if (line.startsWith ("Processed: "))
            sourceName = line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" -> ", false, false);
        else if (line.startsWith ("Decision: "))
            decision = line.fromFirstOccurrenceOf ("Decision: ", false, false);
        else if (line.startsWith ("Output (Mono): ") || line.startsWith ("Output (Stereo): "))
            outputs.push_back ({ sourceName, decision, joinPathLiterally (root.getParentDirectory(), line.fromFirstOccurrenceOf (": /", false, false)) });
    }

    return outputs;
}

/** The samples of one channel, as a one-channel buffer. */
juce::AudioBuffer<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    juce::AudioBuffer<float> one (1, buffer.getNumSamples());
    one.copyFrom (0, 0, buffer, channel, 0, buffer.getNumSamples());
    return one;
}

void expectSameAudio (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR (actual.getSample (c, i), expected.getSample (c, i), 1.5f / 8388608.0f) << "channel " << c << " sample " << i;
}

/** The output stands at its logged place and is the complete one: a copy has its source's bytes,
    a dual-mono conversion its source's first channel, anything else decodes to some audio.
*/
void expectCompleteOutput (const LoggedOutput& logged, const juce::File& source)
{
    SCOPED_TRACE (logged.output.getFullPathName() + " (" + logged.decision + ")");
    ASSERT_TRUE (logged.output.existsAsFile());
    ASSERT_GT (logged.output.getSize(), 0);

    if (logged.decision.endsWith (" -> Copied"))
    {
        EXPECT_EQ (readBytes (logged.output), readBytes (source));
        return;
    }

    const auto out = readBackAudio (logged.output);
    ASSERT_GT (out.samples.getNumSamples(), 0);

    if (logged.decision.startsWith ("Dual mono -> Converted to mono"))
        expectSameAudio (out.samples, channelOf (readBackAudio (source).samples, 0));
}

/** Every file below the folder that is not a listed output or the run's log: foreign, empty or
    temporary files that no output of the run should have left.
*/
juce::StringArray unlistedFilesBelow (const juce::File& outputFolder, const std::vector<LoggedOutput>& outputs,
                                      const juce::File& logFile)
{
    juce::StringArray unlisted;

    for (const auto& relative : everyFileBelow (outputFolder))
    {
        const auto file = joinPathLiterally (outputFolder, relative);
        const bool listed = file == logFile || std::any_of (outputs.begin(), outputs.end(), [&file] (const LoggedOutput& o)
                                                            { return o.output == file; });

        if (! listed)
            unlisted.add (relative);
    }

    return unlisted;
}

/** A target folder with mono, dual-mono and stereo sources below "Sub", a folder outside it that
    holds a user's own files under every name an output of the run could take there, and, inside
    the target, a link to that outside folder (all an attacker with write access to the target
    needs).
*/
struct SwapFixture
{
    explicit SwapFixture (int filesOfEachKind)
    {
        for (int i = 1; i <= filesOfEachKind; ++i)
        {
            const auto n = juce::String (i).paddedLeft ('0', 2);
            AudioFileRecipe dual;
            dual.signal = Signal::dualMono;
            AudioFileRecipe stereo;
            stereo.signal = Signal::stereo;

            for (const auto& [name, recipe] : { std::pair { "m" + n + ".wav", AudioFileRecipe {} },
                                                std::pair { "d" + n + ".wav", dual }, std::pair { "s" + n + ".wav", stereo } })
            {
                files.push_back (project.add ("Sub/" + name, recipe));

                // Wherever an output would land if its folder were followed through the link.
                for (const auto* below : { "", "Sub/", "Mono Files/Sub/", "Stereo Files/Sub/" })
                    EXPECT_TRUE ((outside / (below + name)).create() && (outside / (below + name)).replaceWithText ("the user's own file"));
            }
        }

        EXPECT_TRUE (project.addLink ("elsewhere", outside.path()).exists());
        outsideBefore = folderSnapshot (outside.path());
    }

    juce::File root() const { return project.root(); }
    juce::File link() const { return project.file ("elsewhere"); }
    juce::File sourceNamed (const juce::String& name) const { return project.file ("Sub/" + name); }

    /** The outside folder is exactly as it was, and every output the log lists is complete, at its
        place, with nothing else below the output folder but the log.
    */
    void expectOnlyCompleteOutputsInside (const RunRecord& r) const
    {
        EXPECT_EQ (folderSnapshot (outside.path()), outsideBefore);
        ASSERT_TRUE (isLink (link()));
        ASSERT_TRUE (r.outputFolder.isDirectory() && ! isLink (r.outputFolder));

        const auto outputs = loggedOutputs (r, root());
        EXPECT_EQ ((int) outputs.size(), r.outputsWritten);

        for (const auto& o : outputs)
            expectCompleteOutput (o, sourceNamed (o.sourceName));

        EXPECT_EQ (unlistedFilesBelow (r.outputFolder, outputs, r.logFile), juce::StringArray());
        EXPECT_EQ (r.logFile.loadFileAsString(), r.lines.joinIntoString ("\n") + "\n");
    }

    ScratchFolder scratch;
    ScratchFolder outside;
    ProjectFolder project { scratch / "Target" };
    std::vector<juce::File> files;
    juce::StringArray outsideBefore;
};

/** The folders of a run that can be swapped for a link, by their path below the target. */
struct SwappedFolder
{
    const char* name;
    const char* below;
};

const SwappedFolder swappedFolders[] = {
    { "the mono folder", "twl/Mono Files" },
    { "the stereo folder", "twl/Stereo Files" },
    { "a mirrored subfolder", "twl/Mono Files/Sub" },
    { "the output folder itself", "twl" },
};
}   // namespace

//==============================================================================
TEST (OutputPublishing, AFolderSwappedForALinkAtEachPublishChangesNothingOutside)
{
    // Right before each output's rename, the folder is exchanged with the link to the outside
    // folder (and put back before the next file's turn): the output still lands in the run's own
    // folder, wherever that is at the moment, and every file is done.
    for (const auto& swapped : swappedFolders)
    {
        for (const int threads : { 1, 4 })
        {
            SCOPED_TRACE (juce::String (swapped.name) + ", " + juce::String (threads) + " thread(s)");
            SwapFixture fixture (2);
            const auto folder = fixture.project.file (swapped.below);
            std::atomic<bool> isSwapped { false };
            std::atomic<int> publishesSwapped { 0 };

            setBeforePublishHook ([&] (const juce::File&, const juce::String&)
                                  {
                if (! isSwapped && folder.exists() && exchange (folder, fixture.link()))
                {
                    isSwapped = true;
                    ++publishesSwapped;
                }

                return 0; });

            RunHooks hooks;
            hooks.beforeStart = [threads] (ScanThread& t)
            { t.threadCount = threads; };
            hooks.onProgress = [&] (ScanThread&, int)
            {
                if (isSwapped && exchange (folder, fixture.link()))
                    isSwapped = false;
            };

            const auto r = runProcessing (fixture.root(), fixture.files, ScanSettings(), hooks);
            setBeforePublishHook ({});

            if (isSwapped)
            {
                ASSERT_TRUE (exchange (folder, fixture.link()));
            }

            ASSERT_TRUE (r.ended);
            ASSERT_EQ (r.finishedCalls, 1);
            EXPECT_GT (publishesSwapped.load(), 0);
            EXPECT_EQ (r.summaryCount ("Errors"), 0);
            EXPECT_EQ (r.outputsWritten, 6);
            fixture.expectOnlyCompleteOutputsInside (r);
        }
    }
}

TEST (OutputPublishing, AFolderSwappedForALinkInALoopDuringARun)
{
    // Another program exchanges a folder with the link to the outside folder over and over while
    // the whole run goes on. Files may fail; none may leave anything outside, and every output the
    // log lists as done is the complete one.
    for (const auto& swapped : { swappedFolders[0], swappedFolders[2], swappedFolders[3] })
    {
        for (const int threads : { 1, 4 })
        {
            SCOPED_TRACE (juce::String (swapped.name) + ", " + juce::String (threads) + " thread(s)");
            SwapFixture fixture (8);
            const auto [r, exchanges] = runWhileExchanging (fixture.root(), fixture.files, threads,
                                                            fixture.project.file (swapped.below), fixture.link());

            ASSERT_TRUE (r.ended);
            ASSERT_EQ (r.finishedCalls, 1);
            EXPECT_GT (exchanges, 0);
            EXPECT_EQ (r.summaryCount ("Errors") + r.outputsWritten, (int) fixture.files.size());
            fixture.expectOnlyCompleteOutputsInside (r);
        }
    }
}

//==============================================================================
TEST (OutputPublishing, APublishThatFailsLeavesNothingAtTheNameAndNamesTheReason)
{
    // Every way of making an output in one run: a copy, a streamed rewrite, a rewrite in memory, a
    // streamed conversion, a joined pair and a stereo copy. At the moment of each publish the name
    // is taken, or the rename fails as the system could make it fail.
    struct Expected
    {
        const char* source;
        const char* failed;
    };

    const Expected blocks[] = {
        { "a.wav", "Mono -> Copy FAILED" },
        { "b.wav", "Mono -> Rewrite FAILED" },
        { "c.wav", "Mono -> Write FAILED" },
        { "d.wav", "Dual mono -> Conversion FAILED" },
        { "s.wav", "Stereo -> Copy FAILED" },
        { "v L.wav", "L/R mono pair -> Join FAILED" },
    };

    struct Case
    {
        const char* name;
        bool takeTheName;
        int injected;         // errno the rename fails with (EINVAL: the no-replace flag is refused)
        const char* reason;   // nullptr: every output is published
    };

    const Case cases[] = {
        { "the name taken at the last moment", true, 0, "a file of that name already exists" },
        { "another file system", false, EXDEV, "invalid cross-device link" },
        { "a failing disk", false, EIO, "input/output error" },
        { "no-replace refused: a hard link instead", false, EINVAL, nullptr },
        { "no-replace refused and the name taken", true, EINVAL, "a file of that name already exists" },
    };

    for (const auto& [c, named] : casesWithEachKindOfTemporary (cases))
    {
        SCOPED_TRACE (juce::String (c.name) + (named ? ", named temporary" : ", unnamed temporary"));
        std::optional<NamedTemporariesOnly> namedOnly;

        if (named)
            namedOnly.emplace();

        ScratchFolder scratch;
        ProjectFolder project (scratch.path());
        AudioFileRecipe sixteen, slower, dual, stereo;
        sixteen.bitsPerSample = 16;
        slower.sampleRate = 44100.0;
        dual.signal = Signal::dualMono;
        stereo.signal = Signal::stereo;
        std::vector<juce::File> files { project.add ("a.wav"), project.add ("b.wav", sixteen), project.add ("c.wav", slower),
                                        project.add ("d.wav", dual), project.add ("s.wav", stereo) };
        const auto pair = project.addLRPair ("v L.wav", "v R.wav", 4800, 4800);
        files.push_back (pair.first);
        files.push_back (pair.second);

        ScanSettings settings;
        settings.targetBitDepth = 24;
        settings.targetSampleRate = 48000;
        settings.joinLRMonoPairs = true;

        juce::StringArray taken;
        setBeforePublishHook ([&] (const juce::File& folder, const juce::String& name)
                              {
            if (c.takeTheName)
            {
                EXPECT_TRUE (childFileLiterally (folder, name).replaceWithText ("someone else's file"));
                taken.add (childFileLiterally (folder, name).getFullPathName());
            }

            return c.injected; });

        const auto r = runProcessing (scratch.path(), files, settings);
        setBeforePublishHook ({});

        ASSERT_TRUE (r.ended);
        ASSERT_EQ (r.finishedCalls, 1);
        const auto outputs = loggedOutputs (r, scratch.path());

        if (c.reason == nullptr)
        {
            EXPECT_EQ (r.summaryCount ("Errors"), 0);
            EXPECT_EQ (r.outputsWritten, 6);
            ASSERT_EQ (outputs.size(), 6u);

            for (const auto& o : outputs)
                expectCompleteOutput (o, project.file (o.sourceName));

            EXPECT_EQ (r.lineStartingWith ("Error: "), "");
        }
        else
        {
            juce::StringArray expected;

            for (const auto& b : blocks)
                expected.add ("Processed: " + juce::String (&b - blocks + 1).paddedLeft ('0', 3) + " " + b.source + " -> " + b.failed);

            EXPECT_EQ (r.processedLines(), expected);
            EXPECT_EQ (r.summaryCount ("Errors"), 6);
            EXPECT_EQ (r.outputsWritten, 0);
            EXPECT_TRUE (outputs.empty());

            // Each block says why, right after its decision.
            for (int i = 0; i < r.lines.size(); ++i)
            {
                if (r.lines[i].startsWith ("Decision: "))
                {
                    EXPECT_EQ (r.lines[i + 1], "Error: " + juce::String (c.reason)) << r.lines[i];
                }
            }

            // Only what the other program put there stands at the names, untouched.
            for (const auto& path : taken)
                EXPECT_EQ (juce::File (path).loadFileAsString(), "someone else's file");

            juce::StringArray left;

            for (const auto& relative : everyFileBelow (r.outputFolder))
                if (joinPathLiterally (r.outputFolder, relative) != r.logFile)
                    left.add (joinPathLiterally (r.outputFolder, relative).getFullPathName());

            taken.sort (false);
            EXPECT_EQ (left, taken);
        }
    }
}

TEST (OutputPublishing, AnOutputNameTooLongForTheFileSystemNamesTheReason)
{
    // The sources' names fit (253 bytes of the 255 a name may have); the outputs' names do not,
    // once the sequence prefix or "_MONO" is added.
    ScratchFolder scratch;
    ProjectFolder project (scratch.path());
    AudioFileRecipe dual;
    dual.signal = Signal::dualMono;
    const auto stem = juce::String::repeatedString ("x", 248);
    const auto mono = project.add (stem + "m.wav");
    const auto dualMono = project.add (stem + "d.wav", dual);

    for (const bool prefix : { false, true })
    {
        SCOPED_TRACE (prefix ? "sequence prefix" : "_MONO");
        ScanSettings settings;
        settings.prefixSequential = prefix;
        settings.appendMono = ! prefix;
        const auto r = runProcessing (scratch.path(), { mono, dualMono }, settings);

        ASSERT_TRUE (r.ended);
        const auto monoDecision = prefix ? juce::String ("Mono -> Copy FAILED") : juce::String ("Mono -> Copied");
        EXPECT_EQ (r.processedLines(), (juce::StringArray { "Processed: 001 " + mono.getFileName() + " -> " + monoDecision,
                                                            "Processed: 002 " + dualMono.getFileName() + " -> Dual mono -> Conversion FAILED" }));
        const int at = r.lines.indexOf ("Decision: Dual mono -> Conversion FAILED");
        ASSERT_GE (at, 0);
        EXPECT_EQ (r.lines[at + 1], "Error: the file name is too long for the file system");

        if (prefix)
        {
            EXPECT_EQ (r.lines[r.lines.indexOf ("Decision: Mono -> Copy FAILED") + 1], "Error: the file name is too long for the file system");
        }

        EXPECT_EQ (r.summaryCount ("Errors"), prefix ? 2 : 1);
        EXPECT_EQ (listFilesBelow (r.outputFolder.getChildFile ("Mono Files")),
                   prefix ? juce::StringArray() : juce::StringArray { mono.getFileName() });
        EXPECT_TRUE (temporaryFilesBelow (r.outputFolder).isEmpty());
    }
}

//==============================================================================
TEST (DescriptorOutputStream, EveryWriteSaysWhetherAllItsBytesReachedTheFile)
{
    ScratchFolder scratch;
    const auto file = scratch / "log.txt";
    DescriptorOutputStream out (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    ASSERT_TRUE (out.getStatus().wasOk());

    // The base class's rules for "\n" line ends (every carriage return goes), in one write.
    EXPECT_TRUE (out.writeText ("a\r\nb\n", false, false, "\n"));
    EXPECT_TRUE (out.writeText ("c\n", false, false, nullptr));
    EXPECT_EQ (out.getPosition(), 6);
    EXPECT_EQ (file.loadFileAsString(), "a\nb\nc\n");
    EXPECT_TRUE (out.close());
    EXPECT_FALSE (out.write ("d", 1));   // closed: nothing reaches the file any more
    EXPECT_EQ (file.loadFileAsString(), "a\nb\nc\n");

    // A full disk: the first write that does not fit says so, and the failure stays.
    if (juce::File ("/dev/full").exists())
    {
        DescriptorOutputStream full (::open ("/dev/full", O_WRONLY | O_CLOEXEC));
        ASSERT_TRUE (full.getStatus().wasOk());
        EXPECT_FALSE (full.writeText ("line\n", false, false, "\n"));
        EXPECT_EQ (full.getFirstError(), ENOSPC);
        EXPECT_TRUE (full.getStatus().failed());
    }
}

TEST (OutputPublishing, OnlyTheTemporaryFileThatWasMadeIsEverPublished)
{
    // Right before the publish another program puts an empty file at the temporary file's name:
    // it never takes the output's name, whichever way the output was made.
    const NamedTemporariesOnly named;
    ScratchFolder scratch;
    const auto source = scratch / "src.wav";
    ASSERT_TRUE (writeSignalFile (source, {}));
    const auto out = scratch / "out";
    ASSERT_TRUE (out.createDirectory().wasOk());

    setBeforePublishHook ([&] (const juce::File& folder, const juce::String&)
                          {
        for (const auto& name : everyFileBelow (folder))
        {
            if (isTemporaryOutputPath (name))
            {
                EXPECT_TRUE (childFileLiterally (folder, name).replaceWithData ("", 0));
            }
        }

        return 0; });

    juce::String reason;
    juce::AudioBuffer<float> buffer (1, 1000);
    buffer.clear();
    EXPECT_FALSE (writeBufferToFile (childFileLiterally (out, "written.wav"), ".wav", buffer, 48000, 24, {}, &reason));
    EXPECT_EQ (reason, "the output's temporary file was replaced or removed by another program");

    const auto copy = copyFileSafely (source, childFileLiterally (out, "copied.wav"));
    EXPECT_FALSE (copy.published || copy.targetExisted);
    EXPECT_EQ (copy.failureReason, "the output's temporary file was replaced or removed by another program");
    setBeforePublishHook ({});

    EXPECT_FALSE (childFileLiterally (out, "written.wav").exists() || childFileLiterally (out, "copied.wav").exists());
}

//==============================================================================
namespace
{
/** A scratch folder on the disk's own file system: tmpfs does not hand a freed inode number to the
    next new file at once, the disk's file systems (ext4) do, and that is where a check of a number
    taken after the file was let go fails.
*/
struct DiskScratch
{
    DiskScratch()
    {
        struct statfs info
        {
        };

        if (::statfs (scratch.path().getFullPathName().toRawUTF8(), &info) == 0 && info.f_type == TMPFS_MAGIC)
        {
            auto pattern = juce::File::getCurrentWorkingDirectory().getChildFile ("trimwell-disk-XXXXXX").getFullPathName().toStdString();

            if (::mkdtemp (pattern.data()) != nullptr)
                onDisk = juce::File (pattern);
        }
    }

    ~DiskScratch()
    {
        if (onDisk != juce::File())
            onDisk.deleteRecursively();
    }

    juce::File path() const { return onDisk != juce::File() ? onDisk : scratch.path(); }

    ScratchFolder scratch;
    juce::File onDisk;
};

bool writeNewFile (const juce::File& f, const char* text)
{
    const int fd = ::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write (fd, text, std::strlen (text)) == (ssize_t) std::strlen (text);
    return ::close (fd) == 0 && written;
}

/** The temporary output files directly in a folder. */
juce::StringArray temporariesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& name : everyFileBelow (folder))
        if (! name.containsChar ('/') && isTemporaryOutputPath (name))
            names.add (name);

    return names;
}

bool somethingAt (const juce::File& f)
{
    struct stat info
    {
    };
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0;
}

/** What another program does to a named temporary output right before its publish, and what its
    work looks like wherever it ends up: at the output's name, when the rename carried it there,
    or still at the temporary name, when the file system refused the rename and the held file,
    removed, could not be linked.
*/
struct TemporarySwap
{
    const char* name;
    std::function<bool (const juce::File& temporary, const juce::File& elsewhere)> apply;
    const char* entryKind;   // how entriesIn shows what it made: "" a file, "/" a folder, "@" a link
    juce::StringArray inside;
};

const TemporarySwap temporarySwaps[] = {
    { "unlinked, and a new file made at its name",
      [] (const juce::File& t, const juce::File&)
      { return ::unlink (t.getFullPathName().toRawUTF8()) == 0 && writeNewFile (t, "FOREIGN"); },
      "",
      {} },
    { "replaced by a link to a file elsewhere",
      [] (const juce::File& t, const juce::File& elsewhere)
      { return ::unlink (t.getFullPathName().toRawUTF8()) == 0 && ::symlink (elsewhere.getChildFile ("theirs.txt").getFullPathName().toRawUTF8(), t.getFullPathName().toRawUTF8()) == 0; },
      "@",
      {} },
    { "replaced by an empty folder",
      [] (const juce::File& t, const juce::File&)
      { return ::unlink (t.getFullPathName().toRawUTF8()) == 0 && ::mkdir (t.getFullPathName().toRawUTF8(), 0755) == 0; },
      "/",
      {} },
    { "replaced by a folder with a file in it",
      [] (const juce::File& t, const juce::File&)
      { return ::unlink (t.getFullPathName().toRawUTF8()) == 0 && ::mkdir (t.getFullPathName().toRawUTF8(), 0755) == 0
               && writeNewFile (t.getChildFile ("keep.txt"), "someone's"); },
      "/",
      { "keep.txt" } },
};
}   // namespace

TEST (OutputPublishing, WhatIsSwappedForATemporaryFileIsLeftWhereTheMoveLeavesIt)
{
    // Between the check of the temporary name and the move, another program replaces what stands
    // there. A rename that never replaces carries its work to the output's name: it stays there,
    // and the file fails saying so. Where the file system refuses that rename, the held file is
    // linked instead, and, removed, cannot be: the other program's work stays at the temporary
    // name. Nothing of it is ever removed, moved again or hidden, and no file of the run is left.
    DiskScratch disk;
    const NamedTemporariesOnly named;
    const auto source = disk.path().getChildFile ("src.wav");
    ASSERT_TRUE (writeSignalFile (source, {}));
    const auto elsewhere = disk.path().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.getChildFile ("theirs.txt").replaceWithText ("their own"));

    // Each way of making an output gives "" when it published, else its reason.
    const std::pair<const char*, std::function<juce::String (const juce::File&)>> ways[] = {
        { "the writer", [] (const juce::File& target)
          {
              juce::String reason;
              juce::AudioBuffer<float> buffer (1, 1000);
              buffer.clear();
              return writeBufferToFile (target, ".wav", buffer, 48000, 24, {}, &reason) ? juce::String() : reason;
          } },
        { "the copy", [&source] (const juce::File& target)
          {
              const auto copy = copyFileSafely (source, target);
              return copy.published || copy.targetExisted ? juce::String() : copy.failureReason;
          } },
    };

    for (const auto& swap : temporarySwaps)
    {
        for (const int injected : { 0, EINVAL })
        {
            for (const auto& [way, publish] : ways)
            {
                SCOPED_TRACE (juce::String (way) + ", " + swap.name + (injected != 0 ? ", no-replace refused" : ""));
                const auto out = disk.path().getChildFile ("out");
                ASSERT_TRUE (out.deleteRecursively() && out.createDirectory().wasOk());
                juce::String swappedName;

                setBeforePublishHook ([&] (const juce::File& folder, const juce::String&)
                                      {
                    const auto temporaries = temporariesIn (folder);
                    EXPECT_EQ (temporaries.size(), 1);
                    swappedName = temporaries[0];
                    EXPECT_TRUE (temporaries.size() == 1 && swap.apply (folder.getChildFile (temporaries[0]), elsewhere));
                    return injected; });

                const auto reason = publish (out.getChildFile ("out.wav"));
                setBeforePublishHook ({});

                // Their work, at the name the move left it under, and nothing else.
                const auto theirs = injected != 0 ? swappedName : juce::String ("out.wav");
                EXPECT_EQ (reason, injected != 0 ? "the output's temporary file was replaced or removed by another program"
                                                 : "another program's file took the output's name as it was published; it was left there");
                EXPECT_EQ (entriesIn (out), juce::StringArray (theirs + swap.entryKind));
                EXPECT_EQ (entriesIn (out.getChildFile (theirs)), swap.inside);
                EXPECT_EQ (elsewhere.getChildFile ("theirs.txt").loadFileAsString(), "their own");
            }
        }
    }
}

TEST (OutputPublishing, TheChecksReadTheFileThatWasWritten)
{
    // The FLAC decode before the publish reads the held file, not whatever stands at its name:
    // a temporary swapped before the commit fails for what it is, not as a bad decode.
    DiskScratch disk;
    const NamedTemporariesOnly named;
    CheckedWriter w;
    createCheckedWriter (w, disk.path().getChildFile ("out.flac"), ".flac", 1, 24, {}, 48000.0);
    ASSERT_NE (w.writer, nullptr);
    juce::AudioBuffer<float> buffer (1, 5000);
    buffer.clear();
    ASSERT_TRUE (w.writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    w.samplesWritten = buffer.getNumSamples();

    const auto temporary = disk.path().getChildFile (juce::String (w.temporary.getName()));
    ASSERT_TRUE (temporary.existsAsFile());
    ASSERT_EQ (::unlink (temporary.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (writeNewFile (temporary, "FOREIGN"));

    EXPECT_FALSE (commitCheckedWriter (w));
    EXPECT_EQ (w.failureReason, "the output's temporary file was replaced or removed by another program");
    EXPECT_FALSE (somethingAt (disk.path().getChildFile ("out.flac")));
    EXPECT_EQ (temporary.loadFileAsString(), "FOREIGN");   // not the run's to remove
}

namespace
{
/** The ways a local disk publishes: an unnamed file linked into place; a named one renamed
    without replacing; a named one linked (the held file itself) where the file system refuses that
    rename (injected here).
*/
struct LocalPublishPath
{
    const char* name;
    bool named;
    int injected;
};

const LocalPublishPath localPublishPaths[] = {
    { "unnamed file, linked", false, 0 },
    { "named file, renamed without replacing", true, 0 },
    { "named file, no-replace refused: the held file linked", true, EINVAL },
};

/** Writes a short complete output to `target` through the writer; "" when it was published, else
    the reason.
*/
juce::String writeShortOutput (const juce::File& target)
{
    juce::String reason;
    return writeBufferToFile (target, ".wav", makeNoise (1, 1000, 0.5f), 48000, 24, {}, &reason) ? juce::String() : reason;
}

const char* const changedReason = "the output's temporary file was changed by another program";
}   // namespace

TEST (OutputPublishing, BytesChangedAfterTheChecksAreNeverPublished)
{
    // Another program truncates the run's temporary file after its last check: once the file is
    // sealed, before the publish, or right before its move, or right after it. Whichever way the
    // file is published, the output's name is left free, with the reason, and nothing of the run's
    // file stays. A change before the move is caught before anything takes the name.
    enum class Moment
    {
        sealed,
        beforeMove,
        afterMove
    };

    for (const auto& path : localPublishPaths)
    {
        for (const auto moment : { Moment::sealed, Moment::beforeMove, Moment::afterMove })
        {
            SCOPED_TRACE (juce::String (path.name) + ", moment " + juce::String ((int) moment));
            DiskScratch disk;
            std::optional<NamedTemporariesOnly> named;

            if (path.named)
                named.emplace();

            int truncated = 0, moves = 0;
            setBeforePublishHook ([&] (const juce::File& folder, const juce::String&)
                                  {
                if (moment == Moment::beforeMove)
                    truncated += truncateTemporariesIn (folder);

                return path.injected; });
            setPublishStepHook ([&] (PublishStep step, const juce::File& folder, const juce::String& name)
                                {
                if (step != PublishStep::afterMove)
                    return;

                ++moves;

                if (moment == Moment::afterMove)
                    truncated += ::truncate (childFileLiterally (folder, name).getFullPathName().toRawUTF8(), 0) == 0 ? 1 : 0; });

            PublishResult result;

            if (moment == Moment::sealed)
            {
                // The moment between the writer's close and the publish, reached through the parts.
                const HeldFolder folder (::open (disk.path().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), disk.path());
                TemporaryOutput temporary;
                ASSERT_EQ (temporary.create (folder), 0);
                const int fd = temporary.duplicateDescriptor();
                ASSERT_EQ (::write (fd, "complete output", 15), 15);
                ::close (fd);
                ASSERT_TRUE (temporary.seal());
                truncated = truncateTemporariesIn (disk.path());
                result = temporary.publish ("out.wav");
                EXPECT_EQ (publishFailureReason (result), changedReason);
            }
            else
            {
                EXPECT_EQ (writeShortOutput (disk.path().getChildFile ("out.wav")), changedReason);
            }

            setBeforePublishHook ({});
            setPublishStepHook ({});

            EXPECT_EQ (truncated, 1);
            EXPECT_EQ (moves, moment == Moment::afterMove || moment == Moment::beforeMove ? 1 : 0);
            EXPECT_EQ (entriesIn (disk.path()), juce::StringArray());
        }
    }
}

TEST (OutputPublishing, AFileRenamedOverAJustPublishedOutputIsKept)
{
    // Right after the move another program renames its own file over the output. Its file stays.
    // A link of the held file published the run's own output; a rename moved whatever stood at
    // the temporary name, so there the file fails, since what stands at the name is not the run's.
    for (const auto& path : localPublishPaths)
    {
        SCOPED_TRACE (path.name);
        DiskScratch disk;
        std::optional<NamedTemporariesOnly> named;

        if (path.named)
            named.emplace();

        const auto theirs = disk.path().getChildFile ("theirs.txt");
        ASSERT_TRUE (writeNewFile (theirs, "their own"));
        setBeforePublishHook ([&] (const juce::File&, const juce::String&)
                              { return path.injected; });
        setPublishStepHook ([&] (PublishStep step, const juce::File& folder, const juce::String& name)
                            {
            if (step == PublishStep::afterMove)
            {
                EXPECT_EQ (::rename (theirs.getFullPathName().toRawUTF8(), childFileLiterally (folder, name).getFullPathName().toRawUTF8()), 0);
            } });

        const auto reason = writeShortOutput (disk.path().getChildFile ("out.wav"));
        setBeforePublishHook ({});
        setPublishStepHook ({});

        const bool renamed = path.named && path.injected == 0;
        EXPECT_EQ (reason, renamed ? "another program's file took the output's name as it was published; it was left there" : "");
        EXPECT_EQ (entriesIn (disk.path()), juce::StringArray ("out.wav"));
        EXPECT_EQ (disk.path().getChildFile ("out.wav").loadFileAsString(), "their own");
    }
}

TEST (OutputPublishing, WhereTheRenameIsRefusedTheHeldFileIsLinkedNotItsName)
{
    // Right before the publish another program moves the run's temporary file aside and puts its
    // own at the temporary name; the file system refuses to rename without replacing. The link
    // made instead is of the file the run wrote and checked, wherever that now stands.
    DiskScratch disk;
    const NamedTemporariesOnly named;
    const auto expected = makeNoise (1, 1000, 0.5f);

    setBeforePublishHook ([&] (const juce::File& folder, const juce::String&)
                          {
        const auto temporaries = temporariesIn (folder);
        EXPECT_EQ (temporaries.size(), 1);
        const auto temporary = folder.getChildFile (temporaries[0]);
        EXPECT_EQ (::rename (temporary.getFullPathName().toRawUTF8(), folder.getChildFile ("aside").getFullPathName().toRawUTF8()), 0);
        EXPECT_TRUE (writeNewFile (temporary, "FOREIGN"));
        return EINVAL; });

    juce::String reason;
    const bool published = writeBufferToFile (disk.path().getChildFile ("out.wav"), ".wav", expected, 48000, 24, {}, &reason);
    setBeforePublishHook ({});

    ASSERT_TRUE (published) << reason;
    expectSameAudio (readBackAudio (disk.path().getChildFile ("out.wav")).samples, expected);

    // What the other program made stays where it put it, its name included.
    const auto left = entriesIn (disk.path());
    ASSERT_EQ (left.size(), 3) << left.joinIntoString (", ");
    EXPECT_TRUE (left.contains ("aside") && left.contains ("out.wav"));
}

//==============================================================================
namespace
{
/** A target folder with mono sources below "Sub", and a user's own folder beside it on the same
    file system, with a file in it.
*/
struct UsersFolderFixture
{
    explicit UsersFolderFixture (int files)
    {
        for (int i = 1; i <= files; ++i)
            sources.push_back (project.add ("Sub/m" + juce::String (i).paddedLeft ('0', 2) + ".wav"));

        EXPECT_TRUE (mine.createDirectory().wasOk() && mine.getChildFile ("own.txt").replaceWithText ("the user's own file"));
        mineBefore = folderSnapshot (mine);
    }

    ScratchFolder scratch;
    ProjectFolder project { scratch / "Target" };
    juce::File mine { scratch / "Mine" };
    std::vector<juce::File> sources;
    juce::StringArray mineBefore;
};

const char* const subfolderLost = "Error: a folder in the output folder was moved, deleted or replaced during the run";
}   // namespace

TEST (OutputPublishing, AUsersFolderExchangedIntoTheOutputFolderReceivesNothing)
{
    // Before every second file's turn, the user's own folder is exchanged with a folder of the run
    // (and put back before the next turn). The run publishes only into folders it made: those
    // files fail with the reason, the others are published, and the user's folder is as it was.
    for (const auto* below : { "twl/Mono Files", "twl/Mono Files/Sub" })
    {
        SCOPED_TRACE (below);
        UsersFolderFixture fixture (6);
        const auto folder = fixture.project.file (below);
        bool swapped = false;

        RunHooks hooks;
        hooks.onProgress = [&] (ScanThread&, int done)
        {
            if (swapped || (done % 2 == 0 && folder.isDirectory()))
                swapped = exchange (folder, fixture.mine) != swapped;
        };

        const auto r = runProcessing (fixture.project.root(), fixture.sources, ScanSettings(), hooks);

        if (swapped)
        {
            ASSERT_TRUE (exchange (folder, fixture.mine));
        }

        ASSERT_TRUE (r.ended);
        EXPECT_EQ (folderSnapshot (fixture.mine), fixture.mineBefore);

        juce::StringArray expected;

        for (int i = 1; i <= 6; ++i)
            expected.add ("Processed: " + juce::String (i).paddedLeft ('0', 3) + " m" + juce::String (i).paddedLeft ('0', 2)
                          + ".wav -> Mono -> " + (i % 2 == 0 ? "Copy FAILED" : "Copied"));

        EXPECT_EQ (r.processedLines(), expected);
        EXPECT_EQ (r.lineStartingWith ("Error: "), subfolderLost);
        EXPECT_EQ (r.summaryCount ("Errors"), 3);
        EXPECT_EQ (listFilesBelow (r.outputFolder.getChildFile ("Mono Files/Sub")), (juce::StringArray { "m01.wav", "m03.wav", "m05.wav" }));
    }
}

TEST (OutputPublishing, AUsersFolderExchangedInALoopReceivesNothing)
{
    // Another program exchanges the user's folder with the mono folder over and over while the
    // run goes on: files may fail; the user's folder never receives anything.
    for (const int threads : { 1, 4 })
    {
        SCOPED_TRACE (juce::String (threads) + " thread(s)");
        UsersFolderFixture fixture (16);
        const auto [r, exchanges] = runWhileExchanging (fixture.project.root(), fixture.sources, threads,
                                                        fixture.project.file ("twl/Mono Files"), fixture.mine);

        ASSERT_TRUE (r.ended);
        EXPECT_GT (exchanges, 0);
        EXPECT_EQ (folderSnapshot (fixture.mine), fixture.mineBefore);
        EXPECT_EQ (r.summaryCount ("Errors") + r.outputsWritten, (int) fixture.sources.size());

        for (const auto& o : loggedOutputs (r, fixture.project.root()))
            expectCompleteOutput (o, fixture.project.file ("Sub/" + o.sourceName));
    }
}

TEST (OutputPublishing, FoldersBeyondTheHeldDescriptorsAreStillJudged)
{
    // Past the folders a run may hold open, a folder is known by its identity alone: one swapped
    // for the user's folder is still refused.
    MadeFolders::setHeldOpenLimitForTests (2);
    UsersFolderFixture fixture (0);
    std::vector<juce::File> sources;

    for (const auto* name : { "A/a.wav", "B/b.wav", "C/c.wav", "C/d.wav" })
        sources.push_back (fixture.project.add (name));

    RunHooks hooks;
    hooks.onProgress = [&] (ScanThread&, int done)
    {
        if (done == 4)
        {
            EXPECT_TRUE (exchange (fixture.project.file ("twl/Mono Files/C"), fixture.mine));
        }
    };

    const auto r = runProcessing (fixture.project.root(), sources, ScanSettings(), hooks);
    MadeFolders::setHeldOpenLimitForTests (-1);
    ASSERT_TRUE (exchange (fixture.project.file ("twl/Mono Files/C"), fixture.mine));

    ASSERT_TRUE (r.ended);
    EXPECT_EQ (r.processedLines(), (juce::StringArray { "Processed: 001 a.wav -> Mono -> Copied", "Processed: 002 b.wav -> Mono -> Copied",
                                                        "Processed: 003 c.wav -> Mono -> Copied", "Processed: 004 d.wav -> Mono -> Copy FAILED" }));
    EXPECT_EQ (r.lineStartingWith ("Error: "), subfolderLost);
    EXPECT_EQ (folderSnapshot (fixture.mine), fixture.mineBefore);
}

TEST (OutputPublishing, ARunWithMoreSubfoldersThanTheSoftDescriptorLimitPublishesEveryOutput)
{
    // Every folder a run makes is held open while it runs: a mirrored tree of more folders than the
    // soft limit on open files allows must not run the process out of descriptors.
    struct rlimit before
    {
    };
    ASSERT_EQ (::getrlimit (RLIMIT_NOFILE, &before), 0);
    auto low = before;
    low.rlim_cur = std::min<rlim_t> (before.rlim_max, 256);
    ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &low), 0);

    ScratchFolder scratch;
    ProjectFolder project (scratch.path());
    std::vector<juce::File> sources;
    AudioFileRecipe tiny;
    tiny.seconds = 0.001;

    for (int i = 0; i < 400; ++i)
        sources.push_back (project.add ("F" + juce::String (i / 20) + "/G" + juce::String (i) + "/t.wav", tiny));

    ScanSettings settings;
    settings.detectDupEmpty = false;
    const auto r = runProcessing (scratch.path(), sources, settings, {}, 300000);   // a deadline for a hang only
    ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &before), 0);

    ASSERT_TRUE (r.ended);
    EXPECT_EQ (r.summaryCount ("Errors"), 0);
    EXPECT_EQ (r.outputsWritten, 400);
    EXPECT_EQ (listFilesBelow (r.outputFolder.getChildFile ("Mono Files")).size(), 400);
}

TEST (OutputPublishing, ARunRefusedAsItsTargetIsSwappedSaysWhyAndLeavesNothing)
{
    // Another program exchanges the target folder with a twin over and over while runs start.
    // Each run either finishes (in whichever folder stood at the target's path) or is refused;
    // a refusal for the output folder names its reason, and a refused run leaves no output
    // folder behind in either of the two.
    ScratchFolder scratch;
    ProjectFolder target (scratch / "Target"), twin (scratch / "Twin");
    const auto source = target.add ("a.wav");
    twin.add ("a.wav");
    std::atomic<bool> done { false };
    std::mutex swapping;
    int exchanges = 0;

    std::thread swapper ([&]
                         {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);

        while (! done && std::chrono::steady_clock::now() < deadline)
        {
            {
                const std::lock_guard<std::mutex> one (swapping);

                if (exchange (target.root(), twin.root()))
                    ++exchanges;
            }

            std::this_thread::yield();
        } });

    // Counted while no exchange happens, across both folders, which the swaps only trade places.
    const auto outputFolders = [&]
    {
        const std::lock_guard<std::mutex> still (swapping);
        int count = 0;

        for (const auto& folder : { target.root(), twin.root() })
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
                count += isOutputFolderName (entry.getFile().getFileName().toStdString()) ? 1 : 0;

        return count;
    };

    for (int run = 0; run < 30; ++run)
    {
        const int before = outputFolders();
        const auto r = runProcessing (target.root(), { source }, ScanSettings());
        ASSERT_TRUE (r.ended);

        if (r.errorCalls > 0 && r.errorKind == ScanThread::ErrorKind::outputFolder)
        {
            EXPECT_TRUE (r.errorMessage.startsWith ("Could not create the output folder: ")) << r.errorMessage;
        }

        EXPECT_EQ (outputFolders(), before + r.finishedCalls) << r.errorMessage;
    }

    done = true;
    swapper.join();
    EXPECT_GT (exchanges, 0);
}
