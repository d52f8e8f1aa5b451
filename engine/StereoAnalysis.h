#pragma once

// What a two-channel file really is: dual mono, panned mono (one signal at two levels), or
// one-sided (one channel silent). The callers decide what to do with the verdicts.

#include <juce_audio_formats/juce_audio_formats.h>

/** Which channel of a one-sided file carries the signal. */
enum ChannelSide : int
{
    channelSideNone = -1,
    channelSideLeft = 0,   ///< left carries the signal, right is silent
    channelSideRight = 1
};

/** The result of analyseStereo. Levels are in dB relative to full scale. */
struct StereoAnalysis
{
    bool readFailed = false;   ///< opening or reading failed, or the run was cancelled
    bool dualMono = false;
    bool pannedMono = false;
    double medianCorrelation = 0.0;   ///< -1 to 1
    double medianSideMidDb = 0.0;
    double absMedianLRDiffDb = 0.0;
    double durationSeconds = 0.0;
    bool leftLouder = false;   ///< the median left-minus-right difference is >= 0
    int panPercent = 0;        ///< 1 to 100 when pannedMono, else 0
    int activeChunks = 0;
    int silentChunks = 0;
    int totalChunks = 0;
};

/** The result of detectOneSidedStereo. -999 stands for a level not measured or minus infinity. */
struct OneSidedResult
{
    bool readFailed = false;
    bool isOneSided = false;
    int side = channelSideNone;   ///< a ChannelSide
    double peakLeftDb = -999.0;
    double peakRightDb = -999.0;
    double rmsLeftDb = -999.0;
    double rmsRightDb = -999.0;
};

/** Cuts the file into chunks of chunkSeconds, measures every chunk above the -90 dBFS gate
    (correlation, side/mid ratio, left/right level difference), takes the medians and from them
    the dual-mono and panned-mono verdicts. skipPannedCheck true, or pannedMaxDiffDb <= 0, leaves
    pannedMono false.

    `result` is reset first. A file that is not two-channel, or has no samples or no positive rate,
    gets only durationSeconds and is no failure. An unopenable file, a failed read or a cancel
    request sets readFailed (and then no median or verdict). Throws std::bad_alloc when the chunk
    buffer cannot be had.
*/
void analyseStereo (StereoAnalysis& result, juce::AudioFormatManager& formats, const juce::File& file,
                    bool skipPannedCheck, double chunkSeconds, double corrThreshold,
                    double sideMidThresholdDb, double pannedMaxDiffDb);

/** Measures each channel's peak and RMS over the whole file and says whether one side carries the
    signal (peak and RMS above -80 dBFS) while the other is silent (both at or below -90 dBFS).

    `result` is reset first. A file that is not two-channel, or has no samples or no positive rate,
    keeps the starting values and is no failure. An unopenable file, a failed read or a cancel
    request sets readFailed. Throws std::bad_alloc when the chunk buffer cannot be had.
*/
void detectOneSidedStereo (OneSidedResult& result, juce::AudioFormatManager& formats,
                           const juce::File& file, double chunkSeconds);
