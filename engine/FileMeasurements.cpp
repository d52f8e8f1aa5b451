#include "engine/FileMeasurements.h"

#include "engine/BufferOps.h"
#include "engine/platform/DescriptorInputStream.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

double measureFilePeak (juce::AudioFormatReader& reader, int channelsToMeasure)
{
    const int channels = (int) reader.numChannels;
    const juce::int64 length = reader.lengthInSamples;

    if (channels <= 0 || length <= 0)
        return 0.0;

    const int measured = (channels >= 2 && channelsToMeasure >= 2) ? 2 : 1;
    const int blockLength = boundedBlockLength (reader.sampleRate, 3.0, length);
    constexpr double failed = std::numeric_limits<double>::quiet_NaN();

    // All channels are read (the reader delivers them together); only the first one or two count.
    // Each read is measured as it lands, so the buffer holds one read: a header's absurd rate
    // cannot ask for gigabytes.
    juce::AudioBuffer<float> landing (channels, std::min (blockLength, maxSamplesPerRead));
    std::vector<float*> destinations ((size_t) channels);
    double peak = 0.0;

    for (juce::int64 blockStart = 0; blockStart < length; blockStart += blockLength)
    {
        const int blockSamples = (int) std::min<juce::int64> (blockLength, length - blockStart);

        for (int done = 0; done < blockSamples;)
        {
            if (juce::Thread::currentThreadShouldExit())
                return failed;

            const int n = std::min (maxSamplesPerRead, blockSamples - done);

            for (int c = 0; c < channels; ++c)
                destinations[(size_t) c] = landing.getWritePointer (c);

            if (! reader.read (destinations.data(), channels, blockStart + done, n))
                return failed;

            // The largest |sample| over the block is the largest over its reads, so each read is
            // measured while it is still in the cache.
            for (int c = 0; c < measured; ++c)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (destinations[(size_t) c], n);
                peak = std::max ({ peak, std::abs ((double) range.getStart()), std::abs ((double) range.getEnd()) });
            }

            done += n;
        }

        if (juce::Thread::currentThreadShouldExit())
            return failed;
    }

    return peak;
}

juce::String hashFileContents (const juce::File& file)
{
    // Only a regular file, opened without waiting: a pipe or a device holds no audio.
    const auto opened = openSourceStream (file);

    if (opened == nullptr)
        return {};

    auto& stream = *opened;

    constexpr int pieceBytes = 65536;
    std::vector<std::uint8_t> piece ((size_t) pieceBytes);
    std::uint64_t hash = 0xcbf29ce484222325ull;

    for (;;)
    {
        if (juce::Thread::currentThreadShouldExit())
            return {};

        const int got = stream.read (piece.data(), pieceBytes);

        if (got < 0 || stream.getStatus().failed())
            return {};

        if (got == 0)
            break;

        const std::uint8_t* bytes = piece.data();

        for (int i = 0; i < got; ++i)
            hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    }

    return juce::String::toHexString ((juce::uint32) (hash >> 32)).paddedLeft ('0', 8)
           + juce::String::toHexString ((juce::uint32) (hash & 0xffffffffu)).paddedLeft ('0', 8);
}
