// Times the four per-file measurements of a preflight on a 10-minute 24-bit 48 kHz stereo WAV and
// compares them with `sox FILE -n stats` on the same file (one thread each).
//
// Usage: AnalysisBench [runs]   (default 3; the best run of each is printed)

#include "engine/BufferOps.h"
#include "engine/CheckedReader.h"
#include "engine/FileMeasurements.h"
#include "engine/StereoAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/JuceCompat.h"

#include <chrono>
#include <cstdio>
#include <functional>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int minutes = 10;

/** Writes the test file block by block: a stereo mix of a sine and noise, left louder than right. */
bool writeTestFile (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);

    if (! static_cast<juce::FileOutputStream&> (*stream).openedOk())
        return false;

    auto writer = juce::createWriterFor (wav, stream, juce::AudioFormatWriterOptions()
                                                          .withSampleRate (sampleRate)
                                                          .withNumChannels (2)
                                                          .withBitsPerSample (24));
    if (writer == nullptr)
        return false;

    const int blockLength = 48000;
    const juce::int64 total = (juce::int64) (sampleRate * 60.0 * minutes);
    juce::AudioBuffer<float> block (2, blockLength);
    juce::Random random (1234);
    double phase = 0.0;

    for (juce::int64 start = 0; start < total; start += blockLength)
    {
        const int n = (int) std::min<juce::int64> (blockLength, total - start);
        auto* l = block.getWritePointer (0);
        auto* r = block.getWritePointer (1);

        for (int i = 0; i < n; ++i)
        {
            const float sine = 0.3f * (float) std::sin (phase);
            phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / sampleRate;
            l[i] = sine + 0.2f * (random.nextFloat() - 0.5f);
            r[i] = 0.6f * sine + 0.2f * (random.nextFloat() - 0.5f);
        }

        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;
    }

    return true;
}

/** The best of `runs` timings of f, in milliseconds. */
double bestOf (int runs, const std::function<void()>& f)
{
    double best = 1e300;

    for (int i = 0; i < runs; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        f();
        const auto end = std::chrono::steady_clock::now();
        best = std::min (best, std::chrono::duration<double, std::milli> (end - start).count());
    }

    return best;
}
} // namespace

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 3;

    juce::TemporaryFile temporary (".wav");
    const auto file = temporary.getFile();

    std::printf ("Writing %d-minute 24-bit 48 kHz stereo WAV: %s\n", minutes, file.getFullPathName().toRawUTF8());

    if (! writeTestFile (file))
    {
        std::fprintf (stderr, "could not write the test file\n");
        return 1;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Read once so that every timing below starts with the file in the page cache.
    const auto hash = hashFileContents (file);
    std::printf ("File: %.1f MB, hash %s\n\n", (double) file.getSize() / 1e6, hash.toRawUTF8());

    double peak = 0.0;
    juce::String hashed;
    StereoAnalysis analysis;
    OneSidedResult oneSided;

    const double peakMs = bestOf (runs, [&]
    {
        auto reader = openCheckedReader (formats, file);
        peak = reader != nullptr ? measureFilePeak (*reader, 2) : -1.0;
    });
    const double hashMs = bestOf (runs, [&] { hashed = hashFileContents (file); });
    const double analyseMs = bestOf (runs, [&] { analyseStereo (analysis, formats, file, false, 3.0, 0.99, -50.0, 12.0); });
    const double oneSidedMs = bestOf (runs, [&] { detectOneSidedStereo (oneSided, formats, file, 3.0); });

    int soxStatus = -1;
    const auto command = "sox \"" + file.getFullPathName() + "\" -n stats";
    const double soxMs = bestOf (runs, [&] { soxStatus = std::system ((command + " 2>/dev/null").toRawUTF8()); });

    const double sum = peakMs + hashMs + analyseMs + oneSidedMs;

    std::printf ("measureFilePeak       %8.1f ms   (peak %.6f)\n", peakMs, peak);
    std::printf ("hashFileContents      %8.1f ms   (%s)\n", hashMs, hashed.toRawUTF8());
    std::printf ("analyseStereo         %8.1f ms   (corr %.4f, side/mid %.2f dB, L/R %.2f dB, dual %d, panned %d %d%%, %d active)\n",
                 analyseMs, analysis.medianCorrelation, analysis.medianSideMidDb, analysis.absMedianLRDiffDb,
                 (int) analysis.dualMono, (int) analysis.pannedMono, analysis.panPercent, analysis.activeChunks);
    std::printf ("detectOneSidedStereo  %8.1f ms   (peak L %.2f R %.2f dB, RMS L %.2f R %.2f dB, side %d)\n",
                 oneSidedMs, oneSided.peakLeftDb, oneSided.peakRightDb, oneSided.rmsLeftDb, oneSided.rmsRightDb, oneSided.side);
    std::printf ("sum of the four       %8.1f ms\n", sum);

    if (soxStatus != 0)
    {
        std::printf ("sox stats             failed (status %d); is sox installed?\n", soxStatus);
        return 1;
    }

    std::printf ("sox FILE -n stats     %8.1f ms\n", soxMs);
    std::printf ("ratio sum / sox       %8.3f  (%s)\n", sum / soxMs, sum < soxMs ? "faster than sox" : "SLOWER than sox");
    return 0;
}
