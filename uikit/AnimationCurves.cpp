// The interface's animation curves.

#include "uikit/AnimationCurves.h"

namespace animation
{
float progressOf (juce::uint32 elapsed, int durationMs)
{
    // A duration of zero or less counts as finished at once, which also avoids dividing by zero.
    if (durationMs <= 0)
        return 1.0f;

    return juce::jmin (1.0f, (float) elapsed / (float) durationMs);
}

double progressOf (double elapsed, double durationMs)
{
    if (durationMs <= 0.0)
        return 1.0;

    // Both ends are clamped, so 125 ms of 250 gives 0.5 and a negative time gives 0.
    return juce::jlimit (0.0, 1.0, elapsed / durationMs);
}

float hoverLevelAt (float from, float to, juce::uint32 elapsed)
{
    auto t = progressOf (elapsed, hoverMs);
    // Returning `to` itself at the end keeps float rounding in eased from leaving the level just
    // short.
    if (t >= 1.0f)
        return to;

    return eased (from, to, t);
}

float flashIntensityAt (juce::uint32 elapsed)
{
    auto t = progressOf (elapsed, flashMs);
    if (t >= 1.0f)
        return 0.0f;

    return 1.0f - smoothstep (t);
}

// Full progress gives 255/255, exactly 1.
float fadeInAlphaAt (juce::uint32 elapsed, int durationMs)
{
    // A component keeps its opacity as a byte.
    return (float) juce::roundToInt (smoothstep (progressOf (elapsed, durationMs)) * 255.0f) / 255.0f;
}
}   // namespace animation
