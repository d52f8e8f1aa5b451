/*
 * Tests of the run log's text and of how its lines reach a file. CapturedLog builds a RunLog with
 * a fixed root and a callback that collects every line, so most tests compare the collected lines
 * with the text each writer should produce: header, per-file block, read-failure block and
 * summary. The later tests attach a DescriptorOutputStream on a scratch file, /dev/full or a
 * RefusingStream. They check that each line reaches both file and callback, that the first failed
 * write adds one warning line and marks the log incomplete, and that later lines still reach the
 * callback.
 */
#include "engine/platform/FolderListing.h"
#include "pipeline/RunLog.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>

namespace
{
// A log without a file whose lines are collected from the callback.
struct CapturedLog
{
    // The fixed root makes report paths predictable: anything under /Users/a/Project is printed
    // from "/Project" on. The callback captures `this`, so a CapturedLog must stay where it was
    // built; a copy would keep appending to the original's lines.
    CapturedLog()
    {
        log.root = juce::File ("/Users/a/Project");
        log.outputFolder = log.root.getChildFile ("twl");
        log.logFile = log.outputFolder.getChildFile ("twl log.txt");
        log.onLogLine = [this] (const juce::String& line)
        { lines.add (line); };
    }

    RunLog log;
    juce::StringArray lines;
};

// The 60-character rule that opens and closes the header and the summary sections.
const juce::String rule = juce::String::repeatedString ("=", 60);
}   // namespace

// The header is always 15 lines: rule, title, start time, output folder, nine setting lines at
// indexes 4 to 12, a closing rule and a blank line.
TEST (RunLog, HeaderReflectsEverySetting)
{
    struct Case
    {
        ScanSettings settings;
        // Compared in order from captured.lines[4] onward.
        juce::StringArray settingLines;   // header lines 5 to 13
    };

    ScanSettings defaults;
    // Every setting differs from the defaults, so each of the nine lines must change. -42.25
    // prints as -42.2 at one decimal, and a 2.5 dB panned-mono limit prints as "3dB".
    ScanSettings changed;
    changed.corrThreshold = 0.95;
    changed.midSideTrigger = -42.25;
    changed.chunkSeconds = 0.5;
    changed.pannedMonoMaxDiffDb = 2.5;
    changed.joinLRMonoPairs = true;
    changed.stripSilentStereoSide = true;
    changed.targetSampleRate = 44100;
    changed.targetBitDepth = 32;
    changed.normaliseOn = true;
    changed.normaliseTargetDb = -0.5;

    // Only 16, 24 and 32 name a depth; 8 is checked to fall back to "preserve original" like the
    // default.
    ScanSettings depth16 = defaults, depth24 = defaults, depthOdd = defaults;
    depth16.targetBitDepth = 16;
    depth24.targetBitDepth = 24;
    depthOdd.targetBitDepth = 8;

    const Case cases[] = {
        { defaults, { "Correlation threshold: 0.9900", "Side/Mid dB threshold: -50.0", "Chunk seconds: 3.00", "Panned mono detection: OFF", "Join L/R mono pairs: OFF", "Strip silent stereo side: OFF", "Target sample rate: preserve original", "Target bit depth: preserve original", "Normalise OFF" } },
        { changed, { "Correlation threshold: 0.9500", "Side/Mid dB threshold: -42.2", "Chunk seconds: 0.50", "Panned mono detection: 3dB max L/R RMS difference", "Join L/R mono pairs: ON", "Strip silent stereo side: ON", "Target sample rate: 44100Hz", "Target bit depth: 32-bit float", "Normalise ON, with target of -0.5dBFS peak" } },
    };

    for (const auto& c : cases)
    {
        CapturedLog captured;
        writeRunLogHeader (captured.log, c.settings);

        ASSERT_EQ (captured.lines.size(), 15);
        EXPECT_EQ (captured.lines[0], rule);
        EXPECT_EQ (captured.lines[1], "Tamvox trimwell run log");
        EXPECT_TRUE (captured.lines[2].startsWith ("Started: "));
        EXPECT_EQ (captured.lines[3], "twl folder path: /Users/a/Project/twl");

        for (int i = 0; i < c.settingLines.size(); ++i)
            EXPECT_EQ (captured.lines[4 + i], c.settingLines[i]);

        EXPECT_EQ (captured.lines[13], rule);
        EXPECT_EQ (captured.lines[14], "");
    }

    const std::pair<ScanSettings, const char*> depths[] = {
        { depth16, "Target bit depth: 16-bit" },
        { depth24, "Target bit depth: 24-bit" },
        { depthOdd, "Target bit depth: preserve original" },
    };

    // Index 11 is the bit-depth line, the eighth setting line.
    for (const auto& [settings, expected] : depths)
    {
        CapturedLog captured;
        writeRunLogHeader (captured.log, settings);
        EXPECT_EQ (captured.lines[11], expected);
    }
}

