#include "pipeline/ScanThread.h"

#include "engine/LiteralPaths.h"
#include "engine/Validation.h"
#include "engine/platform/DescriptorInputStream.h"
#include "engine/platform/FolderListing.h"
#include "engine/platform/OutputLeftovers.h"
#include "pipeline/FileDecisions.h"
#include "pipeline/FileStamp.h"
#include "pipeline/PairMemoryGuard.h"
#include "pipeline/RunLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace
{
/** A helper's re-validation of one file, with the stamp of the file it held open for its reads;
    error is empty when the helper left the file to the run's own thread.
*/
struct AheadVerdict
{
    FileStamp stamp;
    std::optional<juce::String> error;
};

// Something stands at the path: a file, a folder, or a link even when it leads nowhere (a
// dangling link would make creating a folder of that name fail).
bool somethingExistsAt (const juce::File& f)
{
    struct stat info;
    const auto path = f.getFullPathName();
    return ::access (path.toRawUTF8(), F_OK) == 0 || ::lstat (path.toRawUTF8(), &info) == 0;
}

void addPairs (RunContext& run, std::vector<LRPair> pairs)
{
    run.pairs = std::move (pairs);

    for (const auto& pair : run.pairs)
    {
        run.pairMembers.insert (pair.left.getFullPathName());
        run.pairMembers.insert (pair.right.getFullPathName());
        run.pairByLeft.emplace (pair.left.getFullPathName(), pair);
    }
}

// A file's name as the window shows it: a line break or other control character in it is escaped,
// so it cannot split the message or status line it stands in.
juce::String shownName (const juce::File& f)
{
    return escapeControlCharacters (f.getFileName());
}

std::function<void (int)>& fileTurnHook()
{
    static std::function<void (int)> hook;
    return hook;
}

void callFileTurnHook (int fileNumber)
{
    if (auto& hook = fileTurnHook())
        hook (fileNumber);
}

}   // namespace

void setFileTurnHook (std::function<void (int fileNumber)> hook)
{
    fileTurnHook() = std::move (hook);
}

//==============================================================================
ScanThread::ScanThread (juce::File rootFolder, std::vector<juce::String> fileList, ScanSettings runSettings)
    : juce::Thread ("Tamvox_trimwell_ScanThread"),
      root (std::move (rootFolder)),
      files (std::move (fileList)),
      settings (runSettings)
{
    formatManager.registerBasicFormats();
}

ScanThread::~ScanThread()
{
    cancel = true;
    signalThreadShouldExit();
    stopThread (-1);
}

void ScanThread::run()
{
    try
    {
        processFiles();
    }
    catch (const std::bad_alloc&)
    {
        if (onError)
            onError (ErrorKind::processing,
                     "Not enough memory to finish safely. Completed outputs are retained; the incomplete file was not published.");
    }
}

bool ScanThread::stopRequested() const
{
    return cancel.load() || threadShouldExit();
}

bool ScanThread::requestStop()
{
    int expected = running;

    if (! endState.compare_exchange_strong (expected, stopTaken) && expected != stopTaken)
        return false;

    cancel = true;
    signalThreadShouldExit();
    return true;
}

bool ScanThread::stopTakenBeforeTheEnd()
{
    int expected = running;
    return ! endState.compare_exchange_strong (expected, endingComplete);
}

void ScanThread::refuse (ErrorKind kind, const juce::String& message)
{
    if (onError)
        onError (kind, message);
}

bool ScanThread::checkForRun (const juce::File& file, bool pairMember, std::optional<juce::String> known)
{
    juce::String error;

    if (known)
        error = *known;
    else
        checkRewriteCompatibility (error, formatManager, file, settings, pairMember);

    if (juce::Thread::currentThreadShouldExit())
        return false;

    if (error.isNotEmpty())
    {
        refuse (ErrorKind::processing, shownName (file) + ": " + error);
        return false;
    }

    return true;
}

bool ScanThread::revalidate (LRPairScan& scan)
{
    return revalidateFiles() && (! settings.joinLRMonoPairs || revalidatePairs (scan));
}

