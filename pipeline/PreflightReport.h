#pragma once

// The texts of the preflight report: the rows the file checks write, the list sections and the
// summary. The terminal view colours and wraps lines by how they begin ("Target folder path:",
// "Preflight summary:", "Found N audio files in ...:", three-digit rows, "Output settings: "), so
// those beginnings change only together with it.

#include "pipeline/PreflightFindings.h"
#include "pipeline/PreflightSettings.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One list section of the summary. */
struct ReportListSection
{
    juce::String heading;              // the whole section as one line, used when singleLine is set
    juce::String verb;                 // follows the count and " files will be "
    std::vector<juce::String> items;   // the rows
    bool singleLine = false;           // show only heading (and a blank line) instead of the list
};

/** A file's position counted from 1, padded with "0" to three digits ("001", "042", "1000"). */
juce::String fileNumberText (int positionFromOne);

/** A size in bytes as MiB with one decimal and no trailing ".0", then "MB" ("0MB", "12.3MB"). */
juce::String sizeText (juce::int64 bytes);

/** "mono" for 1 channel, "stereo" for 2, "multi" for any other count. */
juce::String channelKindText (int channels);

/** The five header lines: the target folder and the number of files found in it. */
void appendReportHeader (std::vector<juce::String>& lines, const juce::File& root, int fileCount);

/** The row of a path that the preflight leaves out (see PreflightFindings::leftOutRows):
    "Left out: " + the path as shown + " — " + the reason.
*/
juce::String leftOutRow (const juce::String& shownPath, const juce::String& reason);

/** The last line of a report with left-out paths: how many, and that none of them is processed. */
juce::String leftOutSummaryLine (int count);

/** The two lines that end a report when no file was found. */
void appendNoFilesLines (std::vector<juce::String>& lines);

/** The rows of one file (index counted from 0); each replaces the file's placeholder line. */
juce::String placeholderRow (const juce::String& name);
juce::String errorRow (int index, const juce::String& name, const juce::String& error);
juce::String corruptRow (int index, const juce::String& name, juce::int64 bytes);
juce::String fileRow (int index, const juce::String& name, int channels, juce::int64 bytes);
juce::String readFailureRow (int index, const juce::String& name);

/** The rows kept for the summary's lists. */
juce::String shortRow (int index, const juce::String& name);
juce::String largeRow (int index, const juce::String& name, juce::int64 bytes);
juce::String oneSidedRow (int index, const juce::String& name, bool leftCarriesSignal);
juce::String pannedRow (int index, const juce::String& name, bool leftLouder, int panPercent);
juce::String pairRow (int leftIndex, const juce::String& leftLabel, const juce::String& rightLabel,
                      const juce::String& outputName);
juce::String pairTooLargeLine (const juce::String& leftLabel, const juce::String& rightLabel);

/** Appends a list section: its heading alone when singleLine, nothing when it has no items,
    otherwise the count line, the first ten items, an "And N more" line past ten, and a blank line.
*/
void appendListSection (const ReportListSection& section, std::vector<juce::String>& lines);

/** n + " " + singular when n is 1, else n + " " + plural. */
juce::String countWithNoun (int n, const juce::String& singular, const juce::String& plural);

/** "2 duplicate files", "2 duplicate files and 1 empty file", "1 duplicate file, 3 empty files and
    2 clipped files": the counts above 0, in this order; "" when all are 0.
*/
juce::String describeDuplicateEmptyClipped (int duplicates, int empty, int clipped);

/** The verdict line on duplicate, empty and clipped files for these settings and counts. */
juce::String duplicateEmptyClippedVerdict (const PreflightSettings& settings, int duplicates, int empty, int clipped);

/** The action line of the summary, or "" when there is none. */
juce::String summaryActionLine (const PreflightFindings& findings, const PreflightSettings& settings);

/** Appends the summary (called once, after the last file). */
void appendPreflightSummary (PreflightFindings& findings, const PreflightSettings& settings);

/** The report as it is sent: every line followed by "\n". */
juce::String joinReportLines (const std::vector<juce::String>& lines);
