/*
 * Plain loop versions of two strided float vector routines, one clearing a vector and one scaling
 * it by a scalar, each with a fast path for unit stride.
 */
#include "engine/platform/VectorOps.h"

#include <cstring>

void vDSP_vclr (float* c, vDSP_Stride ic, vDSP_Length n) noexcept
{
    if (ic == 1)
    {
        std::memset (c, 0, n * sizeof (float));
        return;
    }

    // Each index is cast to the signed stride type before multiplying, so a negative stride steps
    // backwards from c.
    for (vDSP_Length i = 0; i < n; ++i)
        c[(vDSP_Stride) i * ic] = 0.0f;
}

void vDSP_vsmul (const float* a, vDSP_Stride ia, const float* b, float* c, vDSP_Stride ic, vDSP_Length n) noexcept
{
    // The scalar is read once, so a write into c never changes the factor, even when b points into
    // c.
    const float k = *b;

    if (ia == 1 && ic == 1)
    {
        // Contiguous case: a loop the compiler vectorises.
        for (vDSP_Length i = 0; i < n; ++i)
            c[i] = a[i] * k;
        return;
    }

    for (vDSP_Length i = 0; i < n; ++i)
        c[(vDSP_Stride) i * ic] = a[(vDSP_Stride) i * ia] * k;
}
