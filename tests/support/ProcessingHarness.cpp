/*
 * Runs one ScanThread for a test and records what its callbacks reported, then checks source
 * folders around such runs. runProcessing has every callback write into a RunRecord under a mutex,
 * forwards some of them to the test's RunHooks, starts the worker and waits with a timeout.
 * runProcessingKeepingSources adds a byte-for-byte SourceSnapshot before and after the run, plus a
 * search for leftover temporary outputs. The listing helpers return sorted paths relative to a
 * folder, and makeFolderWithPathLength nests folders to reach an exact path length.
 */
#include "tests/support/ProcessingHarness.h"

#include "engine/LiteralPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

namespace testsupport
{
juce::StringArray RunRecord::processedLines() const
{
    juce::StringArray result;

    for (const auto& line : lines)
        if (line.startsWith ("Processed: "))
            result.add (line);

    return result;
}

// The first line indented by two spaces is used. For example, label "Written" on "  Written: 3"
// gives 3. The result is -1 when no such line exists, and 0 when the text after the last ": " is
// not a number.
int RunRecord::summaryCount (const juce::String& label) const
{
    const auto line = lineStartingWith ("  " + label + ": ");
    return line.isEmpty() ? -1 : line.fromLastOccurrenceOf (": ", false, false).getIntValue();
}

juce::String RunRecord::lineStartingWith (const juce::String& prefix) const
{
    for (const auto& line : lines)
        if (line.startsWith (prefix))
            return line;

    return {};
}

RunRecord runProcessing (const juce::File& root, const std::vector<juce::File>& files,
                         const ScanSettings& settings, const RunHooks& hooks, int timeoutMs)
{
    std::vector<juce::String> paths;

    for (const auto& f : files)
        paths.push_back (f.getFullPathName());

    RunRecord record;
    std::mutex lock;   // the callbacks run on the worker; the record is read after it ended
    auto thread = std::make_unique<ScanThread> (root, paths, settings);
    auto* worker = thread.get();

    // The callbacks capture record, lock and hooks by reference, so they are valid only while this
    // function runs. That is why it waits for the worker to exit before returning.
    thread->onLogLine = [&] (const juce::String& line)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            record.lines.add (line);
        }

        // Hooks are called after the guard is released, so a slow hook never holds the lock.
        if (hooks.onLogLine)
            hooks.onLogLine (*worker, line);
    };
    thread->onProgress = [&] (int done, int total, const juce::String& name)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            record.progress.push_back ({ done, total, name });
        }

        if (hooks.onProgress)
            hooks.onProgress (*worker, done);
    };
    thread->onOutputReady = [&] (const juce::File& folder, const juce::File& log)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            ++record.outputReadyCalls;
            record.outputFolder = folder;
            record.logFile = log;
        }

        if (hooks.onOutputReady)
            hooks.onOutputReady (folder);
    };
    // onFinished and onError are not forwarded to the hooks. The counters let a test check how
    // often each one fired.
    thread->onFinished = [&] (const juce::File& folder, const juce::File& log, int written, int sources, const RunOutcome& outcome)
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++record.finishedCalls;
        record.outcome = outcome;
        record.outputFolder = folder;
        record.logFile = log;
        record.outputsWritten = written;
        record.sourceFiles = sources;
    };
    thread->onError = [&] (ScanThread::ErrorKind kind, const juce::String& message)
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++record.errorCalls;
        record.errorKind = kind;
        record.errorMessage = message;
    };

    // beforeStart sees the worker before its thread starts, so it can change settings without
    // racing it.
    if (hooks.beforeStart)
        hooks.beforeStart (*thread);

    thread->startThread (juce::Thread::Priority::normal);

    if (hooks.whileRunning)
        hooks.whileRunning (*thread);

    // The timeout counts only from when whileRunning returns.
    record.ended = thread->waitForThreadToExit (timeoutMs);

    if (! record.ended)
    {
        ADD_FAILURE() << "the processing run did not end within " << timeoutMs << " ms";
        // Both the cancel flag and the thread's exit signal are set, then up to 30 s more is
        // allowed.
        thread->cancel = true;
        thread->signalThreadShouldExit();

        // A worker that ignores its stop would hang the destructor: end the test program instead.
        if (! thread->waitForThreadToExit (30000))
            std::abort();
    }

    // The worker is destroyed before returning, so no callback can reach the local record
    // afterwards.
    thread.reset();
    return record;
}

