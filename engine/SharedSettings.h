#pragma once

/** The options that the preflight and the processing run both take from the window's settings
    snapshot, under the snapshot's field names; the two settings types add what only they need.
    Defaults are the snapshot record's declared ones, which match the window's option defaults
    (its option table, MainComponent::optionTable) except in one place: skipping empty files and
    duplicates is off here and on in a fresh window. A snapshot always sets it, so the default
    here only matters to code that builds settings by hand. Plain values: a copy is the whole of it.
*/
struct SharedSettings
{
    double chunkSeconds = 3.0;            // chunk length of the one-sided detection and stereo analysis, s
    double corrThreshold = 0.99;          // dual-mono correlation threshold
    double midSideTrigger = -50.0;        // dual-mono side/mid threshold, dB
    double pannedMonoMaxDiffDb = 0.0;     // largest L/R difference accepted as panned mono, dB; 0 = off
    int targetSampleRate = 0;             // Hz; 0 keeps each file's rate
    bool preserveOriginalFormat = true;   // keep each file's container; off converts to WAV
    int targetBitDepth = 0;               // 16, 24 or 32 (float); 0 keeps each file's depth
    bool normaliseOn = false;             // outputs are peak-normalised
    double normaliseTargetDb = -3.0;      // normalise target, dBFS
    bool detectDupEmpty = true;           // content hashes and empty-file detection
    bool detectClipped = true;            // clipped-file detection and the clip guard
    bool skipEmptyAndDup = false;         // empty files and duplicates are skipped
    bool joinLRMonoPairs = false;         // join L/R mono pairs into stereo files
    bool stripSilentStereoSide = false;   // one-sided stereo files become mono
};
