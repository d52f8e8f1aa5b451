#include "engine/CheckedReader.h"

#include "engine/StrictFlacReader.h"

#include <algorithm>
#include <cstring>
#include <new>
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
*/
class CheckedPcmInputStream : public juce::InputStream
{
public:
    explicit CheckedPcmInputStream (std::unique_ptr<juce::FileInputStream> innerStream)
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
            return readBuffered (dest, bytesWanted, false);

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

    std::unique_ptr<juce::FileInputStream> inner;
    bool strict = false;
    bool failed = false;
    bool unclampedReads = true;

private:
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
            case 2:  return bigEndian ? juce::ByteOrder::bigEndianShort (b) : juce::ByteOrder::littleEndianShort (b);
            case 4:  return bigEndian ? juce::ByteOrder::bigEndianInt (b) : juce::ByteOrder::littleEndianInt (b);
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

/** Guards JUCE 7's WAV header parser, which goes on past the "data" chunk where the container check
    stops: it loops forever on a "LIST" chunk of "adtl" entries that ends beyond the file (at the
    end its reads return nothing, so each entry is empty and its position never moves), and it
    allocates the declared size of a "bext", "smpl", "inst" or "cue " chunk, up to 4 GiB, however
    short the file. Walks the chunks as that parser will; true when none of these is met.
*/
bool juceWavHeaderIsSafe (juce::InputStream& stream)
{
    JuceStyleWalk walk { stream, stream.getTotalLength() };
    char head[12];

    if (! stream.setPosition (0) || ! readExactly (stream, head, 12))
        return true;   // JUCE finds nothing to walk

    const bool isRf64 = isCode (head, "RF64");

    if (! (isRf64 || isCode (head, "RIFF")) || ! isCode (head + 8, "WAVE"))
        return true;

    juce::uint64 end = 0;   // unsigned, as JUCE compares it
    juce::int64 dataLength = 0;
    walk.pos = 12;

    if (isRf64)
    {
        if ((juce::uint32) walk.readValue (4, false) != code ("ds64"))
            return true;   // JUCE leaves its end at 0: no walk

        const auto length = (juce::uint32) walk.readValue (4, false);

        if (length < 28)
            return true;

        const auto chunkEnd = walk.pos + length + (length & 1);
        end = (juce::uint64) walk.readValue (8, false) + 8;
        dataLength = walk.readValue (8, false);
        walk.pos = chunkEnd;
    }
    else
    {
        end = (juce::uint64) juce::ByteOrder::littleEndianInt (head + 4) + 8;
    }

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
        else if (! (id == code ("fmt ") || id == code ("axml") || id == code ("iXML")
                    || id == code ("acid") || id == code ("Trkn"))
                 && chunkEnd <= walk.pos)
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

/** Guards JUCE 7's AIFF header parser, which goes on past the chunks that the container check
    needs: it allocates an "INST" chunk's declared size, however short the file, and its scan of a
    "cate" chunk's tags can read up to two bytes past them. Walks the chunks as that parser will;
    true when neither is met.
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
            walk.pos += 8;   // channels, frames, bits
            juce::uint8 rate[10] = {};
            walk.readInto (rate, 10);

            if ((rate[0] & 0x80) != 0 || rate[0] <= 0x3f || rate[0] > 0x40 || (rate[0] == 0x40 && rate[1] > 0x1c))
                break;

            if (length > 18)
            {
                const auto compression = (juce::uint32) walk.readValue (4, false);

                if (! (compression == code ("NONE") || compression == code ("twos") || compression == code ("sowt")
                       || compression == code ("fl32") || compression == code ("FL32")))
                    break;
            }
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
        else if (id == code ("cate"))
        {
            // JUCE skips 4 bytes, then reads length - 4 of them (all that is left when below 4).
            const auto start = walk.pos + 4;
            const auto wanted = length < 4 ? walk.total - start : (juce::int64) length - 4;
            const auto available = juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, walk.total - start), wanted);
            juce::MemoryBlock bytes;

            if (! stream.setPosition (start) || stream.readIntoMemoryBlock (bytes, (ssize_t) available) != (size_t) available)
                return false;

            if (! cateScanStaysInside (bytes))
                return false;
        }
        else if (! (id == code ("MARK") || id == code ("COMT") || id == code ("basc"))
                 && ((hasVersion && hasData && hasType) || walk.pos >= walk.total))
        {
            break;
        }

        walk.pos = chunkEnd + (chunkEnd & 1);
    }

    return true;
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
           && reader.numChannels >= 1 && reader.numChannels <= 1024
           && reader.lengthInSamples >= 0;
}

std::unique_ptr<juce::AudioFormatReader> openFlac (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (stream->failedToOpen())
        return {};

    std::unique_ptr<StrictFlacReader> reader (new StrictFlacReader (stream.get()));
    stream.release();   // the reader owns it now

    if (! reader->ok || reader->error)
        return {};

    return reader;
}

std::unique_ptr<juce::AudioFormatReader> openPcm (juce::AudioFormatManager& formats, const juce::File& file)
{
    auto fileStream = std::make_unique<juce::FileInputStream> (file);

    if (fileStream->failedToOpen())
        return {};

    if (! validateContainerHeader (*fileStream) || ! juceWavHeaderIsSafe (*fileStream)
        || ! juceAiffHeaderIsSafe (*fileStream)
        || ! fileStream->setPosition (0))
        return {};

    auto checked = std::make_unique<CheckedPcmInputStream> (std::move (fileStream));
    auto* checkedStream = checked.get();
    std::unique_ptr<juce::AudioFormatReader> inner (formats.createReaderFor (std::move (checked)));

    if (inner == nullptr)
        return {};

    // Only JUCE's WAV and AIFF readers belong here. When both refuse a file whose container passed
    // the check, the manager tries its other formats, and JUCE's FLAC reader finds a stream marker
    // anywhere in the bytes, then serves silence for whatever it cannot decode.
    const auto name = inner->getFormatName();

    if (! (name == "WAV file" || name == "AIFF file") || ! juceReaderIsReadable (*inner))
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

        auto stream = std::make_unique<juce::FileInputStream> (file);

        if (stream->failedToOpen())
            continue;

        // The format deletes the stream itself when it cannot open it.
        if (auto* reader = format->createReaderFor (stream.release(), true))
            return std::unique_ptr<juce::AudioFormatReader> (reader);
    }

    return {};
}
} // namespace

//==================================================================================================
std::unique_ptr<juce::AudioFormatReader> openCheckedReader (juce::AudioFormatManager& formats,
                                                            const juce::File& file)
{
    try
    {
        if (file.hasFileExtension ("flac"))
            return openFlac (file);

        if (file.hasFileExtension ("wav;wave;aif;aiff"))
            return openPcm (formats, file);

        return openOther (formats, file);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

bool validateContainerHeader (juce::InputStream& stream)
{
    const auto total = stream.getTotalLength();
    char head[12];

    if (total < 12 || ! stream.setPosition (0) || ! readExactly (stream, head, 12))
        return false;

    const bool riff = isCode (head, "RIFF");
    const bool rifx = isCode (head, "RIFX");
    const bool wide = isCode (head, "RF64") || isCode (head, "BW64");
    const bool form = isCode (head, "FORM");
    const bool wave = (riff || rifx || wide) && isCode (head + 8, "WAVE");
    const bool aifc = form && isCode (head + 8, "AIFC");
    const bool aiff = form && (aifc || isCode (head + 8, "AIFF"));

    if (! wave && ! aiff)
        return false;

    const bool bigEndian = rifx || aiff;

    if (total < 20)
        return false;

    bool haveDs64 = false;
    juce::int64 ds64DataSize = 0;
    juce::int64 tableStart = 0;
    juce::uint32 tableLength = 0;

    bool haveExpected = false, haveAvailable = false;
    juce::int64 expectedBytes = 0, availableBytes = 0;

    juce::int64 chunkStart = 12;

    for (;;)
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;

        char id[4];
        juce::uint32 size32 = 0;

        if (! stream.setPosition (chunkStart) || ! readExactly (stream, id, 4)
            || ! readU32 (stream, bigEndian, size32))
            return false;

        juce::int64 size = size32;

        if (wide && size32 == 0xffffffffu)
        {
            if (isCode (id, "data"))
            {
                if (! haveDs64)
                    return false;

                size = ds64DataSize;
            }
            else
            {
                if (tableLength == 0)
                    return false;

                bool found = false;

                for (juce::uint32 i = 0; i < tableLength && ! found; ++i)
                {
                    if (juce::Thread::currentThreadShouldExit())
                        return false;

                    char entryId[4];
                    juce::int64 entrySize = 0;

                    if (! stream.setPosition (tableStart + 12 * (juce::int64) i)
                        || ! readExactly (stream, entryId, 4) || ! readI64LittleEndian (stream, entrySize))
                        return false;

                    if (isCode (entryId, id))
                    {
                        size = entrySize;
                        found = true;
                    }
                }

                if (! found)
                    return false;
            }

            if (size < 0)
                return false;
        }

        const auto dataStart = chunkStart + 8;

        if (size > total - dataStart || ! stream.setPosition (dataStart))
            return false;

        if (wide && isCode (id, "ds64"))
        {
            juce::int64 riffSize = 0, dataSize = 0, sampleCount = 0;
            juce::uint32 entries = 0;

            if (size < 28 || ! readI64LittleEndian (stream, riffSize) || ! readI64LittleEndian (stream, dataSize)
                || ! readI64LittleEndian (stream, sampleCount) || ! readU32 (stream, false, entries))
                return false;

            if ((juce::uint64) ((size - 28) / 12) < (juce::uint64) entries || dataSize < 0)
                return false;

            haveDs64 = true;
            ds64DataSize = dataSize;
            tableStart = dataStart + 28;
            tableLength = entries;
        }

        if (wave && isCode (id, "data"))
            return true;

        if (aiff && isCode (id, "COMM"))
        {
            juce::uint32 channels = 0, frames = 0, bits = 0;

            if (size < 18 || ! readU16 (stream, true, channels) || ! readU32 (stream, true, frames)
                || ! readU16 (stream, true, bits))
                return false;

            if (channels == 0 || bits == 0)
                return false;

            expectedBytes = (juce::int64) frames * (juce::int64) channels * (juce::int64) ((bits + 7) / 8);

            if (aifc)
            {
                char compression[4];

                if (size < 22 || ! stream.setPosition (dataStart + 18) || ! readExactly (stream, compression, 4))
                    return false;

                // Compressed data has no fixed size to check against; any SSND size fits.
                if (! (isCode (compression, "NONE") || isCode (compression, "twos") || isCode (compression, "sowt")
                       || isCode (compression, "fl32") || isCode (compression, "FL32")))
                    expectedBytes = 0;
            }

            haveExpected = true;
        }
        else if (aiff && isCode (id, "SSND"))
        {
            juce::uint32 offset = 0;

            if (size < 8 || ! readU32 (stream, true, offset) || size - 8 < (juce::int64) offset)
                return false;

            availableBytes = size - 8 - offset;
            haveAvailable = true;
        }

        if (haveExpected && haveAvailable)
            return availableBytes >= expectedBytes;

        if (size == total - dataStart)
            return false;

        const auto next = dataStart + size + (size & 1);

        if (next > total - 8)
            return false;

        chunkStart = next;
    }
}
