/*
 * Builds the preflight report as a vector of lines, then joins it into the text that is sent. The
 * per-file row functions all start from fileNumberText through shortRow, so every numbered row
 * begins with the same three-digit position. appendPreflightSummary runs once after the last file
 * and appends to f.reportLines in a fixed order: format notes, action line, multi-channel list,
 * conversion lists (only while START is not blocked), output settings, large-file warning, and the
 * duplicate/empty/clipped verdict. joinReportLines turns the finished vector into one string.
 */
#include "pipeline/PreflightReport.h"

#include "engine/platform/FolderListing.h"

namespace
{
// Caps the rows shown by appendListSection and by the pair list; the rest are counted in an "And N
// more" line. The large-file warning is not capped and lists every row.
constexpr size_t maxListRows = 10;

juce::String emDashSeparator()
{
    // juce::String reads these bytes as UTF-8 only when they are wrapped in CharPointer_UTF8; the
    // spaces on both sides belong to the separator.
    return juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 "));
}

// "Separating" blank lines never double an empty line that is already there.
void appendSeparatingBlank (std::vector<juce::String>& lines)
{
    // An empty vector also gets a blank line, so a section that starts fresh is still preceded by
    // one.
    if (lines.empty() || lines.back().isNotEmpty())
        lines.emplace_back();
}
}   // namespace

//==============================================================================
juce::String fileNumberText (int positionFromOne)
{
    // paddedLeft only pads up to three characters, so 7 gives "007" and 1000 stays "1000".
    return juce::String (positionFromOne).paddedLeft ('0', 3);
}

juce::String sizeText (juce::int64 bytes)
{
    // The value is divided by 1048576, so it is shown in MiB: 1572864 bytes gives "1.5", and
    // 1048576 gives "1.0", which is trimmed to "1" below.
    auto text = juce::String ((double) bytes / 1048576.0, 1);

    if (text.endsWith (".0"))
        text = text.dropLastCharacters (2);

    return text + "MB";
}

juce::String channelKindText (int channels)
{
    // Any count other than 1 or 2 is "multi", including 0.
    return channels == 1 ? "mono" : (channels == 2 ? "stereo" : "multi");
}

void appendReportHeader (std::vector<juce::String>& lines, const juce::File& root, int fileCount)
{
    lines.emplace_back ("Target folder path:");
    lines.push_back (escapeControlCharacters (root.getFullPathName()));
    lines.emplace_back();
    lines.push_back ("Found " + juce::String (fileCount) + " audio files in " + escapeControlCharacters (root.getFileName()) + ":");
    lines.emplace_back();
}

juce::String leftOutRow (const juce::String& shownPath, const juce::String& reason)
{
    return "Left out: " + shownPath + emDashSeparator() + reason;
}

juce::String leftOutSummaryLine (int count)
{
    // With a count of 1 this reads "Left out: 1 path listed above is not read and will not be
    // processed."
    return "Left out: " + countWithNoun (count, "path", "paths") + " listed above "
           + (count == 1 ? "is" : "are") + " not read and will not be processed.";
}

void appendNoFilesLines (std::vector<juce::String>& lines)
{
    lines.emplace_back ("No supported audio files found.");
    lines.emplace_back();
}

juce::String placeholderRow (const juce::String& name)
{
    return "Reading " + name + "...";
}

juce::String errorRow (int index, const juce::String& name, const juce::String& error)
{
    // index counts from 0 and the row number from 1, so index 41 prints as "042".
    return fileNumberText (index + 1) + " " + name + emDashSeparator() + error;
}

juce::String corruptRow (int index, const juce::String& name, juce::int64 bytes)
{
    return fileNumberText (index + 1) + " " + name + " (corrupt, size " + sizeText (bytes) + ")";
}

juce::String fileRow (int index, const juce::String& name, int channels, juce::int64 bytes)
{
    return fileNumberText (index + 1) + " " + name + " (" + channelKindText (channels) + ", size " + sizeText (bytes) + ")";
}

