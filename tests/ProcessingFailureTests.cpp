// Processing runs that are refused, stopped or hit by failures: what is reported, what is left on
// disk, and that the sources stay byte-identical whatever happens.

#include "engine/BufferOps.h"
#include "engine/platform/DescriptorInputStream.h"
#include "engine/platform/HeldFolder.h"
#include "engine/platform/ProcessSignals.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/PublishingFixtures.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <signal.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace
{
juce::StringArray outputFolderNames (const juce::File& root)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (root, false, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName().startsWithIgnoreCase ("twl"))
            names.add (entry.getFile().getFileName());

    names.sort (false);
    return names;
}

AudioFileRecipe recipe (Signal signal, double seconds = 0.25)
{
    AudioFileRecipe s;
    s.signal = signal;
    s.seconds = seconds;
    return s;
}

class ProcessingFailure : public ::testing::Test
{
protected:
    RunRecord process (const std::vector<juce::File>& files, const ScanSettings& settings, const RunHooks& hooks = {})
    {
        return runProcessingKeepingSources (project.root(), files, settings, hooks);
    }

    ScratchFolder scratch;
    ProjectFolder project { scratch.path() };
};

/** What a stopped run's log says of the stop: the interrupted file's block (when a file was cut
    short), no error for it, and a last line that says the run was stopped, not completed.
*/
void expectStoppedLog (const RunRecord& r, const juce::String& interrupted, const juce::String& relativePath)
{
    const auto at = r.lines.indexOf ("Processed: " + interrupted + " -> Stopped by user");
    ASSERT_GE (at, 0) << r.lines.joinIntoString ("\n");
    ASSERT_LT (at + 4, r.lines.size());
    EXPECT_EQ (r.lines[at + 1], "Path: /" + r.outputFolder.getParentDirectory().getFileName() + "/" + relativePath);
    EXPECT_EQ (r.lines[at + 2], "Decision: Stopped by user; no output of this file was published");
    EXPECT_EQ (r.lines[at + 3], "");
    EXPECT_EQ (r.lines[at + 4], "");
    EXPECT_EQ (r.lines[at + 5], juce::String::repeatedString ("=", 60));   // the summary follows at once
    EXPECT_EQ (r.summaryCount ("Errors"), 0);
    EXPECT_EQ (r.lines[r.lines.size() - 1], "Tamvox trimwell | Process stopped by user.");
    EXPECT_EQ (r.lines.indexOf ("Tamvox trimwell | Process complete."), -1);

    // The log file holds what the window was sent, line for line.
    EXPECT_EQ (r.logFile.loadFileAsString(), r.lines.joinIntoString ("\n") + "\n");
}

struct MemoryBudgetOverride
{
    explicit MemoryBudgetOverride (int mb) { setMemoryBudgetForTests (mb); }
    ~MemoryBudgetOverride() { setMemoryBudgetForTests (0); }
};
}   // namespace

//==============================================================================
TEST_F (ProcessingFailure, RefusedBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* name;
        std::function<std::vector<juce::File> (ProjectFolder&)> makeFiles;
        bool joinPairs;
        int budgetMB;   // 0: the machine's own
        juce::String message;
    };

    const Case cases[] = {
        { "damaged file",
          [] (ProjectFolder& p)
          {
              return std::vector<juce::File> { p.add ("a.wav"), p.addText ("b.wav", "not audio at all"), p.add ("c.wav") };
          },
          false, 0, "b.wav: Could not open audio file." },
        { "file deleted after the preflight",
          [] (ProjectFolder& p)
          { return std::vector<juce::File> { p.add ("a.wav"), p.file ("gone.wav") }; },
          false, 0, "gone.wav: Could not open audio file." },
        { "pair member that would lose precision",
          [] (ProjectFolder& p)
          {
              AudioFileRecipe s;
              s.bitsPerSample = 32;
              s.floatingPoint = false;
              const auto pair = p.addLRPair ("Piano L.wav", "Piano R.wav", 4800, 4800, s);
              return std::vector<juce::File> { pair.first, pair.second };
          },
          true, 0,
          "Piano L.wav: 32-bit integer audio cannot be rewritten with Bit depth set to Preserve without losing precision. "
          "Choose 16-bit, 24-bit or WAV 32-bit float explicitly; unchanged files can still be copied." },
        { "pair over the memory budget",
          [] (ProjectFolder& p)
          {
              // 30000 samples pass the per-file checks of a 1 MiB budget, but joining needs 1.4 MB.
              const auto pair = p.addLRPair ("Sub/Piano L.wav", "Sub/Piano R.wav", 30000, 30000);
              return std::vector<juce::File> { p.add ("a.wav"), pair.first, pair.second };
          },
          true, 1,
          "Piano L.wav + Piano R.wav: L/R pair is too large for safe joining. Disable L/R joining or use shorter files." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder folder;
        ProjectFolder p (folder.path());
        const auto files = c.makeFiles (p);
        ScanSettings settings;
        settings.joinLRMonoPairs = c.joinPairs;

        SourceSnapshot before (folder.path());
        RunRecord r;
        {
            MemoryBudgetOverride budget (c.budgetMB);
            r = runProcessing (folder.path(), files, settings);
        }
        before.expectUnchanged();

        ASSERT_TRUE (r.ended);
        EXPECT_EQ (r.errorCalls, 1);
        EXPECT_EQ (r.errorKind, ScanThread::ErrorKind::processing);
        EXPECT_EQ (r.errorMessage, c.message);
        EXPECT_EQ (r.finishedCalls, 0);
        EXPECT_EQ (r.outputReadyCalls, 0);
        EXPECT_TRUE (r.lines.isEmpty());
        EXPECT_TRUE (r.progress.empty());
        EXPECT_TRUE (outputFolderNames (folder.path()).isEmpty());
    }
}

