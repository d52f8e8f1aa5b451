#include "pipeline/RunLog.h"

#include "engine/LiteralPaths.h"
#include "engine/platform/FolderListing.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <iomanip>
#include <locale>
#include <sstream>
#include <system_error>

namespace
{
const juce::String ruleLine = juce::String::repeatedString ("=", 60);

// Our own table: month names in the log are English whatever the locale or translations say.
const char* const monthNames[] = { "January", "February", "March", "April", "May", "June", "July",
                                   "August", "September", "October", "November", "December" };

juce::String padded (long long value, int digits)
{
    return juce::String (value).paddedLeft ('0', digits);
}

juce::String onOff (bool on)
{
    return on ? "ON" : "OFF";
}

juce::String durationText (double seconds)
{
    const long long ms = std::llround (std::max (0.0, seconds) * 1000.0);
    const long long h = ms / 3600000;
    const long long m = (ms / 60000) % 60;
    const long long s = (ms / 1000) % 60;

    if (h > 0)
        return juce::String (h) + "h" + padded (m, 2) + "m" + padded (s, 2) + "s";

    if (m > 0)
        return juce::String (m) + "m" + padded (s, 2) + "s";

    return juce::String (s) + "s";
}

// The system's words for the failure (the stream keeps them in its status, else errno), else ours.
juce::String writeFailureReason (const DescriptorOutputStream& stream, int error)
{
    const auto& status = stream.getStatus();

    if (status.failed() && status.getErrorMessage().isNotEmpty())
        return status.getErrorMessage();

    if (error != 0)
        return juce::String (std::generic_category().message (error));

    return "not every byte reached the file";
}

juce::String writeFailureWarning (const RunLog& log, int error)
{
    return "WARNING: Could not write log file: " + escapeControlCharacters (log.logFile.getFullPathName()) + " ("
           + writeFailureReason (*log.stream, error) + ")";
}

juce::String processedLine (const RunLog& log, const juce::File& source, const juce::String& outcome)
{
    return "Processed: " + padded (log.fileNumber, 3) + " " + escapeControlCharacters (source.getFileName()) + " -> " + outcome;
}
}   // namespace

//==============================================================================
/** Forces a log's file to the disk about a second after lines were written to it, on a thread of
    its own: lines then wait at most a second, also when the run works on one long file for
    minutes, and the file is forced at most once a second, however many lines it gets.
    The owner notes every written line (linesWritten) and stops it before the descriptor closes.
*/
class RunLogForcer
{
public:
    /** Starts the thread; throws when it cannot be started. */
    explicit RunLogForcer (int descriptor)
        : fd (descriptor), lastForce (std::chrono::steady_clock::now())
    {
        thread = std::thread ([this]
                              { run(); });
    }

    ~RunLogForcer() { stop(); }

    /** Lines were written: they are forced within about a second. Cheap: the thread is woken
        only for the first line since its last force.
    */
    void linesWritten()
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (! pending)
        {
            pending = true;
            wake.notify_one();
        }
    }

    /** The errno of the first force that failed, else 0. */
    int failure()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return error;
    }

    /** Ends the thread; lines still waiting are left to the owner's close. */
    void stop()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
            wake.notify_one();
        }

        if (thread.joinable())
            thread.join();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> guard (lock);

        while (! stopping)
        {
            if (! pending)
            {
                wake.wait (guard, [this]
                           { return pending || stopping; });
                continue;
            }

            const auto due = lastForce + std::chrono::seconds (1);

            if (std::chrono::steady_clock::now() < due)
            {
                wake.wait_until (guard, due, [this]
                                 { return stopping; });
                continue;
            }

            // Lines written during the force are noted again and wait for the next one.
            pending = false;
            guard.unlock();
            const int result = ::fdatasync (fd);
            const int forceError = result == 0 ? 0 : errno;
            guard.lock();
            lastForce = std::chrono::steady_clock::now();

            if (error == 0)
                error = forceError;
        }
    }

    const int fd;
    std::mutex lock;
    std::condition_variable wake;
    bool pending = false;
    bool stopping = false;
    int error = 0;
    std::chrono::steady_clock::time_point lastForce;
    std::thread thread;
};

