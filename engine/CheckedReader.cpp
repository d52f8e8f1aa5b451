#include "engine/CheckedReader.h"

#include "engine/RifxReader.h"
#include "engine/StrictFlacReader.h"
#include "engine/XmlChunkText.h"
#include "engine/platform/DescriptorInputStream.h"
#include "engine/platform/FolderListing.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace
{
//==================================================================================================
/** The stream under JUCE's WAV and AIFF readers. JUCE fills whatever a short read leaves with
    zeros and carries on; this stream notices the short read (or failed seek) while a sample read
    is in progress and latches `failed`, which CheckedPcmReader then reports.

    JUCE's readers ask for a few kilobytes at a time, so the stream reads ahead from the file in
    larger pieces (one system call each instead of a dozen). A read still counts only the bytes
    that some read of the file delivered: when the file ends early, the bytes past its end are
    missing from the buffer as well, and the read that wanted them comes up short.

    It can show another container id in the file's first four bytes (a BW64 file as RF64, whose
    rules it shares, for JUCE's WAV reader, which knows only the latter), and show ranges of bytes
    as zeros to the header reads (text that JUCE's parsers must not see).
*/
class CheckedPcmInputStream : public juce::InputStream
{
public:
    explicit CheckedPcmInputStream (std::unique_ptr<DescriptorInputStream> innerStream)
        : inner (std::move (innerStream)),
          bufferStart (inner->getPosition())
    {
    }

    juce::int64 getTotalLength() override { return inner->getTotalLength(); }
    bool isExhausted() override { return getPosition() >= getTotalLength(); }

    int read (void* dest, int bytesWanted) override
    {
        // Header reads go straight to the file: the read-ahead starts with the first sample read,
        // so it never holds bytes fetched before the reader was handed out.
        if (! strict)
        {
            const auto start = getPosition();
            const int got = readBuffered (dest, bytesWanted, false);
            showPresentedId (dest, start, got);
            hideRanges (dest, start, got);
            return got;
        }

        // Only the clamped form needs the position and length (the length costs a stat call).
        juce::int64 expected = bytesWanted;

        if (! unclampedReads)
            expected = juce::jlimit ((juce::int64) 0, (juce::int64) bytesWanted,
                                     getTotalLength() - getPosition());

        const int got = readBuffered (dest, bytesWanted, true);

        if (got != expected)
            failed = true;

        return got;
    }

    juce::int64 getPosition() override { return bufferStart + (juce::int64) bufferPos; }

    bool setPosition (juce::int64 pos) override
    {
        // Inside the buffered bytes (or just at their end, where the file stream stands) the move
        // needs no seek.
        if (pos >= bufferStart && pos <= bufferStart + (juce::int64) bufferFill)
        {
            bufferPos = (size_t) (pos - bufferStart);
            return true;
        }

        const bool ok = inner->setPosition (pos);

        // The buffer restarts wherever the file stream now stands, so the two never disagree.
        bufferStart = inner->getPosition();
        bufferPos = 0;
        bufferFill = 0;

        if (strict && ! ok)
            failed = true;

        return ok;
    }

    /** Makes the first four bytes read as `id` from now on. */
    void presentContainerId (const char* id)
    {
        std::memcpy (presentedId, id, 4);
        presentsId = true;
    }

    /** Makes the bytes in [start, end) read as zeros from now on, except in sample reads. */
    void hideBytes (juce::int64 start, juce::int64 end) { hidden.push_back ({ start, end }); }

    std::unique_ptr<DescriptorInputStream> inner;
    bool strict = false;
    bool failed = false;
    bool unclampedReads = true;

private:
    void showPresentedId (void* dest, juce::int64 start, int got) const
    {
        for (juce::int64 p = start; presentsId && p < 4 && p < start + got; ++p)
            static_cast<char*> (dest)[p - start] = presentedId[p];
    }

    void hideRanges (void* dest, juce::int64 start, int got) const
    {
        for (const auto& r : hidden)
        {
            const auto from = std::max (r.first, start), to = std::min (r.second, start + (juce::int64) got);

            if (from < to)
                std::memset (static_cast<char*> (dest) + (from - start), 0, (size_t) (to - from));
        }
    }

    static constexpr size_t bufferSize = 128 * 1024;

    /** Serves the bytes from the buffer, then from the file: through the buffer when readAhead is
        set and the rest is smaller than it, else directly. Returns the number delivered, or the
        file stream's own result when it delivered nothing.
    */
    int readBuffered (void* dest, int bytesWanted, bool readAhead)
    {
        auto* out = static_cast<char*> (dest);
        int delivered = 0;

        while (delivered < bytesWanted)
        {
            if (bufferPos == bufferFill)
            {
                const int left = bytesWanted - delivered;

                // The file stream stands at the end of the buffered bytes, which is this stream's
                // position now.
                if (! readAhead || (size_t) left >= bufferSize)
                {
                    const int got = inner->read (out + delivered, left);
                    restartBufferAtFilePosition();

                    if (got <= 0)
                        return delivered > 0 ? delivered : got;

                    delivered += got;
                    continue;
                }

                if (buffer == nullptr)
                    buffer.reset (new char[bufferSize]);

                restartBufferAtFilePosition();
                const int got = inner->read (buffer.get(), (int) bufferSize);

                if (got <= 0)
                    return delivered > 0 ? delivered : got;

                bufferFill = (size_t) got;
            }

            const auto n = std::min ((size_t) (bytesWanted - delivered), bufferFill - bufferPos);
            std::memcpy (out + delivered, buffer.get() + bufferPos, n);
            bufferPos += n;
            delivered += (int) n;
        }

        return delivered;
    }

    void restartBufferAtFilePosition()
    {
        bufferStart = inner->getPosition();
        bufferPos = 0;
        bufferFill = 0;
    }

    std::unique_ptr<char[]> buffer;
    char presentedId[4] = {};
    bool presentsId = false;
    std::vector<std::pair<juce::int64, juce::int64>> hidden;
    juce::int64 bufferStart = 0;   // the file position of buffer[0]
    size_t bufferPos = 0;          // the next byte to deliver
    size_t bufferFill = 0;         // the bytes buffered; the file stream stands just after them

    JUCE_DECLARE_NON_COPYABLE (CheckedPcmInputStream)
};

//==================================================================================================
/** JUCE's WAV or AIFF reader behind a CheckedPcmInputStream: a sample read fails when the stream
    saw a short read or failed seek during it, and every read after that fails too.
*/
class CheckedPcmReader : public juce::AudioFormatReader
{
public:
    CheckedPcmReader (std::unique_ptr<juce::AudioFormatReader> innerReader, CheckedPcmInputStream& stream)
        : juce::AudioFormatReader (nullptr, innerReader->getFormatName()),
          inner (std::move (innerReader)),
          checkedStream (&stream)
    {
        sampleRate = inner->sampleRate;
        bitsPerSample = inner->bitsPerSample;
        lengthInSamples = inner->lengthInSamples;
        numChannels = inner->numChannels;
        usesFloatingPointData = inner->usesFloatingPointData;
        metadataValues = inner->metadataValues;

        // JUCE's own WAV and AIFF readers never ask for bytes beyond the data chunk, which the
        // container check has proven present; any other reader may read up to the end.
        const auto name = inner->getFormatName();
        checkedStream->unclampedReads = (name == "WAV file" || name == "AIFF file");
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        if (checkedStream->failed || juce::Thread::currentThreadShouldExit())
            return false;

        checkedStream->strict = true;
        const bool ok = inner->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer,
                                            startSampleInFile, numSamples);
        checkedStream->strict = false;

        if (! ok || checkedStream->failed)
            return false;

        return ! juce::Thread::currentThreadShouldExit();
    }

    std::unique_ptr<juce::AudioFormatReader> inner;
    CheckedPcmInputStream* checkedStream;

    JUCE_DECLARE_NON_COPYABLE (CheckedPcmReader)
};