TEST_F (ProcessingFailure, OutputFolderThatCannotBeCreated)
{
    // Path length stops root as well as anyone: a target folder so deep that the output folder's
    // path (or its "Mono Files" below) passes the system's limit while the sources still fit.
    struct Case
    {
        int rootLength;
        bool withFile;
        juce::StringArray foldersLeft;
    };

    const Case cases[] = {
        { 4093, false, {} },   // ".../twl" is 4097 characters
        { 4085, true, {} },    // ".../a.wav" fits, ".../twl/Mono Files" does not: "twl" goes again
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rootLength);
        ScratchFolder folder;
        const auto root = makeFolderWithPathLength (folder.path(), c.rootLength);
        ASSERT_TRUE (root.isDirectory());

        std::vector<juce::File> files;

        if (c.withFile)
        {
            ProjectFolder p (root);
            files.push_back (p.add ("a.wav"));
        }

        SourceSnapshot before (root);
        const auto r = runProcessing (root, files, ScanSettings());
        before.expectUnchanged();

        ASSERT_TRUE (r.ended);
        EXPECT_EQ (r.errorCalls, 1);
        EXPECT_EQ (r.errorKind, ScanThread::ErrorKind::outputFolder);
        EXPECT_EQ (r.errorMessage, "Could not create the output folder: the output's path is too long for the file system.");
        EXPECT_EQ (r.finishedCalls, 0);
        EXPECT_EQ (r.outputReadyCalls, 0);
        EXPECT_EQ (outputFolderNames (root), c.foldersLeft);

        if (c.withFile)
        {
            EXPECT_TRUE (listFilesBelow (root.getChildFile ("twl")).isEmpty());
        }
    }
}

TEST_F (ProcessingFailure, LogFileThatCannotBeCreatedOnlyWarns)
{
    // The outputs' paths fit the system's limit; the log file's longer name does not.
    const auto root = makeFolderWithPathLength (scratch.path(), 4066);
    ASSERT_TRUE (root.isDirectory());
    ProjectFolder p (root);
    const auto a = p.add ("a.wav");

    ScanSettings settings;
    settings.keepSameFolder = true;
    SourceSnapshot before (root);
    const auto r = runProcessing (root, { a }, settings);
    before.expectUnchanged();

    ASSERT_TRUE (r.ended);
    ASSERT_EQ (r.finishedCalls, 1);
    EXPECT_EQ (r.errorCalls, 0);
    EXPECT_EQ (r.outputReadyCalls, 1);
    ASSERT_FALSE (r.lines.isEmpty());
    EXPECT_EQ (r.lines[0], "WARNING: Could not create log file: " + r.logFile.getFullPathName());
    EXPECT_EQ (r.lines[2], "Tamvox trimwell run log");
    EXPECT_EQ (r.processedLines(), juce::StringArray { "Processed: 001 a.wav -> Mono -> Copied" });
    EXPECT_EQ (r.lines[r.lines.size() - 1], "Tamvox trimwell | Process complete.");
    // The summary points to no log that is not there.
    EXPECT_TRUE (r.lines.contains ("Log file: none, it could not be created"));
    EXPECT_FALSE (r.lines.joinIntoString ("\n").contains ("Log file: /"));
    EXPECT_EQ (r.outputsWritten, 1);
    EXPECT_FALSE (r.logFile.exists());
    EXPECT_TRUE (r.outcome.logIncomplete);
    EXPECT_TRUE (r.outcome.logNotMade);
    EXPECT_EQ (r.outcome.errors, 0);
    EXPECT_FALSE (r.outcome.outputFolderLost);
    EXPECT_EQ (listFilesBelow (root.getChildFile ("twl")), juce::StringArray { "a.wav" });
    EXPECT_EQ (testsupport::readBytes (root.getChildFile ("twl/a.wav")), testsupport::readBytes (a));
}