namespace
{
/** After a line reached the file: has it forced within about a second. Returns the errno of a
    force that failed since the last line, else 0.
*/
int forceWithinASecond (RunLog& log)
{
    const int fd = log.stream->getDescriptor();

    if (! log.forcingStarted)
    {
        log.forcingStarted = true;
        log.lastForcedMs = juce::Time::getMillisecondCounter();

        try
        {
            log.forcer = std::make_unique<RunLogForcer> (fd);
        }
        catch (...)
        {
            // No thread to be had (nor memory for one): lines are forced here, as they come.
        }
    }

    if (log.forcer != nullptr)
    {
        log.forcer->linesWritten();
        return log.forcer->failure();
    }

    const auto now = juce::Time::getMillisecondCounter();

    if (now - log.lastForcedMs < 1000)
        return 0;

    log.lastForcedMs = now;
    return ::fdatasync (fd) == 0 ? 0 : errno;
}

/** Ends the forcing thread, if one runs; returns the errno of a force of it that failed, else 0. */
int stopForcing (RunLog& log)
{
    if (log.forcer == nullptr)
        return 0;

    log.forcer->stop();
    const int error = log.forcer->failure();
    log.forcer.reset();
    return error;
}
}   // namespace

//==============================================================================
juce::String formatFixed (double value, int decimals)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << std::fixed << std::setprecision (decimals) << value;
    return juce::String (out.str());
}

juce::String formatLogFileStamp (juce::Time time)
{
    return juce::String (time.getYear()) + "-" + padded (time.getMonth() + 1, 2) + "-"
           + padded (time.getDayOfMonth(), 2) + " " + padded (time.getHours(), 2) + "."
           + padded (time.getMinutes(), 2) + "." + padded (time.getSeconds(), 2);
}

juce::String formatDateWithOrdinal (juce::Time time)
{
    const int day = time.getDayOfMonth();
    const int lastDigit = day % 10;
    const int lastTwo = day % 100;
    const bool teen = lastTwo >= 11 && lastTwo <= 13;
    const char* suffix = "th";

    if (! teen && lastDigit == 1)
        suffix = "st";
    else if (! teen && lastDigit == 2)
        suffix = "nd";
    else if (! teen && lastDigit == 3)
        suffix = "rd";

    return juce::String (day) + suffix + " " + monthNames[juce::jlimit (0, 11, time.getMonth())] + " "
           + juce::String (time.getYear()) + " at " + padded (time.getHours(), 2) + "."
           + padded (time.getMinutes(), 2);
}

juce::String formatSampleRateText (int targetSampleRate)
{
    if (targetSampleRate < 1)
        return "preserved original";

    const double k = targetSampleRate / 1000.0;
    const double whole = std::round (k);   // halves away from zero

    if (std::abs (k - whole) <= 1e-6)
        return juce::String ((long long) whole) + "k";

    return formatFixed (k, 1) + "k";
}

juce::String formatBitDepthSummary (const std::vector<int>& depths)
{
    if (depths.empty())
        return "n/a";

    for (auto d : depths)
        if (d != depths.front())
            return "mixed";

    return juce::String (depths.front()) + "bit";
}

juce::String relativePathForReport (const RunLog& log, const juce::File& file)
{
    // A line break in a name must not split the file's block.
    const auto name = escapeControlCharacters (log.root.getFileName());

    if (file == log.root)
        return "/" + name;

    // A backslash is part of a name on this system, not a separator: it is shown as it is.
    const auto below = pathBelowFolder (log.root, file);

    if (below.isNotEmpty())
        return "/" + name + "/" + escapeControlCharacters (below);

    return escapeControlCharacters (file.getFullPathName());
}

//==============================================================================
void writeLogLine (RunLog& log, const juce::String& line)
{
    juce::String failure;

    if (log.stream != nullptr && ! log.writeFailed)
    {
        // errno is cleared first so that the value found after a failed write is that write's.
        // The stream does not buffer: once written, the line survives a killed process. The disk
        // is forced about a second later, not at every line: a sync per line costs a run of small
        // files minutes.
        errno = 0;
        const bool written = log.stream->writeText (line + "\n", false, false, "\n");
        int error = errno;

        if (written && log.stream->getStatus().wasOk())
            error = forceWithinASecond (log);

        if (! written || ! log.stream->getStatus().wasOk() || error != 0)
        {
            log.writeFailed = true;
            failure = writeFailureWarning (log, error);
        }
    }

    if (log.onLogLine)
    {
        log.onLogLine (line);

        // Once only, and to the window alone: the file cannot take it.
        if (failure.isNotEmpty())
            log.onLogLine (failure);
    }
}

