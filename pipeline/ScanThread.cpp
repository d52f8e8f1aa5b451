#include "pipeline/ScanThread.h"

#include "engine/BufferOps.h"
#include "engine/LRPairFinder.h"
#include "engine/Validation.h"
#include "pipeline/FileDecisions.h"
#include "pipeline/RunLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <new>

namespace
{
// Something stands at the path: a file, a folder, or a link even when it leads nowhere (a
// dangling link would make creating a folder of that name fail).
bool somethingExistsAt (const juce::File& f)
{
    struct stat info;
    const auto path = f.getFullPathName();
    return ::access (path.toRawUTF8(), F_OK) == 0 || ::lstat (path.toRawUTF8(), &info) == 0;
}

juce::File firstFreeOutputFolder (const juce::File& root)
{
    auto candidate = root.getChildFile ("twl");

    for (int i = 2; somethingExistsAt (candidate); ++i)
        candidate = root.getChildFile ("twl_" + juce::String (i));

    return candidate;
}
} // namespace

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

void ScanThread::processFiles()
{
    if (stopRequested())
        return;

    auto refuse = [this] (ErrorKind kind, const juce::String& message)
    {
        if (onError)
            onError (kind, message);
    };

    // Everything is checked before anything is created, so a refused run leaves no folder behind.
    for (const auto& path : files)
    {
        const juce::File file (path);
        juce::String error;
        checkRewriteCompatibility (error, formatManager, file, settings, false);

        if (juce::Thread::currentThreadShouldExit())
            return;

        if (error.isNotEmpty())
            return refuse (ErrorKind::processing, file.getFileName() + ": " + error);
    }

    LRPairScan scan;

    if (settings.joinLRMonoPairs)
    {
        std::vector<juce::File> fileObjects (files.begin(), files.end());
        scan = findLRPairs (formatManager, fileObjects, root, true);

        for (const auto& pair : scan.pairs)
        {
            for (const auto& member : { pair.left, pair.right })
            {
                juce::String error;
                checkRewriteCompatibility (error, formatManager, member, settings, true);

                if (juce::Thread::currentThreadShouldExit())
                    return;

                if (error.isNotEmpty())
                    return refuse (ErrorKind::processing, member.getFileName() + ": " + error);
            }
        }

        for (const auto& pair : scan.pairs)
            if (pairTooLargeForMemory (pair, settings.targetSampleRate))
                return refuse (ErrorKind::processing,
                               pair.left.getFileName() + " + " + pair.right.getFileName()
                                   + ": L/R pair is too large for safe joining. Disable L/R joining or use shorter files.");
    }

    // Output folders.
    const auto outputFolder = firstFreeOutputFolder (root);
    outputFolder.createDirectory();

    if (! outputFolder.isDirectory())
        return refuse (ErrorKind::outputFolder, "Could not create the output folder.");

    auto monoFolder = outputFolder;
    auto stereoFolder = outputFolder;

    if (! settings.keepSameFolder)
    {
        monoFolder = outputFolder.getChildFile ("Mono Files");
        stereoFolder = outputFolder.getChildFile ("Stereo Files");
        monoFolder.createDirectory();
        stereoFolder.createDirectory();

        if (! monoFolder.isDirectory() || ! stereoFolder.isDirectory())
            return refuse (ErrorKind::outputFolder, "Could not create the output folder.");
    }

    // Run log; a log that cannot be created costs the file, never the run.
    const auto logFile = outputFolder.getChildFile ("twl log " + formatLogFileStamp (juce::Time::getCurrentTime()) + ".txt");
    RunLog log;
    log.logFile = logFile;
    log.root = root;
    log.outputFolder = outputFolder;
    log.onLogLine = onLogLine;
    logFile.getParentDirectory().createDirectory();
    log.stream = logFile.createOutputStream (32768);

    if (log.stream == nullptr || ! log.stream->getStatus().wasOk())
    {
        log.stream.reset();

        if (onLogLine)
            onLogLine ("WARNING: Could not create log file: " + logFile.getFullPathName());
    }

    writeRunLogHeader (log, settings);

    if (onOutputReady)
        onOutputReady (outputFolder, logFile);

    const int total = (int) files.size();

    if (total == 0)
    {
        writeLogLine (log, "No supported audio files found.");
        writeRunSummary (log, RunCounters(), formatSampleRateText (settings.targetSampleRate), "n/a", outputFolder, logFile);

        if (onFinished)
            onFinished (outputFolder, logFile, 0, 0);

        return;
    }

    RunContext run (settings, files, formatManager, log);
    run.root = root;
    run.monoFolder = monoFolder;
    run.stereoFolder = stereoFolder;

    if (settings.joinLRMonoPairs)
    {
        run.pairs = scan.pairs;

        for (const auto& pair : run.pairs)
        {
            run.pairMembers.insert (pair.left.getFullPathName());
            run.pairMembers.insert (pair.right.getFullPathName());
            run.pairByLeft.emplace (pair.left.getFullPathName(), pair);
        }
    }

    for (int i = 0; i < total; ++i)
    {
        if (stopRequested())
            break;

        log.fileNumber = i + 1;

        if (onProgress)
            onProgress (i + 1, total, juce::File (files[(size_t) i]).getFileName());

        if (! processOneFile (run, i))
            break;
    }

    writeRunSummary (log, run.counters, formatSampleRateText (settings.targetSampleRate),
                     formatBitDepthSummary (run.writtenBitDepths), outputFolder, logFile);

    if (onFinished)
        onFinished (outputFolder, logFile, run.counters.outputsWritten, total);
}
