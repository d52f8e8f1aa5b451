#pragma once

// Runs a real processing run on its own thread, with no window and no message loop, and records
// what the worker reported; plus helpers to look at output trees and to prove that sources stayed
// untouched.

#include "engine/platform/OutputLeftovers.h"
#include "pipeline/ScanThread.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <ostream>
#include <vector>

namespace juce
{
/** Lets GoogleTest print string lists in its failure messages, one quoted entry per line. */
inline void PrintTo (const StringArray& lines, std::ostream* out)
{
    *out << "{";

    for (const auto& line : lines)
        *out << "\n    \"" << line << "\"";

    *out << " }";
}
}   // namespace juce

namespace testsupport
{
/** One progress callback. */
struct ProgressCall
{
    int done = 0, total = 0;
    juce::String fileName;
};

/** Everything a run reported through its callbacks. */
struct RunRecord
{
    bool ended = false;        // the thread ended before the deadline
    juce::StringArray lines;   // onLogLine, in order
    std::vector<ProgressCall> progress;
    int outputReadyCalls = 0;
    juce::File outputFolder, logFile;   // from onOutputReady (or onFinished)
    int finishedCalls = 0;
    int outputsWritten = -1, sourceFiles = -1;
    RunOutcome outcome;   // from onFinished
    int errorCalls = 0;
    ScanThread::ErrorKind errorKind = ScanThread::ErrorKind::processing;
    juce::String errorMessage;

    /** The run-log lines that begin with "Processed: ". */
    juce::StringArray processedLines() const;

    /** The value printed after "  " + label (a summary line), or -1. */
    int summaryCount (const juce::String& label) const;

    /** The log line that begins with prefix, or "" when none does. */
    juce::String lineStartingWith (const juce::String& prefix) const;
};

/** Hooks that a test can set; they run on the worker thread, inside the callbacks. */
struct RunHooks
{
    std::function<void (ScanThread&, int done)> onProgress;
    std::function<void (ScanThread&, const juce::String& line)> onLogLine;
    std::function<void (const juce::File& outputFolder)> onOutputReady;

    /** Runs on the calling thread right after the worker started, while it runs. */
    std::function<void (ScanThread&)> whileRunning;

    /** Runs on the calling thread before the worker starts (to set its thread count, say). */
    std::function<void (ScanThread&)> beforeStart;
};

/** Runs one processing run over the files (full paths, in this order) and waits for its thread to
    end, at most timeoutMs; a run that does not end in time fails the test and is stopped.
*/
RunRecord runProcessing (const juce::File& root, const std::vector<juce::File>& files,
                         const ScanSettings& settings, const RunHooks& hooks = {}, int timeoutMs = 120000);

/** runProcessing on a project folder, then the checks that every run must pass: the sources below
    root unchanged byte for byte (see SourceSnapshot) and no temporary file left below root. Fails
    the calling test for each fault; returns the run's record.
*/
RunRecord runProcessingKeepingSources (const juce::File& root, const std::vector<juce::File>& files,
                                       const ScanSettings& settings, const RunHooks& hooks = {});

/** True for a relative path whose file name is a temporary output's (or the older "_temp" form). */
bool isTemporaryOutputPath (const juce::String& relativePath);

/** The temporary outputs below folder (hidden ones included), as relative paths, sorted. */
juce::StringArray temporaryFilesBelow (const juce::File& folder);

/** Every file below folder but the hidden ones, as relative paths with "/" separators (names as
    they are on disk), sorted.
*/
juce::StringArray listFilesBelow (const juce::File& folder);

/** Every file below folder, hidden ones (a temporary output, say) included, as relative paths with
    "/" separators, sorted.
*/
juce::StringArray everyFileBelow (const juce::File& folder);

/** The bytes of every file below a folder (outside its "twl" output folders), to prove later that
    the run read the sources and changed none of them.
*/
class SourceSnapshot
{
public:
    explicit SourceSnapshot (const juce::File& root);

    /** Fails the calling test for every file that changed, vanished or appeared. */
    void expectUnchanged() const;

private:
    juce::File rootFolder;
    std::map<juce::String, juce::MemoryBlock> contents;
    static std::map<juce::String, juce::MemoryBlock> take (const juce::File& root);
};

/** Creates a folder whose full path is exactly totalLength characters long, below base, through
    nested folders of legal name length. Returns it, or a non-existent file when it cannot.
*/
juce::File makeFolderWithPathLength (const juce::File& base, int totalLength);
}   // namespace testsupport