juce::String readFailureRow (int index, const juce::String& name)
{
    return fileNumberText (index + 1) + " " + name + " (audio read failed)";
}

juce::String shortRow (int index, const juce::String& name)
{
    return fileNumberText (index + 1) + " " + name;
}

juce::String largeRow (int index, const juce::String& name, juce::int64 bytes)
{
    return shortRow (index, name) + " (" + sizeText (bytes) + ")";
}

juce::String oneSidedRow (int index, const juce::String& name, bool leftCarriesSignal)
{
    return shortRow (index, name) + " -> mono from " + (leftCarriesSignal ? "LEFT" : "RIGHT");
}

juce::String pannedRow (int index, const juce::String& name, bool leftLouder, int panPercent)
{
    // With the left side louder and 30 percent, the row ends in " -> _MONO_panL30".
    return shortRow (index, name) + " -> _MONO_pan" + (leftLouder ? "L" : "R") + juce::String (panPercent);
}

juce::String pairRow (int leftIndex, const juce::String& leftLabel, const juce::String& rightLabel,
                      const juce::String& outputName)
{
    return shortRow (leftIndex, leftLabel) + " + " + rightLabel + " -> " + outputName;
}

juce::String pairTooLargeLine (const juce::String& leftLabel, const juce::String& rightLabel)
{
    return leftLabel + " + " + rightLabel
           + ": L/R pair is too large for safe joining. Disable L/R joining or use shorter files.";
}

//==============================================================================
void appendListSection (const ReportListSection& section, std::vector<juce::String>& lines)
{
    // The heading is used whether or not items is empty, so the caller must set singleLine only
    // when the list is worth summarising.
    if (section.singleLine)
    {
        lines.push_back (section.heading);
        lines.emplace_back();
        return;
    }

    if (section.items.empty())
        return;

    // The count covers every item, not just the shown ones: with 13 items this says 13, lists 10
    // and adds "And 3 more files not shown here."
    lines.push_back (juce::String ((int) section.items.size()) + " files will be " + section.verb);

    for (size_t i = 0; i < section.items.size() && i < maxListRows; ++i)
        lines.push_back (section.items[i]);

    if (section.items.size() > maxListRows)
        lines.push_back ("And " + juce::String ((int) (section.items.size() - maxListRows)) + " more files not shown here.");

    lines.emplace_back();
}

juce::String countWithNoun (int n, const juce::String& singular, const juce::String& plural)
{
    return juce::String (n) + " " + (n == 1 ? singular : plural);
}

juce::String describeDuplicateEmptyClipped (int duplicates, int empty, int clipped)
{
    juce::StringArray parts;

    if (duplicates > 0)
        parts.add (countWithNoun (duplicates, "duplicate file", "duplicate files"));
    if (empty > 0)
        parts.add (countWithNoun (empty, "empty file", "empty files"));
    if (clipped > 0)
        parts.add (countWithNoun (clipped, "clipped file", "clipped files"));

    // With no parts the result is ""; with one part it is that part alone.
    if (parts.size() <= 1)
        return parts.joinIntoString ({});

    // With three parts, the first two are joined by ", " and the last is joined by " and ", giving
    // "1 duplicate file, 3 empty files and 2 clipped files".
    return parts.joinIntoString (", ", 0, parts.size() - 1) + " and " + parts[parts.size() - 1];
}

