// Times the four per-file measurements of a preflight on a 10-minute 24-bit 48 kHz stereo WAV and
// compares them with `sox FILE -n stats` on the same file (one thread each).
//
//   AnalysisBench [runs] [scale] [folder]   (see BenchSupport.h; default 3 runs, 10 minutes; the
//                                             file goes into a new folder trimwell-analysis-bench)

#include "engine/BufferOps.h"
#include "engine/CheckedReader.h"
#include "engine/FileMeasurements.h"
#include "engine/StereoAnalysis.h"
#include "tools/BenchSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/JuceCompat.h"

#include <cstdio>

namespace
{
// Used both for the writer and for the phase step of the sine.
constexpr double sampleRate = 48000.0;

/** Writes the test file block by block: a stereo mix of a sine and noise, left louder than right. */
bool writeTestFile (const juce::File& file, double minutes)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);

    // The stream is checked as a FileOutputStream before it is handed to the writer, because a
    // file that failed to open would give a writer with nowhere to write.
    if (! static_cast<juce::FileOutputStream&> (*stream).openedOk())
        return false;

    auto writer = juce::createWriterFor (wav, stream, juce::AudioFormatWriterOptions().withSampleRate (sampleRate).withNumChannels (2).withBitsPerSample (24));
    if (writer == nullptr)
        return false;

    const int blockLength = 48000;
    // At full scale this is 48000 × 60 × 10 = 28,800,000 frames per channel, which is 600
    // one-second blocks. At scale 0.1 it is 2,880,000 frames.
    const juce::int64 total = (juce::int64) (sampleRate * 60.0 * minutes);
    juce::AudioBuffer<float> block (2, blockLength);
    juce::Random random (1234);
    double phase = 0.0;

    for (juce::int64 start = 0; start < total; start += blockLength)
    {
        // Only the last block can be shorter than blockLength, when the total is not a whole
        // number of seconds.
        const int n = (int) std::min<juce::int64> (blockLength, total - start);
        auto* l = block.getWritePointer (0);
        auto* r = block.getWritePointer (1);

        for (int i = 0; i < n; ++i)
        {
            const float sine = 0.3f * (float) std::sin (phase);
            // The phase advances by 2π·440/48000, about 0.0576 radians per sample, which gives a
            // 440 Hz tone.
            phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / sampleRate;
            // The left channel has a sine of 0.3 and the right a sine of 0.18, and each has noise
            // within ±0.1. The fixed seed makes every run write the same samples.
            l[i] = sine + 0.2f * (random.nextFloat() - 0.5f);
            r[i] = 0.6f * sine + 0.2f * (random.nextFloat() - 0.5f);
        }

        // Only the first n frames of the block are written, so a short last block adds no stale
        // samples.
        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;
    }

    return true;
}

}   // namespace

int main (int argc, char** argv)
{
    const auto args = bench::parseArgs (argc, argv, 3);
    const int runs = args.runs;
    // A scale of 1 gives 10 minutes, and parseArgs keeps the scale at 0.001 or more.
    const double minutes = 10.0 * args.scale;
    // The scratch folder and the WAV are removed when scratch goes out of scope at any return
    // below.
    const bench::ScratchFolder scratch (args.parent, "trimwell-analysis-bench");
    if (! scratch.made())
        return 1;
    const auto file = scratch.path().getChildFile ("analysis.wav");

    std::printf ("Writing %.1f-minute 24-bit 48 kHz stereo WAV: %s\n", minutes, file.getFullPathName().toRawUTF8());

    if (! writeTestFile (file, minutes))
    {
        std::fprintf (stderr, "could not write the test file\n");
        return 1;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Read once so that every timing below starts with the file in the page cache.
    const auto hash = hashFileContents (file);
    // Megabytes here are 1e6 bytes, unlike bench::mb.
    std::printf ("File: %.1f MB, hash %s\n\n", (double) file.getSize() / 1e6, hash.toRawUTF8());

    double peak = 0.0;
    juce::String hashed;
    StereoAnalysis analysis;
    OneSidedResult oneSided;

    // Each measurement keeps its best wall and best CPU time of `runs` runs. The peak is -1 when
    // the file cannot be opened as checked.
    const auto peakMs = bench::bestOf (runs, RUSAGE_SELF, [&]
                                       {
        auto reader = openCheckedReader (formats, file);
        peak = reader != nullptr ? measureFilePeak (*reader, 2) : -1.0; });
    const auto hashMs = bench::bestOf (runs, RUSAGE_SELF, [&]
                                       { hashed = hashFileContents (file); });
    const auto analyseMs = bench::bestOf (runs, RUSAGE_SELF, [&]
                                          { analyseStereo (analysis, formats, file, false, 3.0, 0.99, -50.0, 12.0); });
    const auto oneSidedMs = bench::bestOf (runs, RUSAGE_SELF, [&]
                                           { detectOneSidedStereo (oneSided, formats, file, 3.0); });

    int soxStatus = -1;
    const auto command = "sox " + bench::shellQuoted (file) + " -n stats";
    // sox runs in a child through system, so its CPU time is read with RUSAGE_CHILDREN. Its stderr
    // is dropped, and only the last run's status is kept.
    const auto soxMs = bench::bestOf (runs, RUSAGE_CHILDREN, [&]
                                      { soxStatus = std::system ((command + " 2>/dev/null").toRawUTF8()); });

    // This adds up the best times of each part, so it can be lower than any single run of all
    // four.
    const bench::Timing sum { peakMs.wall + hashMs.wall + analyseMs.wall + oneSidedMs.wall,
                              peakMs.cpu + hashMs.cpu + analyseMs.cpu + oneSidedMs.cpu };

    auto row = [] (const char* name, const bench::Timing& t, const juce::String& note)
    {
        bench::printTiming (name, t);

        if (note.isNotEmpty())
            std::printf ("    %s\n", note.toRawUTF8());
    };

    row ("measureFilePeak", peakMs, "peak " + juce::String (peak, 6));
    row ("hashFileContents", hashMs, hashed);
    row ("analyseStereo", analyseMs, juce::String::formatted ("corr %.4f, side/mid %.2f dB, L/R %.2f dB, dual %d, panned %d (%d%%), %d active chunks", analysis.medianCorrelation, analysis.medianSideMidDb, analysis.absMedianLRDiffDb, (int) analysis.dualMono, (int) analysis.pannedMono, analysis.panPercent, analysis.activeChunks));
    row ("detectOneSidedStereo", oneSidedMs, juce::String::formatted ("peak L %.2f R %.2f dB, RMS L %.2f R %.2f dB, side %d", oneSided.peakLeftDb, oneSided.peakRightDb, oneSided.rmsLeftDb, oneSided.rmsRightDb, oneSided.side));
    row ("sum of the four", sum, {});

    // The four rows are printed before this check, so a missing sox still leaves our timings on
    // screen.
    if (soxStatus != 0)
    {
        std::printf ("sox stats failed (status %d); is sox installed?\n", soxStatus);
        return 1;
    }

    row ("sox FILE -n stats", soxMs, {});
    // Below 1 means the four measurements together took less time than sox.
    bench::printRatio ("sum / sox", sum, soxMs);
    return 0;
}
