/*
 * Builds deterministic integer PCM signals, encodes them with the external flac command through a
 * raw temporary file, and reads, rewrites or damages FLAC files at the byte level. Each editing
 * helper reads the whole file into memory, changes bytes there and replaces the file.
 * readStreamInfo and writeStreamInfo both go through loadStreamInfoBytes, which accepts only a
 * file whose first metadata block is a 34-byte STREAMINFO. The two then pack the same bit layout
 * in opposite directions, so a field read and written back unchanged keeps its bytes.
 */
#include "tests/support/FlacFixtures.h"
#include "tests/support/TestSupport.h"

#include <cmath>
#include <cstring>
#include <iostream>

namespace testsupport
{
namespace
{
constexpr int streamInfoOffset = 8;   // "fLaC" + the 4-byte metadata block header
constexpr int streamInfoLength = 34;

bool loadStreamInfoBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    bytes = readBytes (file);

    // At least 42 bytes are needed: the 8 bytes before the payload plus the full 34-byte payload.
    // This is checked first, before any header byte is read.
    if (bytes.getSize() < (size_t) (streamInfoOffset + streamInfoLength))
        return false;

    const auto* b = static_cast<const std::uint8_t*> (bytes.getData());
    // The 24-bit big-endian block length must equal 34. The type in the low 7 bits of byte 4 must
    // be 0, and the top bit, the last-block flag, is ignored, so extra metadata blocks may follow.
    const auto length = (b[5] << 16) | (b[6] << 8) | b[7];
    return std::memcmp (b, "fLaC", 4) == 0 && (b[4] & 0x7f) == 0 && length == streamInfoLength;
}

bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}
}   // namespace

// Each channel has its own generator, seeded with seed * 7919 + c, and its own frequency of 110 *
// (c + 1) + 37 * seed Hz. The same arguments therefore always give the same samples, and no two
// channels share a tone.
PcmSignal makePcmSignal (int numChannels, int numSamples, int bitsPerSample, int sampleRate, std::uint32_t seed)
{
    PcmSignal signal;
    signal.bitsPerSample = bitsPerSample;
    signal.sampleRate = sampleRate;

    // fullScale is 2^(bits - 1). For example, 16 bits gives 32768 and a clamp range of -32768 to
    // 32767.
    const auto fullScale = (double) ((std::int64_t) 1 << (bitsPerSample - 1));
    const auto maxValue = (std::int64_t) fullScale - 1;

    for (int c = 0; c < numChannels; ++c)
    {
        juce::Random random ((juce::int64) seed * 7919 + c);
        std::vector<std::int32_t> samples ((size_t) numSamples);
        const auto frequency = 110.0 * (c + 1) + 37.0 * seed;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto sine = 0.7 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
            const auto noise = 0.25 * (random.nextDouble() * 2.0 - 1.0);
            // The sine and the noise together peak at 0.95 of full scale, so the clamp below only
            // keeps rounding inside the signed range.
            const auto value = (std::int64_t) std::llround ((sine + noise) * fullScale);
            samples[(size_t) i] = (std::int32_t) juce::jlimit (-maxValue - 1, maxValue, value);
        }

        signal.channels.push_back (std::move (samples));
    }

    return signal;
}

bool encodeWithFlacTool (const PcmSignal& signal, const juce::File& flacFile, const juce::String& extraArguments)
{
    // The byte count is rounded up to whole bytes, so 20 bits takes 3 bytes and 12 bits takes 2.
    const auto bytesPerSample = (signal.bitsPerSample + 7) / 8;
    juce::MemoryOutputStream raw;

    for (int i = 0; i < signal.numSamples(); ++i)
    {
        for (int c = 0; c < signal.numChannels(); ++c)
        {
            // The low bytes of the two's-complement value are written little-endian, so a negative
            // sample keeps its sign bits in the top byte. For example, -2 at 16 bits becomes FE
            // FF.
            const auto value = (std::uint32_t) signal.channels[(size_t) c][(size_t) i];

            for (int b = 0; b < bytesPerSample; ++b)
                raw.writeByte ((char) ((value >> (8 * b)) & 0xff));
        }
    }

    const auto rawFile = flacFile.getSiblingFile (flacFile.getFileNameWithoutExtension() + ".raw");
    const auto logFile = flacFile.getSiblingFile (flacFile.getFileNameWithoutExtension() + ".flaclog");
    flacFile.getParentDirectory().createDirectory();
    // The old output is deleted first so that the existsAsFile check after the run passes only on
    // a file this run produced.
    flacFile.deleteFile();

    if (! rawFile.replaceWithData (raw.getData(), raw.getDataSize()))
        return false;

    // Paths are single-quoted for the shell, and stderr goes to the log so a failure can be
    // printed. extraArguments is inserted unquoted, so it may carry several options.
    const auto command = "flac --silent --force --force-raw-format --endian=little --sign=signed"
                         " --channels="
                         + juce::String (signal.numChannels())
                         + " --bps=" + juce::String (signal.bitsPerSample)
                         + " --sample-rate=" + juce::String (signal.sampleRate)
                         + " " + extraArguments
                         + " -o " + flacFile.getFullPathName().quoted ('\'')
                         + " " + rawFile.getFullPathName().quoted ('\'')
                         + " 2>" + logFile.getFullPathName().quoted ('\'');

    const auto status = runCommand (command);
    // The raw input is removed whatever flac returned.
    rawFile.deleteFile();

    // A zero exit status alone is not trusted; the output file must exist too.
    if (status != 0 || ! flacFile.existsAsFile())
    {
        std::cerr << "flac failed (" << status << "): " << logFile.loadFileAsString() << std::endl;
        logFile.deleteFile();
        return false;
    }

    logFile.deleteFile();
    return true;
}

