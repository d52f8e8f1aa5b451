// Times a whole read of a 10-minute 24-bit 48 kHz stereo FLAC through StrictFlacReader against
// `flac -t` (decode with MD5 check, no output) on the same file. Both do the same work: decode
// every frame once and check the signature.
//
// Usage: FlacReadBench [minutes] [file.flac]   (default 10 minutes, made with the flac encoder;
//        with a file name, that file is timed instead and kept)

#include "engine/StrictFlacReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include <sys/resource.h>

namespace
{
constexpr int sampleRate = 48000;
constexpr int numChannels = 2;
constexpr int repeats = 5;

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** User + system CPU seconds used so far by this process (who = RUSAGE_SELF) or by its waited-for
    children (RUSAGE_CHILDREN). Other builds on a shared machine stretch wall time, not CPU time.
*/
double cpuSeconds (int who)
{
    rusage usage {};
    getrusage (who, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

struct Timing
{
    double wall = -1.0, cpu = -1.0;
};

/** Streams a music-like 24-bit signal (a few drifting partials with a decaying envelope, plus a
    little noise) into the flac encoder at its default level, so the frames look like real ones.
*/
bool makeFile (const juce::File& file, juce::int64 numSamples)
{
    const auto command = "flac --silent --force --force-raw-format --endian=little --sign=signed"
                         " --channels=2 --bps=24 --sample-rate=48000 -o "
                         + file.getFullPathName().quoted ('\'') + " -";
    auto* pipe = popen (command.toRawUTF8(), "w");

    if (pipe == nullptr)
        return false;

    juce::Random random (42);
    std::vector<unsigned char> block;
    const int blockSamples = 4800;
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double partials[] = { 110.0, 220.5, 331.0, 440.0, 659.3, 880.0, 1318.5 };
    bool written = true;

    for (juce::int64 start = 0; start < numSamples && written; start += blockSamples)
    {
        const auto n = (int) std::min ((juce::int64) blockSamples, numSamples - start);
        block.resize ((size_t) n * numChannels * 3);
        auto* out = block.data();

        for (int i = 0; i < n; ++i)
        {
            const auto t = (double) (start + i) / sampleRate;
            const auto envelope = 0.3 + 0.7 * std::exp (-std::fmod (t, 0.5) * 6.0);   // a note every half second

            for (int c = 0; c < numChannels; ++c)
            {
                double value = 0.0;

                for (size_t p = 0; p < std::size (partials); ++p)
                    value += std::sin (twoPi * partials[p] * (1.0 + 0.002 * c) * t + (double) p) / (double) (p + 2);

                value = value * 0.6 * envelope + 0.01 * (random.nextDouble() * 2.0 - 1.0);
                const auto sample = (std::int32_t) std::lround (juce::jlimit (-1.0, 1.0, value) * 8388607.0);

                *out++ = (unsigned char) (sample & 0xff);
                *out++ = (unsigned char) ((sample >> 8) & 0xff);
                *out++ = (unsigned char) ((sample >> 16) & 0xff);
            }
        }

        written = std::fwrite (block.data(), 1, block.size(), pipe) == block.size();
    }

    return pclose (pipe) == 0 && written;
}

/** Reads every sample through StrictFlacReader in the chunks a whole-file read would use; the
    times are negative when the read failed.
*/
Timing timeStrictRead (const juce::File& file, juce::int64& checksum)
{
    const auto start = std::chrono::steady_clock::now();
    const auto cpuStart = cpuSeconds (RUSAGE_SELF);
    StrictFlacReader reader (new juce::FileInputStream (file));

    if (! reader.ok || reader.error)
        return {};

    const int chunk = 65536;
    std::vector<int> left ((size_t) chunk), right ((size_t) chunk);
    int* channels[] = { left.data(), right.data() };

    for (juce::int64 pos = 0; pos < reader.lengthInSamples; pos += chunk)
    {
        const auto n = (int) std::min ((juce::int64) chunk, reader.lengthInSamples - pos);

        if (! reader.readSamples (channels, numChannels, 0, pos, n))
            return {};

        checksum += left[0] + right[(size_t) n - 1];   // keeps the copies observable
    }

    return { secondsSince (start), cpuSeconds (RUSAGE_SELF) - cpuStart };
}

Timing timeFlacTest (const juce::File& file)
{
    const auto start = std::chrono::steady_clock::now();
    const auto cpuStart = cpuSeconds (RUSAGE_CHILDREN);
    const auto command = "flac -t --silent " + file.getFullPathName().quoted ('\'');

    if (std::system (command.toRawUTF8()) != 0)
        return {};

    return { secondsSince (start), cpuSeconds (RUSAGE_CHILDREN) - cpuStart };
}
} // namespace

int main (int argc, char** argv)
{
    const auto minutes = argc > 1 ? std::max (1, std::atoi (argv[1])) : 10;
    const auto numSamples = (juce::int64) minutes * 60 * sampleRate;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("trimwell-flac-bench-", "", false);
    folder.createDirectory();
    const auto given = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]) : juce::File();
    const auto file = given != juce::File() ? given : folder.getChildFile ("bench.flac");

    if (given == juce::File())
        std::cout << "Encoding " << minutes << " min of 24-bit 48 kHz stereo with flac..." << std::endl;

    if (given == juce::File() && ! makeFile (file, numSamples))
    {
        std::cerr << "could not make the file (is flac installed?)" << std::endl;
        folder.deleteRecursively();
        return 1;
    }

    std::cout << "File: " << file.getSize() / (1024 * 1024) << " MB" << std::endl;

    // Warm the page cache so both sides read from memory.
    juce::MemoryBlock warm;
    file.loadFileAsData (warm);

    Timing bestStrict { 1.0e9, 1.0e9 }, bestTool { 1.0e9, 1.0e9 };
    juce::int64 checksum = 0;

    for (int i = 0; i < repeats; ++i)
    {
        const auto strict = timeStrictRead (file, checksum);
        const auto tool = timeFlacTest (file);

        if (strict.wall < 0 || tool.wall < 0)
        {
            std::cerr << (strict.wall < 0 ? "StrictFlacReader failed to read the file" : "flac -t failed") << std::endl;
            folder.deleteRecursively();
            return 1;
        }

        std::cout << "run " << (i + 1) << ": StrictFlacReader " << strict.wall << " s (cpu " << strict.cpu
                  << " s), flac -t " << tool.wall << " s (cpu " << tool.cpu << " s)" << std::endl;
        bestStrict = { std::min (bestStrict.wall, strict.wall), std::min (bestStrict.cpu, strict.cpu) };
        bestTool = { std::min (bestTool.wall, tool.wall), std::min (bestTool.cpu, tool.cpu) };
    }

    std::cout << "best of " << repeats << ", wall: StrictFlacReader " << bestStrict.wall << " s, flac -t "
              << bestTool.wall << " s, ratio " << bestStrict.wall / bestTool.wall << std::endl
              << "best of " << repeats << ", cpu:  StrictFlacReader " << bestStrict.cpu << " s, flac -t "
              << bestTool.cpu << " s, ratio " << bestStrict.cpu / bestTool.cpu << " (aim: at most 1.2)" << std::endl
              << "[checksum " << checksum << "]" << std::endl;

    folder.deleteRecursively();
    return 0;
}