TEST_F (ProcessingFailure, EmptyFileListStillLogsASummary)
{
    const auto r = process ({}, ScanSettings());

    ASSERT_EQ (r.finishedCalls, 1);
    EXPECT_EQ (r.outputsWritten, 0);
    EXPECT_EQ (r.sourceFiles, 0);
    EXPECT_TRUE (r.progress.empty());
    ASSERT_EQ (r.lines.size(), 15 + 1 + 21);
    EXPECT_EQ (r.lines[15], "No supported audio files found.");
    EXPECT_EQ (r.lineStartingWith ("  Errors: "), "  Errors: 0");
    EXPECT_EQ (r.lineStartingWith ("  Output sample rate: "), "  Output sample rate: preserved original");
    EXPECT_EQ (r.lineStartingWith ("  Output bitrate: "), "  Output bitrate: n/a");
    EXPECT_EQ (r.logFile.loadFileAsString(), r.lines.joinIntoString ("\n") + "\n");
    EXPECT_TRUE (r.logFile.getFileName().startsWith ("twl log "));
    EXPECT_TRUE (scratch.path().getChildFile ("twl/Mono Files").isDirectory());
    EXPECT_TRUE (scratch.path().getChildFile ("twl/Stereo Files").isDirectory());
}

TEST_F (ProcessingFailure, TakenOutputFolderNames)
{
    // A second run over the same target, and files or folders already holding the names.
    struct Case
    {
        std::function<void (ProjectFolder&)> prepare;
        int runs;
        juce::String lastFolder;
    };

    const Case cases[] = {
        { [] (ProjectFolder&) {}, 2, "twl_2" },
        { [] (ProjectFolder& p)
          { p.addText ("twl", "a file, not a folder"); },
          1, "twl_2" },
        { [] (ProjectFolder& p)
          { p.addText ("twl", "x"); p.addFolder ("twl_2"); },
          1, "twl_3" },
        { [] (ProjectFolder& p)
          { p.addLink ("twl", p.file ("nowhere")); },
          1, "twl_2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lastFolder);
        ScratchFolder folder;
        ProjectFolder p (folder.path());
        const std::vector<juce::File> files { p.add ("a.wav"), p.add ("b.wav", recipe (Signal::dualMono)) };
        c.prepare (p);

        SourceSnapshot before (folder.path());
        RunRecord r;

        for (int i = 0; i < c.runs; ++i)
            r = runProcessing (folder.path(), files, ScanSettings());

        before.expectUnchanged();
        ASSERT_EQ (r.finishedCalls, 1);
        EXPECT_EQ (r.outputFolder, folder.path().getChildFile (c.lastFolder));
        EXPECT_EQ (r.processedLines(), (juce::StringArray { "Processed: 001 a.wav -> Mono -> Copied",
                                                            "Processed: 002 b.wav -> Dual mono -> Converted to mono" }));
        EXPECT_TRUE (r.outputFolder.getChildFile ("Mono Files/a.wav").existsAsFile());
        EXPECT_TRUE (r.outputFolder.getChildFile ("Mono Files/b.wav").existsAsFile());

        if (c.runs == 2)   // the first run's outputs stay as they were
        {
            EXPECT_TRUE (folder.path().getChildFile ("twl/Mono Files/b.wav").existsAsFile());
        }
    }
}

//==============================================================================
TEST_F (ProcessingFailure, FileStandingWhereAFolderMustBeMade)
{
    // Nothing moved: a file stands where an output's folder must go, put there by another program
    // or written by the run itself ("a.aiff" becomes "Stereo Files/a.wav", and then the source
    // folder "a.wav" needs a folder of that name).
    const juce::String reason = "Error: a file stands where the output's folder should be";

    {
        SCOPED_TRACE ("another program's file");
        const std::vector<juce::File> files { project.add ("b.wav"), project.add ("Sub/a.wav"),
                                              project.add ("Sub/d.wav", recipe (Signal::dualMono)) };
        RunHooks hooks;
        hooks.onOutputReady = [] (const juce::File& out)
        { out.getChildFile ("Mono Files/Sub").replaceWithText ("in the way"); };

        const auto r = process (files, ScanSettings(), hooks);

        ASSERT_EQ (r.finishedCalls, 1);
        EXPECT_EQ (r.processedLines(), (juce::StringArray { "Processed: 001 b.wav -> Mono -> Copied",
                                                            "Processed: 002 a.wav -> Mono -> Copy FAILED",
                                                            "Processed: 003 d.wav -> Dual mono -> Conversion FAILED" }));
        EXPECT_EQ (r.lines[r.lines.indexOf ("Decision: Mono -> Copy FAILED") + 1], reason);
        EXPECT_EQ (r.lines[r.lines.indexOf ("Decision: Dual mono -> Conversion FAILED") + 1], reason);
        EXPECT_EQ (r.summaryCount ("Errors"), 2);
        EXPECT_EQ (r.summaryCount ("Mono files copied"), 1);
        EXPECT_EQ (r.summaryCount ("File converted to mono"), 0);
        EXPECT_EQ (r.outputsWritten, 1);
        EXPECT_EQ (listFilesBelow (r.outputFolder.getChildFile ("Mono Files")), (juce::StringArray { "Sub", "b.wav" }));
    }

    {
        SCOPED_TRACE ("the run's own output");
        const std::vector<juce::File> files { project.add ("Own/a.aiff", recipe (Signal::stereo)),
                                              project.add ("Own/a.wav/x.wav", recipe (Signal::stereo)) };
        ScanSettings settings;
        settings.preserveOriginalFormat = false;

        const auto r = process (files, settings);

        ASSERT_EQ (r.finishedCalls, 1);
        EXPECT_EQ (r.processedLines(), (juce::StringArray { "Processed: 001 a.aiff -> Stereo -> Rewritten",
                                                            "Processed: 002 x.wav -> Stereo -> Copy FAILED" }));
        EXPECT_EQ (r.lineStartingWith ("Error: "), reason);
        EXPECT_EQ (r.summaryCount ("Errors"), 1);
        EXPECT_EQ (listFilesBelow (r.outputFolder.getChildFile ("Stereo Files/Own")), juce::StringArray { "a.wav" });
    }
}

TEST_F (ProcessingFailure, CopyOntoSomethingAlreadyThereIsAFailure)
{
    // A dangling link put at the output's place after its name was chosen, right before the
    // publish: the copy must not pass through it, and the file must not be reported as copied.
    const auto a = project.add ("a.wav");
    setBeforePublishHook ([&] (const juce::File& folder, const juce::String& name)
                          {
        EXPECT_TRUE (scratch.path().getChildFile ("nowhere").createSymbolicLink (childFileLiterally (folder, name), false));
        return 0; });

    const auto r = process ({ a }, ScanSettings());
    setBeforePublishHook ({});

    ASSERT_EQ (r.finishedCalls, 1);
    EXPECT_EQ (r.processedLines(), juce::StringArray { "Processed: 001 a.wav -> Mono -> Copy FAILED" });
    EXPECT_EQ (r.lineStartingWith ("Decision: "), "Decision: Mono -> Copy FAILED");
    EXPECT_EQ (r.lineStartingWith ("Error: "), "Error: a file of that name already exists");
    EXPECT_EQ (r.lineStartingWith ("Output (Mono): "), "");
    EXPECT_EQ (r.summaryCount ("Errors"), 1);
    EXPECT_EQ (r.summaryCount ("Mono files copied"), 0);
    EXPECT_EQ (r.outputsWritten, 0);
    EXPECT_EQ (r.lineStartingWith ("  Output bitrate: "), "  Output bitrate: n/a");
    EXPECT_TRUE (r.outputFolder.getChildFile ("Mono Files/a.wav").isSymbolicLink());
    EXPECT_FALSE (scratch.path().getChildFile ("nowhere").exists());
}

TEST_F (ProcessingFailure, FilesThatVanishDuringTheRun)
{
    // A file deleted after the re-validation, and a pair member deleted before its pair's turn:
    // each is an error of its own, and the run goes on.
    const auto gone = project.add ("gone.wav");
    const auto pair = project.addLRPair ("Piano L.wav", "Piano R.wav", 4800, 4800);
    const auto last = project.add ("z.wav");
    ScanSettings settings;
    settings.joinLRMonoPairs = true;

    RunHooks hooks;
    hooks.onProgress = [&] (ScanThread&, int done)
    {
        if (done == 1)
            gone.deleteFile();
        else if (done == 2)
            pair.second.deleteFile();
    };

    const auto r = runProcessing (scratch.path(), { gone, pair.first, pair.second, last }, settings, hooks);

    ASSERT_EQ (r.finishedCalls, 1);
    EXPECT_EQ (r.progress.size(), 4u);
    EXPECT_EQ (r.processedLines(), (juce::StringArray { "Processed: 001 gone.wav -> Read FAILED",
                                                        "Processed: 002 Piano L.wav -> L/R mono pair -> Join FAILED",
                                                        "Processed: 004 z.wav -> Mono -> Copied" }));
    EXPECT_EQ (r.lineStartingWith ("Decision: Error"), "Decision: Error: could not create audio reader");
    EXPECT_EQ (r.summaryCount ("Errors"), 2);
    EXPECT_EQ (r.outputsWritten, 1);
    EXPECT_EQ (listFilesBelow (r.outputFolder.getChildFile ("Stereo Files")), juce::StringArray());
    EXPECT_EQ (r.outcome.errors, 2);
    EXPECT_FALSE (r.outcome.outputFolderLost);
    EXPECT_FALSE (r.outcome.logIncomplete);
    EXPECT_TRUE (pair.first.existsAsFile());
}

//==============================================================================
TEST_F (ProcessingFailure, StopMidFile)
{
    // A stop that arrives at the start of a file's turn: the engine's first poll of the exit flag
    // within that file sees it, so the file publishes no output, its block says it was stopped by
    // the user (not a failure, no error counted), and the loop ends.
    const std::vector<juce::File> files { project.add ("a.wav"), project.add ("b.wav", recipe (Signal::dualMono, 20.0)),
                                          project.add ("c.wav") };
    RunHooks hooks;
    hooks.onProgress = [] (ScanThread& worker, int done)
    {
        if (done == 2)
        {
            worker.cancel = true;
            worker.signalThreadShouldExit();
        }
    };

    const auto r = process (files, ScanSettings(), hooks);

    ASSERT_TRUE (r.ended);
    ASSERT_EQ (r.finishedCalls, 1);
    EXPECT_EQ (r.errorCalls, 0);
    EXPECT_EQ (r.progress.size(), 2u);
    EXPECT_EQ (r.processedLines(), (juce::StringArray { "Processed: 001 a.wav -> Mono -> Copied",
                                                        "Processed: 002 b.wav -> Stopped by user" }));
    expectStoppedLog (r, "002 b.wav", "b.wav");
    EXPECT_EQ (r.summaryCount ("Mono files copied"), 1);
    EXPECT_EQ (r.outputsWritten, 1);
    EXPECT_EQ (r.sourceFiles, 3);
    EXPECT_EQ (listFilesBelow (r.outputFolder), (juce::StringArray { "Mono Files/a.wav", r.logFile.getFileName() }));
}

TEST_F (ProcessingFailure, StopBetweenFilesEndsWithoutAnInterruptedFile)
{
    // The stop lands after a file was published and is seen before the next one begins: no file
    // was cut short, but the run did not complete either.
    const std::vector<juce::File> files { project.add ("a.wav"), project.add ("b.wav") };
    RunHooks hooks;
    hooks.onProgress = [] (ScanThread& worker, int done)
    {
        if (done == 1)
            worker.cancel = true;   // the loop's own flag: the engine goes on with the file
    };

    const auto r = process (files, ScanSettings(), hooks);

    ASSERT_EQ (r.finishedCalls, 1);
    EXPECT_EQ (r.processedLines(), juce::StringArray { "Processed: 001 a.wav -> Mono -> Copied" });
    EXPECT_EQ (r.summaryCount ("Errors"), 0);
    EXPECT_EQ (r.lines[r.lines.size() - 2], juce::String::repeatedString ("=", 60));
    EXPECT_EQ (r.lines[r.lines.size() - 1], "Tamvox trimwell | Process stopped by user.");
}

TEST_F (ProcessingFailure, StopAtTheRunsEndEitherStopsItOrIsToldItIsComplete)
{
    // A STOP that arrives after the last file's turn began must not be lost between the run and
    // the window: either the run takes it and its log ends stopped, or the run had already decided
    // to end complete, refuses it, and its log says complete. Never a stop that the log denies.
    struct Case
    {
        const char* name;
        const char* stopAtLine;   // the log line during which STOP is pressed
        bool taken;
        const char* lastLine;
    };
    const Case cases[] = {
        { "after the last file's block", "Processed: 002 b.wav -> Mono -> Copied", true,
          "Tamvox trimwell | Process stopped by user." },
        { "during the summary", "Deets", false, "Tamvox trimwell | Process complete." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder folder;
        ProjectFolder here (folder.path());
        const std::vector<juce::File> files { here.add ("a.wav"), here.add ("b.wav") };
        std::atomic<int> answers { 0 }, taken { 0 };

        RunHooks hooks;
        hooks.onLogLine = [&] (ScanThread& worker, const juce::String& line)
        {
            if (line != c.stopAtLine)
                return;

            ++answers;
            taken += worker.requestStop() ? 1 : 0;
            // A second press gives the same answer.
            taken += worker.requestStop() ? 1 : 0;
        };

        const auto r = runProcessing (folder.path(), files, ScanSettings(), hooks);

        ASSERT_TRUE (r.ended);
        EXPECT_EQ (answers.load(), 1);
        EXPECT_EQ (taken.load(), c.taken ? 2 : 0);
        ASSERT_EQ (r.finishedCalls, 1);
        EXPECT_EQ (r.outputsWritten, 2);
        EXPECT_EQ (r.summaryCount ("Errors"), 0);
        EXPECT_EQ (r.lines[r.lines.size() - 1], c.lastLine);
    }
}

TEST_F (ProcessingFailure, StopWhileEachKindOfOutputIsWritten)
{
    // The stop comes from another thread the moment the interrupted file's output shows up in the
    // output folder (its temporary file), so it lands while the output is being written: a copy,
    // a streamed rewrite, an in-memory conversion and a join. Before, each of these read
    // "... FAILED" and counted an error; the run then claimed to be complete.
    struct Stage
    {
        const char* name;
        const char* middle;   // the interrupted file, between two short ones; "" for an L/R pair
        Signal signal;
        double rate;
        std::function<void (ScanSettings&)> configure;
    };

    const Stage stages[] = {
        { "copy", "b.wav", Signal::stereo, 48000.0, [] (ScanSettings&) {} },
        { "streamed rewrite", "b.flac", Signal::mono, 48000.0, [] (ScanSettings& s)
          { s.targetBitDepth = 16; } },
        { "in-memory conversion", "b.flac", Signal::dualMono, 44100.0, [] (ScanSettings& s)
          { s.targetSampleRate = 48000; } },
        { "join", "", Signal::mono, 48000.0, [] (ScanSettings& s)
          { s.joinLRMonoPairs = true; } },
    };

    // The output shows up as its temporary file's name: named ones, as on file systems without
    // unnamed files.
    const NamedTemporariesOnly named;

    for (const auto& stage : stages)
    {
        SCOPED_TRACE (stage.name);
        ScratchFolder folder;
        ProjectFolder p (folder.path());
        AudioFileRecipe longRecipe;
        longRecipe.signal = stage.signal;
        longRecipe.seconds = 180.0;
        longRecipe.sampleRate = stage.rate;

        const juce::String interrupted = *stage.middle != 0 ? stage.middle : "b_L.flac";
        std::vector<juce::File> files { p.add ("a.wav") };

        if (*stage.middle != 0)
        {
            files.push_back (p.add (stage.middle, longRecipe));
        }
        else
        {
            const auto pair = p.addLRPair ("b_L.flac", "b_R.flac", 180 * 48000, 180 * 48000, longRecipe);
            files.insert (files.end(), { pair.first, pair.second });
        }

        files.push_back (p.add ("c.wav"));
        ScanSettings settings;
        settings.detectClipped = false;
        settings.detectDupEmpty = false;
        stage.configure (settings);

        // The output folder's files when the interrupted file's turn begins; the first new one
        // after that is its output being written.
        std::mutex lock;
        std::optional<juce::StringArray> atTurn;
        RunHooks hooks;
        hooks.onProgress = [&] (ScanThread&, int done)
        {
            if (done == 2)
            {
                const std::lock_guard<std::mutex> guard (lock);
                atTurn = everyFileBelow (folder.path().getChildFile ("twl"));
            }
        };
        hooks.whileRunning = [&] (ScanThread& worker)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);

            while (std::chrono::steady_clock::now() < deadline && worker.isThreadRunning())
            {
                {
                    const std::lock_guard<std::mutex> guard (lock);

                    if (atTurn && everyFileBelow (folder.path().getChildFile ("twl")).size() > atTurn->size())
                        break;
                }

                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }

            worker.cancel = true;
            worker.signalThreadShouldExit();
        };

        const auto r = runProcessingKeepingSources (folder.path(), files, settings, hooks);

        ASSERT_TRUE (r.ended);
        ASSERT_EQ (r.finishedCalls, 1);
        EXPECT_EQ (r.processedLines().size(), 2) << r.lines.joinIntoString ("\n");
        EXPECT_EQ (r.processedLines()[1], "Processed: 002 " + interrupted + " -> Stopped by user");
        expectStoppedLog (r, "002 " + interrupted, interrupted);
        EXPECT_EQ (r.outputsWritten, 1);

        // Only the first file's output and the log are left: nothing of the interrupted file.
        EXPECT_EQ (everyFileBelow (r.outputFolder).size(), 2) << everyFileBelow (r.outputFolder).joinIntoString ("\n");
    }
}

