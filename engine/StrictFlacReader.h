#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// libFLAC declares its decoder as a typedef of an unnamed struct, so it cannot be forward-declared.
#include <FLAC/stream_decoder.h>

#include <array>
#include <cstdint>
#include <vector>

/** The only FLAC decoder path: drives libFLAC's stream decoder directly, with MD5 checking and no
    seeking, and treats every irregularity (decoder error, a frame that differs from the stream
    header or runs past the announced length, a read failure, a cancel, an MD5 mismatch) as a
    latched failure. Accepts only 16- or 24-bit FLAC with 1 to 8 channels, a known length and a
    sample rate of at most 384000 Hz.

    After construction use the reader only when `ok` is true and `error` is false.
*/
class StrictFlacReader : public juce::AudioFormatReader
{
public:
    /** Takes ownership of the input and decodes the metadata. */
    explicit StrictFlacReader (juce::InputStream* input);
    ~StrictFlacReader() override;

    /** Serves samples [startSampleInFile, startSampleInFile + numSamples) as left-justified 32-bit
        integers; a read of an earlier sample restarts decoding from byte 0. False on any failure,
        and on every read after one.
    */
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** Decodes everything that is left and finishes: true when the whole stream decoded without
        error, with a matching MD5 and exactly the announced number of samples. A reader that has
        already finished answers from its verdict.
    */
    bool verifyWholeStream();

    /** Finishes the decoder and takes its MD5 verdict (once; later calls repeat the verdict). */
    bool finishDecoding();

    /** Starts decoding again from byte 0 (there is no seeking) and reads the metadata; false when
        that fails.
    */
    bool restartDecoding();

    /** Copies n samples of the decoded block, from offsetInBlock, to every destination channel
        that is not null at destOffset; channels the file lacks get zeros.
    */
    void copyFromBlock (int* const* destChannels, int numDestChannels, int destOffset, size_t offsetInBlock, int n) const;

    static constexpr int maxFrameSamples = 65536;
    static constexpr int maxReadBytes = 65536;
    static constexpr int maxSampleRate = 384000;

    FLAC__StreamDecoder* decoder = nullptr;
    bool ok = false;
    bool error = false;
    bool finished = false;
    bool streamInfoSeen = false;
    std::array<std::uint8_t, 16> md5 {};
    juce::int64 decodedSoFar = 0;
    juce::int64 blockStart = 0;
    std::int32_t blockSize = 0;
    std::vector<int> buffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrictFlacReader)
};