//==================================================================================================
// Byte helpers for the container walk.

bool readExactly (juce::InputStream& stream, void* dest, int numBytes)
{
    return stream.read (dest, numBytes) == numBytes;
}

bool readU16 (juce::InputStream& stream, bool bigEndian, juce::uint32& value)
{
    juce::uint8 b[2];

    if (! readExactly (stream, b, 2))
        return false;

    value = bigEndian ? juce::ByteOrder::bigEndianShort (b) : juce::ByteOrder::littleEndianShort (b);
    return true;
}

bool readU32 (juce::InputStream& stream, bool bigEndian, juce::uint32& value)
{
    juce::uint8 b[4];

    if (! readExactly (stream, b, 4))
        return false;

    value = bigEndian ? juce::ByteOrder::bigEndianInt (b) : juce::ByteOrder::littleEndianInt (b);
    return true;
}

bool readI64LittleEndian (juce::InputStream& stream, juce::int64& value)
{
    juce::uint8 b[8];

    if (! readExactly (stream, b, 8))
        return false;

    value = (juce::int64) juce::ByteOrder::littleEndianInt64 (b);
    return true;
}

bool isCode (const char* bytes, const char* code)
{
    return std::memcmp (bytes, code, 4) == 0;
}

//==================================================================================================
// The container walk behind validateContainerHeader.