TEST_F (ProcessingFailure, StopWhileAFileIsWritten)
{
    // The stop comes from another thread while a long rewrite runs (a peak pass, then the write):
    // whenever it lands, the file is either complete and reported so, or absent and reported as
    // stopped by the user; nothing half written or temporary stays.
    const std::vector<juce::File> files { project.add ("a.wav"), project.add ("b.wav", recipe (Signal::mono, 180.0)),
                                          project.add ("c.wav") };
    ScanSettings settings;
    settings.detectClipped = false;
    settings.normaliseOn = true;

    std::atomic<int> started { 0 };
    RunHooks hooks;
    hooks.onProgress = [&] (ScanThread&, int done)
    { started = done; };
    hooks.whileRunning = [&] (ScanThread& worker)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

        while (started < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        worker.cancel = true;
        worker.signalThreadShouldExit();
    };

    const auto r = process (files, settings, hooks);

    ASSERT_TRUE (r.ended);
    ASSERT_EQ (r.finishedCalls, 1);
    EXPECT_EQ (r.sourceFiles, 3);
    const auto processed = r.processedLines();
    ASSERT_GE (processed.size(), 1);
    EXPECT_EQ (processed[0], "Processed: 001 a.wav -> Mono -> Rewritten");

    const auto b = r.outputFolder.getChildFile ("Mono Files/b.wav");

    if (processed.size() >= 2 && processed[1] == "Processed: 002 b.wav -> Mono -> Rewritten")
    {
        EXPECT_EQ (readWithJuce (b).getNumSamples(), 180 * 48000);
    }
    else
    {
        EXPECT_FALSE (b.exists());
        ASSERT_EQ (processed.size(), 2);
        expectStoppedLog (r, "002 b.wav", "b.wav");
    }

    // A stop is never an error, and unless the run reached its end it did not complete.
    EXPECT_EQ (r.summaryCount ("Errors"), 0);

    if (processed.size() < 3)
    {
        EXPECT_EQ (r.lines[r.lines.size() - 1], "Tamvox trimwell | Process stopped by user.");
    }
}