bool isTemporaryOutputPath (const juce::String& relativePath)
{
    // A path counts as temporary when its file name passes isTemporaryOutputName or when "_temp"
    // appears anywhere in it, folder names included.
    return isTemporaryOutputName (relativePath.fromLastOccurrenceOf ("/", false, false).toStdString())
           || relativePath.contains ("_temp");
}

RunRecord runProcessingKeepingSources (const juce::File& root, const std::vector<juce::File>& files,
                                       const ScanSettings& settings, const RunHooks& hooks)
{
    // The snapshot is taken before the run and compared after it. Changed, vanished and new files
    // each add a failure.
    SourceSnapshot before (root);
    auto record = runProcessing (root, files, settings, hooks);
    before.expectUnchanged();

    for (const auto& path : temporaryFilesBelow (root))
        ADD_FAILURE() << "left behind: " << path;

    return record;
}

juce::StringArray temporaryFilesBelow (const juce::File& folder)
{
    juce::StringArray result;

    // Hidden files too: that is where temporary outputs stand.
    for (const auto& path : everyFileBelow (folder))
        if (isTemporaryOutputPath (path))
            result.add (path);

    return result;
}

namespace
{
juce::StringArray relativePathsBelow (const juce::File& folder, int whatToLookFor)
{
    juce::StringArray result;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", whatToLookFor))
        result.add (pathBelowFolder (folder, entry.getFile()));

    // The sort is case-sensitive, so the order is the same from run to run.
    result.sort (false);
    return result;
}
}   // namespace

juce::StringArray listFilesBelow (const juce::File& folder)
{
    return relativePathsBelow (folder, juce::File::findFiles | juce::File::ignoreHiddenFiles);
}

juce::StringArray everyFileBelow (const juce::File& folder)
{
    return relativePathsBelow (folder, juce::File::findFiles);
}

//==============================================================================
SourceSnapshot::SourceSnapshot (const juce::File& root)
    : rootFolder (root), contents (take (root))
{
}

std::map<juce::String, juce::MemoryBlock> SourceSnapshot::take (const juce::File& root)
{
    std::map<juce::String, juce::MemoryBlock> result;

    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
    {
        const auto relative = entry.getFile().getRelativePathFrom (root);

        // Relative paths starting with "twl" in any case are left out, whether they name a file or
        // lie inside such a folder, so those may change freely.
        if (relative.startsWithIgnoreCase ("twl"))
            continue;

        entry.getFile().loadFileAsData (result[relative]);
    }

    return result;
}

void SourceSnapshot::expectUnchanged() const
{
    const auto now = take (rootFolder);

    for (const auto& [path, bytes] : contents)
    {
        const auto found = now.find (path);

        if (found == now.end())
            ADD_FAILURE() << "source vanished: " << path;
        else if (found->second != bytes)
            ADD_FAILURE() << "source changed: " << path;
    }

    // This second pass catches files that were absent from the first snapshot.
    for (const auto& entry : now)
        if (contents.count (entry.first) == 0)
            ADD_FAILURE() << "a file appeared among the sources: " << entry.first;
}

//==============================================================================
juce::File makeFolderWithPathLength (const juce::File& base, int totalLength)
{
    auto folder = base;

    while (folder.getFullPathName().length() < totalLength)
    {
        // Worked example for a base of length 10 and a target of 500: the loop adds 200 ("left" is
        // 489), then 200 ("left" is 288), then 87. The path lengths go 211, 412, 500.
        const int left = totalLength - folder.getFullPathName().length() - 1;   // minus the "/"
        // Keep every name legal (at most 255 bytes) and never leave a remainder too short to use.
        const int nameLength = left > 200 ? juce::jmin (200, left - 10) : left;

        // The name length falls below 1 when the path is exactly one character short, since a
        // separator alone cannot fill the gap. The result is then an empty File.
        if (nameLength < 1)
            return {};

        folder = folder.getChildFile (juce::String::repeatedString ("d", nameLength));

        if (! folder.createDirectory())
            return {};
    }

    // A base already longer than the target skips the loop and also gives an empty File.
    return folder.getFullPathName().length() == totalLength ? folder : juce::File();
}
}   // namespace testsupport
