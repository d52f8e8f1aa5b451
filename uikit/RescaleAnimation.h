#pragma once

// The two curves of the scale surface's animations, as small functions of elapsed time.

namespace tamRescale
{
/** elapsed / duration limited to 0..1 (1 when the duration is not positive). */
inline double unitProgress (double elapsedMs, double durationMs) noexcept
{
    if (durationMs <= 0.0)
        return 1.0;
    auto t = elapsedMs / durationMs;
    return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
}

/** Smoothstep easing u x u x (3 - 2u). */
inline double smoothstep (double u) noexcept
{
    return u * u * (3.0 - 2.0 * u);
}
}   // namespace tamRescale