/** Where the walk stands and what it has learnt so far. */
struct ContainerWalk
{
    explicit ContainerWalk (juce::InputStream& s)
        : stream (s), total (s.getTotalLength()) {}

    juce::InputStream& stream;
    juce::int64 total;
    bool wave = false, wide = false, aiff = false, aifc = false, bigEndian = false;
    bool rifx = false, bw64 = false;

    // RF64/BW64: the ds64 chunk's data size and where its table of other chunks' sizes lies.
    bool haveDs64 = false;
    juce::int64 ds64DataSize = 0, tableStart = 0;
    juce::uint32 tableLength = 0;

    // AIFF: the bytes that COMM's frames need and the bytes that SSND holds, once seen.
    bool haveExpected = false, haveAvailable = false;
    juce::int64 expectedBytes = 0, availableBytes = 0;

    // WAVE forms: the size of the "data" chunk that ended the walk.
    juce::int64 dataBytes = 0;
};

enum class ChunkVerdict
{
    next,
    accept,
    refuse
};

/** Reads the 12-byte head and sets the container's kind; false for anything not accepted. */
bool readContainerHead (ContainerWalk& walk)
{
    char head[12];

    if (walk.total < 12 || ! walk.stream.setPosition (0) || ! readExactly (walk.stream, head, 12))
        return false;

    const bool form = isCode (head, "FORM");
    walk.rifx = isCode (head, "RIFX");
    walk.bw64 = isCode (head, "BW64");
    walk.wide = isCode (head, "RF64") || walk.bw64;
    walk.wave = (isCode (head, "RIFF") || walk.rifx || walk.wide) && isCode (head + 8, "WAVE");
    walk.aifc = form && isCode (head + 8, "AIFC");
    walk.aiff = form && (walk.aifc || isCode (head + 8, "AIFF"));
    walk.bigEndian = walk.rifx || walk.aiff;

    return (walk.wave || walk.aiff) && walk.total >= 20;
}

/** The size of an RF64/BW64 chunk whose size field says 0xFFFFFFFF: the ds64 data size for
    "data", else the chunk's entry in the ds64 table. False when there is none or it is negative.
*/
bool wideChunkSize (ContainerWalk& walk, const char* id, juce::int64& size)
{
    if (isCode (id, "data"))
    {
        if (! walk.haveDs64)
            return false;

        size = walk.ds64DataSize;
        return size >= 0;
    }

    for (juce::uint32 i = 0; i < walk.tableLength; ++i)
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;

        char entryId[4];
        juce::int64 entrySize = 0;

        if (! walk.stream.setPosition (walk.tableStart + 12 * (juce::int64) i)
            || ! readExactly (walk.stream, entryId, 4) || ! readI64LittleEndian (walk.stream, entrySize))
            return false;

        if (isCode (entryId, id))
        {
            size = entrySize;
            return size >= 0;
        }
    }

    return false;
}

/** Reads an RF64/BW64 "ds64" chunk standing at its data; false when it is short or its table
    does not fit it.
*/
bool readDs64 (ContainerWalk& walk, juce::int64 size, juce::int64 dataStart)
{
    juce::int64 riffSize = 0, dataSize = 0, sampleCount = 0;
    juce::uint32 entries = 0;

    if (size < 28 || ! readI64LittleEndian (walk.stream, riffSize) || ! readI64LittleEndian (walk.stream, dataSize)
        || ! readI64LittleEndian (walk.stream, sampleCount) || ! readU32 (walk.stream, false, entries))
        return false;

    if ((juce::uint64) ((size - 28) / 12) < (juce::uint64) entries || dataSize < 0)
        return false;

    walk.haveDs64 = true;
    walk.ds64DataSize = dataSize;
    walk.tableStart = dataStart + 28;
    walk.tableLength = entries;
    return true;
}

bool isUncompressedAifcType (const char* type)
{
    return isCode (type, "NONE") || isCode (type, "twos") || isCode (type, "sowt")
           || isCode (type, "fl32") || isCode (type, "FL32");
}