TEST_F (ProcessingFailure, DiskFillingUpMidRun)
{
    // A file-size limit in a child process stands in for a full disk: writes past it fail with
    // EFBIG (SIGXFSZ ignored as at start-up), for root too. The 2.9 MB stereo copy and the 1.4 MB mono
    // conversion cannot fit under 1 MiB; the small files around them can.
    const std::vector<juce::File> files { project.add ("a.wav"), project.add ("big.wav", recipe (Signal::stereo, 10.0)),
                                          project.add ("dual.wav", recipe (Signal::dualMono, 10.0)), project.add ("z.wav") };
    SourceSnapshot before (scratch.path());

    const pid_t child = fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        ignoreWriteFailureSignals();
        const rlimit limit { 1 << 20, 1 << 20 };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        const auto r = runProcessing (scratch.path(), files, ScanSettings());
        ::_exit (r.ended && r.finishedCalls == 1 ? 0 : 3);
    }

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);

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

    ASSERT_TRUE (WIFEXITED (status));
    ASSERT_EQ (WEXITSTATUS (status), 0);
    before.expectUnchanged();

    const auto out = scratch.path().getChildFile ("twl");
    const auto logs = out.findChildFiles (juce::File::findFiles, false, "twl log *.txt");
    ASSERT_EQ (logs.size(), 1);
    juce::StringArray lines;
    lines.addLines (logs[0].loadFileAsString());

    juce::StringArray processed;

    for (const auto& line : lines)
        if (line.startsWith ("Processed: ") || line.startsWith ("  Errors: ") || line.startsWith ("  Mono files copied: "))
            processed.add (line);

    EXPECT_EQ (processed, (juce::StringArray { "Processed: 001 a.wav -> Mono -> Copied",
                                               "Processed: 002 big.wav -> Stereo -> Copy FAILED",
                                               "Processed: 003 dual.wav -> Dual mono -> Conversion FAILED",
                                               "Processed: 004 z.wav -> Mono -> Copied",
                                               "  Mono files copied: 2", "  Errors: 2" }));
    EXPECT_EQ (listFilesBelow (out.getChildFile ("Mono Files")), (juce::StringArray { "a.wav", "z.wav" }));
    EXPECT_EQ (listFilesBelow (out.getChildFile ("Stereo Files")), juce::StringArray());

    EXPECT_EQ (temporaryFilesBelow (scratch.path()), juce::StringArray());
}

