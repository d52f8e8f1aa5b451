#include "engine/RifxReader.h"

#include "engine/XmlChunkText.h"

#include <algorithm>
#include <cstring>

namespace
{
//==================================================================================================
// The header of a RIFX file, turned into the header of the same file in RIFF form, so that JUCE's
// WAV reader parses the format and the metadata exactly as it would for a RIFF file.

void swapInPlace (char* bytes, size_t available, size_t offset, size_t width)
{
    if (offset + width <= available)
        std::reverse (bytes + offset, bytes + offset + width);
}

/** A "fmt " payload with its numeric fields (the extensible ones too) in little-endian order. */
juce::MemoryBlock littleEndianFormat (juce::MemoryBlock payload)
{
    auto* d = static_cast<char*> (payload.getData());
    const auto n = payload.getSize();

    // Tag, channels, rate, byte rate, block align, bits; then the extension's size, valid bits
    // and channel mask.
    static constexpr size_t fields[][2] = { { 0, 2 }, { 2, 2 }, { 4, 4 }, { 8, 4 }, { 12, 2 }, { 14, 2 }, { 16, 2 }, { 18, 2 }, { 20, 4 } };

    for (const auto& f : fields)
        swapInPlace (d, n, f[0], f[1]);

    // The sub-format GUID. sox writes its first two bytes as a big-endian tag and the other
    // fourteen as the little-endian GUID has them; otherwise its three numbers are big-endian
    // (its last eight bytes are a byte array either way).
    static constexpr unsigned char littleEndianTail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                          0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

    if (n >= 40 && std::memcmp (d + 26, littleEndianTail, sizeof (littleEndianTail)) == 0)
    {
        swapInPlace (d, n, 24, 2);
    }
    else
    {
        swapInPlace (d, n, 24, 4);
        swapInPlace (d, n, 28, 2);
        swapInPlace (d, n, 30, 2);
    }

    return payload;
}

/** A LIST "INFO" payload with its entries' sizes in little-endian order. */
juce::MemoryBlock littleEndianInfoList (juce::MemoryBlock payload)
{
    auto* d = static_cast<char*> (payload.getData());
    const auto n = payload.getSize();

    for (size_t p = 4; p + 8 <= n;)
    {
        const auto size = (size_t) juce::ByteOrder::bigEndianInt (d + p + 4);
        swapInPlace (d, n, p + 4, 4);
        p += 8 + size + (size & 1);
    }

    return payload;
}

bool isCode (const char* bytes, const char* code)
{
    return std::memcmp (bytes, code, 4) == 0;
}

/** What the walk over a RIFX file's chunks found. */
struct RifxLayout
{
    juce::MemoryOutputStream riffHeader;   // the header in RIFF form, with an empty "data" chunk
    bool haveData = false, formatBeforeData = false;
    juce::int64 dataStart = 0, dataBytes = 0;
};

void appendChunk (juce::MemoryOutputStream& out, const char* id, const juce::MemoryBlock& payload)
{
    out.write (id, 4);
    out.writeInt ((int) payload.getSize());
    out.write (payload.getData(), payload.getSize());

    if ((payload.getSize() & 1) != 0)
        out.writeByte (0);
}

/** Reads up to `wanted` bytes at `start` (fewer when the file ends first). */
juce::MemoryBlock readPayload (juce::InputStream& in, juce::int64 start, juce::int64 wanted)
{
    juce::MemoryBlock bytes;

    if (in.setPosition (start))
        in.readIntoMemoryBlock (bytes, (ssize_t) juce::jlimit ((juce::int64) 0, in.getTotalLength() - start, wanted));

    return bytes;
}

/** Handles one chunk of the walk: the format, the first "data" chunk and the metadata chunks
    that the RIFF form's reader would read go into the RIFF header.
*/
void takeChunk (juce::InputStream& in, RifxLayout& layout, const char* id, juce::int64 payloadStart, juce::int64 size)
{
    if (isCode (id, "fmt "))
    {
        // JUCE's reader looks at the first 40 bytes only.
        const auto payload = readPayload (in, payloadStart, std::min<juce::int64> (size, 40));
        appendChunk (layout.riffHeader, "fmt ", littleEndianFormat (payload));
        layout.formatBeforeData = layout.formatBeforeData || ! layout.haveData;
    }
    else if (isCode (id, "data") && ! layout.haveData)
    {
        layout.haveData = true;
        layout.dataStart = payloadStart;
        layout.dataBytes = size;
        appendChunk (layout.riffHeader, "data", {});
    }
    else if (isCode (id, "LIST"))
    {
        const auto type = readPayload (in, payloadStart, std::min<juce::int64> (size, 4));
        const auto* t = static_cast<const char*> (type.getData());

        if (type.getSize() == 4 && (isCode (t, "INFO") || isCode (t, "info")))
            appendChunk (layout.riffHeader, "LIST", littleEndianInfoList (readPayload (in, payloadStart, size)));
    }
    else if (isCode (id, "iXML") || isCode (id, "axml"))
    {
        auto text = readPayload (in, payloadStart, size);

        // Text that JUCE's XML parser cannot take safely goes in as zeros (empty text, no
        // metadata), the same size, so the header keeps its layout.
        if (! isSafeXmlChunkText (text.getData(), text.getSize()))
            text.fillWith (0);

        appendChunk (layout.riffHeader, id, text);
    }
}

/** Walks the chunks as JUCE's reader walks a RIFF file: up to the container size or the end of
    the file. False when the head is not RIFX/WAVE or the thread is asked to exit.
*/
bool walkRifx (juce::InputStream& in, RifxLayout& layout)
{
    char head[12];

    if (! in.setPosition (0) || in.read (head, 12) != 12 || ! isCode (head, "RIFX") || ! isCode (head + 8, "WAVE"))
        return false;

    const auto total = in.getTotalLength();
    const auto end = 8 + (juce::int64) juce::ByteOrder::bigEndianInt (head + 4);

    layout.riffHeader.write ("RIFF\0\0\0\0WAVE", 12);

    for (juce::int64 pos = 12; pos < end && pos < total;)
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;

        char chunkHead[8];

        if (! in.setPosition (pos) || in.read (chunkHead, 8) != 8)
            break;

        const auto size = (juce::int64) juce::ByteOrder::bigEndianInt (chunkHead + 4);
        takeChunk (in, layout, chunkHead, pos + 8, size);
        pos += 8 + size + (size & 1);
    }

