// The report's texts on findings made by hand: the summary's sections, action lines, settings line
// and verdicts, without reading any audio.

#include "pipeline/PreflightReport.h"

#include <gtest/gtest.h>

namespace
{
// Takes the findings by value and clears their report lines, so the returned vector holds only
// what appendPreflightSummary adds and the caller's findings stay as they were.
std::vector<juce::String> summaryOf (PreflightFindings findings, const PreflightSettings& settings)
{
    findings.reportLines.clear();
    appendPreflightSummary (findings, settings);
    return findings.reportLines;
}

// Builds rows shaped like the worker's section rows: the shown number is one-based while the name
// uses the zero-based index, so rows ("d", 2) gives "001 d0.wav" and "002 d1.wav".
std::vector<juce::String> rows (const char* prefix, int count)
{
    std::vector<juce::String> result;

    for (int i = 0; i < count; ++i)
        result.push_back (fileNumberText (i + 1) + " " + prefix + juce::String (i) + ".wav");

    return result;
}

// Whole-line match only, so a line that merely starts with the text does not count.
bool contains (const std::vector<juce::String>& lines, const juce::String& line)
{
    return std::find (lines.begin(), lines.end(), line) != lines.end();
}
}   // namespace

TEST (PreflightReport, BuildingBlocks)
{
    // Numbers are padded to three digits; wider numbers are kept whole, not cut.
    EXPECT_EQ (fileNumberText (1), "001");
    EXPECT_EQ (fileNumberText (42), "042");
    EXPECT_EQ (fileNumberText (1000), "1000");

    // One MB in these texts is 1048576 bytes.
    const juce::int64 mib = 1048576;
    // sizeText keeps at most one decimal and drops a trailing ".0": 0.04 MB shows as 0MB, 12.34 MB
    // as 12.3MB, and one byte under 1024 MB rounds up to 1024MB.
    EXPECT_EQ (sizeText (mib * 4 / 100), "0MB");
    EXPECT_EQ (sizeText (5 * mib), "5MB");
    EXPECT_EQ (sizeText ((juce::int64) (12.34 * (double) mib)), "12.3MB");
    EXPECT_EQ (sizeText (1024 * mib - 1), "1024MB");
    EXPECT_EQ (sizeText (0), "0MB");

    // Row helpers take a zero-based index and print it one higher, so index 0 becomes 001 and
    // index 9 becomes 010.
    EXPECT_EQ (errorRow (0, "a/b.wav", "Could not open audio file."),
               juce::String (juce::CharPointer_UTF8 ("001 a/b.wav \xe2\x80\x94 Could not open audio file.")));
    EXPECT_EQ (fileRow (9, "x.aif", 6, 0), "010 x.aif (multi, size 0MB)");
    EXPECT_EQ (corruptRow (0, "x.wav", 5 * mib), "001 x.wav (corrupt, size 5MB)");
    // The boolean picks the side: false gives RIGHT here, and true gives L in the panned suffix
    // below.
    EXPECT_EQ (oneSidedRow (2, "s.wav", false), "003 s.wav -> mono from RIGHT");
    EXPECT_EQ (pannedRow (2, "p.wav", true, 25), "003 p.wav -> _MONO_panL25");

    // Zero takes the plural noun; only exactly one takes the singular.
    EXPECT_EQ (countWithNoun (0, "clipped file", "clipped files"), "0 clipped files");
    EXPECT_EQ (countWithNoun (1, "clipped file", "clipped files"), "1 clipped file");
    // Zero counts are left out; two parts join with "and", three with a comma and then "and", and
    // all zero gives an empty string.
    EXPECT_EQ (describeDuplicateEmptyClipped (0, 0, 0), "");
    EXPECT_EQ (describeDuplicateEmptyClipped (2, 0, 0), "2 duplicate files");
    EXPECT_EQ (describeDuplicateEmptyClipped (2, 1, 0), "2 duplicate files and 1 empty file");
    EXPECT_EQ (describeDuplicateEmptyClipped (1, 3, 2), "1 duplicate file, 3 empty files and 2 clipped files");
    EXPECT_EQ (describeDuplicateEmptyClipped (0, 0, 1), "1 clipped file");
}