//==============================================================================
TEST_F (ProcessingFailure, OutputFolderMovedOrDeletedMidRun)
{
    // Once the run's output folder is gone from where the run made it (the target moved, the
    // output folder moved or deleted), nothing is published any more and nothing is made again at
    // the old path: every file left fails with the reason in its block.
    enum class Action
    {
        moveTarget,
        moveOutputFolder,
        deleteOutputFolder
    };

    struct Case
    {
        const char* name;
        Action action;
        bool duringSecondFile;   // at the open of the second file's source, else before its turn
    };

    const Case cases[] = {
        { "target moved", Action::moveTarget, false },
        { "output folder moved", Action::moveOutputFolder, false },
        { "output folder deleted", Action::deleteOutputFolder, false },
        { "output folder moved while a file is handled", Action::moveOutputFolder, true },
    };

    const juce::String lostDecision = "Decision: Not processed: the output folder was moved or deleted during the run; "
                                      "nothing is written outside it";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder base;
        const auto target = base / "Target";
        ProjectFolder folder (target);
        std::vector<juce::File> files;

        for (const char* name : { "a.wav", "b.wav", "c.wav", "d.wav" })
            files.push_back (folder.add (name));

        const auto output = target.getChildFile ("twl");
        const auto moved = c.action == Action::moveTarget ? base / "Moved/twl" : base / "Moved";

        const auto act = [&]
        {
            if (c.action == Action::moveTarget)
                EXPECT_TRUE (target.moveFileTo (base / "Moved"));
            else if (c.action == Action::moveOutputFolder)
                EXPECT_TRUE (output.moveFileTo (moved));
            else
                EXPECT_TRUE (output.deleteRecursively());
        };

        ScanThread* worker = nullptr;
        std::atomic<bool> acted { false };
        RunHooks hooks;
        hooks.beforeStart = [&worker] (ScanThread& t)
        { worker = &t; };
        hooks.onProgress = [&] (ScanThread&, int done)
        {
            if (done == 2 && ! c.duringSecondFile)
                act();
        };

        if (c.duringSecondFile)
            setBeforeSourceOpenHook ([&] (const juce::File& f)
                                     {
                // At b.wav's turn (its checks before the run come before the folder exists).
                if (f == files[1] && juce::Thread::getCurrentThread() == worker && output.isDirectory() && ! acted.exchange (true))
                    act(); });

        const auto r = runProcessing (target, files, ScanSettings(), hooks);
        setBeforeSourceOpenHook ({});

        ASSERT_TRUE (r.ended);
        ASSERT_EQ (r.finishedCalls, 1);
        EXPECT_EQ (r.outputsWritten, 1);
        EXPECT_EQ (r.summaryCount ("Errors"), 3);
        EXPECT_EQ (r.outcome.errors, 3);
        EXPECT_TRUE (r.outcome.outputFolderLost);
        EXPECT_EQ (r.processedLines(), (juce::StringArray { "Processed: 001 a.wav -> Mono -> Copied",
                                                            c.duringSecondFile ? "Processed: 002 b.wav -> Mono -> Copy FAILED"
                                                                               : "Processed: 002 b.wav -> Write FAILED",
                                                            "Processed: 003 c.wav -> Write FAILED",
                                                            "Processed: 004 d.wav -> Write FAILED" }));
        EXPECT_TRUE (r.lines.contains (lostDecision));

        // Nothing was made again where the folder was.
        EXPECT_FALSE (output.exists());

        if (c.action == Action::moveTarget)
        {
            EXPECT_FALSE (target.exists());
        }

        // What the run published before stays with its log, wherever the folder went.
        if (c.action != Action::deleteOutputFolder)
        {
            const auto logName = r.logFile.getFileName();
            auto expected = juce::StringArray { juce::String ("Mono Files/a.wav"), logName };
            expected.sort (false);
            EXPECT_EQ (everyFileBelow (moved), expected);
            EXPECT_TRUE (juce::StringArray::fromLines (moved.getChildFile (logName).loadFileAsString()).contains (lostDecision));
        }
    }
}

