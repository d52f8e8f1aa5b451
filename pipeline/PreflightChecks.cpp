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

bool measuresPeak (const PreflightSettings& settings, bool member)
{
    return ! member && (settings.detectDupEmpty || settings.detectClipped);
}

// Duplicates (not among pair members, which are never hashed), large files and the count; true
// when the file is a duplicate of one before it.
bool noteHashAndSize (PreflightFindings& findings, const PreflightSettings& settings, PreflightReads& reads,
                      int index, const juce::String& name, bool member)
{
    bool duplicate = false;

    if (settings.detectDupEmpty && ! member)
    {
        const auto& hash = reads.hash();
        duplicate = hash.isNotEmpty() && ! findings.seenHashes.insert (hash).second;

        if (duplicate)
            ++findings.duplicateCount;
    }

    if (reads.size() >= largeFileBytes)
        findings.largeRows.push_back (largeRow (index, name, reads.size()));

    ++findings.countedFiles;
    return duplicate;
}

// Empty and clipped files; false when the peak cannot be read.
bool noteLevel (PreflightFindings& findings, const PreflightSettings& settings, double peak)
{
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

// The stereo classification into the lists (unless the run will skip the file); false when a pass
// cannot read the file. A one-sided file is listed before its analysis runs and stays listed when
// that analysis fails.
bool noteStereoKind (PreflightFindings& findings, const FileHandling& handling, int index, const juce::String& name,
                     bool skippedByRun)
{
    if (handling.branch == HandlingBranch::oneSided && ! skippedByRun)
        findings.oneSidedRows.push_back (oneSidedRow (index, name, handling.side == channelSideLeft));

    if (handling.readFailed)
        return false;

    if (skippedByRun)
        return true;

    if (handling.branch == HandlingBranch::dualMono)
        findings.dualMonoRows.push_back (shortRow (index, name));
    else if (handling.branch == HandlingBranch::pannedMono)
        findings.pannedRows.push_back (pannedRow (index, name, handling.analysis.leftLouder, handling.analysis.panPercent));

    return true;
}
}   // namespace

//==============================================================================
PreflightReads::PreflightReads (juce::AudioFormatManager& f, const juce::File& fileToRead, const PreflightSettings& s,
                                bool isMember, PreflightProbe known)
    : probe (std::move (known)), formats (f), file (fileToRead), settings (s), member (isMember)
{
}

juce::int64 PreflightReads::size()
{
    if (! probe.size)
        probe.size = file.getSize();   // 0 when the file's status cannot be read

    return *probe.size;
}

const juce::String& PreflightReads::validationError()
{
    if (! probe.error)
    {
        // With Bit depth Preserve the 32-bit rule follows validation; the engine runs both in one
        // call, so the file is validated (a full decode for FLAC) only once.
        juce::String error;

        if (settings.targetBitDepth == 0)
            checkRewriteCompatibility (error, formats, file, settings, member);
        else
            validateFileForSettings (error, formats, file, settings.preserveOriginalFormat, settings.targetBitDepth,
                                     settings.targetSampleRate, member);

        probe.error = error;
    }

    return *probe.error;
}

bool PreflightReads::open()
{
    if (! probe.opened)
    {
        reader = openCheckedReader (formats, file);
        probe.opened = reader != nullptr;

        if (reader != nullptr)
        {
            probe.channels = (int) reader->numChannels;
            probe.bits = (int) reader->bitsPerSample;
            probe.rate = (juce::int64) std::llround (reader->sampleRate);
        }
    }

    return *probe.opened;
}

const juce::String& PreflightReads::hash()
{
    if (! probe.hash)
        probe.hash = hashFileContents (file);

    return *probe.hash;
}

double PreflightReads::peak()
{
    if (! probe.peak)
    {
        if (reader == nullptr)
            reader = openCheckedReader (formats, file);

        probe.peak = reader != nullptr ? measureFilePeak (*reader, probe.channels) : std::nan ("");
    }

    return *probe.peak;
}

const FileHandling& PreflightReads::handling()
{
    if (! probe.handling)
        probe.handling = findFileHandling (formats, file, probe.channels, settings, true);

    return *probe.handling;
}

