/*
 * Audio fixtures built from signals. Buffers come from a per-sample generator, a sine or seeded
 * noise, and sameBits compares them bit for bit. juceFormatFor maps a file extension to JUCE's
 * WAV, AIFF or FLAC format, and createJuceWriter uses it to open a fresh file for writing.
 * writeAudioFile writes a whole buffer through that writer and reports failures to GoogleTest.
 * readWithJuce reads files back through the shared basicFormats manager.
 */
#include "tests/support/SignalFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace testsupport
{
juce::AudioBuffer<float> makeBuffer (int numChannels, int numSamples,
                                     const std::function<float (int, int)>& generator)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* d = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            d[i] = generator (c, i);
    }

    return buffer;
}

juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double sampleRate,
                                   double frequency, float amplitude)
{
    // The channel argument is ignored, so every channel carries the same phase. Example: 1000 Hz
    // at 48000 Hz repeats every 48 samples.
    return makeBuffer (numChannels, numSamples, [=] (int, int i)
                       { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate); });
}

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float amplitude, juce::uint32 seed)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        // Each channel gets its own seed, seed * 7919 + c: with seed 1, channel 0 starts from 7919
        // and channel 1 from 7920. The same arguments always give the same buffer.
        juce::Random random ((juce::int64) seed * 7919 + c);
        auto* d = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            d[i] = amplitude * (random.nextFloat() * 2.0f - 1.0f);
    }

    return buffer;
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

juce::AudioFormatManager& basicFormats()
{
    static juce::AudioFormatManager formats;
    // The comma expression runs registerBasicFormats once, as part of the static's initialisation,
    // which C++ performs only once even across threads.
    static const bool registered = (formats.registerBasicFormats(), true);
    juce::ignoreUnused (registered);
    return formats;
}

std::unique_ptr<juce::AudioFormat> juceFormatFor (const juce::File& file)
{
    // hasFileExtension accepts a semicolon-separated list, with or without the dot.
    if (file.hasFileExtension ("wav;wave"))
        return std::make_unique<juce::WavAudioFormat>();

    if (file.hasFileExtension ("aif;aiff"))
        return std::make_unique<juce::AiffAudioFormat>();

    if (file.hasFileExtension ("flac"))
        return std::make_unique<juce::FlacAudioFormat>();

    return nullptr;
}

std::unique_ptr<juce::AudioFormatWriter> createJuceWriter (const juce::File& file, double sampleRate,
                                                           int numChannels, int bitsPerSample,
                                                           const juce::StringPairArray& metadata,
                                                           juce::String& error)
{
    const auto format = juceFormatFor (file);

    if (format == nullptr)
    {
        error = "no writer for " + file.getFullPathName();
        return nullptr;
    }

    file.getParentDirectory().createDirectory();
    // JUCE's FileOutputStream appends to an existing file, so the old one is deleted first to
    // start from an empty file.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
    {
        error = "cannot create " + file.getFullPathName();
        return nullptr;
    }

    // For WAV and AIFF, index 0 is the writer's default.
    const int quality = file.hasFileExtension ("flac") ? 5 : 0;   // FLAC's compression level
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) numChannels,
                                                                              bitsPerSample, metadata, quality));
    if (writer == nullptr)
    {
        error = "writer refused " + juce::String (bitsPerSample) + " bits for " + file.getFullPathName();
        return nullptr;
    }

    // createWriterFor took ownership of the stream on success. Until this point the unique_ptr
    // still deletes the stream on each failure path above.
    stream.release();   // the writer owns it now
    return writer;
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer,
                     double sampleRate, int bitsPerSample, const juce::StringPairArray& metadata)
{
    juce::String error;
    auto writer = createJuceWriter (file, sampleRate, buffer.getNumChannels(), bitsPerSample, metadata, error);

    if (writer == nullptr)
    {
        ADD_FAILURE() << error;
        return false;
    }

    // An empty buffer is not written at all, which leaves a file with only its header.
    if (buffer.getNumSamples() > 0 && ! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
    {
        ADD_FAILURE() << "write failed: " << file.getFullPathName();
        return false;
    }

    // Destroying the writer finishes the file (header sizes, FLAC end) before true is returned.
    writer.reset();
    return true;
}

juce::AudioBuffer<float> readWithJuce (const juce::File& file, double* sampleRate, int* bitsPerSample)
{
    std::unique_ptr<juce::AudioFormatReader> reader (basicFormats().createReaderFor (file));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    // The two trues ask the reader to fill the left and right channels.
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);

    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    if (bitsPerSample != nullptr)
        *bitsPerSample = (int) reader->bitsPerSample;

    return buffer;
}
}   // namespace testsupport