juce::String duplicateEmptyClippedVerdict (const PreflightSettings& settings, int d, int e, int c)
{
    juce::String skipNote;

    // The skip note is worked out up front but only appended in the branches that list empty files
    // or a mix of counts. The duplicates-only branch writes its own wording instead.
    if (settings.skipEmptyAndDup && (d > 0 || e > 0))
        skipNote = (d > 0 && e > 0) ? " Duplicates/empty files will be skipped."
                                    : (d > 0 ? " Only the first copy will be kept." : " Empty files will be skipped.");

    if (! settings.detectDupEmpty && ! settings.detectClipped)
        return "Duplicate/empty and clipped-file detection disabled.";

    if (settings.detectDupEmpty && settings.detectClipped)
    {
        if (d == 0 && e == 0 && c == 0)
            return "No duplicate, empty, or clipped files detected.";

        // Only duplicates were found, so the sentence says the other two kinds are absent instead
        // of using skipNote.
        if (d >= 1 && e == 0 && c == 0)
            return "Found " + countWithNoun (d, "duplicate file", "duplicate files")
                   + (settings.skipEmptyAndDup ? "; only the first copy will be kept." : ".")
                   + " No empty or clipped files detected.";

        // For d=0, e=2 and c=1 with skipping on, this gives "No duplicate files detected. Found 2
        // empty files and 1 clipped file. Empty files will be skipped."
        return juce::String (d == 0 ? "No duplicate files detected. " : "")
               + "Found " + describeDuplicateEmptyClipped (d, e, c) + "." + skipNote;
    }

    if (settings.detectDupEmpty)
    {
        if (d == 0 && e == 0)
            return "No duplicate or empty files detected. Clipped-file detection disabled.";

        return "Found " + describeDuplicateEmptyClipped (d, e, 0) + "." + skipNote + " Clipped-file detection disabled.";
    }

    // Only clipped detection is on here, so d and e are ignored.
    if (c == 0)
        return "Duplicate/empty detection disabled. No clipped files detected.";

    return "Duplicate/empty detection disabled. Found " + countWithNoun (c, "clipped file", "clipped files") + ".";
}

juce::String summaryActionLine (const PreflightFindings& f, const PreflightSettings& s)
{
    // The checks go in order of precedence: a blocked start overrides WAV conversion, and WAV
    // conversion overrides every other action line.
    if (f.startBlocked)
        return "START blocked. No files will be processed. Resolve the file or output-setting errors above.";

    if (f.wavConversion)
        return "Eligible AIFF and FLAC files will be converted to WAV.";

    const bool channelWork = ! f.pairRows.empty() || ! f.oneSidedRows.empty()
                             || ! f.dualMonoRows.empty() || ! f.pannedRows.empty();

    // A target rate above 0 and a bit depth other than 0 mean the setting is active; 0 means
    // preserve. Normalising counts as work as soon as one file was counted.
    const bool somethingToDo = channelWork
                               || ! f.multiChannelRows.empty()
                               || (s.targetSampleRate > 0 && f.needsResample)
                               || (s.targetBitDepth != 0 && f.needsBitDepthChange)
                               || (s.normaliseOn && f.countedFiles >= 1)
                               || (s.skipEmptyAndDup && (f.duplicateCount > 0 || f.emptyCount > 0))
                               || (s.detectClipped && f.clippedCount > 0);

    if (! somethingToDo)
        return "No changes needed. All files will be copied to the output folders as-is.";

    // There is work to do, but none of it changes channels, such as resampling or skipping files.
    if (! channelWork)
        return "All files already match the target channel format.";

    // With channel work to do, the lists that follow say what will happen, so there is no action
    // line.
    return {};
}

