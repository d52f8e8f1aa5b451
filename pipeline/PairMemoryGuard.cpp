#include "pipeline/PairMemoryGuard.h"

#include "engine/BufferOps.h"

bool pairTooLargeForMemory (const LRPair& pair, int targetSampleRate)
{
    if (pair.length < 1 || pair.length > 2147483639 || pair.sampleRate <= 0)
        return true;

    // Both sides, the resampled result and the work buffers, at eight bytes a stereo
    // frame; in extended precision, so the product itself does not round at the budget.
    const double r = targetSampleRate > 0 ? (double) targetSampleRate / (double) pair.sampleRate : 1.0;
    const long double bytes = 3.0L * (1.0L + (long double) r) * (long double) pair.length * 8.0L;
    return bytes > (long double) inMemoryBudgetMB() * 1048576.0L;
}
