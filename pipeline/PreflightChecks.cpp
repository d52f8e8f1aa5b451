// The checks of one file in the preflight: may it be processed with these settings at all, how
// does it read, and what would the processing run do with it.

#include "pipeline/FolderScanThread.h"

#include "engine/CheckedReader.h"
#include "engine/FileHandling.h"
#include "engine/FileMeasurements.h"
#include "engine/Validation.h"
#include "pipeline/PreflightReport.h"

#include <cmath>

namespace
{
constexpr juce::int64 largeFileBytes = 536870912;   // 512 MiB: such files are listed as large

// With Bit depth Preserve the 32-bit rule follows validation; the engine runs both in one call,
// so the file is validated (a full decode for FLAC) only once.
juce::String validationError (juce::AudioFormatManager& formats, const juce::File& file,
                              const PreflightSettings& settings, bool member)
{
    juce::String error;

    if (settings.targetBitDepth == 0)
        checkRewriteCompatibility (error, formats, file, settings, member);
    else
        validateFileForSettings (error, formats, file, settings.preserveOriginalFormat, settings.targetBitDepth,
                                 settings.targetSampleRate, member);

    return error;
}

// Duplicates (not among pair members, which are never hashed), large files and the count.
void noteHashAndSize (PreflightFindings& findings, const PreflightSettings& settings, const juce::File& file,
                      int index, const juce::String& name, juce::int64 size, bool member)
{
    if (settings.detectDupEmpty && ! member)
    {
        const auto hash = hashFileContents (file);

        if (hash.isNotEmpty() && ! findings.seenHashes.insert (hash).second)
            ++findings.duplicateCount;
    }

    if (size >= largeFileBytes)
        findings.largeRows.push_back (largeRow (index, name, size));

    ++findings.countedFiles;
}

// Empty and clipped files; false when the peak cannot be read.
bool noteLevel (PreflightFindings& findings, const PreflightSettings& settings, juce::AudioFormatReader& reader,
                int channels)
{
    const double peak = measureFilePeak (reader, channels);

    if (! std::isfinite (peak))
        return false;

    if (settings.detectDupEmpty && isEmptyPeak (peak))
        ++findings.emptyCount;

    if (settings.detectClipped && isClippedPeak (peak))
        ++findings.clippedCount;

    return true;
}

void noteFormatChanges (PreflightFindings& findings, const PreflightSettings& settings, juce::int64 rate, int bits)
{
    if (rate > 0 && changesRate (settings.targetSampleRate, (double) rate))
        findings.needsResample = true;

    // Only the numbers are compared: a 32-bit integer file with the 32-bit float target marks nothing.
    if ((settings.targetBitDepth == 16 || settings.targetBitDepth == 24 || settings.targetBitDepth == 32)
        && bits > 0 && bits != settings.targetBitDepth)
        findings.needsBitDepthChange = true;
}

// The stereo classification into the lists; false when a pass cannot read the file. A one-sided
// file is listed before its analysis runs and stays listed when that analysis fails.
bool noteStereoKind (PreflightFindings& findings, const PreflightSettings& settings, juce::AudioFormatManager& formats,
                     const juce::File& file, int index, const juce::String& name)
{
    const auto handling = findFileHandling (formats, file, 2, settings, true);

    if (handling.branch == HandlingBranch::oneSided)
        findings.oneSidedRows.push_back (oneSidedRow (index, name, handling.side == channelSideLeft));

    if (handling.readFailed)
        return false;

    if (handling.branch == HandlingBranch::dualMono)
        findings.dualMonoRows.push_back (shortRow (index, name));
    else if (handling.branch == HandlingBranch::pannedMono)
        findings.pannedRows.push_back (pannedRow (index, name, handling.analysis.leftLouder, handling.analysis.panPercent));

    return true;
}
} // namespace

bool FolderScanThread::endWithReadFailure (PreflightFindings& findings, int index, const juce::String& name, int rowIndex)
{
    // A stop explains the failed read and ends the preflight; the row keeps its last text.
    if (juce::Thread::currentThreadShouldExit())
        return false;

    findings.reportLines[(size_t) rowIndex] = readFailureRow (index, name);
    publishReport (findings, false);
    return true;
}

bool FolderScanThread::checkPreflightFile (PreflightFindings& findings, int index, const juce::File& file,
                                           const juce::String& name, int rowIndex, bool member)
{
    auto& row = findings.reportLines[(size_t) rowIndex];
    const juce::int64 size = file.getSize();   // 0 when the file's status cannot be read
    const auto error = validationError (formatManager, file, settings, member);

    if (juce::Thread::currentThreadShouldExit())
        return false;

    if (error.isNotEmpty())
    {
        row = errorRow (index, name, error);
        publishReport (findings, false);
        findings.startBlocked = true;
        return true;
    }

    auto reader = openCheckedReader (formatManager, file);

    if (reader == nullptr)
    {
        row = corruptRow (index, name, size);
        publishReport (findings, false);
        return true;
    }

    const int channels = (int) reader->numChannels;
    row = fileRow (index, name, channels, size);
    publishReport (findings, false);

    if (channels != 1 && channels != 2)
    {
        findings.multiChannelRows.push_back (shortRow (index, name));
        return true;
    }

    noteHashAndSize (findings, settings, file, index, name, size, member);

    if (! member && (settings.detectDupEmpty || settings.detectClipped) && ! noteLevel (findings, settings, *reader, channels))
        return endWithReadFailure (findings, index, name, rowIndex);

    noteFormatChanges (findings, settings, (juce::int64) std::llround (reader->sampleRate), (int) reader->bitsPerSample);
    reader.reset();

    if (channels == 2 && ! noteStereoKind (findings, settings, formatManager, file, index, name))
        return endWithReadFailure (findings, index, name, rowIndex);

    if (convertsContainer (file, settings.preserveOriginalFormat))
        findings.wavConversion = true;

    return true;
}
