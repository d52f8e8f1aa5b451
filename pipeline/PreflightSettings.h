#pragma once

/** The preflight's own copy of the options, taken from the window's settings snapshot when the
    preflight starts; a running preflight never sees later changes. Field names are those of the
    window's settings record, defaults its defaults. The naming options (appendMono,
    prefixSequential, keepSameFolder) are not carried: nothing the preflight checks or reports
    depends on them.
*/
struct PreflightSettings
{
    double chunkSeconds = 3.0;            // chunk length of the one-sided detection and stereo analysis, s
    double corrThreshold = 0.99;          // dual-mono correlation threshold
    double midSideTrigger = -50.0;        // dual-mono side/mid threshold, dB
    double pannedMonoMaxDiffDb = 0.0;     // largest L/R difference accepted as panned mono, dB; 0 = off
    int targetSampleRate = 0;             // Hz; 0 keeps each file's rate
    bool preserveOriginalFormat = true;   // keep each file's container; off converts to WAV
    int targetBitDepth = 0;               // 16, 24 or 32 (float); 0 keeps each file's depth
    bool normaliseOn = false;             // outputs are peak-normalised
    double normaliseTargetDb = -3.0;      // normalise target, dBFS (only shown in the report)
    bool detectDupEmpty = true;           // content hashes and empty-file detection
    bool detectClipped = true;            // clipped-file detection
    bool skipEmptyAndDup = false;         // empty files and duplicates will be skipped
    bool includeSubfolders = true;        // walk the subfolders; names relative to the target folder
    bool joinLRMonoPairs = false;         // plan the joining of L/R mono pairs
    bool stripSilentStereoSide = false;   // one-sided stereo files become mono
};