/** Reads an AIFF "COMM" chunk standing at its data: the bytes its frames need. */
bool readAiffComm (ContainerWalk& walk, juce::int64 size, juce::int64 dataStart)
{
    juce::uint32 channels = 0, frames = 0, bits = 0;

    if (size < 18 || ! readU16 (walk.stream, true, channels) || ! readU32 (walk.stream, true, frames)
        || ! readU16 (walk.stream, true, bits))
        return false;

    if (channels == 0 || bits == 0)
        return false;

    walk.expectedBytes = (juce::int64) frames * (juce::int64) channels * (juce::int64) ((bits + 7) / 8);

    if (walk.aifc)
    {
        char compression[4];

        if (size < 22 || ! walk.stream.setPosition (dataStart + 18) || ! readExactly (walk.stream, compression, 4))
            return false;

        // Compressed data has no fixed size to check against; any SSND size fits.
        if (! isUncompressedAifcType (compression))
            walk.expectedBytes = 0;
    }

    walk.haveExpected = true;
    return true;
}

/** Reads an AIFF "SSND" chunk standing at its data: the sample bytes it holds. */
bool readAiffSsnd (ContainerWalk& walk, juce::int64 size)
{
    juce::uint32 offset = 0;

    if (size < 8 || ! readU32 (walk.stream, true, offset) || size - 8 < (juce::int64) offset)
        return false;

    walk.availableBytes = size - 8 - offset;
    walk.haveAvailable = true;
    return true;
}

/** Checks the chunk at chunkStart; on `next`, sets where the following one starts. */
ChunkVerdict visitChunk (ContainerWalk& walk, juce::int64 chunkStart, juce::int64& next)
{
    if (juce::Thread::currentThreadShouldExit())
        return ChunkVerdict::refuse;

    char id[4];
    juce::uint32 size32 = 0;

    if (! walk.stream.setPosition (chunkStart) || ! readExactly (walk.stream, id, 4)
        || ! readU32 (walk.stream, walk.bigEndian, size32))
        return ChunkVerdict::refuse;

    juce::int64 size = size32;

    if (walk.wide && size32 == 0xffffffffu && ! wideChunkSize (walk, id, size))
        return ChunkVerdict::refuse;

    const auto dataStart = chunkStart + 8;

    if (size > walk.total - dataStart || ! walk.stream.setPosition (dataStart))
        return ChunkVerdict::refuse;

    if (walk.wide && isCode (id, "ds64") && ! readDs64 (walk, size, dataStart))
        return ChunkVerdict::refuse;

    if (walk.wave && isCode (id, "data"))
    {
        walk.dataBytes = size;
        return ChunkVerdict::accept;
    }

    if (walk.aiff && isCode (id, "COMM") && ! readAiffComm (walk, size, dataStart))
        return ChunkVerdict::refuse;

    if (walk.aiff && isCode (id, "SSND") && ! readAiffSsnd (walk, size))
        return ChunkVerdict::refuse;

    if (walk.haveExpected && walk.haveAvailable)
        return walk.availableBytes >= walk.expectedBytes ? ChunkVerdict::accept : ChunkVerdict::refuse;

    // A chunk that reaches the end leaves no room for the one still missing.
    if (size == walk.total - dataStart)
        return ChunkVerdict::refuse;

    next = dataStart + size + (size & 1);
    return next > walk.total - 8 ? ChunkVerdict::refuse : ChunkVerdict::next;
}

/** The whole check: true when the container is accepted and its audio data is present in full. */
bool walkContainer (ContainerWalk& walk)
{
    if (! readContainerHead (walk))
        return false;

    for (juce::int64 chunkStart = 12;;)
    {
        const auto verdict = visitChunk (walk, chunkStart, chunkStart);

        if (verdict != ChunkVerdict::next)
            return verdict == ChunkVerdict::accept;
    }
}

//==================================================================================================
/** A range [first, second) of a file's bytes. */
using ByteRange = std::pair<juce::int64, juce::int64>;

/** Follows a stream the way JUCE's header parsers read it: a short read moves the position by
    what it got and yields 0.
*/
struct JuceStyleWalk
{
    juce::InputStream& stream;
    juce::int64 total;
    juce::int64 pos = 0;

    juce::int64 readValue (int numBytes, bool bigEndian)
    {
        juce::uint8 b[8] = {};
        const int got = readInto (b, numBytes);

        if (got != numBytes)
            return 0;

        switch (numBytes)
        {
            case 1: return b[0];
            case 2: return bigEndian ? juce::ByteOrder::bigEndianShort (b) : juce::ByteOrder::littleEndianShort (b);
            case 4: return bigEndian ? juce::ByteOrder::bigEndianInt (b) : juce::ByteOrder::littleEndianInt (b);
            default: return (juce::int64) (bigEndian ? juce::ByteOrder::bigEndianInt64 (b) : juce::ByteOrder::littleEndianInt64 (b));
        }
    }

    int readInto (void* dest, int numBytes)
    {
        stream.setPosition (pos);
        const int got = juce::jmax (0, stream.read (dest, numBytes));
        pos += got;
        return got;
    }
};

