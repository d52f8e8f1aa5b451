#pragma once

#include "engine/LRPairFinder.h"

/** True when joining the pair in memory would not fit: a length outside 1 to 2,147,483,639
    samples, a rate below 1, or 3 x (1 + r) x length x 8 bytes above the memory budget, r being
    the target rate over the pair's rate (1 when the rate is kept). A need equal to the budget
    fits. The preflight and the run both ask here, so they agree at the limit.
*/
bool pairTooLargeForMemory (const LRPair& pair, int targetSampleRate);