// Covers each on/off mix of the two detection switches and the skip switch, with counts of zero,
// one and several.
TEST (PreflightReport, VerdictForEverySwitchAndCount)
{
    struct Case
    {
        bool dupEmpty, clipped, skip;
        int d, e, c;
        const char* verdict;
    };

    // Counts given to a disabled detector are ignored: the first case passes 3, 3, 3 yet only says
    // both are off. The skip switch changes the tail: duplicates alone get "only the first copy
    // will be kept", empties alone "Empty files will be skipped", both together "Duplicates/empty
    // files will be skipped", and duplicates with clipped files "Only the first copy will be
    // kept."
    const Case cases[] = {
        { false, false, false, 3, 3, 3, "Duplicate/empty and clipped-file detection disabled." },
        { true, true, false, 0, 0, 0, "No duplicate, empty, or clipped files detected." },
        { true, true, true, 2, 0, 0, "Found 2 duplicate files; only the first copy will be kept. No empty or clipped files detected." },
        { true, true, false, 1, 0, 0, "Found 1 duplicate file. No empty or clipped files detected." },
        { true, true, true, 0, 1, 2, "No duplicate files detected. Found 1 empty file and 2 clipped files. Empty files will be skipped." },
        { true, true, true, 2, 1, 0, "Found 2 duplicate files and 1 empty file. Duplicates/empty files will be skipped." },
        { true, true, true, 2, 0, 1, "Found 2 duplicate files and 1 clipped file. Only the first copy will be kept." },
        { true, true, false, 0, 0, 1, "No duplicate files detected. Found 1 clipped file." },
        { true, false, false, 0, 0, 5, "No duplicate or empty files detected. Clipped-file detection disabled." },
        { true, false, true, 0, 2, 0, "Found 2 empty files. Empty files will be skipped. Clipped-file detection disabled." },
        { true, false, false, 1, 1, 0, "Found 1 duplicate file and 1 empty file. Clipped-file detection disabled." },
        { false, true, false, 0, 0, 0, "Duplicate/empty detection disabled. No clipped files detected." },
        { false, true, false, 0, 0, 1, "Duplicate/empty detection disabled. Found 1 clipped file." },
    };

    for (const auto& c : cases)
    {
        // Default settings with only the three switches under test changed.
        PreflightSettings s;
        s.detectDupEmpty = c.dupEmpty;
        s.detectClipped = c.clipped;
        s.skipEmptyAndDup = c.skip;
        // The streamed counts label a failing case.
        EXPECT_EQ (duplicateEmptyClippedVerdict (s, c.d, c.e, c.c), c.verdict) << c.d << c.e << c.c;
    }
}

TEST (PreflightReport, ActionLineFollowsItsOrderOfPrecedence)
{
    const juce::String blocked = "START blocked. No files will be processed. Resolve the file or output-setting errors above.";
    const juce::String toWav = "Eligible AIFF and FLAC files will be converted to WAV.";
    const juce::String nothing = "No changes needed. All files will be copied to the output folders as-is.";
    const juce::String channelsMatch = "All files already match the target channel format.";

    struct Case
    {
        const char* what;
        std::function<void (PreflightFindings&, PreflightSettings&)> setUp;
        // An empty value means summaryActionLine gives no action line at all.
        juce::String expected;
    };

    // Each case changes only what it names on default findings and settings. Precedence as the
    // cases show it: a blocked start wins over everything, then WAV conversion, then dual-mono or
    // pair rows, which leave no action line; otherwise any reason to rewrite or skip a file gives
    // the channel-format line, and with none the copy-as-is line.
    const Case cases[] = {
        { "plain", [] (auto&, auto&) {}, nothing },
        { "blocked beats everything", [] (auto& f, auto&)
          { f.startBlocked = true; f.wavConversion = true; f.dualMonoRows = rows ("d", 1); },
          blocked },
        { "conversion beats channel work", [] (auto& f, auto&)
          { f.wavConversion = true; f.dualMonoRows = rows ("d", 1); },
          toWav },
        { "dual mono: no action line", [] (auto& f, auto&)
          { f.dualMonoRows = rows ("d", 1); },
          {} },
        { "pairs: no action line", [] (auto& f, auto&)
          { f.pairRows = rows ("p", 1); },
          {} },
        { "multi-channel only", [] (auto& f, auto&)
          { f.multiChannelRows = rows ("m", 1); },
          channelsMatch },
        { "resample needed", [] (auto& f, auto& s)
          { s.targetSampleRate = 48000; f.needsResample = true; },
          channelsMatch },
        { "resample flag without a target", [] (auto& f, auto&)
          { f.needsResample = true; },
          nothing },
        { "bit depth change", [] (auto& f, auto& s)
          { s.targetBitDepth = 24; f.needsBitDepthChange = true; },
          channelsMatch },
        { "normalise with files", [] (auto& f, auto& s)
          { s.normaliseOn = true; f.countedFiles = 1; },
          channelsMatch },
        { "normalise without files", [] (auto&, auto& s)
          { s.normaliseOn = true; },
          nothing },
        { "duplicates skipped", [] (auto& f, auto& s)
          { s.skipEmptyAndDup = true; f.duplicateCount = 1; },
          channelsMatch },
        { "duplicates kept", [] (auto& f, auto&)
          { f.duplicateCount = 1; },
          nothing },
        { "clipped files guarded", [] (auto& f, auto&)
          { f.clippedCount = 1; },
          channelsMatch },
    };

    for (const auto& c : cases)
    {
        // Flags count only with their setting: resample and bit-depth flags need a target, which
        // the defaults leave unset; normalising needs countedFiles above zero; duplicates need
        // skipping on. Clipped files count with no setting at all.
        PreflightFindings f;
        PreflightSettings s;
        c.setUp (f, s);
        EXPECT_EQ (summaryActionLine (f, s), c.expected) << c.what;
    }
}

