#pragma once

// The interface's animation curves as pure functions of elapsed time. Every animated control keeps
// its start time and computes its value from the time passed, so a late timer tick never
// stretches an animation; every trigger takes the time as a parameter, as each control's
// `advance` does, so a test sets the clock instead of reading it.

#include <juce_core/juce_core.h>

namespace animation
{
/** Timer interval of the hover, flash and fade animations. */
inline constexpr int timerIntervalMs = 16;
/** Length of a hover level change and of a click flash. */
inline constexpr int hoverMs = 250, flashMs = 250;
/** Default length of a fade-in. */
inline constexpr int fadeInMs = 250;

/** The smoothstep easing t * t * (3 - 2t); t is limited to 0..1 first. */
template <typename Value>
Value smoothstep (Value t) noexcept
{
    t = juce::jlimit (Value (0), Value (1), t);
    return t * t * (Value (3) - Value (2) * t);
}

/** The value a fraction t of the way from `from` to `to`, in a straight line. */
template <typename Value>
Value linear (Value from, Value to, Value t) noexcept
{
    return from + (to - from) * t;
}

/** The value a fraction t of the way from `from` to `to`, eased by smoothstep. */
template <typename Value>
Value eased (Value from, Value to, Value t) noexcept
{
    return from + (to - from) * smoothstep (t);
}

/** Milliseconds from start to now on the wrapping 32-bit millisecond counter. */
inline juce::uint32 elapsedMs (juce::uint32 startMs, juce::uint32 nowMs)
{
    return nowMs - startMs;
}

/** Fraction of an animation of durationMs that has passed after elapsed ms, limited to 0..1
    (1 at once for a duration of 0 or less).
*/
float progressOf (juce::uint32 elapsed, int durationMs);

/** The same on the high-resolution clock (milliseconds as doubles); a negative elapsed time
    counts as 0.
*/
double progressOf (double elapsedMs, double durationMs);

/** Hover level elapsed ms after an animation from `from` towards `to` started; exactly `to`
    once 250 ms have passed.
*/
float hoverLevelAt (float from, float to, juce::uint32 elapsed);

/** Click-flash intensity elapsed ms after the press: 1 at the press, exactly 0 after 250 ms. */
float flashIntensityAt (juce::uint32 elapsed);

/** Opacity of a fade-in elapsed ms after it started, rounded to whole 1/255 steps as a
    component stores it; 1 once durationMs have passed.
*/
float fadeInAlphaAt (juce::uint32 elapsed, int durationMs);
}   // namespace animation
