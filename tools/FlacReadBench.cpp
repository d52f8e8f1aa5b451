// Times a whole read of a 10-minute 24-bit 48 kHz stereo FLAC through StrictFlacReader against
// `flac -t` (decode with MD5 check, no output) on the same file. Both do the same work: decode
// every frame once and check the signature.
//
//   FlacReadBench [runs] [scale] [folder]   (see BenchSupport.h; default 5 runs, 10 minutes, made
//                                             with the flac encoder in a new folder
//                                             trimwell-flac-bench; a .flac file given as the folder
//                                             is timed instead, and only read)

#include "engine/StrictFlacReader.h"
#include "tools/BenchSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
constexpr int sampleRate = 48000;
constexpr int numChannels = 2;

/** Streams a music-like 24-bit signal (a few drifting partials with a decaying envelope, plus a
    little noise) into the flac encoder at its default level, so the frames look like real ones.
*/
bool makeFile (const juce::File& file, juce::int64 numSamples)
{
    const auto command = "flac --silent --force --force-raw-format --endian=little --sign=signed"
                         " --channels=2 --bps=24 --sample-rate=48000 -o "
                         + bench::shellQuoted (file) + " -";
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

/** Reads every sample through StrictFlacReader in the chunks a whole-file read would use; false
    when the read failed.
*/
bool strictRead (const juce::File& file, juce::int64& checksum)
{
    StrictFlacReader reader (new juce::FileInputStream (file));

    if (! reader.ok || reader.error)
        return false;

    const int chunk = 65536;
    std::vector<int> left ((size_t) chunk), right ((size_t) chunk);
    int* channels[] = { left.data(), right.data() };

    for (juce::int64 pos = 0; pos < reader.lengthInSamples; pos += chunk)
    {
        const auto n = (int) std::min ((juce::int64) chunk, reader.lengthInSamples - pos);

        if (! reader.readSamples (channels, numChannels, 0, pos, n))
            return false;

        checksum += left[0] + right[(size_t) n - 1];   // keeps the copies observable
    }

    return true;
}
}   // namespace

int main (int argc, char** argv)
{
    const auto args = bench::parseArgs (argc, argv, 5);
    const double minutes = 10.0 * args.scale;
    const auto numSamples = (juce::int64) (minutes * 60.0 * sampleRate);
    const bool given = args.parent.hasFileExtension ("flac") && args.parent.existsAsFile();
    std::unique_ptr<bench::ScratchFolder> scratch;

    if (! given)
    {
        scratch = std::make_unique<bench::ScratchFolder> (args.parent, "trimwell-flac-bench");
        if (! scratch->made())
            return 1;
    }

    const auto file = given ? args.parent : scratch->path().getChildFile ("bench.flac");

    if (! given)
        std::cout << "Encoding " << minutes << " min of 24-bit 48 kHz stereo with flac..." << std::endl;

    if (! given && ! makeFile (file, numSamples))
    {
        std::cerr << "could not make the file (is flac installed?)" << std::endl;
        return 1;
    }

    std::cout << "File: " << file.getSize() / (1024 * 1024) << " MB" << std::endl;

    // Warm the page cache so both sides read from memory.
    juce::MemoryBlock warm;
    file.loadFileAsData (warm);

    juce::int64 checksum = 0;
    bool ok = true;
    const auto strict = bench::bestOf (args.runs, RUSAGE_SELF, [&]
                                       { ok = strictRead (file, checksum) && ok; });
    const auto tool = bench::bestOf (args.runs, RUSAGE_CHILDREN, [&]
                                     { ok = bench::shell ("flac -t --silent " + bench::shellQuoted (file)) == 0 && ok; });

    if (! ok)
    {
        std::cerr << "StrictFlacReader or flac -t failed to read the file" << std::endl;
        return 1;
    }

    bench::printTiming ("StrictFlacReader", strict);
    bench::printTiming ("flac -t", tool);
    bench::printRatio ("StrictFlacReader / flac -t", strict, tool, "at most 1.2 in CPU time");
    std::cout << "[checksum " << checksum << "]" << std::endl;
    return 0;
}
