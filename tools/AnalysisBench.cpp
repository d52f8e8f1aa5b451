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

#include <sys/resource.h>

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

/** Milliseconds of CPU time used so far by this process's own threads and by its waited-for
    children (sox), user and system together.
*/
double cpuMs (int who)
{
    rusage usage {};
    getrusage (who, &usage);
    auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

struct Timing
{
    double wallMs = 1e300, cpuMs = 1e300;
};

/** The best wall-clock and the best CPU time of `runs` runs of f. The machine may be busy with
    other work; CPU time is the steadier figure then.
*/
Timing bestOf (int runs, int who, const std::function<void()>& f)
{
    Timing best;

    for (int i = 0; i < runs; ++i)
    {
        const double cpuStart = cpuMs (who);
        const auto start = std::chrono::steady_clock::now();
        f();
        const auto end = std::chrono::steady_clock::now();
        best.wallMs = std::min (best.wallMs, std::chrono::duration<double, std::milli> (end - start).count());
        best.cpuMs = std::min (best.cpuMs, cpuMs (who) - cpuStart);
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

    const auto peakMs = bestOf (runs, RUSAGE_SELF, [&]
    {
        auto reader = openCheckedReader (formats, file);
        peak = reader != nullptr ? measureFilePeak (*reader, 2) : -1.0;
    });
    const auto hashMs = bestOf (runs, RUSAGE_SELF, [&] { hashed = hashFileContents (file); });
    const auto analyseMs = bestOf (runs, RUSAGE_SELF, [&] { analyseStereo (analysis, formats, file, false, 3.0, 0.99, -50.0, 12.0); });
    const auto oneSidedMs = bestOf (runs, RUSAGE_SELF, [&] { detectOneSidedStereo (oneSided, formats, file, 3.0); });

    int soxStatus = -1;
    const auto command = "sox \"" + file.getFullPathName() + "\" -n stats";
    const auto soxMs = bestOf (runs, RUSAGE_CHILDREN, [&] { soxStatus = std::system ((command + " 2>/dev/null").toRawUTF8()); });

    const Timing sum { peakMs.wallMs + hashMs.wallMs + analyseMs.wallMs + oneSidedMs.wallMs,
                       peakMs.cpuMs + hashMs.cpuMs + analyseMs.cpuMs + oneSidedMs.cpuMs };

    std::printf ("                         wall ms    CPU ms\n");
    auto row = [] (const char* name, const Timing& t, const juce::String& note)
    {
        std::printf ("%-22s %9.1f %9.1f   %s\n", name, t.wallMs, t.cpuMs, note.toRawUTF8());
    };

    row ("measureFilePeak", peakMs, "peak " + juce::String (peak, 6));
    row ("hashFileContents", hashMs, hashed);
    row ("analyseStereo", analyseMs, juce::String::formatted ("corr %.4f, side/mid %.2f dB, L/R %.2f dB, dual %d, panned %d (%d%%), %d active chunks",
                                                              analysis.medianCorrelation, analysis.medianSideMidDb, analysis.absMedianLRDiffDb,
                                                              (int) analysis.dualMono, (int) analysis.pannedMono, analysis.panPercent, analysis.activeChunks));
    row ("detectOneSidedStereo", oneSidedMs, juce::String::formatted ("peak L %.2f R %.2f dB, RMS L %.2f R %.2f dB, side %d",
                                                                      oneSided.peakLeftDb, oneSided.peakRightDb, oneSided.rmsLeftDb, oneSided.rmsRightDb, oneSided.side));
    row ("sum of the four", sum, {});

    if (soxStatus != 0)
    {
        std::printf ("sox stats failed (status %d); is sox installed?\n", soxStatus);
        return 1;
    }

    row ("sox FILE -n stats", soxMs, {});
    std::printf ("ratio sum / sox        %9.3f %9.3f\n", sum.wallMs / soxMs.wallMs, sum.cpuMs / soxMs.cpuMs);
    return 0;
}
