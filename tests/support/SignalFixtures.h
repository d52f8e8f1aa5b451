#pragma once

// Audio fixtures made from signals: buffers built from generators and written through JUCE's own
// WAV, AIFF and FLAC writers (which know nothing of the code under test). For files built byte by
// byte, damaged ones included, see ContainerFixtures.h.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace testsupport
{
/** A buffer of numChannels x numSamples where sample i of channel c is generator (c, i). */
juce::AudioBuffer<float> makeBuffer (int numChannels, int numSamples,
                                     const std::function<float (int channel, int index)>& generator);

/** A sine of the given frequency and amplitude (same phase on every channel). */
juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double sampleRate,
                                   double frequency, float amplitude);

/** Deterministic white noise in [-amplitude, amplitude]; each channel gets its own sequence. */
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float amplitude, juce::uint32 seed = 1);

/** True when both buffers have the same shape and every sample the same bits. */
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** JUCE's own format for the file's extension (.wav/.wave, .aif/.aiff, .flac); nullptr for any other. */
std::unique_ptr<juce::AudioFormat> juceFormatFor (const juce::File& file);

/** Replaces the file (creating its parent folder) with a new one open in JUCE's writer for its
    extension; FLAC at compression level 5, 32-bit WAV as float. Returns nullptr, with the reason
    in `error`, when the extension has no writer, the file cannot be created or the writer refuses
    the settings.
*/
std::unique_ptr<juce::AudioFormatWriter> createJuceWriter (const juce::File& file, double sampleRate,
                                                           int numChannels, int bitsPerSample,
                                                           const juce::StringPairArray& metadata,
                                                           juce::String& error);

/** Writes the buffer with JUCE's writer chosen by the file's extension (.wav/.wave, .aif/.aiff,
    .flac). 32-bit WAV is float. Creates the parent folder. Fails the calling test (and returns
    false) when the file cannot be written.
*/
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer,
                     double sampleRate, int bitsPerSample,
                     const juce::StringPairArray& metadata = {});

/** Reads a whole file with JUCE's own reader (no checks); empty buffer when it cannot. */
juce::AudioBuffer<float> readWithJuce (const juce::File& file, double* sampleRate = nullptr,
                                       int* bitsPerSample = nullptr);

/** A format manager with JUCE's basic formats registered. */
juce::AudioFormatManager& basicFormats();
}   // namespace testsupport
