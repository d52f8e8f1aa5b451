#pragma once

// The snapshot of the window's 18 options that a worker is started with, and the plain copies the
// two workers take of it. Taken on the message thread; a running worker never sees later changes.

#include "pipeline/PreflightSettings.h"
#include "pipeline/ScanSettings.h"

struct ProcessingSettings
{
    double chunkSeconds = 3.0;            // chunk length of the stereo analysis, seconds
    double corrThreshold = 0.99;          // correlation at or above which a stereo file is one signal
    double midSideTrigger = -50.0;        // side/mid level, dB, below which a stereo file is one signal
    double pannedMonoMaxDiffDb = 0.0;     // largest L/R difference accepted as panned mono, dB; 0 = off
    int targetSampleRate = 0;             // Hz; 0 keeps each file's rate
    bool preserveOriginalFormat = true;   // keep each file's container; off converts to WAV
    int targetBitDepth = 0;               // 16, 24 or 32 (float); 0 keeps each file's depth
    bool normaliseOn = false;             // peak-normalise outputs
    double normaliseTargetDb = -3.0;      // normalisation target, dBFS
    bool detectDupEmpty = true;           // detect duplicates and empty files
    bool detectClipped = true;            // detect clipped files
    bool skipEmptyAndDup = false;         // skip empty files and duplicates; never true without detection
    bool includeSubfolders = true;        // scan and process subfolders
    bool appendMono = false;              // "_MONO" on mono output names
    bool prefixSequential = false;        // sequential number prefix on output names
    bool keepSameFolder = false;          // mono and stereo outputs share one folder
    bool joinLRMonoPairs = false;         // join L/R mono pairs into stereo files
    bool stripSilentStereoSide = false;   // stereo files with one silent side become mono
};

/** The preflight's copy of a snapshot. */
inline PreflightSettings toPreflightSettings (const ProcessingSettings& s)
{
    PreflightSettings p;
    p.chunkSeconds = s.chunkSeconds;
    p.corrThreshold = s.corrThreshold;
    p.midSideTrigger = s.midSideTrigger;
    p.pannedMonoMaxDiffDb = s.pannedMonoMaxDiffDb;
    p.targetSampleRate = s.targetSampleRate;
    p.preserveOriginalFormat = s.preserveOriginalFormat;
    p.targetBitDepth = s.targetBitDepth;
    p.normaliseOn = s.normaliseOn;
    p.normaliseTargetDb = s.normaliseTargetDb;
    p.detectDupEmpty = s.detectDupEmpty;
    p.detectClipped = s.detectClipped;
    p.skipEmptyAndDup = s.skipEmptyAndDup;
    p.includeSubfolders = s.includeSubfolders;
    p.joinLRMonoPairs = s.joinLRMonoPairs;
    p.stripSilentStereoSide = s.stripSilentStereoSide;
    return p;
}

/** The processing run's copy of a snapshot. */
inline ScanSettings toScanSettings (const ProcessingSettings& s)
{
    ScanSettings p;
    p.appendMono = s.appendMono;
    p.prefixSequential = s.prefixSequential;
    p.keepSameFolder = s.keepSameFolder;
    p.chunkSeconds = s.chunkSeconds;
    p.corrThreshold = s.corrThreshold;
    p.midSideTrigger = s.midSideTrigger;
    p.pannedMonoMaxDiffDb = s.pannedMonoMaxDiffDb;
    p.targetSampleRate = s.targetSampleRate;
    p.preserveOriginalFormat = s.preserveOriginalFormat;
    p.targetBitDepth = s.targetBitDepth;
    p.normaliseOn = s.normaliseOn;
    p.normaliseTargetDb = s.normaliseTargetDb;
    p.skipEmptyAndDup = s.skipEmptyAndDup;
    p.detectDupEmpty = s.detectDupEmpty;
    p.detectClipped = s.detectClipped;
    p.joinLRMonoPairs = s.joinLRMonoPairs;
    p.stripSilentStereoSide = s.stripSilentStereoSide;
    return p;
}