juce::uint32 code (const char* fourcc)
{
    return juce::ByteOrder::littleEndianInt (fourcc);
}

/** Where JUCE's WAV reader ends its walk over the chunks and, for RF64, the data size its "ds64"
    gives; the walk's position is left after the head. False when JUCE finds nothing to walk.
*/
bool startJuceWavWalk (JuceStyleWalk& walk, juce::uint64& end, juce::int64& dataLength, bool& isRf64)
{
    char head[12];

    if (! walk.stream.setPosition (0) || ! readExactly (walk.stream, head, 12))
        return false;

    // A BW64 file is handed to JUCE as RF64.
    isRf64 = isCode (head, "RF64") || isCode (head, "BW64");

    if (! (isRf64 || isCode (head, "RIFF")) || ! isCode (head + 8, "WAVE"))
        return false;

    walk.pos = 12;

    if (! isRf64)
    {
        end = (juce::uint64) juce::ByteOrder::littleEndianInt (head + 4) + 8;
        return true;
    }

    if ((juce::uint32) walk.readValue (4, false) != code ("ds64"))
        return false;   // JUCE leaves its end at 0: no walk

    const auto length = (juce::uint32) walk.readValue (4, false);

    if (length < 28)
        return false;

    const auto chunkEnd = walk.pos + length + (length & 1);
    end = (juce::uint64) walk.readValue (8, false) + 8;
    dataLength = walk.readValue (8, false);
    walk.pos = chunkEnd;
    return true;
}

/** Guards JUCE 7's WAV header parser, which goes on past the "data" chunk where the container check
    stops: it loops forever on a "LIST" chunk of "adtl" entries that ends beyond the file (at the
    end its reads return nothing, so each entry is empty and its position never moves), and it
    allocates the declared size of a "bext", "smpl", "inst" or "cue " chunk, up to 4 GiB, however
    short the file. Walks the chunks as that parser will; true when none of these is met. Adds to
    xmlText the byte range of every "axml" and "iXML" text that the parser will take as XML.
*/
bool juceWavHeaderIsSafe (juce::InputStream& stream, std::vector<ByteRange>& xmlText)
{
    JuceStyleWalk walk { stream, stream.getTotalLength() };
    juce::uint64 end = 0;   // unsigned, as JUCE compares it
    juce::int64 dataLength = 0;
    bool isRf64 = false;

    if (! startJuceWavWalk (walk, end, dataLength, isRf64))
        return true;

    while ((juce::uint64) walk.pos < end && walk.pos < walk.total)
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;

        const auto id = (juce::uint32) walk.readValue (4, false);
        const auto length = (juce::uint32) walk.readValue (4, false);
        // JUCE adds the pad byte in 32 bits, so a size of 0xFFFFFFFF wraps to 0 there.
        auto chunkEnd = walk.pos + (juce::int64) (juce::uint32) (length + (length & 1));
        const bool readWhole = id == code ("bext") || id == code ("smpl") || id == code ("inst")
                               || id == code ("INST") || id == code ("cue ");

        if (readWhole)
        {
            if (walk.pos + (juce::int64) length > walk.total)
                return false;
        }
        else if (id == code ("data"))
        {
            if (isRf64 && dataLength > 0)
                chunkEnd = walk.pos + dataLength + (dataLength & 1);
        }
        else if (id == code ("LIST"))
        {
            if ((juce::uint32) walk.readValue (4, false) == code ("adtl") && chunkEnd > walk.total)
                return false;
        }
        else if (id == code ("axml") || id == code ("iXML"))
        {
            // JUCE reads the declared size, or what is left of the file.
            xmlText.push_back ({ walk.pos, std::min (walk.pos + (juce::int64) length, walk.total) });
        }
        else if (! (id == code ("fmt ") || id == code ("acid") || id == code ("Trkn")) && chunkEnd <= walk.pos)
        {
            break;
        }

        walk.pos = chunkEnd;
    }

    return true;
}

/** JUCE 7's test for a tag in an AIFF "cate" chunk, written so that it reports reading past the
    chunk's bytes instead of doing it.
*/
bool cateTagAt (const juce::MemoryBlock& bytes, size_t p, bool& overruns)
{
    const auto* d = static_cast<const char*> (bytes.getData());
    const auto n = bytes.getSize();

    auto passes = [&] (size_t i, bool upper)
    {
        if (p + i >= n)
        {
            overruns = true;
            return false;
        }

        const auto c = d[p + i];
        return juce::CharacterFunctions::isLetterOrDigit (c)
               && (upper ? juce::CharacterFunctions::isUpperCase (static_cast<juce::juce_wchar> (c))
                         : juce::CharacterFunctions::isLowerCase (static_cast<juce::juce_wchar> (c)));
    };

    return passes (0, true) && passes (1, false) && passes (2, false);
}

