// The checks of one file in the preflight: may it be processed with these settings at all, how
// does it read, and what would the processing run do with it.

#include "pipeline/FolderScanThread.h"

#include "engine/CheckedReader.h"
#include "engine/FileMeasurements.h"
#include "engine/LevelConstants.h"
#include "engine/StereoAnalysis.h"
#include "engine/Validation.h"
#include "pipeline/PreflightReport.h"
#include "pipeline/ScanSettings.h"

#include <cmath>

namespace
{
constexpr juce::int64 largeFileBytes = 536870912;   // 512 MiB: such files are listed as large

ScanSettings scanSettingsFor (const PreflightSettings& s)
{
    ScanSettings scan;
    scan.chunkSeconds = s.chunkSeconds;
    scan.corrThreshold = s.corrThreshold;
    scan.midSideTrigger = s.midSideTrigger;
    scan.pannedMonoMaxDiffDb = s.pannedMonoMaxDiffDb;
    scan.targetSampleRate = s.targetSampleRate;
    scan.preserveOriginalFormat = s.preserveOriginalFormat;
    scan.targetBitDepth = s.targetBitDepth;
    scan.normaliseOn = s.normaliseOn;
    scan.normaliseTargetDb = s.normaliseTargetDb;
    scan.skipEmptyAndDup = s.skipEmptyAndDup;
    scan.detectDupEmpty = s.detectDupEmpty;
    scan.detectClipped = s.detectClipped;
    scan.joinLRMonoPairs = s.joinLRMonoPairs;
    scan.stripSilentStereoSide = s.stripSilentStereoSide;
    return scan;
}
} // namespace

bool FolderScanThread::checkPreflightFile (PreflightFindings& findings, int index, const juce::File& file,
                                           const juce::String& name, int rowIndex, bool member)
{
    auto& row = findings.reportLines[(size_t) rowIndex];
    const juce::int64 size = file.getSize();   // 0 when the file's status cannot be read

    // With Bit depth Preserve the 32-bit rule follows validation; the engine runs both in one
    // call, so the file is validated (a full decode for FLAC) only once.
    juce::String error;

    if (settings.targetBitDepth == 0)
        checkRewriteCompatibility (error, formatManager, file, scanSettingsFor (settings), member);
    else
        validateFileForSettings (error, formatManager, file, settings.preserveOriginalFormat,
                                 settings.targetBitDepth, settings.targetSampleRate, member);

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
    const int bits = (int) reader->bitsPerSample;
    const auto rate = (juce::int64) std::llround (reader->sampleRate);

    row = fileRow (index, name, channels, size);
    publishReport (findings, false);

    if (channels != 1 && channels != 2)
    {
        findings.multiChannelRows.push_back (shortRow (index, name));
        return true;
    }

    if (settings.detectDupEmpty && ! member)
    {
        const auto hash = hashFileContents (file);

        if (hash.isNotEmpty() && ! findings.seenHashes.insert (hash).second)
            ++findings.duplicateCount;
    }

    if (size >= largeFileBytes)
        findings.largeRows.push_back (largeRow (index, name, size));

    ++findings.countedFiles;

    auto readFailed = [&]
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;

        row = readFailureRow (index, name);
        publishReport (findings, false);
        return true;
    };

    if (! member && (settings.detectDupEmpty || settings.detectClipped))
    {
        const double peak = measureFilePeak (*reader, channels);

        if (! std::isfinite (peak))
            return readFailed();

        if (settings.detectDupEmpty && peak <= silenceGateLinear)
            ++findings.emptyCount;

        if (settings.detectClipped && peak > clipThresholdLinear)
            ++findings.clippedCount;
    }

    if (settings.targetSampleRate > 0 && rate > 0 && rate != settings.targetSampleRate)
        findings.needsResample = true;

    if ((settings.targetBitDepth == 16 || settings.targetBitDepth == 24 || settings.targetBitDepth == 32)
        && bits > 0 && bits != settings.targetBitDepth)
        findings.needsBitDepthChange = true;

    if (channels == 2)
    {
        bool oneSided = false;

        if (settings.stripSilentStereoSide)
        {
            OneSidedResult result;
            detectOneSidedStereo (result, formatManager, file, settings.chunkSeconds);

            if (result.readFailed)
                return readFailed();

            if (result.isOneSided)
            {
                oneSided = true;
                findings.oneSidedRows.push_back (oneSidedRow (index, name, result.side == channelSideLeft));
            }
        }

        StereoAnalysis analysis;
        analyseStereo (analysis, formatManager, file, oneSided, settings.chunkSeconds, settings.corrThreshold,
                       settings.midSideTrigger, settings.pannedMonoMaxDiffDb);

        if (analysis.readFailed)
            return readFailed();

        if (! oneSided)
        {
            if (analysis.dualMono)
                findings.dualMonoRows.push_back (shortRow (index, name));
            else if (analysis.pannedMono)
                findings.pannedRows.push_back (pannedRow (index, name, analysis.leftLouder, analysis.panPercent));
        }
    }

    if (! settings.preserveOriginalFormat && ! file.hasFileExtension ("wav;wave"))
        findings.wavConversion = true;

    return true;
}