TEST_F (ProcessingFailure, OutputFolderMovedAfterTheLastFileIsToldAtTheEnd)
{
    // No file's turn saw the folder gone, so no block says so: the end still does.
    const std::vector<juce::File> files { project.add ("a.wav"), project.add ("b.wav") };
    const auto output = scratch.path().getChildFile ("twl");
    const auto moved = scratch.path().getChildFile ("elsewhere");

    RunHooks hooks;
    hooks.onLogLine = [&] (ScanThread&, const juce::String& line)
    {
        if (line == "Deets")
        {
            EXPECT_TRUE (output.moveFileTo (moved));
        }
    };

    const auto r = runProcessing (scratch.path(), files, ScanSettings(), hooks);

    ASSERT_EQ (r.finishedCalls, 1);
    EXPECT_EQ (r.outputsWritten, 2);
    EXPECT_EQ (r.outcome.errors, 0);
    EXPECT_TRUE (r.outcome.outputFolderLost);
    EXPECT_FALSE (r.outcome.logIncomplete);
    EXPECT_TRUE (moved.getChildFile (r.logFile.getFileName()).existsAsFile());
}

namespace
{
/** A small tmpfs mounted on a folder for the life of the object, where the system allows it. */
struct SmallFileSystem
{
    SmallFileSystem (const juce::File& folder, const char* options)
        : mountPoint (folder)
    {
        mountPoint.createDirectory();
        mounted = ::mount ("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, options) == 0;
        error = errno;
    }

    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    /** Fills the file system with one file outside the target, then gives `keep` bytes back. */
    bool fillLeaving (juce::int64 keep)
    {
        const auto path = (mountPoint.getFullPathName() + "/ballast").toStdString();
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);

        if (fd < 0)
            return false;

        std::vector<char> block (4096, 'x');
        juce::int64 size = 0;

        for (ssize_t n; (n = ::write (fd, block.data(), block.size())) > 0;)
            size += n;

        const bool ok = errno == ENOSPC && size > keep && ::ftruncate (fd, (off_t) (size - keep)) == 0;
        ::close (fd);
        return ok;
    }