TEST (PreflightReport, OutputSettingsLineForEachSetting)
{
    struct Case
    {
        int rate, depth;
        bool normalise;
        double target;
        const char* line;
    };

    // Rates 0 and -1 both read as preserve, as do bit depths 0 and 8; depth 32 prints as float,
    // and the normalise target shows with one decimal only when normalising is on.
    const Case cases[] = {
        { 0, 0, false, -3.0, "Output settings: preserve sample rate, preserve bit depth, no normalisation." },
        { 44100, 16, true, -3.0, "Output settings: 44100 Hz, 16-bit, normalised to -3.0 dBFS peak." },
        { 192000, 24, true, -0.1, "Output settings: 192000 Hz, 24-bit, normalised to -0.1 dBFS peak." },
        { 48000, 32, false, -1.0, "Output settings: 48000 Hz, 32-bit float, no normalisation." },
        { -1, 8, true, 0.0, "Output settings: preserve sample rate, preserve bit depth, normalised to 0.0 dBFS peak." },
    };

    for (const auto& c : cases)
    {
        PreflightSettings s;
        s.targetSampleRate = c.rate;
        s.targetBitDepth = c.depth;
        s.normaliseOn = c.normalise;
        s.normaliseTargetDb = c.target;
        // Summary of empty findings; the settings line is searched for rather than read at a fixed
        // index.
        EXPECT_TRUE (contains (summaryOf ({}, s), c.line)) << c.line;
    }

    // The defaults keep each source format; turning that off switches index 1 (index 0 is the
    // leading empty line) to WAV.
    PreflightSettings toWav;
    toWav.preserveOriginalFormat = false;
    EXPECT_EQ (summaryOf ({}, toWav)[1], "Output format: WAV for all files.");
}

TEST (PreflightReport, SectionsWithTheirTenRowLimit)
{
    PreflightFindings f;
    f.pairRows = rows ("pair", 12);
    f.oneSidedRows = rows ("side", 1);
    f.dualMonoRows = rows ("dual", 11);
    f.pannedRows = rows ("pan", 10);
    f.multiChannelRows = rows ("multi", 1);
    f.largeRows = rows ("large", 12);
    // 30 counted files against 11 dual-mono rows keeps the dual-mono section listed instead of
    // collapsing it to one line.
    f.countedFiles = 30;

    // With dual-mono and pair rows present no action line appears between the heading and the
    // first section.
    const auto lines = summaryOf (f, {});

    // Section order: multi-channel, pairs, one-sided, dual mono, panned, then the settings line,
    // the large-file warning and the verdict, each followed by an empty line. Listed sections stop
    // at ten rows plus a count of the rest ("pairs" for pairs, "files" otherwise); exactly ten
    // rows add no such line, and the large-file warning shows all twelve.
    std::vector<juce::String> expected { "",
                                         "Output format: preserve each source format.",
                                         "Rewritten FLAC files do not preserve tags or artwork.",
                                         "Preflight summary:",
                                         "",
                                         "1 files will be skipped because they are multi-channel files:",
                                         "001 multi0.wav",
                                         "",
                                         "12 mono L/R pairs will be joined into stereo:" };
    auto pairs = rows ("pair", 10);
    expected.insert (expected.end(), pairs.begin(), pairs.end());
    expected.insert (expected.end(), { "And 2 more pairs not shown here.", "",
                                       "1 files will be converted from stereo to mono (silent side stripped):",
                                       "001 side0.wav", "",
                                       "11 files will be converted from stereo to mono (dual-mono detected):" });
    auto duals = rows ("dual", 10);
    expected.insert (expected.end(), duals.begin(), duals.end());
    expected.insert (expected.end(), { "And 1 more files not shown here.", "",
                                       "10 files will be converted from stereo to mono (panned mono detected):" });
    auto pans = rows ("pan", 10);
    expected.insert (expected.end(), pans.begin(), pans.end());
    expected.insert (expected.end(), { "", "Output settings: preserve sample rate, preserve bit depth, no normalisation.", "",
                                       "Large file warning:",
                                       "12 files are over 512MB. If resampling is enabled, these files will be loaded fully into RAM during processing:" });
    auto large = rows ("large", 12);
    expected.insert (expected.end(), large.begin(), large.end());
    expected.insert (expected.end(), { "", "No duplicate, empty, or clipped files detected.", "" });

    EXPECT_EQ (lines, expected);
}