void closeRunLog (RunLog& log)
{
    if (log.stream == nullptr || log.stream->getDescriptor() < 0)
        return;

    // The file is still open, so its number cannot have gone to another file meanwhile.
    if (log.folder.isOpen() && ! log.folder.holds (log.logFile.getFileName().toStdString(), log.stream->getDescriptor()))
        log.nameLost = true;

    // The forcing thread uses the descriptor: it ends before the descriptor closes.
    const int forceError = stopForcing (log);

    errno = 0;
    log.stream->flush();
    const bool closed = log.stream->close();
    const int error = forceError != 0 ? forceError : errno;

    // A late write failure shows only here on some file systems: the file is then cut short.
    if ((! closed || ! log.stream->getStatus().wasOk() || forceError != 0) && ! log.writeFailed)
    {
        log.writeFailed = true;

        if (log.onLogLine)
            log.onLogLine (writeFailureWarning (log, error));
    }
}

RunLog::RunLog() = default;

RunLog::~RunLog()
{
    stopForcing (*this);

    // An aborted run (an exception on its way out) still forces down what its log holds; no
    // message is made here, as memory may be what ran out.
    if (stream != nullptr && stream->getDescriptor() >= 0)
        ::fsync (stream->getDescriptor());
}

bool isRunLogIncomplete (const RunLog& log)
{
    return log.stream == nullptr || log.writeFailed;
}

void writeRunLogHeader (RunLog& log, const ScanSettings& settings)
{
    writeLogLine (log, ruleLine);
    writeLogLine (log, "Tamvox trimwell run log");
    writeLogLine (log, "Started: " + formatDateWithOrdinal (juce::Time::getCurrentTime()));
    writeLogLine (log, "twl folder path: " + escapeControlCharacters (log.outputFolder.getFullPathName()));
    writeLogLine (log, "Correlation threshold: " + formatFixed (settings.corrThreshold, 4));
    writeLogLine (log, "Side/Mid dB threshold: " + formatFixed (settings.midSideTrigger, 1));
    writeLogLine (log, "Chunk seconds: " + formatFixed (settings.chunkSeconds, 2));
    writeLogLine (log, "Panned mono detection: "
                           + (settings.pannedMonoMaxDiffDb > 0.0
                                  ? juce::String (std::llround (settings.pannedMonoMaxDiffDb)) + "dB max L/R RMS difference"
                                  : juce::String ("OFF")));
    writeLogLine (log, "Join L/R mono pairs: " + onOff (settings.joinLRMonoPairs));
    writeLogLine (log, "Strip silent stereo side: " + onOff (settings.stripSilentStereoSide));
    writeLogLine (log, settings.targetSampleRate > 0
                           ? "Target sample rate: " + juce::String (settings.targetSampleRate) + "Hz"
                           : juce::String ("Target sample rate: preserve original"));

    juce::String depth = "preserve original";

    if (settings.targetBitDepth == 16)
        depth = "16-bit";
    else if (settings.targetBitDepth == 24)
        depth = "24-bit";
    else if (settings.targetBitDepth == 32)
        depth = "32-bit float";

    writeLogLine (log, "Target bit depth: " + depth);
    writeLogLine (log, settings.normaliseOn
                           ? "Normalise ON, with target of " + formatFixed (settings.normaliseTargetDb, 1) + "dBFS peak"
                           : juce::String ("Normalise OFF"));
    writeLogLine (log, ruleLine);
    writeLogLine (log, {});
}

