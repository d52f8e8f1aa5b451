// Reads a generated 10-minute 24-bit 48 kHz stereo WAV whole, through openCheckedReader (the
// checked PCM reader) and through JUCE's plain WAV reader, in the same run, and prints both times
// and their ratio. Aim: the checked reader within 1.1x of JUCE's own.
//
//   PcmReadBench [runs] [scale] [folder]   (see BenchSupport.h; default 5 runs, 10 minutes; the
//                                            file goes into a new folder trimwell-pcm-bench)

#include "engine/CheckedReader.h"
#include "tools/BenchSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int channels = 2;
constexpr int blockSize = 65536;

bool writeTestFile (const juce::File& file, juce::int64 totalFrames)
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

/** Reads the whole file in blocks; false when a read fails. The sum keeps the compiler from
    dropping the reads.
*/
bool wholeRead (juce::AudioFormatReader& reader, juce::int64& checksum)
{
    std::vector<int> left (blockSize), right (blockSize);
    int* dest[] = { left.data(), right.data() };

    for (juce::int64 pos = 0; pos < reader.lengthInSamples; pos += blockSize)
    {
        const auto n = (int) juce::jmin ((juce::int64) blockSize, reader.lengthInSamples - pos);

        if (! reader.read (dest, 2, pos, n, false))
            return false;

        checksum += left[(size_t) n - 1] ^ right[0];
    }

    return true;
}
}   // namespace

int main (int argc, char** argv)
{
    const auto args = bench::parseArgs (argc, argv, 5);
    const auto totalFrames = (juce::int64) (10.0 * 60.0 * sampleRate * args.scale);
    const bench::ScratchFolder scratch (args.parent, "trimwell-pcm-bench");
    if (! scratch.made())
        return 1;
    const auto file = scratch.path().getChildFile ("pcm.wav");

    std::printf ("writing %s (%.1f min, 24-bit, 48 kHz, stereo)...\n", file.getFullPathName().toRawUTF8(), 10.0 * args.scale);

    if (! writeTestFile (file, totalFrames))
    {
        std::printf ("could not write the test file\n");
        return 1;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    bench::Timing bestChecked { 1.0e300, 1.0e300 }, bestPlain { 1.0e300, 1.0e300 };
    juce::int64 checksum = 0;
    bool failed = false;

    // Alternate the two so both see the same page cache and machine load; the first round warms up.
    for (int round = 0; round <= args.runs && ! failed; ++round)
    {
        auto checked = openCheckedReader (formats, file);
        std::unique_ptr<juce::AudioFormatReader> plain (formats.createReaderFor (file));

        if (checked == nullptr || plain == nullptr)
        {
            std::printf ("could not open the test file\n");
            failed = true;
            break;
        }

        const bench::Stopwatch checkedWatch;
        const bool checkedOk = wholeRead (*checked, checksum);
        const auto c = checkedWatch.elapsed();
        const bench::Stopwatch plainWatch;
        const bool plainOk = wholeRead (*plain, checksum);
        const auto p = plainWatch.elapsed();

        if (! checkedOk || ! plainOk)
        {
            std::printf ("a read failed\n");
            failed = true;
            break;
        }

        if (round > 0)
        {
            bestChecked = { juce::jmin (bestChecked.wall, c.wall), juce::jmin (bestChecked.cpu, c.cpu) };
            bestPlain = { juce::jmin (bestPlain.wall, p.wall), juce::jmin (bestPlain.cpu, p.cpu) };
            std::printf ("round %d: checked %.1f ms, JUCE %.1f ms\n", round, c.wall * 1000.0, p.wall * 1000.0);
        }
    }

    if (failed)
        return 1;

    bench::printTiming ("checked WAV reader", bestChecked);
    bench::printTiming ("JUCE WAV reader", bestPlain);
    bench::printRatio ("checked / JUCE", bestChecked, bestPlain, "at most 1.1");
    std::printf ("[checksum %lld]\n", (long long) checksum);
    return 0;
}