    juce::File mountPoint;
    bool mounted = false;
    int error = 0;
};
}   // namespace

TEST_F (ProcessingFailure, RunLogOnAFileSystemThatFillsUp)
{
    // The sources fit; then the file system is filled but for one page, so the header fits and
    // the rest of the log, like every output, does not.
    SmallFileSystem small (scratch / "small", "size=3m");

    if (! small.mounted)
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::generic_category().message (small.error);

    const auto target = small.mountPoint.getChildFile ("Target");
    ProjectFolder folder (target);
    std::vector<juce::File> files;

    for (int i = 0; i < 40; ++i)
        files.push_back (folder.add ("take " + juce::String (i).paddedLeft ('0', 2) + ".wav"));

    SourceSnapshot before (target);
    ASSERT_TRUE (small.fillLeaving (4096));

    const auto r = runProcessing (target, files, ScanSettings());
    before.expectUnchanged();

    ASSERT_TRUE (r.ended);
    ASSERT_EQ (r.finishedCalls, 1);
    EXPECT_EQ (r.errorCalls, 0);

    // One warning, with the log's path and the system's reason, to the window only; every line of
    // the run still reaches the window, to the summary's last.
    juce::StringArray warnings, logLines;

    for (const auto& line : r.lines)
        (line.startsWith ("WARNING: ") ? warnings : logLines).add (line);

    EXPECT_EQ (warnings, juce::StringArray { "WARNING: Could not write log file: " + r.logFile.getFullPathName() + " (No space left on device)" });
    EXPECT_EQ (r.processedLines().size(), (int) files.size());
    EXPECT_EQ (r.lines[r.lines.size() - 1], "Tamvox trimwell | Process complete.");
    EXPECT_TRUE (r.outcome.logIncomplete);
    EXPECT_EQ (r.outcome.errors, r.summaryCount ("Errors"));
    EXPECT_GT (r.outcome.errors, 0);
    EXPECT_FALSE (r.outcome.outputFolderLost);

    // The file holds the start of the run's lines and stops short; nothing is in it twice.
    const auto onDisk = r.logFile.loadFileAsString();
    const auto whole = logLines.joinIntoString ("\n") + "\n";
    EXPECT_TRUE (onDisk.startsWith ("=")) << onDisk.substring (0, 200);
    EXPECT_TRUE (whole.startsWith (onDisk));
    EXPECT_LT (onDisk.length(), whole.length());
    EXPECT_EQ (temporaryFilesBelow (target), juce::StringArray());
}
