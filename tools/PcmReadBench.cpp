// Reads a generated 10-minute 24-bit 48 kHz stereo WAV whole, through openCheckedReader (the
// checked PCM reader) and through JUCE's plain WAV reader, in the same run, and prints both times
// and their ratio. Aim: the checked reader within 1.1x of JUCE's own.
//
// Usage: PcmReadBench [rounds]   (default 5; the best round of each reader counts)

#include "engine/CheckedReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int channels = 2;
constexpr juce::int64 totalFrames = (juce::int64) (10 * 60 * sampleRate);
constexpr int blockSize = 65536;

bool writeTestFile (const juce::File& file)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());

    if (out == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), sampleRate, channels, 24, {}, 0));

    if (writer == nullptr)
        return false;

    out.release();   // the writer owns it now

    juce::AudioBuffer<float> block (channels, blockSize);
    juce::Random random (7);

    for (juce::int64 done = 0; done < totalFrames; done += blockSize)
    {
        const auto n = (int) juce::jmin ((juce::int64) blockSize, totalFrames - done);

        for (int i = 0; i < n; ++i)
        {
            const auto t = (double) (done + i) / sampleRate;
            const auto tone = (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t));
            block.setSample (0, i, tone + 0.05f * (random.nextFloat() - 0.5f));
            block.setSample (1, i, -tone + 0.05f * (random.nextFloat() - 0.5f));
        }

        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;
    }

    return true;
}

/** Reads the whole file in blocks; returns the seconds taken, or -1 when a read fails. The sum
    keeps the compiler from dropping the reads.
*/
double timeWholeRead (juce::AudioFormatReader& reader, juce::int64& checksum)
{
    std::vector<int> left (blockSize), right (blockSize);
    int* dest[] = { left.data(), right.data() };
    const auto start = std::chrono::steady_clock::now();

    for (juce::int64 pos = 0; pos < reader.lengthInSamples; pos += blockSize)
    {
        const auto n = (int) juce::jmin ((juce::int64) blockSize, reader.lengthInSamples - pos);

        if (! reader.read (dest, 2, pos, n, false))
            return -1.0;

        checksum += left[(size_t) n - 1] ^ right[0];
    }

    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 5;
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("trimwell-pcm-bench", ".wav", false);

    std::printf ("writing %s (10 min, 24-bit, 48 kHz, stereo)...\n", file.getFullPathName().toRawUTF8());

    if (! writeTestFile (file))
    {
        std::printf ("could not write the test file\n");
        return 1;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    double bestChecked = 1e9, bestPlain = 1e9;
    juce::int64 checksum = 0;
    bool failed = false;

    // Alternate the two so both see the same page cache and machine load; the first round warms up.
    for (int round = 0; round <= rounds && ! failed; ++round)
    {
        auto checked = openCheckedReader (formats, file);
        std::unique_ptr<juce::AudioFormatReader> plain (formats.createReaderFor (file));

        if (checked == nullptr || plain == nullptr)
        {
            std::printf ("could not open the test file\n");
            failed = true;
            break;
        }

        const auto c = timeWholeRead (*checked, checksum);
        const auto p = timeWholeRead (*plain, checksum);

        if (c < 0 || p < 0)
        {
            std::printf ("a read failed\n");
            failed = true;
            break;
        }

        if (round > 0)
        {
            bestChecked = juce::jmin (bestChecked, c);
            bestPlain = juce::jmin (bestPlain, p);
            std::printf ("round %d: checked %.1f ms, JUCE %.1f ms\n", round, c * 1000.0, p * 1000.0);
        }
    }

    file.deleteFile();

    if (failed)
        return 1;

    std::printf ("checked WAV reader: %.1f ms (best of %d)\n", bestChecked * 1000.0, rounds);
    std::printf ("JUCE WAV reader:    %.1f ms (best of %d)\n", bestPlain * 1000.0, rounds);
    std::printf ("ratio checked/JUCE: %.3f (aim: at most 1.1)  [checksum %lld]\n",
                 bestChecked / bestPlain, (long long) checksum);
    return 0;
}