// A file block: the number padded to three digits (7 gives "007"), paths relative to the root's
// parent, and 247 s shown as "4m07s". The block ends with two empty lines. The correlation takes
// four decimals and side/mid two, so -61.237 prints as -61.24.
TEST (RunLog, FileBlockLines)
{
    const juce::File source ("/Users/a/Project/Drums/Kick.wav");
    const juce::File mono ("/Users/a/Project/twl/Mono Files/Drums/Kick.wav");
    const juce::File stereo ("/Users/a/Project/twl/Stereo Files/Drums/Kick.wav");

    CapturedLog captured;
    captured.log.fileNumber = 7;
    FileReportFacts dual;
    dual.sampleRate = 48000;
    dual.bitDepth = 24;
    dual.channels = 2;
    dual.durationSeconds = 247.0;
    dual.activeChunks = 5;
    dual.silentChunks = 2;
    dual.totalChunks = 7;
    dual.correlation = 0.99;
    dual.sideMidDb = -61.237;
    dual.decision = "Dual mono -> Converted to mono";
    dual.monoOutput = mono;
    dual.stereoOutput = stereo;
    writeFileReport (captured.log, source, dual);

    const juce::StringArray expected {
        "Processed: 007 Kick.wav -> Dual mono -> Converted to mono",
        "Path: /Project/Drums/Kick.wav",
        "Sample Rate: 48000 | Bit Depth: 24 | Channels: 2 | Duration: 4m07s",
        "Measured correlation: 0.9900 | Median Side/Mid: -61.24 dB | Active chunks: 5 | Ignored silent chunks: 2 | Total chunks: 7",
        "Decision: Dual mono -> Converted to mono",
        "Output (Mono): /Project/twl/Mono Files/Drums/Kick.wav",
        "Output (Stereo): /Project/twl/Stereo Files/Drums/Kick.wav",
        "",
        "",
    };
    EXPECT_EQ (captured.lines, expected);

    // All chunks silent; no analysis; unknown depth; no outputs; a number past 999.
    CapturedLog silent;
    silent.log.fileNumber = 1000;
    FileReportFacts silentFacts;
    silentFacts.sampleRate = 44100;
    silentFacts.channels = 2;
    silentFacts.silentChunks = 4;
    silentFacts.totalChunks = 4;
    silentFacts.decision = "Stereo -> Copied";
    writeFileReport (silent.log, source, silentFacts);
    ASSERT_EQ (silent.lines.size(), 7);
    EXPECT_EQ (silent.lines[0], "Processed: 1000 Kick.wav -> Stereo -> Copied");
    EXPECT_EQ (silent.lines[2], "Sample Rate: 44100 | Bit Depth: Unknown | Channels: 2 | Duration: 0s");
    EXPECT_EQ (silent.lines[3], "Analysis: no active chunks | Active chunks: 0 | Ignored silent chunks: 4 | Total chunks: 4");
    EXPECT_EQ (silent.lines[4], "Decision: Stereo -> Copied");

    // With no chunk counts set, the analysis line reads "n/a" even though correlation and side/mid
    // are given. An unset file number prints as "000", and the mono output line moves up to index
    // 5.
    CapturedLog none;
    FileReportFacts noAnalysis;
    noAnalysis.sampleRate = 44100;
    noAnalysis.bitDepth = 16;
    noAnalysis.channels = 1;
    noAnalysis.durationSeconds = 1.0;
    noAnalysis.correlation = 0.5;
    noAnalysis.sideMidDb = -3.0;
    noAnalysis.decision = "Mono -> Copied";
    noAnalysis.monoOutput = mono;
    writeFileReport (none.log, source, noAnalysis);
    EXPECT_EQ (none.lines[0], "Processed: 000 Kick.wav -> Mono -> Copied");
    EXPECT_EQ (none.lines[3], "Analysis: n/a");
    EXPECT_EQ (none.lines[5], "Output (Mono): /Project/twl/Mono Files/Drums/Kick.wav");
}

