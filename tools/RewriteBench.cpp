// Speed and memory of the streamed rewrite, the downmix and the resampler, measured against sox in
// the same run. Run on demand: RewriteBench [runs] [scale] [folder] (see BenchSupport.h; default
// 2 runs, full length; the files go into a new folder trimwell-rewrite-bench, removed at the end).
// Needs sox on the PATH.
//
//   streamDownmix to mono      vs  sox IN OUT remix 1        (10-minute 24-bit 48 kHz stereo)
//   resampleBuffer 48k->44.1k  vs  sox IN OUT rate -v 44100   (one thread, then all cores)
//   resampleBuffer 44.1k->48k  vs  sox IN OUT rate -v 48000
//   peak memory of streamRewrite on a 1-minute and a 30-minute file, each in a fresh process

#include "engine/BufferOps.h"
#include "engine/CheckedWriter.h"
#include "engine/Resampler.h"
#include "engine/StreamRewrite.h"
#include "tools/BenchSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <thread>

namespace
{
constexpr double chunkSeconds = 3.0;   // the analysis chunk length's default
int runsPerMeasure = 2;                // from the command line

double secondsOf (const std::function<void()>& work, int runs = -1)
{
    return bench::bestOf (runs > 0 ? runs : runsPerMeasure, RUSAGE_SELF, work).wall;
}

bool runShell (const juce::String& command)
{
    return bench::shell (command) == 0;
}

/** Noise in 24-bit stereo, written in pieces so that even 30 minutes needs little memory. */
bool writeNoiseFile (const juce::File& file, double rate, double seconds)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    juce::Random random (42);
    juce::AudioBuffer<float> block (2, 65536);
    auto left = (juce::int64) std::llround (rate * seconds);

    while (left > 0)
    {
        const int n = (int) juce::jmin<juce::int64> (left, block.getNumSamples());

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f);

        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;

        left -= n;
    }

    return true;
}

/** Peak resident memory in MiB of this program run again as "--rewrite IN OUT". */
double peakMemoryOfRewrite (const juce::File& source, const juce::File& target)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const pid_t pid = ::fork();

    if (pid == 0)
    {
        ::execl (self.toRawUTF8(), self.toRawUTF8(), "--rewrite", source.getFullPathName().toRawUTF8(),
                 target.getFullPathName().toRawUTF8(), (char*) nullptr);
        ::_exit (127);
    }

    int status = 0;
    struct rusage usage
    {
    };

    if (pid < 0 || ::wait4 (pid, &status, 0, &usage) != pid || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return -1.0;

    return (double) usage.ru_maxrss / 1024.0;   // kilobytes on Linux
}

int rewriteOnly (const char* source, const char* target)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The processing run's stereo rewrite: 16 bits, normalised to -1 dBFS, with the clip guard's
    // kind of extra gain; two passes over the file, one block in memory.
    return streamRewrite (formats, juce::File (source), juce::File (target), false, 16, true, chunkSeconds,
                          -1.0, 0.9988493699365052, true)
               ? 0
               : 1;
}

bool readFile (const juce::File& file, juce::AudioBuffer<float>& buffer, int& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    int bits = 0, channels = 0;
    return readWholeFile (formats, file, buffer, rate, bits, channels, nullptr);
}

