#pragma once

// How the processing run handles a file, as far as the file itself decides it. The preflight's
// checks, the rule for 32-bit sources and the run all ask here, so they cannot disagree.

#include "engine/SharedSettings.h"
#include "engine/StereoAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** The branch a one- or two-channel file takes in the run. */
enum class HandlingBranch
{
    mono,
    stereo,
    dualMono,
    oneSided,
    pannedMono
};

/** The answer of findFileHandling. */
struct FileHandling
{
    bool readFailed = false;                        // a pass could not read every sample, or a stop was asked for
    HandlingBranch branch = HandlingBranch::mono;   // also set to oneSided when only the analysis after it failed
    int side = channelSideNone;                     // the side carrying the signal of a one-sided file
    bool analysed = false;                          // analysis holds analyseStereo's result
    StereoAnalysis analysis;
};

/** The branch of a file with `channels` channels: one channel is mono. Two channels: with
    stripSilentStereoSide on, detectOneSidedStereo first, and a one-sided file is converted from its
    signal's side; otherwise analyseStereo with the settings' analysis values gives dual mono,
    panned mono or stereo. With `analyseOneSidedToo` (the preflight's report) a one-sided file is
    analysed as well, its panned test skipped, and that analysis can fail it too.

    A failed pass (an unreadable file, a short read, or the calling thread told to exit) sets
    readFailed. Throws std::bad_alloc when the analysis buffers cannot be had.
*/
FileHandling findFileHandling (juce::AudioFormatManager& formats, const juce::File& file, int channels,
                               const SharedSettings& settings, bool analyseOneSidedToo = false);

/** A measured peak at or below the silence gate (-90 dBFS): the file is empty. */
bool isEmptyPeak (double peak);

/** A measured peak above -0.1 dBFS: the file is clipped. */
bool isClippedPeak (double peak);

/** The run measures a file's peak: for the empty test when empty files are skipped, or for the
    clip guard.
*/
bool runMeasuresPeak (const SharedSettings& settings);

/** The output container differs from the source's: conversion to WAV is on and the file is
    neither ".wav" nor ".wave" (any letter case).
*/
bool convertsContainer (const juce::File& file, bool preserveOriginalFormat);

/** The file is resampled: a target rate is set and differs from the file's rate rounded to Hz. */
bool changesRate (int targetSampleRate, double fileRate);
