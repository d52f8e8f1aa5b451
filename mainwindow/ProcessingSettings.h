#pragma once

// The snapshot of the window's 18 options that a worker is started with, and the plain copies the
// two workers take of it. Taken on the message thread; a running worker never sees later changes.

#include "pipeline/PreflightSettings.h"
#include "pipeline/ScanSettings.h"

/** The options the two workers share (the analysis values, output format and detection switches,
    under the window's field names, with the record's declared defaults: see SharedSettings for
    the one that differs from a fresh window's), and the four that only one of them takes.
*/
struct ProcessingSettings : SharedSettings
{
    bool includeSubfolders = true;   // scan and process subfolders
    bool appendMono = false;         // "_MONO" on mono output names
    bool prefixSequential = false;   // sequential number prefix on output names
    bool keepSameFolder = false;     // mono and stereo outputs share one folder
};

/** The preflight's copy of a snapshot. */
inline PreflightSettings toPreflightSettings (const ProcessingSettings& s)
{
    PreflightSettings p;
    static_cast<SharedSettings&> (p) = s;
    p.includeSubfolders = s.includeSubfolders;
    return p;
}

/** The processing run's copy of a snapshot. */
inline ScanSettings toScanSettings (const ProcessingSettings& s)
{
    ScanSettings p;
    static_cast<SharedSettings&> (p) = s;
    p.appendMono = s.appendMono;
    p.prefixSequential = s.prefixSequential;
    p.keepSameFolder = s.keepSameFolder;
    return p;
}