void writeFileReport (RunLog& log, const juce::File& source, const FileReportFacts& facts)
{
    writeLogLine (log, processedLine (log, source, facts.decision));
    writeLogLine (log, "Path: " + relativePathForReport (log, source));
    writeLogLine (log, "Sample Rate: " + juce::String (facts.sampleRate)
                           + " | Bit Depth: " + (facts.bitDepth > 0 ? juce::String (facts.bitDepth) : juce::String ("Unknown"))
                           + " | Channels: " + juce::String (facts.channels)
                           + " | Duration: " + durationText (facts.durationSeconds));

    const auto chunkCounts = " | Active chunks: " + juce::String (facts.activeChunks)
                             + " | Ignored silent chunks: " + juce::String (facts.silentChunks)
                             + " | Total chunks: " + juce::String (facts.totalChunks);

    if (facts.totalChunks > 0 && facts.activeChunks > 0)
        writeLogLine (log, "Measured correlation: " + formatFixed (facts.correlation, 4)
                               + " | Median Side/Mid: " + formatFixed (facts.sideMidDb, 2) + " dB" + chunkCounts);
    else if (facts.totalChunks > 0)
        writeLogLine (log, "Analysis: no active chunks" + chunkCounts);
    else
        writeLogLine (log, "Analysis: n/a");

    writeLogLine (log, "Decision: " + facts.decision);

    if (facts.failureReason.isNotEmpty())
        writeLogLine (log, "Error: " + facts.failureReason);

    if (facts.monoOutput != juce::File())
        writeLogLine (log, "Output (Mono): " + relativePathForReport (log, facts.monoOutput));

    if (facts.stereoOutput != juce::File())
        writeLogLine (log, "Output (Stereo): " + relativePathForReport (log, facts.stereoOutput));

    writeLogLine (log, {});
    writeLogLine (log, {});
}

void writeReadFailureReport (RunLog& log, const juce::File& source, const juce::String& message)
{
    writeLogLine (log, processedLine (log, source, "Read FAILED"));
    writeLogLine (log, "Path: " + relativePathForReport (log, source));
    writeLogLine (log, "Decision: " + message);
    writeLogLine (log, {});
    writeLogLine (log, {});
}

void writeOutputFolderLostReport (RunLog& log, const juce::File& source)
{
    writeLogLine (log, processedLine (log, source, "Write FAILED"));
    writeLogLine (log, "Path: " + relativePathForReport (log, source));
    writeLogLine (log, "Decision: Not processed: the output folder was moved or deleted during the run; "
                       "nothing is written outside it");
    writeLogLine (log, {});
    writeLogLine (log, {});
}

void writeStoppedFileReport (RunLog& log, const juce::File& source)
{
    writeLogLine (log, processedLine (log, source, "Stopped by user"));
    writeLogLine (log, "Path: " + relativePathForReport (log, source));
    writeLogLine (log, "Decision: Stopped by user; no output of this file was published");
    writeLogLine (log, {});
    writeLogLine (log, {});
}

void writeRunSummary (RunLog& log, const RunCounters& counters, const juce::String& sampleRateText,
                      const juce::String& bitDepthText, const juce::File& outputFolder,
                      const juce::File& logFile, bool stoppedByUser)
{
    writeLogLine (log, ruleLine);
    writeLogLine (log, "Deets");
    writeLogLine (log, "  File converted to mono: " + juce::String (counters.convertedToMono));
    writeLogLine (log, "  L/R mono pairs joined: " + juce::String (counters.pairsJoined));
    writeLogLine (log, "  Silent-side stereo converted: " + juce::String (counters.silentSideConverted));
    writeLogLine (log, "  Panned-mono stereo converted: " + juce::String (counters.pannedMonoConverted));
    writeLogLine (log, "  Files rewritten: " + juce::String (counters.filesRewritten));
    writeLogLine (log, "  Mono files copied: " + juce::String (counters.monoCopied));
    writeLogLine (log, "  Stereo files copied: " + juce::String (counters.stereoCopied));
    writeLogLine (log, "  Empty files skipped: " + juce::String (counters.emptySkipped));
    writeLogLine (log, "  Duplicate files skipped: " + juce::String (counters.duplicatesSkipped));
    writeLogLine (log, "  Multi-channel skipped: " + juce::String (counters.multiChannelSkipped));
    writeLogLine (log, "  Errors: " + juce::String (counters.errors));
    writeLogLine (log, "  Output sample rate: " + sampleRateText);
    writeLogLine (log, "  Output bitrate: " + bitDepthText);
    writeLogLine (log, "Finished: " + formatDateWithOrdinal (juce::Time::getCurrentTime()));
    writeLogLine (log, ruleLine);
    writeLogLine (log, "twl path: " + escapeControlCharacters (outputFolder.getFullPathName()));
    // A log that could not be created is not pointed to: its warning already named the path.
    writeLogLine (log, logFile == juce::File() ? juce::String ("Log file: none, it could not be created")
                                               : "Log file: " + escapeControlCharacters (logFile.getFullPathName()));
    writeLogLine (log, ruleLine);
    writeLogLine (log, stoppedByUser ? "Tamvox trimwell | Process stopped by user." : "Tamvox trimwell | Process complete.");
}
