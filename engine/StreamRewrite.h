#pragma once

#include "engine/BufferOps.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** Rewrites `source` block by block into `target` at the source's sample rate: a new bit depth
    (0 keeps the source's, 24 when it reports none), the container chosen by the target's
    extension, an optional peak normalisation to normaliseTargetDb dBFS and a linear extraGain
    (below 0 counts as 0). With monoFromChannel0 the output is one channel, a copy of channel 0.
    The normalisation peak is taken over channels 0 and 1 when peakOverTwoChannels, else over
    channel 0. Memory stays at one block of chunkSeconds whatever the file's length.

    Returns true only when the output was published. Returns false, with the target untouched and
    no temporary file left, when the source cannot be opened or read, a 32-bit integer source is
    to be preserved (or a 32-bit float one into AIFF), no writer can be made, a write or the
    commit fails, or the thread is asked to exit. `failureReason`, when given, gets the writer's
    reason when the output could not be made or published (see commitCheckedWriter).
*/
bool streamRewrite (juce::AudioFormatManager& formats, const juce::File& source, const juce::File& target,
                    bool monoFromChannel0, int bitsPerSample, bool normalise, double chunkSeconds,
                    double normaliseTargetDb, double extraGain, bool peakOverTwoChannels,
                    juce::String* failureReason = nullptr);

/** Like streamRewrite, but the output is one channel made by downmixBlock in `mode` from every
    block; the normalisation peak is that of the downmixed signal (an extra pass over the file).

    Returns true only when the output was published; false on the same failures as streamRewrite.
*/
bool streamDownmix (juce::AudioFormatManager& formats, const juce::File& source, const juce::File& target,
                    DownmixMode mode, int bitsPerSample, bool normalise, double chunkSeconds,
                    double normaliseTargetDb, double extraGain, juce::String* failureReason = nullptr);