    return true;
}

/** The RIFF header that the walk built, its size field set to what follows it. */
juce::MemoryBlock riffHeaderBytes (const RifxLayout& layout)
{
    auto bytes = layout.riffHeader.getMemoryBlock();
    const auto riffSize = (juce::uint32) (bytes.getSize() - 8);

    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (char) (riffSize >> (8 * i));

    return bytes;
}

//==================================================================================================
/** Reads the samples of a RIFX file's "data" chunk, big-endian, whole frames at a time. */
class RifxReader : public juce::AudioFormatReader
{
public:
    RifxReader (std::unique_ptr<juce::InputStream> stream, const juce::AudioFormatReader& format,
                const RifxLayout& layout)
        : juce::AudioFormatReader (stream.release(), format.getFormatName()),
          dataStart (layout.dataStart)
    {
        sampleRate = format.sampleRate;
        bitsPerSample = format.bitsPerSample;
        numChannels = format.numChannels;
        usesFloatingPointData = format.usesFloatingPointData;
        metadataValues = format.metadataValues;
        bytesPerFrame = (int) (numChannels * bitsPerSample / 8);

        if (bytesPerFrame > 0 && layout.haveData && layout.formatBeforeData)
            lengthInSamples = layout.dataBytes / bytesPerFrame;
    }

    /** False for a sample type that the reads below do not convert. */
    bool isReadable() const
    {
        const auto bits = bitsPerSample;
        return bytesPerFrame > 0 && bytesPerFrame <= bufferBytes
               && (usesFloatingPointData ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32));
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, lengthInSamples);

        if (numSamples <= 0)
            return true;

        if (! input->setPosition (dataStart + startSampleInFile * bytesPerFrame))
            return false;

        while (numSamples > 0)
        {
            const auto frames = std::min (bufferBytes / bytesPerFrame, numSamples);

            if (input->read (buffer, frames * bytesPerFrame) != frames * bytesPerFrame)
                return false;

            convert (destChannels, numDestChannels, startOffsetInDestBuffer, frames);
            startOffsetInDestBuffer += frames;
            numSamples -= frames;
        }

        return true;
    }

private:
    void convert (int* const* dest, int numDest, int offset, int frames) const
    {
        using namespace juce;
        const auto channels = (int) numChannels;

        switch (bitsPerSample)
        {
            case 8: ReadHelper<AudioData::Int32, AudioData::UInt8, AudioData::BigEndian>::read (dest, offset, numDest, buffer, channels, frames); break;
            case 16: ReadHelper<AudioData::Int32, AudioData::Int16, AudioData::BigEndian>::read (dest, offset, numDest, buffer, channels, frames); break;
            case 24: ReadHelper<AudioData::Int32, AudioData::Int24, AudioData::BigEndian>::read (dest, offset, numDest, buffer, channels, frames); break;
            default:
                if (usesFloatingPointData)
                    ReadHelper<AudioData::Float32, AudioData::Float32, AudioData::BigEndian>::read (dest, offset, numDest, buffer, channels, frames);
                else
                    ReadHelper<AudioData::Int32, AudioData::Int32, AudioData::BigEndian>::read (dest, offset, numDest, buffer, channels, frames);
                break;
        }
    }

    // A multiple of 3 and 4, so 24- and 32-bit frames of up to 1024 channels fit.
    static constexpr int bufferBytes = 12 * 1024;

    juce::int64 dataStart = 0;
    int bytesPerFrame = 0;
    char buffer[bufferBytes];

    JUCE_DECLARE_NON_COPYABLE (RifxReader)
};
}   // namespace

//==================================================================================================
std::unique_ptr<juce::AudioFormatReader> createRifxReader (std::unique_ptr<juce::InputStream> stream)
{
    RifxLayout layout;

    if (! walkRifx (*stream, layout))
        return {};

    // JUCE parses the RIFF form of the header from memory; the samples stay in the file.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> format (
        wav.createReaderFor (new juce::MemoryInputStream (riffHeaderBytes (layout), true), true));

    if (format == nullptr)
        return {};

    auto reader = std::make_unique<RifxReader> (std::move (stream), *format, layout);

    if (! reader->isReadable())
        return {};

    return reader;
}
