#pragma once

#include "engine/SharedSettings.h"

/** The preflight's own copy of the options, taken from the window's settings snapshot when the
    preflight starts; a running preflight never sees later changes. Field names are those of the
    window's settings record, defaults its defaults. The naming options (appendMono,
    prefixSequential, keepSameFolder) are not carried: nothing the preflight checks or reports
    depends on them.
*/
struct PreflightSettings : SharedSettings
{
    bool includeSubfolders = true;   // walk the subfolders; names relative to the target folder
};
