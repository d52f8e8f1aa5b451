#include "pipeline/RunLog.h"

#include "engine/LiteralPaths.h"
#include "engine/platform/FolderListing.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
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
        // is forced only at the close, since a sync per line costs a run of small files minutes.
        errno = 0;
        const bool written = log.stream->writeText (line + "\n", false, false, "\n");
        const int error = errno;

        if (! written || ! log.stream->getStatus().wasOk())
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

    errno = 0;
    log.stream->flush();
    const bool closed = log.stream->close();
    const int error = errno;

    // A late write failure shows only here on some file systems: the file is then cut short.
    if ((! closed || ! log.stream->getStatus().wasOk()) && ! log.writeFailed)
    {
        log.writeFailed = true;

        if (log.onLogLine)
            log.onLogLine (writeFailureWarning (log, error));
    }
}

RunLog::~RunLog()
{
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
    writeLogLine (log, "Log file: " + escapeControlCharacters (logFile.getFullPathName()));
    writeLogLine (log, ruleLine);
    writeLogLine (log, stoppedByUser ? "Tamvox trimwell | Process stopped by user." : "Tamvox trimwell | Process complete.");
}
