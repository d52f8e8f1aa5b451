#pragma once

// WAV and AIFF files built byte by byte, for tests that need a container exactly as written,
// damaged ones included. ChunkFile lays out a container from a list of chunks whose declared
// sizes may lie; the helpers below it make the usual payloads (fmt, ds64, COMM, SSND, PCM bytes)
// and whole well-formed files that a test can then damage.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace testsupport
{
enum class Endian
{
    little,
    big
};

//==================================================================================================
/** Appends numbers and four-character codes to a byte block in a chosen byte order. The bytes
    grow in a std::vector, so a fixture of millions of bytes costs a few reallocations, not one per
    byte (which made big fixtures take minutes under the sanitizers' allocators).
*/
class ByteWriter
{
public:
    ByteWriter& u8 (std::uint8_t v);
    ByteWriter& u16 (std::uint16_t v, Endian e);
    ByteWriter& u32 (std::uint32_t v, Endian e);
    ByteWriter& u64 (std::uint64_t v, Endian e);
    ByteWriter& fourcc (const char* code);   // exactly four characters, stored as written
    ByteWriter& bytes (const juce::MemoryBlock& block);
    ByteWriter& zeros (size_t count);

    /** An 80-bit IEEE extended number, as AIFF stores its sample rate (whole rates only). */
    ByteWriter& extended80 (std::uint32_t value);

    /** A copy of the bytes so far. */
    juce::MemoryBlock block() const { return juce::MemoryBlock (data.data(), data.size()); }
    size_t size() const noexcept { return data.size(); }

private:
    ByteWriter& append (const void* bytes, size_t count);

    std::vector<std::uint8_t> data;
};

//==================================================================================================
/** A RIFF-style container: a 12-byte head (container id, size, form type) and a list of chunks.
    By default every chunk's size field is its payload's size, odd payloads get one pad byte, and
    the container size is the file size minus 8; each of these can be overridden to build damage.

        ChunkFile ("RIFF", "WAVE", Endian::little)
            .chunk ("fmt ", wavFmt (2, 48000, 16))
            .chunk ("data", pcm)
            .writeTo (file);
*/
class ChunkFile
{
public:
    ChunkFile (const char* containerId, const char* formType, Endian sizeOrder);

    /** A chunk whose size field matches its payload. */
    ChunkFile& chunk (const char* id, const juce::MemoryBlock& payload);

    /** A chunk whose size field says declaredSize whatever the payload holds (pad byte only when
        `pad` is true and the payload is odd).
    */
    ChunkFile& chunkWithSize (const char* id, std::uint32_t declaredSize,
                              const juce::MemoryBlock& payload, bool pad = true);

    /** Bytes placed as they are after the chunks so far (a torn chunk, trailing junk). */
    ChunkFile& raw (const juce::MemoryBlock& bytes);

    /** Overrides the container size field (bytes 4-7). */
    ChunkFile& containerSize (std::uint32_t size);

    juce::MemoryBlock build() const;

    /** Writes the bytes, replacing the file; false when it cannot. */
    bool writeTo (const juce::File& file) const;

private:
    juce::String containerId, formType;
    Endian order;
    ByteWriter body;
    bool sizeOverridden = false;
    std::uint32_t overriddenSize = 0;
};

//==================================================================================================
// Payloads

/** A WAV "fmt " payload: PCM (tag 1) or IEEE float (tag 3) when isFloat. */
juce::MemoryBlock wavFmt (int channels, int sampleRate, int bitsPerSample, bool isFloat = false,
                          Endian e = Endian::little);

/** A 40-byte WAVE_FORMAT_EXTENSIBLE "fmt " payload with the PCM or float sub-format (its GUID's
    three numbers in the given byte order too, as RIFX files store them).
*/
juce::MemoryBlock wavFmtExtensible (int channels, int sampleRate, int bitsPerSample,
                                    bool isFloat = false, std::uint32_t channelMask = 0,
                                    Endian e = Endian::little);

/** One entry of a ds64 size table. */
struct Ds64Entry
{
    const char* id;
    std::uint64_t size;
};

/** An RF64/BW64 "ds64" payload; tableLength defaults to the number of entries given. */
juce::MemoryBlock ds64 (std::uint64_t riffSize, std::int64_t dataSize, std::uint64_t sampleCount,
                        const std::vector<Ds64Entry>& table = {}, std::int64_t tableLength = -1);

/** An AIFF "COMM" payload (18 bytes), or an AIFC one (with compression type and an empty name)
    when compression is given.
*/
juce::MemoryBlock aiffComm (int channels, std::uint32_t frames, int bitsPerSample, int sampleRate,
                            const char* compression = nullptr);

/** An "SSND" payload: offset, block size 0, `offset` zero bytes, then the sample bytes. */
juce::MemoryBlock aiffSsnd (const juce::MemoryBlock& sampleBytes, std::uint32_t offset = 0);

/** Interleaved integer samples (in the range of `bitsPerSample`: 8-bit is signed here and turned
    into WAV's unsigned form when `unsignedEight` is set) packed as PCM bytes.
*/
juce::MemoryBlock pcmBytes (const std::vector<std::int32_t>& interleaved, int bitsPerSample,
                            Endian e, bool unsignedEight = false);

/** Interleaved float samples packed as 32-bit IEEE floats. */
juce::MemoryBlock floatBytes (const std::vector<float>& interleaved, Endian e);

/** A repeatable ramp-and-sign pattern of numFrames x channels integer samples that uses the
    whole range of the bit depth (extremes included), interleaved.
*/
std::vector<std::int32_t> patternSamples (int channels, int numFrames, int bitsPerSample);

//==================================================================================================
// Whole files

/** A RIFF/WAVE PCM file: fmt, an optional "LIST" chunk before the data when `extraChunk`, data. */
juce::MemoryBlock makeWav (int channels, int sampleRate, int bitsPerSample,
                           const std::vector<std::int32_t>& interleaved, bool extraChunk = false);

/** An RF64/WAVE PCM file with a ds64 chunk and 0xFFFFFFFF in the RIFF and data size fields. */
juce::MemoryBlock makeRf64 (int channels, int sampleRate, int bitsPerSample,
                            const std::vector<std::int32_t>& interleaved);

/** A FORM/AIFF file (COMM, SSND), big-endian PCM. */
juce::MemoryBlock makeAiff (int channels, int sampleRate, int bitsPerSample,
                            const std::vector<std::int32_t>& interleaved);

/** A 16-bit PCM WAV of `dataBytes` bytes of samples without writing them: the header (whose size
    fields claim them, cut to 32 bits) is written and the file extended to its full size with a
    hole, so the samples read as silence and take no disk space. Replaces the file; false when it
    cannot.
*/
bool writeSparseWav (const juce::File& file, int channels, int sampleRate, std::uint64_t dataBytes);

/** Writes bytes to a file, replacing it; false when it cannot. */
bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes);
}   // namespace testsupport