bool readStreamInfo (const juce::File& flacFile, StreamInfo& info)
{
    juce::MemoryBlock bytes;

    if (! loadStreamInfoBytes (flacFile, bytes))
        return false;

    const auto* s = static_cast<const std::uint8_t*> (bytes.getData()) + streamInfoOffset;
    info.minBlockSize = (s[0] << 8) | s[1];
    info.maxBlockSize = (s[2] << 8) | s[3];
    info.minFrameSize = (s[4] << 16) | (s[5] << 8) | s[6];
    info.maxFrameSize = (s[7] << 16) | (s[8] << 8) | s[9];
    // The sample rate is 20 bits spread over three bytes. For example, 48000 is 0x0BB80, stored as
    // s[10] = 0x0B, s[11] = 0xB8 and a high nibble of 0 in s[12].
    info.sampleRate = (s[10] << 12) | (s[11] << 4) | (s[12] >> 4);
    info.numChannels = ((s[12] >> 1) & 0x07) + 1;
    // Bits per sample minus one spans the low bit of s[12] and the high nibble of s[13]. For
    // example, 24 bits is stored as 23 = 10111b: the low bit of s[12] is 1 and s[13] starts with
    // 0111.
    info.bitsPerSample = (((s[12] & 0x01) << 4) | (s[13] >> 4)) + 1;
    info.totalSamples = ((std::uint64_t) (s[13] & 0x0f) << 32) | ((std::uint64_t) s[14] << 24)
                        | ((std::uint64_t) s[15] << 16) | ((std::uint64_t) s[16] << 8) | s[17];
    std::memcpy (info.md5.data(), s + 18, 16);
    return true;
}

bool writeStreamInfo (const juce::File& flacFile, const StreamInfo& info)
{
    juce::MemoryBlock bytes;

    if (! loadStreamInfoBytes (flacFile, bytes))
        return false;

    auto* s = static_cast<std::uint8_t*> (bytes.getData()) + streamInfoOffset;
    // Each value is masked to its field width so it cannot spill into the neighbouring fields. For
    // example, 9 channels stores 0 and reads back as 1. Block and frame sizes are cut to 16 and 24
    // bits by the byte casts below.
    const auto channelsField = (unsigned) (info.numChannels - 1) & 0x07;
    const auto bitsField = (unsigned) (info.bitsPerSample - 1) & 0x1f;
    const auto rate = (unsigned) info.sampleRate & 0xfffff;

    s[0] = (std::uint8_t) (info.minBlockSize >> 8);
    s[1] = (std::uint8_t) info.minBlockSize;
    s[2] = (std::uint8_t) (info.maxBlockSize >> 8);
    s[3] = (std::uint8_t) info.maxBlockSize;
    s[4] = (std::uint8_t) (info.minFrameSize >> 16);
    s[5] = (std::uint8_t) (info.minFrameSize >> 8);
    s[6] = (std::uint8_t) info.minFrameSize;
    s[7] = (std::uint8_t) (info.maxFrameSize >> 16);
    s[8] = (std::uint8_t) (info.maxFrameSize >> 8);
    s[9] = (std::uint8_t) info.maxFrameSize;
    s[10] = (std::uint8_t) (rate >> 12);
    s[11] = (std::uint8_t) (rate >> 4);
    s[12] = (std::uint8_t) (((rate & 0x0f) << 4) | (channelsField << 1) | (bitsField >> 4));
    s[13] = (std::uint8_t) (((bitsField & 0x0f) << 4) | ((info.totalSamples >> 32) & 0x0f));
    s[14] = (std::uint8_t) (info.totalSamples >> 24);
    s[15] = (std::uint8_t) (info.totalSamples >> 16);
    s[16] = (std::uint8_t) (info.totalSamples >> 8);
    s[17] = (std::uint8_t) info.totalSamples;
    std::memcpy (s + 18, info.md5.data(), 16);
    return writeBytes (flacFile, bytes);
}

juce::int64 firstFrameOffset (const juce::File& flacFile)
{
    const auto bytes = readBytes (flacFile);
    const auto* b = static_cast<const std::uint8_t*> (bytes.getData());
    const auto size = (juce::int64) bytes.getSize();

    if (size < 4 || std::memcmp (b, "fLaC", 4) != 0)
        return -1;

    // Each header is one byte holding the last-block flag and the type, then a 24-bit length; the
    // loop runs only while a whole header is readable. For example, a lone 34-byte STREAMINFO
    // marked last gives 4 + 4 + 34 = 42.
    for (juce::int64 pos = 4; pos + 4 <= size;)
    {
        const bool last = (b[pos] & 0x80) != 0;
        const auto length = (b[pos + 1] << 16) | (b[pos + 2] << 8) | b[pos + 3];
        pos += 4 + length;

        if (last)
            return pos <= size ? pos : -1;
    }

    return -1;
}

bool flipByte (const juce::File& file, juce::int64 offset, std::uint8_t mask)
{
    auto bytes = readBytes (file);

    // Nothing is written when the offset is outside the file. The default mask 0xff inverts every
    // bit of the byte.
    if (offset < 0 || offset >= (juce::int64) bytes.getSize())
        return false;

    static_cast<std::uint8_t*> (bytes.getData())[offset] ^= mask;
    return writeBytes (file, bytes);
}

bool truncateFile (const juce::File& file, juce::int64 newLength)
{
    auto bytes = readBytes (file);

    // A length equal to the current size is accepted and rewrites the file unchanged.
    if (newLength < 0 || newLength > (juce::int64) bytes.getSize())
        return false;

    bytes.setSize ((size_t) newLength);
    return writeBytes (file, bytes);
}
}   // namespace testsupport
