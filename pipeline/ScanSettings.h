#pragma once

#include "engine/SharedSettings.h"

/** The processing run's own copy of the options, taken when the run starts; a running worker never
    sees later changes. The fields carry the names of the window's settings record (which also has
    includeSubfolders: the file list already reflects it). Defaults are the window's defaults.
*/
struct ScanSettings : SharedSettings
{
    bool appendMono = false;         // "_MONO" on stereo sources made dual-mono or one-sided mono
    bool prefixSequential = false;   // three-digit sequence prefix on output names
    bool keepSameFolder = false;     // mono and stereo outputs share the output folder
};
