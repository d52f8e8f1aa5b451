/*
 * Decides how a run treats a file: findFileHandling runs the one-sided stereo test first when
 * enabled, then the stereo analysis, and a failed read in either pass is reported in place of a
 * branch; the predicates beside it judge peaks, container changes and resampling.
 */
#include "engine/FileHandling.h"

#include "engine/LevelConstants.h"

#include <cmath>

FileHandling findFileHandling (juce::AudioFormatManager& formats, const juce::File& file, int channels,
                               const SharedSettings& settings, bool analyseOneSidedToo)
{
    FileHandling handling;

    // Only two-channel files are analysed; any other count keeps the default mono branch.
    if (channels != 2)
        return handling;

    bool oneSided = false;

    if (settings.stripSilentStereoSide)
    {
        OneSidedResult result;
        detectOneSidedStereo (result, formats, file, settings.chunkSeconds);

        if (result.readFailed)
        {
            handling.readFailed = true;
            return handling;
        }

        oneSided = result.isOneSided;
        handling.side = result.side;
    }

    if (oneSided)
    {
        handling.branch = HandlingBranch::oneSided;

        // Outside the preflight's report a one-sided file needs no stereo analysis, since its
        // branch is already decided.
        if (! analyseOneSidedToo)
            return handling;
    }

    analyseStereo (handling.analysis, formats, file, oneSided, settings.chunkSeconds, settings.corrThreshold,
                   settings.midSideTrigger, settings.pannedMonoMaxDiffDb);

    if (handling.analysis.readFailed)
    {
        handling.readFailed = true;
        return handling;
    }

    handling.analysed = true;

    // A one-sided file keeps its branch whatever the analysis found; dual mono wins over panned
    // mono.
    if (! oneSided)
        handling.branch = handling.analysis.dualMono     ? HandlingBranch::dualMono
                          : handling.analysis.pannedMono ? HandlingBranch::pannedMono
                                                         : HandlingBranch::stereo;

    return handling;
}

bool isEmptyPeak (double peak)
{
    return peak <= silenceGateLinear;
}

bool isClippedPeak (double peak)
{
    return peak > clipThresholdLinear;
}

bool runMeasuresPeak (const SharedSettings& settings)
{
    return (settings.detectDupEmpty && settings.skipEmptyAndDup) || settings.detectClipped;
}

bool convertsContainer (const juce::File& file, bool preserveOriginalFormat)
{
    return ! preserveOriginalFormat && ! file.hasFileExtension ("wav;wave");
}

bool changesRate (int targetSampleRate, double fileRate)
{
    // Rates compare as whole Hz: a file rate of 44099.6 rounds to 44100, so a target of 44100 is
    // no change.
    return targetSampleRate > 0 && (juce::int64) targetSampleRate != (juce::int64) std::llround (fileRate);
}