TEST (PreflightReport, BlockedSummaryKeepsMultiChannelSettingsLargeFilesAndVerdict)
{
    PreflightFindings f;
    f.startBlocked = true;
    f.pairRows = rows ("pair", 1);
    f.oneSidedRows = rows ("side", 1);
    f.dualMonoRows = rows ("dual", 1);
    f.pannedRows = rows ("pan", 1);
    f.multiChannelRows = rows ("multi", 1);
    f.largeRows = rows ("large", 1);

    // A blocked start puts its line straight under the heading and drops the pair, one-sided,
    // dual-mono and panned sections, while the multi-channel list, settings line, large-file
    // warning and verdict remain.
    const std::vector<juce::String> expected {
        "", "Output format: preserve each source format.", "Rewritten FLAC files do not preserve tags or artwork.",
        "Preflight summary:", "",
        "START blocked. No files will be processed. Resolve the file or output-setting errors above.",
        "1 files will be skipped because they are multi-channel files:", "001 multi0.wav", "",
        "Output settings: preserve sample rate, preserve bit depth, no normalisation.", "",
        "Large file warning:",
        "1 files are over 512MB. If resampling is enabled, these files will be loaded fully into RAM during processing:",
        "001 large0.wav", "",
        "No duplicate, empty, or clipped files detected.", ""
    };

    EXPECT_EQ (summaryOf (f, {}), expected);
}

TEST (PreflightReport, AllDualMonoCollapsesToOneLineOnlyWhenEveryProcessedFileIsDualMono)
{
    PreflightFindings f;
    f.dualMonoRows = rows ("dual", 3);
    // Collapsing needs the dual-mono row count to equal countedFiles minus skippedByRun, with at
    // least one row: 3 rows of 3 collapse, 3 of 4 do not.
    f.countedFiles = 3;

    auto lines = summaryOf (f, {});
    EXPECT_TRUE (contains (lines, "All stereo files will be converted to mono (dual-mono detected)."));
    EXPECT_FALSE (contains (lines, "3 files will be converted from stereo to mono (dual-mono detected):"));

    f.countedFiles = 4;   // one mono file among them
    lines = summaryOf (f, {});
    EXPECT_FALSE (contains (lines, "All stereo files will be converted to mono (dual-mono detected)."));
    EXPECT_TRUE (contains (lines, "3 files will be converted from stereo to mono (dual-mono detected):"));

    // Files the run skips as empty or duplicates are not among the files it processes.
    f.countedFiles = 5;
    // 5 counted minus 2 skipped leaves 3, equal to the 3 rows, so the single line returns.
    f.skippedByRun = 2;
    lines = summaryOf (f, {});
    EXPECT_TRUE (contains (lines, "All stereo files will be converted to mono (dual-mono detected)."));
    EXPECT_FALSE (contains (lines, "3 files will be converted from stereo to mono (dual-mono detected):"));

    f.skippedByRun = 1;   // one processed file is not dual mono
    // 5 minus 1 leaves 4 against 3 rows, so the list comes back.
    lines = summaryOf (f, {});
    EXPECT_FALSE (contains (lines, "All stereo files will be converted to mono (dual-mono detected)."));
    EXPECT_TRUE (contains (lines, "3 files will be converted from stereo to mono (dual-mono detected):"));

    f.skippedByRun = 0;
    f.dualMonoRows.clear();
    f.countedFiles = 0;   // no files at all is not "all dual mono"
    EXPECT_FALSE (contains (summaryOf (f, {}), "All stereo files will be converted to mono (dual-mono detected)."));
}

TEST (PreflightReport, JoinedTextIsEveryLineWithItsLineEnd)
{
    // Byte for byte: empty lines, non-ASCII names and a line of many thousand characters.
    const auto longLine = juce::String::repeatedString ("x", 70000);
    const std::vector<juce::String> lines { "Target folder path:", "", juce::String (juce::CharPointer_UTF8 ("001 Caf\xc3\xa9 \xe2\x80\x94 take.wav")),
                                            longLine, "" };
    // Every line, the last and the empty ones included, gets its own "\n", so five lines give five
    // line ends and the text ends with two.
    const auto expected = juce::String ("Target folder path:\n\n") + lines[2] + "\n" + longLine + "\n\n";

    EXPECT_EQ (joinReportLines (lines), expected);
    // Comparing UTF-8 byte counts also catches any change in how the non-ASCII row is encoded.
    EXPECT_EQ (joinReportLines (lines).getNumBytesAsUTF8(), expected.getNumBytesAsUTF8());
    // No lines give an empty text, not a lone line end.
    EXPECT_EQ (joinReportLines ({}), "");
}
