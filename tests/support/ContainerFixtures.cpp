/*
 * Builds audio container files byte by byte for the format tests. ByteWriter appends integers in
 * either byte order. ChunkFile gathers chunks into a body and, when built, puts the container id,
 * size and form type in front of it. Free functions make the payloads of the WAV fmt, ds64, AIFF
 * COMM and SSND chunks and the sample bytes. makeWav, makeRf64 and makeAiff join these into whole
 * files, and writeSparseWav writes only the header before stretching the file to its declared
 * length. Size overrides and chunkWithSize let a test declare sizes that disagree with the bytes
 * actually present.
 */
#include "tests/support/ContainerFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace testsupport
{
//==================================================================================================
ByteWriter& ByteWriter::append (const void* bytes, size_t count)
{
    const auto* first = static_cast<const std::uint8_t*> (bytes);
    data.insert (data.end(), first, first + count);
    return *this;
}

ByteWriter& ByteWriter::u8 (std::uint8_t v)
{
    data.push_back (v);
    return *this;
}

ByteWriter& ByteWriter::u16 (std::uint16_t v, Endian e)
{
    // Picks bytes by shift: 0x1234 gives 0x34 then 0x12 when little-endian, and 0x12 then 0x34
    // when big-endian.
    for (int i = 0; i < 2; ++i)
        u8 ((std::uint8_t) (v >> (e == Endian::little ? 8 * i : 8 * (1 - i))));

    return *this;
}

ByteWriter& ByteWriter::u32 (std::uint32_t v, Endian e)
{
    // Same scheme over four bytes, lowest or highest first.
    for (int i = 0; i < 4; ++i)
        u8 ((std::uint8_t) (v >> (e == Endian::little ? 8 * i : 8 * (3 - i))));

    return *this;
}

ByteWriter& ByteWriter::u64 (std::uint64_t v, Endian e)
{
    // Same scheme over eight bytes.
    for (int i = 0; i < 8; ++i)
        u8 ((std::uint8_t) (v >> (e == Endian::little ? 8 * i : 8 * (7 - i))));

    return *this;
}

ByteWriter& ByteWriter::fourcc (const char* code)
{
    // The assertion only fires in debug builds; four bytes are copied either way.
    jassert (std::strlen (code) == 4);
    return append (code, 4);
}

ByteWriter& ByteWriter::bytes (const juce::MemoryBlock& block)
{
    return append (block.getData(), block.getSize());
}

ByteWriter& ByteWriter::zeros (size_t count)
{
    // New bytes are zero-filled.
    data.resize (data.size() + count, 0);
    return *this;
}

ByteWriter& ByteWriter::extended80 (std::uint32_t value)
{
    // Zero has no set bit to normalise, so the loop below would never end; it is written as ten
    // zero bytes instead.
    if (value == 0)
        return zeros (10);

    // Normalise so the top mantissa bit is set; the exponent is biased by 16383.
    int exponent = 31;
    std::uint64_t mantissa = value;

    // For 44100 (0xAC44, top bit 15) this shifts 16 times to 0xAC440000, leaving exponent 15, so
    // 16398 is written as the exponent.
    while ((mantissa & 0x80000000u) == 0)
    {
        mantissa <<= 1;
        --exponent;
    }

    u16 ((std::uint16_t) (16383 + exponent), Endian::big);
    // Shifting by 32 puts the 32 significant bits at the top of the 64-bit mantissa field.
    return u64 (mantissa << 32, Endian::big);
}

//==================================================================================================
ChunkFile::ChunkFile (const char* containerIdIn, const char* formTypeIn, Endian sizeOrder)
    : containerId (containerIdIn), formType (formTypeIn), order (sizeOrder)
{
}

ChunkFile& ChunkFile::chunk (const char* id, const juce::MemoryBlock& payload)
{
    // The declared size is the payload's own length, with padding on.
    return chunkWithSize (id, (std::uint32_t) payload.getSize(), payload, true);
}

ChunkFile& ChunkFile::chunkWithSize (const char* id, std::uint32_t declaredSize,
                                     const juce::MemoryBlock& payload, bool pad)
{
    body.fourcc (id).u32 (declaredSize, order).bytes (payload);

    // An odd payload gets one zero pad byte, which the declared size does not count.
    if (pad && (payload.getSize() & 1) != 0)
        body.u8 (0);

    return *this;
}

ChunkFile& ChunkFile::raw (const juce::MemoryBlock& bytes)
{
    body.bytes (bytes);
    return *this;
}

// Only takes effect in build, in place of the computed size.
ChunkFile& ChunkFile::containerSize (std::uint32_t size)
{
    sizeOverridden = true;
    overriddenSize = size;
    return *this;
}

juce::MemoryBlock ChunkFile::build() const
{
    ByteWriter out;
    // The computed size counts the 4-byte form type plus the body, but not the 8 bytes of the id
    // and the size field themselves.
    out.fourcc (containerId.toRawUTF8())
        .u32 (sizeOverridden ? overriddenSize : (std::uint32_t) (4 + body.size()), order)
        .fourcc (formType.toRawUTF8())
        .bytes (body.block());
    return out.block();
}

bool ChunkFile::writeTo (const juce::File& file) const
{
    return writeBytes (file, build());
}

//==================================================================================================
namespace
{
/** The fields every "fmt " payload starts with. The byte rate is computed in 64 bits and clamped
    to what its 32-bit field holds, so that fixtures with absurd rates stay well defined. */
ByteWriter& wavFmtHead (ByteWriter& w, std::uint16_t formatTag, int channels, int sampleRate,
                        int bitsPerSample, Endian e)
{
    // Bits are rounded up to whole bytes: 2 channels at 24 bits give 6, and at 48000 Hz a byte
    // rate of 288000.
    const std::int64_t blockAlign = (std::int64_t) channels * ((bitsPerSample + 7) / 8);
    const auto byteRate = std::clamp<std::int64_t> ((std::int64_t) sampleRate * blockAlign, 0, 0xffffffff);

    return w.u16 (formatTag, e)
        .u16 ((std::uint16_t) channels, e)
        .u32 ((std::uint32_t) sampleRate, e)
        .u32 ((std::uint32_t) byteRate, e)
        .u16 ((std::uint16_t) blockAlign, e)
        .u16 ((std::uint16_t) bitsPerSample, e);
}
}   // namespace

juce::MemoryBlock wavFmt (int channels, int sampleRate, int bitsPerSample, bool isFloat, Endian e)
{
    ByteWriter w;
    // Format tag 3 marks float samples and 1 marks integer PCM.
    return wavFmtHead (w, isFloat ? 3 : 1, channels, sampleRate, bitsPerSample, e).block();
}

juce::MemoryBlock wavFmtExtensible (int channels, int sampleRate, int bitsPerSample, bool isFloat,
                                    std::uint32_t channelMask, Endian e)
{
    ByteWriter w;
    // 0xfffe marks the extensible form, which carries the actual format inside the sub-format
    // field below.
    wavFmtHead (w, 0xfffe, channels, sampleRate, bitsPerSample, e)
        .u16 (22, e)                              // size of the extension
        .u16 ((std::uint16_t) bitsPerSample, e)   // valid bits
        .u32 (channelMask, e)
        .u32 (isFloat ? 3u : 1u, e)   // sub-format GUID: tag, then the fixed tail
        .u16 (0x0000, e)
        .u16 (0x0010, e);

    const std::uint8_t tail[] = { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

    for (auto b : tail)
        w.u8 (b);

    return w.block();
}

juce::MemoryBlock ds64 (std::uint64_t riffSize, std::int64_t dataSize, std::uint64_t sampleCount,
                        const std::vector<Ds64Entry>& table, std::int64_t tableLength)
{
    const auto e = Endian::little;
    ByteWriter w;
    // A negative tableLength writes the real entry count; any other value is written as given,
    // even when it disagrees with the entries that follow.
    w.u64 (riffSize, e)
        .u64 ((std::uint64_t) dataSize, e)
        .u64 (sampleCount, e)
        .u32 ((std::uint32_t) (tableLength < 0 ? (std::int64_t) table.size() : tableLength), e);

    for (const auto& entry : table)
        w.fourcc (entry.id).u64 (entry.size, e);

    return w.block();
}

juce::MemoryBlock aiffComm (int channels, std::uint32_t frames, int bitsPerSample, int sampleRate,
                            const char* compression)
{
    const auto e = Endian::big;
    ByteWriter w;
    w.u16 ((std::uint16_t) channels, e)
        .u32 (frames, e)
        .u16 ((std::uint16_t) bitsPerSample, e)
        .extended80 ((std::uint32_t) sampleRate);

    if (compression != nullptr)
        w.fourcc (compression).u8 (0).u8 (0);   // empty Pascal name, padded to even

    return w.block();
}

juce::MemoryBlock aiffSsnd (const juce::MemoryBlock& sampleBytes, std::uint32_t offset)
{
    ByteWriter w;
    // The offset field is followed by a block size of 0, then as many zero bytes as the offset
    // says, before the samples.
    w.u32 (offset, Endian::big).u32 (0, Endian::big).zeros (offset).bytes (sampleBytes);
    return w.block();
}

juce::MemoryBlock pcmBytes (const std::vector<std::int32_t>& interleaved, int bitsPerSample,
                            Endian e, bool unsignedEight)
{
    ByteWriter w;

    for (auto s : interleaved)
    {
        switch (bitsPerSample)
        {
            case 8:
                // The unsigned form adds 128, so -128 becomes 0 and 127 becomes 255; makeWav asks
                // for it, while makeAiff relies on the declared default.
                w.u8 ((std::uint8_t) (unsignedEight ? s + 128 : s));
                break;
            case 16:
                w.u16 ((std::uint16_t) s, e);
                break;
            case 24:
                // Writes the low three bytes of the sample, in the chosen order.
                for (int i = 0; i < 3; ++i)
                    w.u8 ((std::uint8_t) ((std::uint32_t) s >> (e == Endian::little ? 8 * i : 8 * (2 - i))));
                break;
            case 32:
                w.u32 ((std::uint32_t) s, e);
                break;
            default:
                jassertfalse;
                break;
        }
    }

    return w.block();
}

juce::MemoryBlock floatBytes (const std::vector<float>& interleaved, Endian e)
{
    ByteWriter w;

    for (auto f : interleaved)
    {
        std::uint32_t bits;
        // Copies the float's bit pattern unchanged, so NaN and negative zero survive.
        std::memcpy (&bits, &f, sizeof (bits));
        w.u32 (bits, e);
    }

    return w.block();
}

std::vector<std::int32_t> patternSamples (int channels, int numFrames, int bitsPerSample)
{
    // For 16 bits, top is 32768.
    const auto top = (std::int64_t) 1 << (bitsPerSample - 1);   // the format's range is [-top, top - 1]
    std::vector<std::int32_t> out;
    out.reserve ((size_t) (channels * numFrames));

    for (int i = 0; i < numFrames; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            std::int64_t v;

            if (i == 0)
            {
                // Frame 0 puts the maximum on even channels and the minimum on odd ones.
                v = c % 2 == 0 ? top - 1 : -top;   // both extremes appear
            }
            else
            {
                // The product is non-negative, so the remainder lies in [0, top - 1]; negating
                // some values keeps them within [-(top - 1), top - 1].
                v = ((std::int64_t) (i * 7919 + c * 104729) * 65537) % top;

                if ((i + c) % 3 == 1)
                    v = -v;
            }

            out.push_back ((std::int32_t) v);
        }
    }

    return out;
}

//==================================================================================================
juce::MemoryBlock makeWav (int channels, int sampleRate, int bitsPerSample,
                           const std::vector<std::int32_t>& interleaved, bool extraChunk)
{
    ChunkFile f ("RIFF", "WAVE", Endian::little);
    f.chunk ("fmt ", wavFmt (channels, sampleRate, bitsPerSample));

    if (extraChunk)
    {
        ByteWriter list;
        // A LIST/INFO chunk holding a 5-byte comment plus a pad byte, 18 bytes in all, which the
        // reader has to skip.
        list.fourcc ("INFO").fourcc ("ICMT").u32 (5, Endian::little).bytes (juce::MemoryBlock ("hello", 5)).u8 (0);
        f.chunk ("LIST", list.block());
    }

    f.chunk ("data", pcmBytes (interleaved, bitsPerSample, Endian::little, true));
    return f.build();
}

juce::MemoryBlock makeRf64 (int channels, int sampleRate, int bitsPerSample,
                            const std::vector<std::int32_t>& interleaved)
{
    const auto pcm = pcmBytes (interleaved, bitsPerSample, Endian::little, true);
    const auto fmt = wavFmt (channels, sampleRate, bitsPerSample);
    const auto frames = interleaved.size() / (size_t) channels;
    // Sums the form type, the ds64 chunk (8 + 28 with an empty table), the fmt chunk, the data
    // header, the samples and a pad byte for an odd length.
    const auto riffSize = 4 + (8 + 28) + (8 + fmt.getSize()) + 8 + pcm.getSize() + (pcm.getSize() & 1);

    ChunkFile f ("RF64", "WAVE", Endian::little);
    // The all-ones container and data sizes defer to the real sizes stored in ds64.
    f.containerSize (0xffffffffu)
        .chunk ("ds64", ds64 (riffSize, (std::int64_t) pcm.getSize(), frames))
        .chunk ("fmt ", fmt)
        .chunkWithSize ("data", 0xffffffffu, pcm);
    return f.build();
}

juce::MemoryBlock makeAiff (int channels, int sampleRate, int bitsPerSample,
                            const std::vector<std::int32_t>& interleaved)
{
    // One frame holds one sample per channel.
    const auto frames = (std::uint32_t) (interleaved.size() / (size_t) channels);
    return ChunkFile ("FORM", "AIFF", Endian::big)
        .chunk ("COMM", aiffComm (channels, frames, bitsPerSample, sampleRate))
        .chunk ("SSND", aiffSsnd (pcmBytes (interleaved, bitsPerSample, Endian::big)))
        .build();
}

bool writeSparseWav (const juce::File& file, int channels, int sampleRate, std::uint64_t dataBytes)
{
    const auto fmt = wavFmt (channels, sampleRate, 16);
    // 12 container bytes, 8 for the fmt header, the fmt payload, and 8 for the data header; a
    // 16-byte fmt gives 44.
    const std::uint64_t headerBytes = 12 + 8 + fmt.getSize() + 8;

    // The data chunk declares dataBytes but carries no payload, and both sizes are cast to 32
    // bits.
    const bool written = ChunkFile ("RIFF", "WAVE", Endian::little)
                             .containerSize ((std::uint32_t) (headerBytes + dataBytes - 8))
                             .chunk ("fmt ", fmt)
                             .chunkWithSize ("data", (std::uint32_t) dataBytes, {}, false)
                             .writeTo (file);

    std::error_code error;
    // Extends the file to its declared length; the added bytes read as zeros.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), headerBytes + dataBytes, error);
    return written && ! error;
}

bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // The directory result is ignored; replaceWithData decides the outcome.
    file.getParentDirectory().createDirectory();
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}
}   // namespace testsupport