namespace
{
// The pairs to join and the stereo files to convert; shown only while START is free.
void appendConversionSections (const PreflightFindings& f, std::vector<juce::String>& lines)
{
    if (! f.pairRows.empty())
    {
        // Written by hand rather than through appendListSection because this count is of pairs,
        // not files, and the overflow line says "pairs".
        lines.push_back (juce::String ((int) f.pairRows.size()) + " mono L/R pairs will be joined into stereo:");

        for (size_t i = 0; i < f.pairRows.size() && i < maxListRows; ++i)
            lines.push_back (f.pairRows[i]);

        if (f.pairRows.size() > maxListRows)
            lines.push_back ("And " + juce::String ((int) (f.pairRows.size() - maxListRows)) + " more pairs not shown here.");

        lines.emplace_back();
    }

    appendListSection ({ {}, "converted from stereo to mono (silent side stripped):", f.oneSidedRows, false }, lines);

    // Measured against the files the run will process: skipped duplicates and empty files are
    // neither listed nor a reason to keep the list.
    const bool allDualMono = ! f.dualMonoRows.empty() && (int) f.dualMonoRows.size() == f.countedFiles - f.skippedByRun;
    appendListSection ({ "All stereo files will be converted to mono (dual-mono detected).",
                         "converted from stereo to mono (dual-mono detected):", f.dualMonoRows, allDualMono },
                       lines);

    appendListSection ({ {}, "converted from stereo to mono (panned mono detected):", f.pannedRows, false }, lines);
}

juce::String outputSettingsLine (const PreflightSettings& s)
{
    // Any target rate below 1 means the source rate is kept. Any bit depth other than 16, 24 or 32
    // means the source depth is kept.
    const juce::String rateText = s.targetSampleRate < 1 ? juce::String ("preserve sample rate")
                                                         : juce::String (s.targetSampleRate) + " Hz";
    const juce::String depthText = s.targetBitDepth == 16   ? "16-bit"
                                   : s.targetBitDepth == 24 ? "24-bit"
                                   : s.targetBitDepth == 32 ? "32-bit float"
                                                            : "preserve bit depth";
    const juce::String normaliseText = s.normaliseOn ? "normalised to " + juce::String (s.normaliseTargetDb, 1) + " dBFS peak"
                                                     : juce::String ("no normalisation");

    return "Output settings: " + rateText + ", " + depthText + ", " + normaliseText + ".";
}

void appendLargeFileWarning (const PreflightFindings& f, std::vector<juce::String>& lines)
{
    if (f.largeRows.empty())
        return;

    appendSeparatingBlank (lines);
    lines.emplace_back ("Large file warning:");
    // The 512MB figure is only text here; largeRows is filled by the file checks.
    lines.push_back (juce::String ((int) f.largeRows.size())
                     + " files are over 512MB. If resampling is enabled, these files will be loaded fully into RAM during processing:");

    for (auto& row : f.largeRows)
        lines.push_back (row);

    lines.emplace_back();
}
}   // namespace

void appendPreflightSummary (PreflightFindings& f, const PreflightSettings& s)
{
    auto& lines = f.reportLines;

    // This blank line separates the summary from the last file row. The later
    // appendSeparatingBlank calls skip their blank when a list section already ended with one.
    lines.emplace_back();
    lines.emplace_back (s.preserveOriginalFormat ? "Output format: preserve each source format."
                                                 : "Output format: WAV for all files.");
    lines.emplace_back ("Rewritten FLAC files do not preserve tags or artwork.");
    lines.emplace_back ("Preflight summary:");
    lines.emplace_back();

    const auto action = summaryActionLine (f, s);

    if (action.isNotEmpty())
        lines.push_back (action);

    appendListSection ({ {}, "skipped because they are multi-channel files:", f.multiChannelRows, false }, lines);

    // When START is blocked, no files will be processed, so listing conversions would be
    // misleading; the multi-channel skip list is still shown.
    if (! f.startBlocked)
        appendConversionSections (f, lines);

    appendSeparatingBlank (lines);
    lines.push_back (outputSettingsLine (s));
    lines.emplace_back();

    appendLargeFileWarning (f, lines);

    appendSeparatingBlank (lines);
    lines.push_back (duplicateEmptyClippedVerdict (s, f.duplicateCount, f.emptyCount, f.clippedCount));
    lines.emplace_back();
}

juce::String joinReportLines (const std::vector<juce::String>& lines)
{
    // Appending to a juce::String finds its end afresh every time, which makes a long report
    // quadratic; the stream keeps its length and writes each line's bytes once.
    size_t total = 0;

    // Counts the UTF-8 bytes of each line plus one for its "\n".
    for (auto& line : lines)
        total += line.getNumBytesAsUTF8() + 1;

    // The stream is given the full size at the start, so its block does not grow while the lines
    // are written.
    juce::MemoryOutputStream text (total + 1);

    for (auto& line : lines)
        text << line << "\n";

    // Every line, including the last, ends with "\n"; an empty vector gives "".
    return text.toUTF8();
}
