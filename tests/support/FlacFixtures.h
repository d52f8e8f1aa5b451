#pragma once

// FLAC fixtures: integer signals encoded by the command-line `flac` encoder (an outside reference
// that knows nothing of our code), and byte-level edits that damage or reshape a FLAC file
// (STREAMINFO fields, flipped bytes, truncation). For files written by JUCE's FLAC writer see
// writeAudioFile in SignalFixtures.h.

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace testsupport
{
/** Integer PCM, right-justified: each sample lies in the signed range of bitsPerSample bits. */
struct PcmSignal
{
    int bitsPerSample = 16;
    int sampleRate = 48000;
    std::vector<std::vector<std::int32_t>> channels;

    int numChannels() const noexcept { return (int) channels.size(); }
    int numSamples() const noexcept { return channels.empty() ? 0 : (int) channels.front().size(); }

    /** Sample i of channel c as JUCE's integer readers deliver it: shifted to the top of 32 bits. */
    int leftJustified (int c, int i) const noexcept
    {
        return (int) ((std::uint32_t) channels[(size_t) c][(size_t) i] << (32 - bitsPerSample));
    }
};

/** A deterministic signal of the given shape: a different sine per channel plus noise, reaching
    close to full scale, so the encoder works as it would on music and every bit is exercised.
*/
PcmSignal makePcmSignal (int numChannels, int numSamples, int bitsPerSample, int sampleRate,
                         std::uint32_t seed = 1);

/** Writes the signal as raw little-endian PCM (whole bytes per sample) and encodes it with the
    `flac` command-line tool, passing extraArguments (e.g. "-b 4096 --lax"). Returns false (and
    prints flac's complaint) when flac refuses or fails.
*/
bool encodeWithFlacTool (const PcmSignal& signal, const juce::File& flacFile,
                         const juce::String& extraArguments = {});

/** The fields of a FLAC file's STREAMINFO block (always the first metadata block, at byte 8). */
struct StreamInfo
{
    int minBlockSize = 0, maxBlockSize = 0;
    int minFrameSize = 0, maxFrameSize = 0;
    int sampleRate = 0;
    int numChannels = 0;     // 1 to 8: the field holds channels - 1 in 3 bits
    int bitsPerSample = 0;   // 4 to 32: the field holds bits - 1 in 5 bits
    std::uint64_t totalSamples = 0;
    std::array<std::uint8_t, 16> md5 {};
};

/** Reads the STREAMINFO of a FLAC file; false when the file does not start with one. */
bool readStreamInfo (const juce::File& flacFile, StreamInfo& info);

/** Rewrites the STREAMINFO of a FLAC file in place with the given fields (the frames are left
    as they are). False when the file does not start with a STREAMINFO block.
*/
bool writeStreamInfo (const juce::File& flacFile, const StreamInfo& info);

/** Byte offset of the first audio frame (just after the last metadata block); -1 when the file is
    not FLAC.
*/
juce::int64 firstFrameOffset (const juce::File& flacFile);

/** XORs the byte at the offset with the mask; false when the offset lies outside the file. */
bool flipByte (const juce::File& file, juce::int64 offset, std::uint8_t mask = 0xff);

/** Cuts the file to the given length; false when it is shorter already or cannot be written. */
bool truncateFile (const juce::File& file, juce::int64 newLength);
}   // namespace testsupport