PreflightProbe probePreflightPass (juce::AudioFormatManager& formats, const juce::File& file,
                                   const PreflightSettings& settings, bool member, int pass)
{
    PreflightReads reads (formats, file, settings, member);
    reads.probe.stamp = stampOf (file);

    // Opening a pipe or a device may wait for ever: the owner's own checks refuse it instead.
    if (! reads.probe.stamp.isRegularFile())
        return reads.probe;

    switch (pass)
    {
        case 0:
            reads.size();
            reads.validationError();
            break;

        case 1:
            if (settings.detectDupEmpty && ! member)
                reads.hash();

            break;

        case 2:
            if (reads.open() && (reads.probe.channels == 1 || reads.probe.channels == 2) && measuresPeak (settings, member))
                reads.peak();

            break;

        default:
            if (reads.open() && reads.probe.channels == 2)
            {
                reads.closeReader();
                reads.handling();
            }

            break;
    }

    return reads.probe;
}

std::optional<PreflightProbe> mergePreflightPasses (std::vector<std::optional<PreflightProbe>> passes)
{
    if (passes.empty() || ! passes[0])
        return {};

    auto merged = std::move (*passes[0]);

    for (size_t i = 1; i < passes.size(); ++i)
    {
        if (! passes[i] || passes[i]->stamp != merged.stamp)
            return {};

        auto& p = *passes[i];

        if (p.opened)
        {
            merged.opened = p.opened;
            merged.channels = p.channels;
            merged.bits = p.bits;
            merged.rate = p.rate;
        }

        if (p.hash)
            merged.hash = std::move (p.hash);

        if (p.peak)
            merged.peak = p.peak;

        if (p.handling)
            merged.handling = std::move (p.handling);
    }

    return merged;
}

//==============================================================================
bool FolderScanThread::endWithReadFailure (PreflightFindings& findings, int index, const juce::String& name, int rowIndex)
{
    // A stop explains the failed read and ends the preflight; the row keeps its last text.
    if (juce::Thread::currentThreadShouldExit())
        return false;

    findings.reportLines[(size_t) rowIndex] = readFailureRow (index, name);
    publishReport (findings, false);
    return true;
}

PreflightProbe FolderScanThread::readAhead (int index, const juce::File& file)
{
    if (lookAhead == nullptr)
        return {};

    std::vector<std::optional<PreflightProbe>> passes;

    for (int pass = 0; pass < preflightPasses; ++pass)
        passes.push_back (lookAhead->take (index * preflightPasses + pass));

    // Only while the file is still the one the helpers read.
    auto known = mergePreflightPasses (std::move (passes));
    return known && known->stamp == stampOf (file) ? std::move (*known) : PreflightProbe {};
}

bool FolderScanThread::checkPreflightFile (PreflightFindings& findings, int index, const juce::File& file,
                                           const juce::String& name, int rowIndex, bool member)
{
    // What the helpers found ahead of this turn is used; the rest is read here and now.
    PreflightReads reads (formatManager, file, settings, member, readAhead (index, file));
    auto& row = findings.reportLines[(size_t) rowIndex];
    const auto size = reads.size();
    const auto error = reads.validationError();

    if (juce::Thread::currentThreadShouldExit())
        return false;

    if (error.isNotEmpty())
    {
        row = errorRow (index, name, error);
        publishReport (findings, false);
        findings.startBlocked = true;
        return true;
    }

    if (! reads.open())
    {
        row = corruptRow (index, name, size);
        publishReport (findings, false);
        return true;
    }

    const int channels = reads.probe.channels;
    row = fileRow (index, name, channels, size);
    publishReport (findings, false);

    if (channels != 1 && channels != 2)
    {
        findings.multiChannelRows.push_back (shortRow (index, name));
        return true;
    }

    const bool duplicate = noteHashAndSize (findings, settings, reads, index, name, member);

    if (measuresPeak (settings, member) && ! noteLevel (findings, settings, reads.peak()))
        return endWithReadFailure (findings, index, name, rowIndex);

    // The run skips these before it converts anything, so the report does not list them as
    // conversions.
    const bool skippedByRun = settings.detectDupEmpty && settings.skipEmptyAndDup && ! member
                              && (duplicate || isEmptyPeak (reads.peak()));

    if (skippedByRun)
        ++findings.skippedByRun;

    noteFormatChanges (findings, settings, reads.probe.rate, reads.probe.bits);
    reads.closeReader();

    if (channels == 2 && ! noteStereoKind (findings, reads.handling(), index, name, skippedByRun))
        return endWithReadFailure (findings, index, name, rowIndex);

    if (convertsContainer (file, settings.preserveOriginalFormat))
        findings.wavConversion = true;

    return true;
}
