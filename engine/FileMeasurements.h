#pragma once

// Whole-file measurements behind the empty, clipped and duplicate checks and the normalisation:
// the peak of a file's first one or two channels, and a hash of its bytes.

#include <juce_audio_formats/juce_audio_formats.h>

/** The largest |sample| (1.0 = full scale) of channel 0, and of channel 1 too when both the reader
    and channelsToMeasure allow two channels; channels beyond the second are never measured. The
    reader (one from openCheckedReader) is read from its first sample in 3-second blocks.

    Returns 0 for a reader without channels or samples, NaN when a read fails or the thread is
    asked to exit. Throws std::bad_alloc when the block buffer cannot be had.
*/
double measureFilePeak (juce::AudioFormatReader& reader, int channelsToMeasure);

/** The 64-bit FNV-1a hash of every byte of the file, as 16 lower-case hexadecimal digits.

    Returns "" when the file cannot be opened, a read fails or the thread is asked to exit.
*/
juce::String hashFileContents (const juce::File& file);