bool ScanThread::revalidateFiles()
{
    // The files are checked at once on helpers; the first objection in list order refuses.
    // A helper's verdict counts only for the file it judged: one replaced or changed since is
    // judged again here, as a one-thread run judges it at its turn.
    const int total = (int) files.size();
    const int threads = lookAheadThreads (threadCount, total);
    LookAhead<AheadVerdict> ahead (threads, total, 4 * threads, [this] (int i, juce::AudioFormatManager& formats)
                                   {
        const juce::File file (files[(size_t) i]);
        AheadVerdict verdict;

        if (! liesBelowFolder (root, file))
            return verdict;

        // Every read of the check is of the file held and stamped here. A pipe or a device is not
        // held (opening it may wait for ever): such a path is left to this thread.
        const HeldSource held (file);
        verdict.stamp = stampOf (held);

        if (held.isOpen())
        {
            juce::String error;
            verdict.error = checkRewriteCompatibility (error, formats, file, settings, false);
        }

        if (onAheadVerdict)
            onAheadVerdict (i);

        return verdict; });

    for (int i = 0; i < total; ++i)
    {
        const juce::File file (files[(size_t) i]);
        auto verdict = ahead.take (i);

        // Never read: its turn fails it with a block of its own.
        if (! liesBelowFolder (root, file))
            continue;

        // Judged while held here: the helper's verdict counts only when it judged this very file
        // (the same stamp, both from open descriptors), else the file is judged again.
        const HeldSource held (file);
        std::optional<juce::String> known;

        if (verdict && verdict->error && held.isOpen() && verdict->stamp == stampOf (held))
            known = std::move (verdict->error);

        if (! checkForRun (file, false, std::move (known)))
            return false;
    }

    return true;
}

bool ScanThread::revalidatePairs (LRPairScan& scan)
{
    std::vector<juce::File> fileObjects (files.begin(), files.end());
    scan = findLRPairs (formatManager, fileObjects, root, true);

    // A joined member is always rewritten.
    for (const auto& pair : scan.pairs)
    {
        for (const auto& member : { pair.left, pair.right })
        {
            const HeldSource held (member);

            if (! checkForRun (member, true, std::nullopt))
                return false;
        }
    }

    for (const auto& pair : scan.pairs)
    {
        if (pairTooLargeForMemory (pair, settings.targetSampleRate))
        {
            refuse (ErrorKind::processing,
                    shownName (pair.left) + " + " + shownName (pair.right)
                        + ": L/R pair is too large for safe joining. Disable L/R joining or use shorter files.");
            return false;
        }
    }

    return true;
}

std::unique_ptr<OutputFolderClaim> ScanThread::createOutputFolders (juce::File& monoFolder, juce::File& stereoFolder)
{
    // The first name under which nothing stands, created by a call that fails when something
    // does: another run that chose the same name at the same moment gets the folder, this run the
    // next free name.
    std::unique_ptr<OutputFolderClaim> claim;
    juce::String reason;

    for (int i = 1; claim == nullptr; ++i)
    {
        const auto candidate = childFileLiterally (root, i == 1 ? juce::String ("twl") : "twl_" + juce::String (i));

        if (somethingExistsAt (candidate))
            continue;

        if (onOutputFolderChosen)
            onOutputFolderChosen (candidate);

        claim = OutputFolderClaim::createNew (candidate, &reason);

        if (claim == nullptr && errno != EEXIST)
            break;
    }

    if (claim == nullptr)
    {
        refuseOutputFolder (reason);
        return {};
    }

    const auto outputFolder = claim->getFolder();
    monoFolder = outputFolder;
    stereoFolder = outputFolder;

    if (! settings.keepSameFolder)
    {
        monoFolder = childFileLiterally (outputFolder, "Mono Files");
        stereoFolder = childFileLiterally (outputFolder, "Stereo Files");

        if (! claim->createFolderBelow (monoFolder, &reason) || ! claim->createFolderBelow (stereoFolder, &reason))
        {
            // A refused run leaves nothing of its own behind.
            claim->removeMadeFolders();
            refuseOutputFolder (reason);
            return {};
        }
    }

    return claim;
}

void ScanThread::refuseOutputFolder (const juce::String& reason)
{
    refuse (ErrorKind::outputFolder,
            reason.isEmpty() ? juce::String ("Could not create the output folder.")
                             : "Could not create the output folder: " + reason + ".");
}

void ScanThread::openRunLog (RunLog& log, const juce::File& outputFolder)
{
    log.logFile = childFileLiterally (outputFolder, "twl log " + formatLogFileStamp (juce::Time::getCurrentTime()) + ".txt");
    log.root = root;
    log.outputFolder = outputFolder;
    log.onLogLine = onLogLine;

    // The log belongs in the run's own folder, reached from the descriptor the run holds: a new
    // file, never one that stands there already, never through a link.
    // The folder stays held with the log, to find at the end whether the name still leads to it.
    juce::String reason;
    log.folder = openOutputFolderFor (log.logFile, reason);
    const int fd = log.folder.isOpen() ? log.folder.createNewFile (log.logFile.getFileName().toStdString()) : -1;

    if (fd >= 0)
        log.stream = std::make_unique<DescriptorOutputStream> (fd);

    if (log.stream == nullptr || ! log.stream->getStatus().wasOk())
    {
        log.stream.reset();

        if (onLogLine)
            onLogLine ("WARNING: Could not create log file: " + escapeControlCharacters (log.logFile.getFullPathName()));
    }
}