void printRow (const char* what, double ours, double sox)
{
    std::printf ("%-34s ours %7.2f s   sox %7.2f s   ratio %.2fx\n", what, ours, sox, ours / sox);
}
}   // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && juce::String (argv[1]) == "--rewrite")
        return rewriteOnly (argv[2], argv[3]);

    const auto args = bench::parseArgs (argc, argv, 2);
    runsPerMeasure = args.runs;

    if (! runShell ("command -v sox >/dev/null"))
    {
        std::cerr << "sox is needed on the PATH\n";
        return 1;
    }

    const bench::ScratchFolder scratch (args.parent, "trimwell-rewrite-bench");
    if (! scratch.made())
        return 1;
    const auto folder = scratch.path();

    const auto in48 = folder.getChildFile ("ten-minutes-48k.wav");
    const auto in441 = folder.getChildFile ("ten-minutes-44k1.wav");
    std::cout << "Generating 10-minute 24-bit stereo files in " << folder.getFullPathName() << "...\n";

    if (! writeNoiseFile (in48, 48000.0, 600.0 * args.scale) || ! writeNoiseFile (in441, 44100.0, 600.0 * args.scale))
    {
        std::cerr << "could not write the test files\n";
        return 1;
    }

    // Downmix to mono, left channel, bit depth kept (24), no normalisation: what sox's remix does.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto theirs = folder.getChildFile ("sox.wav");

    // Outputs are published never over anything, so every write of ours gets a name of its own.
    int outputs = 0;
    bool written = true;
    const auto nextOutput = [&]
    { return folder.getChildFile ("ours-" + juce::String (++outputs) + ".wav"); };

    const double downmix = secondsOf ([&]
                                      { written = streamDownmix (formats, in48, nextOutput(), downmixLeft, 0, false, chunkSeconds, 0.0, 1.0) && written; });
    const double soxDownmix = secondsOf ([&]
                                         { runShell ("sox " + bench::shellQuoted (in48) + " " + bench::shellQuoted (theirs) + " remix 1"); });
    printRow ("streamDownmix to mono", downmix, soxDownmix);

    // The resampler on the whole file in memory (what the processing run hands it after
    // readWholeFile), and the same with the file read and the result written, against sox, which
    // reads and writes files.
    for (const auto& [source, from, to] : { std::tuple<juce::File, int, int> { in48, 48000, 44100 }, { in441, 44100, 48000 } })
    {
        juce::AudioBuffer<float> buffer;
        int rate = 0;
        const double readSeconds = secondsOf ([&]
                                              { readFile (source, buffer, rate); },
                                              1);
        juce::AudioBuffer<float> result;
        forceResamplerThreadsForTests (1);
        const double oneThread = secondsOf ([&]
                                            { result = resampleBuffer (buffer, from, to); });
        forceResamplerThreadsForTests (0);
        const double resample = secondsOf ([&]
                                           { result = resampleBuffer (buffer, from, to); });
        const double writeSeconds = secondsOf ([&]
                                               { written = writeBufferToFile (nextOutput(), ".wav", result, to, 24, {}) && written; },
                                               1);
        const double soxResample = secondsOf ([&]
                                              { runShell ("sox " + bench::shellQuoted (source) + " " + bench::shellQuoted (theirs)
                                                          + " rate -v " + juce::String (to)); });

        const auto label = juce::String (from) + " -> " + juce::String (to);
        printRow (("resampleBuffer " + label + ", 1 thread").toRawUTF8(), oneThread, soxResample);
        printRow (("resampleBuffer " + label + ", " + juce::String (std::thread::hardware_concurrency()) + " cores").toRawUTF8(),
                  resample, soxResample);
        printRow (("  read + resample + write " + label).toRawUTF8(), readSeconds + resample + writeSeconds, soxResample);

        if (result.getNumSamples() == 0)
            std::cout << "  (the resampler returned the empty buffer!)\n";
    }

    in441.deleteFile();

    // Peak memory of the streamed rewrite, each in a fresh process.
    const auto oneMinute = folder.getChildFile ("one-minute.wav");
    const auto thirtyMinutes = folder.getChildFile ("thirty-minutes.wav");
    std::cout << "Generating 1-minute and 30-minute files...\n";

    if (! writeNoiseFile (oneMinute, 48000.0, 60.0 * args.scale) || ! writeNoiseFile (thirtyMinutes, 48000.0, 1800.0 * args.scale))
    {
        std::cerr << "could not write the memory test files\n";
        return 1;
    }

    const double shortPeak = peakMemoryOfRewrite (oneMinute, nextOutput());
    const double longPeak = peakMemoryOfRewrite (thirtyMinutes, nextOutput());
    std::printf ("streamRewrite peak memory            1 min %.1f MiB   30 min %.1f MiB   difference %.1f MiB\n",
                 shortPeak, longPeak, longPeak - shortPeak);

    if (! written)
        std::cout << "(a write of ours failed: its times above are not a whole write's)\n";

    return shortPeak < 0 || longPeak < 0 || ! written ? 1 : 0;
}