/** Replays JUCE 7's scan of a "cate" chunk's tags; true when it stays inside the bytes. */
bool cateScanStaysInside (const juce::MemoryBlock& bytes)
{
    static const char* const genres[] = { "Rock/Blues", "Electronic/Dance", "Jazz", "Urban", "World/Ethnic",
                                          "Cinematic/New Age", "Orchestral", "Country/Folk", "Experimental",
                                          "Other Genre" };
    const auto* d = static_cast<const char*> (bytes.getData());
    const auto n = bytes.getSize();
    bool overruns = false;

    for (size_t p = 0; p < n && ! overruns;)
    {
        bool isGenre = false;

        if (cateTagAt (bytes, p, overruns))
        {
            // JUCE decodes the tag as UTF-8 up to a zero byte or the end; with no zero byte and a
            // last byte that may open or continue a sequence, its decoding reads past the end.
            const auto* zero = static_cast<const char*> (std::memchr (d + p, 0, n - p));

            if (zero == nullptr && (d[n - 1] & 0x80) != 0)
            {
                overruns = true;
                break;
            }

            // Decode from a padded copy, so this replay itself never reads past the bytes.
            std::vector<char> padded (d + p, d + n);
            padded.resize (padded.size() + 4, 0);
            const juce::String tag (juce::CharPointer_UTF8 (padded.data()),
                                    juce::CharPointer_UTF8 (padded.data() + (n - p)));

            for (auto* genre : genres)
                isGenre = isGenre || tag == genre;
        }

        p += isGenre ? 118 : 50;

        if (p < n && d[p] == 0)
        {
            if (p + 52 < n && cateTagAt (bytes, p + 50, overruns))
                p += 50;
            else if (p + 120 < n && cateTagAt (bytes, p + 118, overruns))
                p += 118;
            else if (p + 170 < n && cateTagAt (bytes, p + 168, overruns))
                p += 168;
        }
    }

    return ! overruns;
}

/** JUCE 7 reads as many entries as an AIFF "MARK" or "COMT" chunk declares (up to 65,535), one
    small unbuffered read after another past the chunk and the file if need be, and keeps every
    one in the reader's metadata, from where it reaches rewritten outputs. True when every
    declared entry lies inside the chunk's bytes in the file. `start` is the chunk's data.
*/
bool aiffEntriesFit (juce::InputStream& stream, juce::int64 start, juce::uint32 length, bool comments)
{
    juce::BufferedInputStream buffered (&stream, 4096, false);
    JuceStyleWalk entries { buffered, stream.getTotalLength(), start };
    const auto end = std::min (start + (juce::int64) length, entries.total);
    const auto count = entries.readValue (2, true);

    for (juce::int64 i = 0; i < count; ++i)
    {
        // A marker: id (2), position (4), a Pascal string padded to an even size with its count
        // byte. A comment: time (4), marker id (2), text size (2), the text padded to even.
        entries.pos += 6;
        const auto textSize = entries.readValue (comments ? 2 : 1, true);
        const auto textEnd = entries.pos + textSize;

        if (textEnd > end)
            return false;

        entries.pos = textEnd + (comments ? (textSize & 1) : 1 - (textSize & 1));
    }

    return true;
}

/** Replays JUCE 7's reading of a "COMM" chunk from its data; false where JUCE's walk stops there
    (a sample rate it rejects, or a compression type it does not know).
*/
bool juceWalkGoesOnAfterComm (JuceStyleWalk& walk, juce::uint32 length)
{
    walk.pos += 8;   // channels, frames, bits
    juce::uint8 rate[10] = {};
    walk.readInto (rate, 10);

    if ((rate[0] & 0x80) != 0 || rate[0] <= 0x3f || rate[0] > 0x40 || (rate[0] == 0x40 && rate[1] > 0x1c))
        return false;

    if (length <= 18)
        return true;

    const auto compression = (juce::uint32) walk.readValue (4, false);
    return compression == code ("NONE") || compression == code ("twos") || compression == code ("sowt")
           || compression == code ("fl32") || compression == code ("FL32");
}

