#pragma once

#include "engine/platform/DescriptorOutputStream.h"
#include "engine/platform/HeldFolder.h"
#include "pipeline/RunCounters.h"
#include "pipeline/ScanSettings.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

class RunLogForcer;

/** One processing run's log: the file in the output folder and the copy of the worker's line
    callback through which every line also reaches the window.

    Each line goes to the file's descriptor as it is written, so a run that is killed keeps every
    line before the kill. The disk is forced about a second after lines were written (on a thread
    of the log's own, so also when no line follows for a long while) and when the log is closed
    (closeRunLog, or the destructor when a run is aborted by an exception): a crash or a failing
    file system loses at most the last second's lines, and a run of many small files forces its
    log no more than once a second.
*/
struct RunLog
{
    RunLog();

    /** Forces what the file holds to the disk and closes it, when closeRunLog has not. */
    ~RunLog();

    juce::File logFile;                                    // the log file
    juce::File root;                                       // the target folder; base of printed paths
    juce::File outputFolder;                               // the run's output folder
    HeldFolder folder;                                     // the folder the log was made in, held open
    std::unique_ptr<DescriptorOutputStream> stream;        // null when the log could not be created
    std::function<void (const juce::String&)> onLogLine;   // every line, as it is written
    int fileNumber = 0;                                    // 1-based position of the reported file
    bool writeFailed = false;                              // a write to the file failed: it stops short
    bool nameLost = false;                                 // at its close, the log's name led elsewhere
    std::unique_ptr<RunLogForcer> forcer;                  // forces written lines, from the first line
    bool forcingStarted = false;                           // the first line was written
    juce::uint32 lastForcedMs = 0;                         // the last force made here, when no forcer could start

    JUCE_DECLARE_NON_COPYABLE (RunLog)
};

/** Writes line + "\n" to the log file (UTF-8, straight to its descriptor) while its stream is
    healthy, then hands the line to onLogLine. The first write that fails (the stream's write
    returns false, or the stream's status turns to failure) sets writeFailed and sends, after the
    line, one warning to onLogLine only: "WARNING: Could not write log file: " + the log file's
    path + " (" + the reason + ")". Later lines reach only onLogLine. A force to the disk that
    failed since the last line counts as a failed write.
*/
void writeLogLine (RunLog& log, const juce::String& line);

/** Ends the log's file: stops the forcing, forces it to the disk and closes it. Before the
    close it looks in the held folder whether the log's name still leads to the file this run
    wrote; when not (moved, deleted or replaced meanwhile) it sets nameLost. A failed sync or close
    counts as a failed write, with the same one warning. Does nothing without an open file.
*/
void closeRunLog (RunLog& log);

/** True when the log file does not hold every line of the run: it could not be created, or a
    write to it failed.
*/
bool isRunLogIncomplete (const RunLog& log);

/** The 15 header lines: banner, start time, output folder and the run's settings. */
void writeRunLogHeader (RunLog& log, const ScanSettings& settings);

/** What one file's block reports. Without analysis values (totalChunks 0) the analysis line reads
    "Analysis: n/a"; an output that is juce::File() is not printed.
*/
struct FileReportFacts
{
    int sampleRate = 0;   // Hz
    int bitDepth = 0;     // 0 prints "Unknown"
    int channels = 0;
    double durationSeconds = 0.0;
    int activeChunks = 0;   // the stereo analysis' chunk counts and medians
    int silentChunks = 0;
    int totalChunks = 0;
    double correlation = 0.0;
    double sideMidDb = 0.0;
    juce::String decision;
    juce::String failureReason;   // "Error: " line after the decision, when set
    juce::File monoOutput;        // "Output (Mono): " line, when set
    juce::File stereoOutput;      // "Output (Stereo): " line, when set
};

/** One file's block: the "Processed: " line, path, format facts, analysis, decision, the reason of
    a failure ("Error: " + reason) and outputs.
*/
void writeFileReport (RunLog& log, const juce::File& source, const FileReportFacts& facts);

/** The short block of a file that could not be opened or read: "-> Read FAILED" and the message. */
void writeReadFailureReport (RunLog& log, const juce::File& source, const juce::String& message);

/** The short block of a file that was not processed because the run's output folder has been
    moved or deleted: "-> Write FAILED" and that nothing is written outside that folder.
*/
void writeOutputFolderLostReport (RunLog& log, const juce::File& source);

/** The short block of the file that a stop interrupted: "-> Stopped by user", and that no output
    of it was published. A stop is not the file's failure and counts as no error.
*/
void writeStoppedFileReport (RunLog& log, const juce::File& source);

/** The 21 summary lines: counters, output rate and depth, finish time, output folder and log file
    (an empty `logFile`: the log could not be created, and the line says so instead of a path).
    The last line says the process completed, or, when the user stopped the run before its last
    file, that it was stopped.
*/
void writeRunSummary (RunLog& log, const RunCounters& counters, const juce::String& sampleRateText,
                      const juce::String& bitDepthText, const juce::File& outputFolder,
                      const juce::File& logFile, bool stoppedByUser = false);

/** "1st March 2025 at 09.05": day of month with its English ordinal, English month name, year and
    24-hour time, whatever the locale.
*/
juce::String formatDateWithOrdinal (juce::Time time);

/** The summary's rate text: "preserved original" below 1 Hz, else kHz, whole ("48k") or with one
    decimal ("44.1k").
*/
juce::String formatSampleRateText (int targetSampleRate);

/** "n/a" for no outputs, "24bit" when every output has one depth, else "mixed". */
juce::String formatBitDepthSummary (const std::vector<int>& depths);

/** "/" + target folder name + "/" + relative path for files inside the target folder, "/" + name
    for the folder itself, else the full path; names as they are on disk (a backslash in a name
    stays a backslash), control characters escaped.
*/
juce::String relativePathForReport (const RunLog& log, const juce::File& file);

/** The value in fixed notation with exactly `decimals` digits after the point ("-50.0", "0.9900"),
    independent of the locale.
*/
juce::String formatFixed (double value, int decimals);

/** "%Y-%m-%d %H.%M.%S" of the local time, for the log file's name. */
juce::String formatLogFileStamp (juce::Time time);