// Negative durations clamp to "0s". 9.9994 s stays 9s while 3599.9996 s carries over to 1h00m00s,
// and hours are not folded into days: 108000 s gives "30h00m00s".
TEST (RunLog, DurationText)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0s" },
        { -5.0, "0s" },
        { 9.0, "9s" },
        { 9.9994, "9s" },
        { 60.0, "1m00s" },
        { 247.0, "4m07s" },
        { 3599.9996, "1h00m00s" },
        { 3909.0, "1h05m09s" },
        { 36000.0 * 3, "30h00m00s" },
    };

    for (const auto& [seconds, text] : cases)
    {
        CapturedLog captured;
        FileReportFacts facts;
        facts.sampleRate = 48000;
        facts.bitDepth = 16;
        facts.channels = 1;
        facts.durationSeconds = seconds;
        facts.decision = "d";
        writeFileReport (captured.log, juce::File ("/x/a.wav"), facts);
        EXPECT_EQ (captured.lines[2], juce::String ("Sample Rate: 48000 | Bit Depth: 16 | Channels: 1 | Duration: ") + text) << seconds;
    }
}

// A read failure gives a five-line block with no facts: title with "Read FAILED", path, decision
// and two blanks.
TEST (RunLog, ReadFailureBlockAndSummary)
{
    CapturedLog captured;
    captured.log.fileNumber = 12;
    writeReadFailureReport (captured.log, juce::File ("/Elsewhere/b.aif"), "Error: could not create audio reader");
    EXPECT_EQ (captured.lines, (juce::StringArray { "Processed: 012 b.aif -> Read FAILED", "Path: /Elsewhere/b.aif",
                                                    "Decision: Error: could not create audio reader", "", "" }));

    RunCounters counters;
    counters.convertedToMono = 1;
    counters.pairsJoined = 2;
    counters.silentSideConverted = 3;
    counters.pannedMonoConverted = 4;
    counters.filesRewritten = 5;
    counters.monoCopied = 6;
    counters.stereoCopied = 7;
    counters.emptySkipped = 8;
    counters.duplicatesSkipped = 9;
    counters.multiChannelSkipped = 10;
    counters.errors = 11;
    counters.outputsWritten = 99;

    // The summary is 21 lines: rule, "Deets", 13 indented counter and format lines at indexes 2 to
    // 14, "Finished", rule, output path, log path, rule and the completion line. outputsWritten
    // (99) is never printed.
    CapturedLog summary;
    writeRunSummary (summary.log, counters, "44.1k", "mixed", juce::File ("/Users/a/Project/twl_2"),
                     juce::File ("/Users/a/Project/twl_2/twl log.txt"));
    ASSERT_EQ (summary.lines.size(), 21);
    const juce::StringArray expectedCounters {
        "  File converted to mono: 1",
        "  L/R mono pairs joined: 2",
        "  Silent-side stereo converted: 3",
        "  Panned-mono stereo converted: 4",
        "  Files rewritten: 5",
        "  Mono files copied: 6",
        "  Stereo files copied: 7",
        "  Empty files skipped: 8",
        "  Duplicate files skipped: 9",
        "  Multi-channel skipped: 10",
        "  Errors: 11",
        "  Output sample rate: 44.1k",
        "  Output bitrate: mixed",
    };
    EXPECT_EQ (summary.lines[0], rule);
    EXPECT_EQ (summary.lines[1], "Deets");

    for (int i = 0; i < expectedCounters.size(); ++i)
        EXPECT_EQ (summary.lines[2 + i], expectedCounters[i]);

    EXPECT_TRUE (summary.lines[15].startsWith ("Finished: "));
    EXPECT_EQ (summary.lines[16], rule);
    EXPECT_EQ (summary.lines[17], "twl path: /Users/a/Project/twl_2");
    EXPECT_EQ (summary.lines[18], "Log file: /Users/a/Project/twl_2/twl log.txt");
    EXPECT_EQ (summary.lines[19], rule);
    EXPECT_EQ (summary.lines[20], "Tamvox trimwell | Process complete.");
    EXPECT_FALSE (summary.lines.joinIntoString ("\n").contains ("99"));
}