/** True when JUCE 7's scan of the "cate" chunk whose data starts at `pos` stays inside its bytes. */
bool cateChunkIsSafe (juce::InputStream& stream, juce::int64 total, juce::int64 pos, juce::uint32 length)
{
    // JUCE skips 4 bytes, then reads length - 4 of them (all that is left when below 4).
    const auto start = pos + 4;
    const auto wanted = length < 4 ? total - start : (juce::int64) length - 4;
    const auto available = juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, total - start), wanted);
    juce::MemoryBlock bytes;

    if (! stream.setPosition (start) || stream.readIntoMemoryBlock (bytes, (ssize_t) available) != (size_t) available)
        return false;

    return cateScanStaysInside (bytes);
}

/** Guards JUCE 7's AIFF header parser, which goes on past the chunks that the container check
    needs: it allocates an "INST" chunk's declared size, however short the file, its scan of a
    "cate" chunk's tags can read up to two bytes past them, and it reads every entry that a "MARK"
    or "COMT" chunk declares. Its walk ends at the FORM size, and when that leaves out the "SSND"
    chunk it hands out a reader whose data start was never set, so reads come from an arbitrary
    offset. Walks the chunks as that parser will; true when none of these is met.
*/
bool juceAiffHeaderIsSafe (juce::InputStream& stream)
{
    JuceStyleWalk walk { stream, stream.getTotalLength() };
    char head[12];

    if (! stream.setPosition (0) || ! readExactly (stream, head, 12))
        return true;

    if (! isCode (head, "FORM") || ! (isCode (head + 8, "AIFF") || isCode (head + 8, "AIFC")))
        return true;

    const auto end = 8 + (juce::int64) (juce::int32) juce::ByteOrder::bigEndianInt (head + 4);
    bool hasVersion = false, hasData = false, hasType = false;
    walk.pos = 12;

    while (walk.pos < end)
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;

        const auto id = (juce::uint32) walk.readValue (4, false);
        const auto length = (juce::uint32) walk.readValue (4, true);
        const auto chunkEnd = walk.pos + (juce::int64) length;

        if (id == code ("FVER"))
        {
            hasVersion = true;
            const auto version = (juce::uint32) walk.readValue (4, true);

            if (version != 0 && version != 0xa2805140u)
                break;
        }
        else if (id == code ("COMM"))
        {
            hasType = true;

            if (! juceWalkGoesOnAfterComm (walk, length))
                break;
        }
        else if (id == code ("SSND"))
        {
            hasData = true;
        }
        else if (id == code ("INST"))
        {
            if (chunkEnd > walk.total)
                return false;
        }
        else if (id == code ("MARK") || id == code ("COMT"))
        {
            if (! aiffEntriesFit (stream, walk.pos, length, id == code ("COMT")))
                return false;
        }
        else if (id == code ("cate"))
        {
            if (! cateChunkIsSafe (stream, walk.total, walk.pos, length))
                return false;
        }
        else if (id != code ("basc") && ((hasVersion && hasData && hasType) || walk.pos >= walk.total))
        {
            break;
        }

        walk.pos = chunkEnd + (chunkEnd & 1);
    }

    return hasType && hasData;
}

/** JUCE 7's WAV and AIFF readers divide by their frame size, copy at most 5760 bytes per step
    (a frame larger than that never finishes a read), and leave the destination untouched for a
    bit depth other than 8, 16, 24 or 32. A reader outside those limits would crash, hang or hand
    out garbage, so it is refused. 1024 channels of 32 bits stay well inside the step even when the
    WAV reader derives its frame size from the byte rate.
*/
bool juceReaderIsReadable (const juce::AudioFormatReader& reader)
{
    const auto bits = reader.bitsPerSample;
    return (bits == 8 || bits == 16 || bits == 24 || bits == 32)
           && (bits == 32 || ! reader.usesFloatingPointData)   // else its integers pass for floats
           && reader.numChannels >= 1 && reader.numChannels <= 1024
           && reader.lengthInSamples >= 0;
}

/** True when the reader's frames account for the "data" chunk that the container walk found.
    JUCE's WAV reader stops at the RIFF size, and takes no frames from a "data" chunk met before
    "fmt "; either way it would read a whole recording as an empty file. More frames than the
    chunk holds come from a later "data" chunk that JUCE took instead; reads past the end of the
    file then fail through the stream's latch like any other.
*/
bool framesAccountForData (const juce::AudioFormatReader& reader, juce::int64 dataBytes)
{
    const auto frameBytes = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
    return frameBytes > 0 && reader.lengthInSamples >= dataBytes / frameBytes;
}

