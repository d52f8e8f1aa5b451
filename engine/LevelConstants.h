#pragma once

// Levels shared by the engine and the pipeline. dB values are relative to full scale (a sample
// value of 1.0 is 0 dBFS).

/** -90 dBFS (10^-4.5): a peak at or below it is silence; a chunk quieter than it is not active. */
constexpr double silenceGateLinear = 3.1622776601683795e-05;

/** -0.1 dBFS: a peak above it makes a file clipped. */
constexpr double clipThresholdLinear = 0.9885530946569389;

/** -0.01 dB: the gain that the clip guard applies to the output of a clipped file. */
constexpr double clipGuardGain = 0.9988493699365052;

/** Stands for a level that was not measured (or is minus infinity). */
constexpr double unmeasuredLevelDb = -999.0;