// juce::Time months count from zero: (2025, 0, …) is January and (2025, 11, 24) is December, hence
// "2025-12-24". Days 11 to 13 take "th" despite ending in 1, 2 and 3.
TEST (RunLog, Formatters)
{
    const std::pair<int, const char*> days[] = {
        { 1, "1st" },
        { 2, "2nd" },
        { 3, "3rd" },
        { 4, "4th" },
        { 11, "11th" },
        { 12, "12th" },
        { 13, "13th" },
        { 21, "21st" },
        { 22, "22nd" },
        { 23, "23rd" },
        { 31, "31st" },
    };

    for (const auto& [day, prefix] : days)
        EXPECT_EQ (formatDateWithOrdinal (juce::Time (2025, 0, day, 14, 30)), juce::String (prefix) + " January 2025 at 14.30");

    // Month names stay English under another locale, where the C library would translate them.
    const std::string previous = std::setlocale (LC_TIME, nullptr);
    std::setlocale (LC_TIME, "de_DE.UTF-8");
    EXPECT_EQ (formatDateWithOrdinal (juce::Time (2025, 2, 1, 9, 5)), "1st March 2025 at 09.05");
    EXPECT_EQ (formatLogFileStamp (juce::Time (2025, 11, 24, 7, 8, 9)), "2025-12-24 07.08.09");
    std::setlocale (LC_TIME, previous.c_str());

    // Non-positive rates read "preserved original". Others are shown in kHz with one decimal,
    // dropped when whole: 48000 gives "48k", but 1 gives "0.0k" and 22050 rounds to "22.1k".
    const std::pair<int, const char*> rates[] = {
        { 0, "preserved original" },
        { -1, "preserved original" },
        { 44100, "44.1k" },
        { 48000, "48k" },
        { 88200, "88.2k" },
        { 96000, "96k" },
        { 192000, "192k" },
        { 1, "0.0k" },
        { 22050, "22.1k" },
    };

    for (const auto& [rate, text] : rates)
        EXPECT_EQ (formatSampleRateText (rate), text) << rate;

    // An empty list gives "n/a", all depths equal give that depth, and any difference gives
    // "mixed".
    EXPECT_EQ (formatBitDepthSummary ({}), "n/a");
    EXPECT_EQ (formatBitDepthSummary ({ 24, 24, 24 }), "24bit");
    EXPECT_EQ (formatBitDepthSummary ({ 16, 24 }), "mixed");

    EXPECT_EQ (formatFixed (0.99, 4), "0.9900");
    EXPECT_EQ (formatFixed (-50, 1), "-50.0");
    EXPECT_EQ (formatFixed (3, 2), "3.00");

    // A path is shortened only when it is truly under the root. "/Users/a/ProjectB" shares the
    // root's text as a prefix, yet stays absolute.
    CapturedLog captured;
    EXPECT_EQ (relativePathForReport (captured.log, juce::File ("/Users/a/Project")), "/Project");
    EXPECT_EQ (relativePathForReport (captured.log, juce::File ("/Users/a/Project/Drums/Kick.wav")), "/Project/Drums/Kick.wav");
    EXPECT_EQ (relativePathForReport (captured.log, juce::File ("/Users/a/ProjectB/Kick.wav")), "/Users/a/ProjectB/Kick.wav");
    EXPECT_EQ (relativePathForReport (captured.log, juce::File ("/Other/Kick.wav")), "/Other/Kick.wav");
}

