#pragma once

// Stand-ins for the two vector routines that the engine's buffer operations are written against:
// clear a strided float vector, and multiply one by a scalar. One float multiply per sample, so the
// results are those of a plain loop.

#include <cstddef>

using vDSP_Stride = long;
using vDSP_Length = unsigned long;

/** Sets n elements of c, every ic-th one, to zero. */
void vDSP_vclr (float* c, vDSP_Stride ic, vDSP_Length n) noexcept;

/** c[i * ic] = a[i * ia] * (*b) for i in [0, n). a and c may be the same vector. */
void vDSP_vsmul (const float* a, vDSP_Stride ia, const float* b, float* c, vDSP_Stride ic, vDSP_Length n) noexcept;