bool ScanThread::processEveryFile (RunContext& run, const OutputFolderClaim& claim, bool& folderLost)
{
    const int total = (int) files.size();

    // Helpers read and analyse the next files; decisions, names, writes, the log and the counters
    // stay on this thread, in file order. Pairs are read whole here, one at a time.
    const int threads = lookAheadThreads (threadCount, total);
    LookAhead<RunProbe> ahead (threads, total, 2 * threads, [this, &run] (int i, juce::AudioFormatManager& formats)
                               {
        const juce::File file (files[(size_t) i]);

        if (! liesBelowFolder (root, file) || (settings.joinLRMonoPairs && run.pairMembers.count (file.getFullPathName()) > 0))
            return RunProbe {};

        return probeRunFile (formats, file, settings); });
    run.lookAhead = &ahead;

    bool stopped = false;

    for (int i = 0; i < total && ! stopped; ++i)
    {
        callFileTurnHook (i + 1);

        if (stopRequested())
        {
            stopped = true;
            break;
        }

        run.log.fileNumber = i + 1;

        if (onProgress)
            onProgress (i + 1, total, shownName (juce::File (files[(size_t) i])));

        // Once the output folder has been moved or deleted, nothing more can be published: every
        // file left fails at once (the right member of a pair still has no block of its own).
        if (! claim.isInPlace())
        {
            folderLost = true;
            const auto& path = files[(size_t) i];

            if (! settings.joinLRMonoPairs || run.pairMembers.count (path) == 0 || run.pairByLeft.count (path) > 0)
            {
                writeOutputFolderLostReport (run.log, juce::File (path));
                ++run.counters.errors;
            }

            continue;
        }

        stopped = ! processOneFile (run, i);
    }

    run.lookAhead = nullptr;
    return stopped;
}

void ScanThread::processFiles()
{
    if (stopRequested())
        return;

    // Everything is checked before anything is created, so a refused run leaves no folder behind.
    LRPairScan scan;

    if (! revalidate (scan))
        return;

    juce::File monoFolder, stereoFolder;
    const auto claim = createOutputFolders (monoFolder, stereoFolder);

    if (claim == nullptr)
        return;

    // Everything this run writes goes into the folder it created and still holds open, and the
    // folder's lock keeps other runs' sweeps away from it.
    const auto& outputFolder = claim->getFolder();
    const OutputFolderClaim::PublishScope publishing (*claim);

    RunLog log;
    openRunLog (log, outputFolder);
    writeRunLogHeader (log, settings);

    if (onOutputReady)
        onOutputReady (outputFolder, log.logFile);

    // The unfinished files of killed runs in the earlier output folders, which no live run
    // claims, go now; a stop ends the sweep where it stands.
    LeftoverSweepOptions sweep;
    sweep.shouldStop = [this]
    { return stopRequested(); };
    removeOutputLeftovers (root, sweep);

    RunContext run (settings, files, formatManager, log);
    run.root = root;
    run.monoFolder = monoFolder;
    run.stereoFolder = stereoFolder;
    addPairs (run, std::move (scan.pairs));

    bool stopped = false;
    bool folderLost = false;

    if (files.empty())
        writeLogLine (log, "No supported audio files found.");
    else
        stopped = processEveryFile (run, *claim, folderLost);

    callFileTurnHook ((int) files.size() + 1);

    // A STOP that came after the last file's turn began still ends the run as stopped, so the log
    // and the window never disagree: either it was taken here, or the window is told the run is
    // already ending complete.
    if (stopTakenBeforeTheEnd())
        stopped = true;

    // With no output the depth text is "n/a", as for an empty list.
    writeRunSummary (log, run.counters, formatSampleRateText (settings.targetSampleRate),
                     formatBitDepthSummary (run.writtenBitDepths), outputFolder,
                     log.stream != nullptr ? log.logFile : juce::File(), stopped);

    // The log is forced to the disk and closed before the window hears of the end. The folder
    // may also have gone after the last file's turn, taking the log with it.
    closeRunLog (log);
    RunOutcome outcome;
    outcome.errors = run.counters.errors;
    outcome.outputFolderLost = folderLost || ! claim->isInPlace();
    outcome.logIncomplete = isRunLogIncomplete (log);
    outcome.logNotMade = log.stream == nullptr;
    outcome.logGone = log.nameLost;

    if (onFinished)
        onFinished (outputFolder, log.logFile, run.counters.outputsWritten, (int) files.size(), outcome);
}
