#pragma once

/** The processing run's own copy of the options, taken when the run starts; a running worker never
    sees later changes. The fields carry the names of the window's settings record (which also has
    includeSubfolders: the file list already reflects it). Defaults are the window's defaults.
*/
struct ScanSettings
{
    bool appendMono = false;              // "_MONO" on stereo sources made dual-mono or one-sided mono
    bool prefixSequential = false;        // three-digit sequence prefix on output names
    bool keepSameFolder = false;          // mono and stereo outputs share the output folder
    double chunkSeconds = 3.0;            // analysis chunk length, seconds
    double corrThreshold = 0.99;          // dual-mono correlation threshold
    double midSideTrigger = -50.0;        // dual-mono side/mid threshold, dB
    double pannedMonoMaxDiffDb = 0.0;     // largest L/R difference accepted as panned mono; 0 = off
    int targetSampleRate = 0;             // Hz; 0 keeps each file's rate
    bool preserveOriginalFormat = true;   // keep each file's container; off writes WAV
    int targetBitDepth = 0;               // 16, 24 or 32 (float); 0 keeps each file's depth
    bool normaliseOn = false;             // peak-normalise outputs
    double normaliseTargetDb = -3.0;      // normalise target, dBFS
    bool skipEmptyAndDup = false;         // skip empty files and duplicates
    bool detectDupEmpty = true;           // duplicate and empty detection
    bool detectClipped = true;            // clip guard on files peaking above -0.1 dBFS
    bool joinLRMonoPairs = false;         // join L/R mono pairs into stereo files
    bool stripSilentStereoSide = false;   // one-sided stereo files become mono
};