TEST (RunLog, LinesReachFileAndCallback)
{
    testsupport::ScratchFolder scratch;
    const auto file = scratch / "log.txt";

    CapturedLog captured;
    // O_EXCL makes the open fail if the file already exists, so the file holds only what this test
    // writes.
    captured.log.stream = std::make_unique<DescriptorOutputStream> (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    ASSERT_TRUE (captured.log.stream->getStatus().wasOk());

    const auto line = juce::String::fromUTF8 ("Path: /Projekt/\xc3\x9c"
                                              "berspielung.wav");
    // Each line is followed by a single "\n"; an empty line writes just the newline.
    writeLogLine (captured.log, line);
    writeLogLine (captured.log, "");
    // Written at once: the file holds the lines while the stream is still open.
    EXPECT_EQ (file.loadFileAsString(), line + "\n\n");

    const auto bytes = testsupport::readBytes (file);
    // 0xEF would be the first byte of a UTF-8 byte-order mark.
    EXPECT_NE ((unsigned char) bytes[0], 0xef);   // no byte-order mark
    EXPECT_FALSE (file.loadFileAsString().contains ("\r"));
    EXPECT_EQ (captured.lines.size(), 2);

    // No stream: the terminal still gets every line.
    CapturedLog noFile;
    // Without a stream, writeLogLine still hands every line to the callback.
    writeLogLine (noFile.log, "a");
    EXPECT_EQ (noFile.lines, juce::StringArray { "a" });
}

TEST (RunLog, FailedLogWriteWarnsTheWindowOnceAndStopsTheFile)
{
    // Writes to /dev/full fail with "no space" for every user, root included.
    const juce::File full ("/dev/full");

    if (! full.exists())
        GTEST_SKIP() << "no /dev/full";

    CapturedLog captured;
    captured.log.stream = std::make_unique<DescriptorOutputStream> (::open ("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE (captured.log.stream->getStatus().wasOk());
    // A log whose stream opened and has not failed is not incomplete.
    EXPECT_FALSE (isRunLogIncomplete (captured.log));

    for (int i = 0; i < 3; ++i)
        writeLogLine (captured.log, "line " + juce::String (i));

    EXPECT_TRUE (captured.log.writeFailed);
    EXPECT_TRUE (isRunLogIncomplete (captured.log));
    // The reason is the device's; the injected case below pins the reasons down.
    ASSERT_EQ (captured.lines.size(), 4) << captured.lines.joinIntoString ("\n");
    EXPECT_EQ (captured.lines[0], "line 0");
    EXPECT_TRUE (captured.lines[1].startsWith ("WARNING: Could not write log file: /Users/a/Project/twl/twl log.txt ("));
    EXPECT_TRUE (captured.lines[1].endsWith (")"));
    EXPECT_EQ (captured.lines[2], "line 1");
    EXPECT_EQ (captured.lines[3], "line 2");
}

namespace
{
/** A log stream on a real file that takes `budget` bytes and then refuses every write, leaving
    `error` in errno, as a stream on a full disk does.
*/
struct RefusingStream : public DescriptorOutputStream
{
    // O_TRUNC starts the target empty, so the budget covers the whole file.
    RefusingStream (const juce::File& target, size_t bytesAllowed, int errorLeft)
        : DescriptorOutputStream (::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
          budget (bytesAllowed), error (errorLeft)
    {
    }

    // A write larger than the remaining budget is refused whole and zeroes the budget, so every
    // later non-empty write fails as well.
    bool write (const void* data, size_t numBytes) override
    {
        if (numBytes > budget)
        {
            budget = 0;
            // The reason is left in errno for the log to read. An error of 0 stands for a failure
            // with no reason, which the warning words as "not every byte reached the file".
            errno = error;
            return false;
        }

        budget -= numBytes;
        return DescriptorOutputStream::write (data, numBytes);
    }

    // Bytes still accepted before writes start failing.
    size_t budget;
    // The errno value left by each refused write.
    int error;
};
}   // namespace

TEST (RunLog, WriteRefusedMidLineWarnsOnceWithTheReason)
{
    struct Case
    {
        const char* name;
        int error;
        const char* reason;
    };

    const Case cases[] = {
        { "disk full", ENOSPC, "No space left on device" },
        { "quota", EDQUOT, "Disk quota exceeded" },
        { "input/output error", EIO, "Input/output error" },
        { "no reason given", 0, "not every byte reached the file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testsupport::ScratchFolder scratch;

        // A line break in the log's path is shown escaped, as in the warning of a log that could not be created.
        CapturedLog captured;
        // The newline in the name must appear as the two characters "\n" in the warning, via
        // escapeControlCharacters.
        captured.log.logFile = scratch / "twl log\nsecond.txt";
        // "first" and "second" with their newlines take 13 of the 14 bytes, leaving too little for
        // the third line.
        captured.log.stream = std::make_unique<RefusingStream> (captured.log.logFile, 14, c.error);
        ASSERT_GE (captured.log.stream->getDescriptor(), 0);

        // The third line fails half-way.
        for (auto* line : { "first", "second", "third", "fourth", "fifth" })
            writeLogLine (captured.log, line);

        const auto warning = "WARNING: Could not write log file: " + escapeControlCharacters (captured.log.logFile.getFullPathName())
                             + " (" + c.reason + ")";
        EXPECT_TRUE (warning.contains ("twl log\\nsecond.txt")) << warning;
        // The warning comes once, right after the line whose write failed; later lines still reach
        // the callback.
        EXPECT_EQ (captured.lines, (juce::StringArray { "first", "second", "third", warning.toRawUTF8(), "fourth", "fifth" }));
        EXPECT_TRUE (isRunLogIncomplete (captured.log));

        // Nothing after the failure reached the file: it holds the lines before it and the part
        // of the failed one that went through.
        captured.log.stream.reset();
        EXPECT_TRUE (captured.log.logFile.loadFileAsString().startsWith ("first\nsecond\n"));
        EXPECT_FALSE (captured.log.logFile.loadFileAsString().contains ("fourth"));
    }

    // A log that could not be created counts as incomplete; a healthy one does not.
    CapturedLog noFile;
    // A log with no stream counts as incomplete, because its lines reach only the callback.
    EXPECT_TRUE (isRunLogIncomplete (noFile.log));
}