/** True when the text in the range (up to its first zero byte) may be given to JUCE's XML parser.
    Read in pieces, so a text chunk as large as the file costs no more memory than a small one.
*/
bool xmlTextIsSafe (juce::InputStream& stream, const ByteRange& range)
{
    XmlChunkTextCheck check;
    char piece[16384];

    if (! stream.setPosition (range.first))
        return false;

    for (auto left = range.second - range.first; left > 0 && ! check.settled();)
    {
        const auto got = stream.read (piece, (int) std::min<juce::int64> (left, (juce::int64) sizeof (piece)));

        if (got <= 0)
            return false;

        check.feed (piece, (size_t) got);
        left -= got;
    }

    return check.safeForParser();
}

std::unique_ptr<juce::AudioFormatReader> openFlac (const juce::File& file)
{
    auto stream = openSourceStream (file);

    if (stream == nullptr)
        return {};

    std::unique_ptr<StrictFlacReader> reader (new StrictFlacReader (stream.get()));
    stream.release();   // the reader owns it now

    if (! reader->ok || reader->error)
        return {};

    return reader;
}

std::unique_ptr<juce::AudioFormatReader> openPcm (juce::AudioFormatManager& formats, const juce::File& file)
{
    auto fileStream = openSourceStream (file);

    if (fileStream == nullptr)
        return {};

    ContainerWalk walk (*fileStream);
    std::vector<ByteRange> xmlText;

    if (! walkContainer (walk) || ! juceWavHeaderIsSafe (*fileStream, xmlText)
        || ! juceAiffHeaderIsSafe (*fileStream))
        return {};

    // Text that JUCE's XML parser cannot take safely (see XmlChunkText.h) is hidden from it whole
    // (its text reads as empty, so it gives no metadata): the walk over the chunks and every other
    // chunk stay as they are, and a file is not refused for a damaged comment.
    std::vector<ByteRange> hidden;

    for (const auto& range : xmlText)
        if (! xmlTextIsSafe (*fileStream, range))
            hidden.push_back (range);

    if (! fileStream->setPosition (0))
        return {};

    auto checked = std::make_unique<CheckedPcmInputStream> (std::move (fileStream));
    auto* checkedStream = checked.get();

    for (const auto& range : hidden)
        checked->hideBytes (range.first, range.second);
    std::unique_ptr<juce::AudioFormatReader> inner;

    // JUCE's WAV reader knows neither form, but BW64 is RF64 under another id.
    if (walk.rifx)
    {
        inner = createRifxReader (std::move (checked));
    }
    else
    {
        if (walk.bw64)
            checked->presentContainerId ("RF64");

        inner.reset (formats.createReaderFor (std::move (checked)));
    }

    if (inner == nullptr)
        return {};

    // Only JUCE's WAV and AIFF readers belong here. When both refuse a file whose container passed
    // the check, the manager tries its other formats, and JUCE's FLAC reader finds a stream marker
    // anywhere in the bytes, then serves silence for whatever it cannot decode.
    const auto name = inner->getFormatName();

    if (! (name == "WAV file" || name == "AIFF file") || ! juceReaderIsReadable (*inner))
        return {};

    if (walk.wave && ! framesAccountForData (*inner, walk.dataBytes))
        return {};

    return std::make_unique<CheckedPcmReader> (std::move (inner), *checkedStream);
}

std::unique_ptr<juce::AudioFormatReader> openOther (juce::AudioFormatManager& formats, const juce::File& file)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        auto stream = openSourceStream (file);

        if (stream == nullptr)
            continue;

        // The format deletes the stream itself when it cannot open it.
        if (auto* reader = format->createReaderFor (stream.release(), true))
            return std::unique_ptr<juce::AudioFormatReader> (reader);
    }

    return {};
}
}   // namespace

//==================================================================================================
std::unique_ptr<juce::AudioFormatReader> openCheckedReader (juce::AudioFormatManager& formats,
                                                            const juce::File& file)
{
    try
    {
        // Only a regular file is opened, and never with an open that can wait (see
        // openSourceDescriptor): a pipe or a device is not an audio file.
        if (file.hasFileExtension ("flac"))
            return openFlac (file);

        if (file.hasFileExtension ("wav;wave;aif;aiff"))
            return openPcm (formats, file);

        return openOther (formats, file);
    }
    catch (const std::bad_alloc&)
    {
        noteReaderMemoryShortage();
        return {};
    }
}

namespace
{
thread_local unsigned int memoryShortagesOnThread = 0;
}

unsigned int readerMemoryShortages() noexcept
{
    return memoryShortagesOnThread;
}

void noteReaderMemoryShortage() noexcept
{
    ++memoryShortagesOnThread;
}

bool validateContainerHeader (juce::InputStream& stream)
{
    ContainerWalk walk (stream);
    return walkContainer (walk);
}
