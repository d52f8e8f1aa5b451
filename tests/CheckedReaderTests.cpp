// The checked readers: the container check on byte-built files, the opening rules, the latch that
// keeps a damaged or shortened file from reading as silence, cancels, and a comparison with files
// that sox writes or reads.

#include "engine/BufferOps.h"
#include "engine/CheckedReader.h"
#include "engine/CheckedWriter.h"
#include "engine/XmlChunkText.h"
#include "tests/support/ContainerFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include <unistd.h>

using namespace testsupport;

namespace
{
using Bytes = juce::MemoryBlock;

// The stream wraps the bytes without copying them (JUCE's keepInternalCopy is false), so bytes
// must outlive the stream, which it does within this call.
bool checkBytes (const Bytes& bytes)
{
    juce::MemoryInputStream stream (bytes, false);
    return validateContainerHeader (stream);
}

/** Every sample of the file through the reader, channel by channel, as the reader delivers it
    (left-justified integers, or float bit patterns for float files). False when a read fails.
*/
bool readAll (juce::AudioFormatReader& reader, std::vector<std::vector<int>>& channels)
{
    // The fixtures are small, so the 64-bit length fits in an int. The same count sizes every
    // channel vector and the single read call.
    const auto length = (int) reader.lengthInSamples;
    channels.assign (reader.numChannels, std::vector<int> ((size_t) length));
    std::vector<int*> pointers;

    for (auto& c : channels)
        pointers.push_back (c.data());

    // The final false tells JUCE not to zero-fill leftover channels; every requested channel has a
    // destination. The result is the reader's own success flag.
    return reader.read (pointers.data(), (int) pointers.size(), 0, length, false);
}

/** Checks a reader against the interleaved integers (in the range of `bits`) it should deliver. */
::testing::AssertionResult deliversIntegers (juce::AudioFormatReader& reader,
                                             const std::vector<std::int32_t>& interleaved, int bits)
{
    const auto numChannels = (int) reader.numChannels;

    // A wrong shape fails before any read, so the index arithmetic below never runs past a channel
    // vector.
    if (numChannels == 0 || interleaved.size() != (size_t) reader.lengthInSamples * (size_t) numChannels)
        return ::testing::AssertionFailure() << "shape: " << numChannels << " channels, "
                                             << reader.lengthInSamples << " samples";

    std::vector<std::vector<int>> got;

    if (! readAll (reader, got))
        return ::testing::AssertionFailure() << "read failed";

    for (size_t i = 0; i < interleaved.size(); ++i)
    {
        // The reader delivers integers left-justified in 32 bits, so the expected value is the
        // sample shifted up by 32 - bits. A 16-bit sample of 1 becomes 65536, and 32-bit samples
        // are not shifted. The shift is done on uint32_t so negative samples are moved bit for
        // bit.
        const auto want = (int) ((std::uint32_t) interleaved[i] << (32 - bits));
        // Interleaved index i belongs to channel i % channels and frame i / channels; with 2
        // channels, i = 5 is channel 1, frame 2.
        const auto have = got[i % (size_t) numChannels][i / (size_t) numChannels];

        if (have != want)
            return ::testing::AssertionFailure() << "sample " << i << ": " << have << " != " << want;
    }

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult deliversFloats (juce::AudioFormatReader& reader, const std::vector<float>& interleaved)
{
    const auto numChannels = (int) reader.numChannels;

    // A float file must say it uses floating-point data; otherwise its int buffers would hold
    // integers, not float bit patterns.
    if (! reader.usesFloatingPointData || numChannels == 0
        || interleaved.size() != (size_t) reader.lengthInSamples * (size_t) numChannels)
        return ::testing::AssertionFailure() << "shape or sample type";

    std::vector<std::vector<int>> got;

    if (! readAll (reader, got))
        return ::testing::AssertionFailure() << "read failed";

    for (size_t i = 0; i < interleaved.size(); ++i)
    {
        float have;
        // memcpy reads the int's bits as a float without breaking aliasing rules, so NaNs and
        // signed zeros compare by value as the reader wrote them.
        std::memcpy (&have, &got[i % (size_t) numChannels][i / (size_t) numChannels], sizeof (float));

        if (have != interleaved[i])
            return ::testing::AssertionFailure() << "sample " << i << ": " << have << " != " << interleaved[i];
    }

    return ::testing::AssertionSuccess();
}

std::vector<float> floatPattern (int channels, int frames)
{
    // 24-bit steps, so every value survives tools that pass samples through 32-bit integers.
    std::vector<float> out;

    // 8388608 is 2^23, so each 24-bit value v becomes v / 2^23, which a float's 24-bit significand
    // holds exactly.
    for (auto v : patternSamples (channels, frames, 24))
        out.push_back ((float) v / 8388608.0f);

    return out;
}

std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
{
    // Every reader in these tests comes through openCheckedReader with the basic formats, the same
    // path the library uses.
    return openCheckedReader (basicFormats(), file);
}

/** Runs fn on a juce::Thread (so it can be cancelled) and waits for it with a deadline. */
class LambdaThread : public juce::Thread
{
public:
    // Wraps a lambda so it runs as a juce::Thread, whose exit flag the checked reader can poll as
    // a cancel.
    explicit LambdaThread (std::function<void()> f)
        : juce::Thread ("test worker"), fn (std::move (f)) {}
    void run() override { fn(); }

private:
    std::function<void()> fn;
};

void runOnThreadWithDeadline (std::function<void()> fn, int seconds = 20)
{
    LambdaThread thread (std::move (fn));
    thread.startThread();

    // waitForThreadToExit returns false when the deadline passes with the thread still running.
    if (! thread.waitForThreadToExit (seconds * 1000))
    {
        // A reader that never returns cannot be stopped from here; fail the program instead of
        // hanging in the thread's destructor.
        ADD_FAILURE() << "did not finish within " << seconds << " s";
        // std::_Exit skips the flushing of stdio buffers, so the failure message is flushed first
        // to reach the test log.
        std::fflush (stdout);
        std::_Exit (1);
    }
}

Bytes wavWith (const char* container, const char* form, Endian e, const Bytes& data)
{
    // The format chunk is always mono, 16-bit, 48 kHz PCM, written in byte order e. The container
    // id, the form and the size byte order are the only variables, which lets one case vary a
    // single one.
    return ChunkFile (container, form, e).chunk ("fmt ", wavFmt (1, 48000, 16, false, e)).chunk ("data", data).build();
}

// 50 mono 16-bit samples in little-endian order: 100 bytes of data, the default "data" chunk for
// the container checks.
const Bytes someData = pcmBytes (patternSamples (1, 50, 16), 16, Endian::little);
}   // namespace

//==================================================================================================
TEST (ContainerCheck, WaveFormsAndTheirDamage)
{
    const auto fmt = wavFmt (1, 48000, 16);
    const auto pcm = someData;
    // A three-byte body gives an odd chunk, which needs one pad byte before the next chunk header.
    const auto odd = Bytes ("abc", 3);

    struct Case
    {
        const char* name;
        Bytes bytes;
        bool expected;
    };

    // In "without a pad byte", the next chunk header starts one byte early, so the walk misreads
    // it. RIFX passes only with big-endian sizes; little-endian sizes read in big-endian order
    // would be wrong. A "data" chunk must exist and must end within the bytes. A header cut off
    // after the last chunk fails the check, and so does any head shorter than its twelve bytes
    // plus a chunk.
    const Case cases[] = {
        { "plain RIFF", ChunkFile ("RIFF", "WAVE", Endian::little).chunk ("fmt ", fmt).chunk ("data", pcm).build(), true },
        { "extensible format", ChunkFile ("RIFF", "WAVE", Endian::little).chunk ("fmt ", wavFmtExtensible (1, 48000, 16)).chunk ("data", pcm).build(), true },
        { "chunks before data", makeWav (2, 44100, 24, patternSamples (2, 5, 24), true), true },
        { "odd chunk with its pad byte", ChunkFile ("RIFF", "WAVE", Endian::little).chunk ("fmt ", fmt).chunk ("junk", odd).chunk ("data", pcm).build(), true },
        { "odd chunk without a pad byte", ChunkFile ("RIFF", "WAVE", Endian::little).chunk ("fmt ", fmt).chunkWithSize ("junk", 3, odd, false).chunk ("data", pcm).build(), false },
        { "data ending exactly at the end", ChunkFile ("RIFF", "WAVE", Endian::little).chunk ("fmt ", fmt).chunkWithSize ("data", (std::uint32_t) pcm.getSize(), pcm).build(), true },
        { "data one byte past the end", ChunkFile ("RIFF", "WAVE", Endian::little).chunk ("fmt ", fmt).chunkWithSize ("data", (std::uint32_t) pcm.getSize() + 1, pcm).build(), false },
        { "chunk before data running past the end", ChunkFile ("RIFF", "WAVE", Endian::little).chunkWithSize ("fmt ", 4000, fmt).chunk ("data", pcm).build(), false },
        { "last chunk ends at the end, no data", ChunkFile ("RIFF", "WAVE", Endian::little).chunk ("fmt ", fmt).chunk ("LIST", Bytes ("INFOxxxx", 8)).build(), false },
        { "torn chunk header after the last chunk", ChunkFile ("RIFF", "WAVE", Endian::little).chunk ("fmt ", fmt).raw (Bytes ("data\x10", 5)).build(), false },
        { "RIFX with big-endian sizes", wavWith ("RIFX", "WAVE", Endian::big, pcm), true },
        { "RIFX with little-endian sizes", wavWith ("RIFX", "WAVE", Endian::little, pcm), false },
        { "FORM holding WAVE", wavWith ("FORM", "WAVE", Endian::big, pcm), false },
        { "RIFF holding AIFF", ChunkFile ("RIFF", "AIFF", Endian::little).chunk ("COMM", aiffComm (1, 50, 16, 48000)).chunk ("SSND", aiffSsnd (pcm)).build(), false },
        { "unknown container", wavWith ("RIFZ", "WAVE", Endian::little, pcm), false },
        { "shorter than the head", Bytes ("RIFF\0\0\0\0WAV", 11), false },
        { "head only", Bytes ("RIFF\4\0\0\0WAVEfmt ", 16), false },
        { "empty", Bytes(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (checkBytes (c.bytes), c.expected) << c.name;
}

TEST (ContainerCheck, WideWaveSizesComeFromDs64)
{
    const auto fmt = wavFmt (1, 48000, 16);
    const auto pcm = someData;
    const auto size = (std::uint64_t) pcm.getSize();
    // 0xffffffff is the 32-bit size that RF64 and BW64 use to say "the real size is in ds64".
    const auto big = std::uint32_t { 0xffffffffu };
    const Bytes junk ("0123456789", 10);

    // Every wide case starts with the container size set to the placeholder, so the container size
    // itself must also come from ds64.
    auto wide = [&] (const char* id)
    { return ChunkFile (id, "WAVE", Endian::little).containerSize (big); };

    struct Case
    {
        const char* name;
        Bytes bytes;
        bool expected;
    };

    // The cases show the rules. A placeholder data size needs a ds64 before "data", and its 64-bit
    // data size must fit in the file and not be negative. ds64 must be at least 28 bytes, with its
    // table inside it. Any other chunk sized with the placeholder needs an entry in that table,
    // and the entry's size must fit. A real 32-bit data size is accepted without ds64.
    const Case cases[] = {
        { "RF64 with ds64", wide ("RF64").chunk ("ds64", ds64 (0, (std::int64_t) size, 50)).chunk ("fmt ", fmt).chunkWithSize ("data", big, pcm).build(), true },
        { "BW64 with ds64", wide ("BW64").chunk ("ds64", ds64 (0, (std::int64_t) size, 50)).chunk ("fmt ", fmt).chunkWithSize ("data", big, pcm).build(), true },
        { "RF64 with a plain data size", wide ("RF64").chunk ("fmt ", fmt).chunk ("data", pcm).build(), true },
        { "no ds64", wide ("RF64").chunk ("fmt ", fmt).chunkWithSize ("data", big, pcm).build(), false },
        { "ds64 after data", wide ("RF64").chunk ("fmt ", fmt).chunkWithSize ("data", big, pcm).chunk ("ds64", ds64 (0, (std::int64_t) size, 50)).build(), false },
        { "ds64 data size past the end", wide ("RF64").chunk ("ds64", ds64 (0, (std::int64_t) size + 1, 50)).chunk ("fmt ", fmt).chunkWithSize ("data", big, pcm).build(), false },
        { "negative ds64 data size", wide ("RF64").chunk ("ds64", ds64 (0, -2, 50)).chunk ("fmt ", fmt).chunkWithSize ("data", big, pcm).build(), false },
        { "ds64 shorter than 28 bytes", wide ("RF64").chunk ("ds64", Bytes (24, true)).chunk ("fmt ", fmt).chunk ("data", pcm).build(), false },
        { "ds64 table longer than the chunk", wide ("RF64").chunk ("ds64", ds64 (0, (std::int64_t) size, 50, {}, 1)).chunk ("fmt ", fmt).chunk ("data", pcm).build(), false },
        { "other chunk sized by the table", wide ("RF64").chunk ("ds64", ds64 (0, (std::int64_t) size, 50, { { "LIST", 4 }, { "junk", 10 } })).chunk ("fmt ", fmt).chunkWithSize ("junk", big, junk).chunkWithSize ("data", big, pcm).build(), true },
        { "other chunk missing from the table", wide ("RF64").chunk ("ds64", ds64 (0, (std::int64_t) size, 50, { { "LIST", 4 } })).chunkWithSize ("junk", big, junk).chunkWithSize ("data", big, pcm).build(), false },
        { "other chunk with an empty table", wide ("RF64").chunk ("ds64", ds64 (0, (std::int64_t) size, 50)).chunkWithSize ("junk", big, junk).chunkWithSize ("data", big, pcm).build(), false },
        { "table size past the end", wide ("RF64").chunk ("ds64", ds64 (0, (std::int64_t) size, 50, { { "junk", 100000 } })).chunkWithSize ("junk", big, junk).chunkWithSize ("data", big, pcm).build(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (checkBytes (c.bytes), c.expected) << c.name;
}

TEST (ContainerCheck, AiffSoundDataMustCoverTheFrames)
{
    const auto frames = 50u;
    const auto pcm = pcmBytes (patternSamples (1, (int) frames, 16), 16, Endian::big);
    // Two bytes short is one 16-bit mono frame, the smallest shortfall the check must catch.
    const auto shortPcm = Bytes (pcm.getData(), pcm.getSize() - 2);
    const auto comm = aiffComm (1, frames, 16, 48000);
    auto aiff = []
    { return ChunkFile ("FORM", "AIFF", Endian::big); };
    auto aifc = []
    { return ChunkFile ("FORM", "AIFC", Endian::big); };

    struct Case
    {
        const char* name;
        Bytes bytes;
        bool expected;
    };

    // The SSND size must cover its offset plus frames times bytes per frame, whether it comes
    // before or after COMM. In the fl32 case, 25 frames x 4 bytes = 100 bytes, the full pcm size,
    // so two missing bytes fail. A compression type the check does not list is not sized, so 34
    // bytes pass. AIFC needs the compression field in COMM, and COMM needs channels and bits.
    const Case cases[] = {
        { "AIFF", aiff().chunk ("COMM", comm).chunk ("SSND", aiffSsnd (pcm)).build(), true },
        { "SSND with an offset", aiff().chunk ("COMM", comm).chunk ("SSND", aiffSsnd (pcm, 6)).build(), true },
        { "SSND before COMM", aiff().chunk ("SSND", aiffSsnd (pcm)).chunk ("COMM", comm).build(), true },
        { "SSND before COMM, one frame short", aiff().chunk ("SSND", aiffSsnd (shortPcm)).chunk ("COMM", comm).build(), false },
        { "one frame short", aiff().chunk ("COMM", comm).chunk ("SSND", aiffSsnd (shortPcm)).build(), false },
        { "SSND past the end", aiff().chunk ("COMM", comm).chunkWithSize ("SSND", (std::uint32_t) pcm.getSize() + 9, aiffSsnd (pcm)).build(), false },
        { "SSND offset beyond its size", aiff().chunk ("COMM", comm).chunk ("SSND", ByteWriter().u32 (100, Endian::big).u32 (0, Endian::big).bytes (pcm).block()).build(), false },
        { "SSND shorter than 8 bytes", aiff().chunk ("COMM", comm).chunk ("SSND", Bytes (4, true)).chunk ("SSND", aiffSsnd (pcm)).build(), false },
        { "COMM shorter than 18 bytes", aiff().chunk ("COMM", Bytes (comm.getData(), 16)).chunk ("SSND", aiffSsnd (pcm)).build(), false },
        { "no channels", aiff().chunk ("COMM", aiffComm (0, frames, 16, 48000)).chunk ("SSND", aiffSsnd (pcm)).build(), false },
        { "no bits", aiff().chunk ("COMM", aiffComm (1, frames, 0, 48000)).chunk ("SSND", aiffSsnd (pcm)).build(), false },
        { "no SSND", aiff().chunk ("COMM", comm).build(), false },
        { "AIFC sowt", aifc().chunk ("COMM", aiffComm (1, frames, 16, 48000, "sowt")).chunk ("SSND", aiffSsnd (pcm)).build(), true },
        { "AIFC NONE one frame short", aifc().chunk ("COMM", aiffComm (1, frames, 16, 48000, "NONE")).chunk ("SSND", aiffSsnd (shortPcm)).build(), false },
        { "AIFC fl32 one frame short", aifc().chunk ("COMM", aiffComm (1, frames / 2, 32, 48000, "fl32")).chunk ("SSND", aiffSsnd (shortPcm)).build(), false },
        { "AIFC with an unlisted compression", aifc().chunk ("COMM", aiffComm (1, frames, 16, 48000, "ima4")).chunk ("SSND", aiffSsnd (Bytes (34, true))).build(), true },
        { "AIFC COMM without a compression type", aifc().chunk ("COMM", comm).chunk ("SSND", aiffSsnd (pcm)).build(), false },
        { "FORM holding something else", ChunkFile ("FORM", "8SVX", Endian::big).chunk ("COMM", comm).chunk ("SSND", aiffSsnd (pcm)).build(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (checkBytes (c.bytes), c.expected) << c.name;
}

//==================================================================================================
TEST (CheckedReader, ByteBuiltFilesReadExactly)
{
    ScratchFolder scratch;
    const auto p1 = patternSamples (1, 300, 16);
    const auto p8 = patternSamples (2, 300, 8);
    const auto p16 = patternSamples (2, 300, 16);
    const auto p24 = patternSamples (2, 301, 24);
    // A three-channel pattern exercises a frame that is not a power-of-two size (9 bytes at 24
    // bits).
    const auto p24x3 = patternSamples (3, 200, 24);
    const auto p32 = patternSamples (2, 300, 32);
    const auto odd = Bytes ("abc", 3);

    struct Case
    {
        const char* fileName;
        Bytes bytes;
        const std::vector<std::int32_t>& samples;
        int bits;
    };

    // The file names also test extension matching: ".WAV", ".AIF" and ".wave" are taken regardless
    // of case. "ssnd first" puts SSND, with an offset of 4, before COMM. "sowt" holds
    // little-endian samples inside a big-endian container, and "cate" adds a chunk after SSND that
    // must not change the samples.
    const Case cases[] = {
        { "w8.wav", makeWav (2, 44100, 8, p8), p8, 8 },
        { "w16.wav", makeWav (2, 44100, 16, p16), p16, 16 },
        { "w24.wav", makeWav (2, 48000, 24, p24, true), p24, 24 },
        { "w32.wav", makeWav (2, 48000, 32, p32), p32, 32 },
        { "extensible.wav", ChunkFile ("RIFF", "WAVE", Endian::little).chunk ("fmt ", wavFmtExtensible (3, 48000, 24, false, 0x7)).chunk ("data", pcmBytes (p24x3, 24, Endian::little)).build(), p24x3, 24 },
        { "odd chunk.wav", ChunkFile ("RIFF", "WAVE", Endian::little).chunk ("fmt ", wavFmt (1, 48000, 16)).chunk ("junk", odd).chunk ("data", pcmBytes (p1, 16, Endian::little)).build(), p1, 16 },
        { "rf64.wav", makeRf64 (2, 48000, 24, p24), p24, 24 },
        { "upper.WAV", makeWav (2, 44100, 16, p16), p16, 16 },
        { "long.wave", makeWav (2, 44100, 16, p16), p16, 16 },
        { "a8.aif", makeAiff (2, 44100, 8, p8), p8, 8 },
        { "a16.aiff", makeAiff (2, 44100, 16, p16), p16, 16 },
        { "a24.AIF", makeAiff (2, 96000, 24, p24), p24, 24 },
        { "ssnd first.aif", ChunkFile ("FORM", "AIFF", Endian::big).chunk ("SSND", aiffSsnd (pcmBytes (p16, 16, Endian::big), 4)).chunk ("COMM", aiffComm (2, 300, 16, 44100)).build(), p16, 16 },
        { "sowt.aif", ChunkFile ("FORM", "AIFC", Endian::big).chunk ("COMM", aiffComm (2, 300, 16, 44100, "sowt")).chunk ("SSND", aiffSsnd (pcmBytes (p16, 16, Endian::little))).build(), p16, 16 },
        { "cate.aif", ChunkFile ("FORM", "AIFF", Endian::big).chunk ("COMM", aiffComm (2, 300, 16, 44100)).chunk ("SSND", aiffSsnd (pcmBytes (p16, 16, Endian::big))).chunk ("cate", ByteWriter().zeros (4).bytes (Bytes ("Jazz", 4)).zeros (46).bytes (Bytes ("Bass", 4)).zeros (46).block()).build(), p16, 16 },
        { "none.aiff", ChunkFile ("FORM", "AIFC", Endian::big).chunk ("COMM", aiffComm (2, 301, 24, 44100, "NONE")).chunk ("SSND", aiffSsnd (pcmBytes (p24, 24, Endian::big))).build(), p24, 24 },
    };

    for (const auto& c : cases)
    {
        const auto file = scratch / c.fileName;
        ASSERT_TRUE (writeBytes (file, c.bytes));
        auto reader = open (file);
        ASSERT_NE (reader, nullptr) << c.fileName;
        // The reader reports each file's own bit depth.
        EXPECT_EQ ((int) reader->bitsPerSample, c.bits) << c.fileName;
        EXPECT_TRUE (deliversIntegers (*reader, c.samples, c.bits)) << c.fileName;
    }

    const auto floats = floatPattern (2, 257);
    // One WAV and one AIFC "fl32" file carry the same float samples, in their own byte orders.
    const std::pair<const char*, Bytes> floatCases[] = {
        { "f32.wav", ChunkFile ("RIFF", "WAVE", Endian::little).chunk ("fmt ", wavFmt (2, 48000, 32, true)).chunk ("data", floatBytes (floats, Endian::little)).build() },
        { "f32.aif", ChunkFile ("FORM", "AIFC", Endian::big).chunk ("COMM", aiffComm (2, 257, 32, 48000, "fl32")).chunk ("SSND", aiffSsnd (floatBytes (floats, Endian::big))).build() },
    };

    for (const auto& [name, bytes] : floatCases)
    {
        const auto file = scratch / name;
        ASSERT_TRUE (writeBytes (file, bytes));
        auto reader = open (file);
        ASSERT_NE (reader, nullptr) << name;
        EXPECT_TRUE (deliversFloats (*reader, floats)) << name;
    }
}

TEST (CheckedReader, CarriesTheInnerReadersPropertiesAndMetadata)
{
    ScratchFolder scratch;
    const auto file = scratch / "meta.wav";
    juce::StringPairArray metadata;
    metadata.set (juce::WavAudioFormat::bwavDescription, "take 3");
    ASSERT_TRUE (writeAudioFile (file, makeSine (2, 1000, 48000.0, 440.0, 0.5f), 48000.0, 24, metadata));

    // The checked reader must look like JUCE's WAV reader to callers: the format name, properties
    // and metadata are all passed through.
    auto reader = open (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), "WAV file");
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 1000);
    EXPECT_FALSE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->metadataValues[juce::WavAudioFormat::bwavDescription], "take 3");
}

TEST (CheckedReader, RefusesWhatCannotBeReadWhole)
{
    ScratchFolder scratch;
    const auto p16 = patternSamples (2, 100, 16);
    const auto pcm = pcmBytes (p16, 16, Endian::little);
    const auto bePcm = pcmBytes (p16, 16, Endian::big);
    const auto fmt = wavFmt (2, 48000, 16);
    // Makes a fresh little-endian RIFF builder for each case.
    const auto wave = []
    { return ChunkFile ("RIFF", "WAVE", Endian::little); };

    // A LIST of "adtl" entries after the data that ends beyond the file: JUCE's header parser
    // never leaves it.
    const auto adtl = ByteWriter().fourcc ("adtl").fourcc ("labl").u32 (8, Endian::little).u32 (1, Endian::little).fourcc ("abc").block();

    // 2000 channels of 24 bits: a frame larger than JUCE's read step, so its reads never end.
    const auto manyChannels = pcmBytes (patternSamples (2000, 2, 24), 24, Endian::little);

    struct Case
    {
        const char* fileName;
        Bytes bytes;
    };

    // A FLAC stream inside an AIFC whose compression JUCE's AIFF reader does not know: the
    // container is sound, but only JUCE's FLAC reader would take it.
    const auto flacFile = scratch / "inner.flac";
    // A real FLAC stream, written by JUCE, to be wrapped in an AIFC container below.
    ASSERT_TRUE (writeAudioFile (flacFile, makeSine (2, 1000, 48000.0, 440.0, 0.5f), 48000.0, 16));
    const auto flacStream = readBytes (flacFile);

    // Every case must give no reader. Some are plain damage, such as data past the end, container
    // ids that do not match their form, empty or text files, unsupported depths or float tags.
    // Others are files JUCE's own parser would loop on, divide by zero with, read past or allocate
    // huge buffers for.
    const Case cases[] = {
        { "flac inside.aif", ChunkFile ("FORM", "AIFC", Endian::big).chunk ("COMM", aiffComm (2, 1000, 16, 48000, "ima4")).chunk ("SSND", aiffSsnd (flacStream)).build() },
        { "data past the end.wav", wave().chunk ("fmt ", fmt).chunkWithSize ("data", (std::uint32_t) pcm.getSize() + 4, pcm).build() },
        { "ssnd past the end.aif", ChunkFile ("FORM", "AIFF", Endian::big).chunk ("COMM", aiffComm (2, 100, 16, 48000)).chunkWithSize ("SSND", (std::uint32_t) bePcm.getSize() + 20, aiffSsnd (bePcm)).build() },
        { "form wave.wav", ChunkFile ("FORM", "WAVE", Endian::big).chunk ("fmt ", fmt).chunk ("data", pcm).build() },
        { "riff aiff.aif", ChunkFile ("RIFF", "AIFF", Endian::little).chunk ("COMM", aiffComm (2, 100, 16, 48000)).chunk ("SSND", aiffSsnd (bePcm)).build() },
        { "no ds64.wav", ChunkFile ("RF64", "WAVE", Endian::little).chunk ("fmt ", fmt).chunkWithSize ("data", 0xffffffffu, pcm).build() },
        { "empty.wav", Bytes() },
        { "text.wav", Bytes ("just some words, not audio", 26) },
        { "adtl past the end.wav", wave().chunk ("fmt ", fmt).chunk ("data", pcm).chunkWithSize ("LIST", 4000, adtl).build() },
        { "2000 channels.wav", wave().chunk ("fmt ", wavFmt (2000, 48000, 24)).chunk ("data", manyChannels).build() },
        { "12 bit.wav", wave().chunk ("fmt ", wavFmt (2, 48000, 12)).chunk ("data", pcm).build() },
        // Float-tagged 16-bit samples: JUCE would hand out their integers as float bit patterns.
        { "16 bit float.wav", wave().chunk ("fmt ", wavFmt (2, 48000, 16, true)).chunk ("data", pcm).build() },
        // JUCE keeps parsing after the first COMM and SSND; a later COMM with 4 bits leaves it a
        // zero frame size to divide by.
        { "second comm.aif", ChunkFile ("FORM", "AIFF", Endian::big).chunk ("COMM", aiffComm (2, 100, 16, 48000)).chunk ("SSND", aiffSsnd (bePcm)).chunk ("COMM", aiffComm (1, 100, 4, 48000)).build() },
        // Chunks after the audio that JUCE reads whole into a buffer of their declared size.
        { "bext past the end.wav", wave().chunk ("fmt ", fmt).chunk ("data", pcm).chunkWithSize ("bext", 0xf0000000u, Bytes ("xxxx", 4)).build() },
        { "inst past the end.aif", ChunkFile ("FORM", "AIFF", Endian::big).chunk ("COMM", aiffComm (2, 100, 16, 48000)).chunk ("SSND", aiffSsnd (bePcm)).chunkWithSize ("INST", 0xf0000000u, Bytes ("xxxx", 4)).build() },
        // A "cate" tag cut off after one letter: JUCE's tag test reads past the chunk's bytes.
        { "torn cate.aif", ChunkFile ("FORM", "AIFF", Endian::big).chunk ("COMM", aiffComm (2, 100, 16, 48000)).chunk ("SSND", aiffSsnd (bePcm)).chunk ("cate", Bytes ("\0\0\0\0A", 5)).build() },
        // WAV bytes under a FLAC name: the FLAC reader refuses, and no other format is tried.
        { "wav inside.flac", makeWav (2, 48000, 16, p16) },
    };

    for (const auto& c : cases)
    {
        const auto file = scratch / c.fileName;
        ASSERT_TRUE (writeBytes (file, c.bytes));

        // Opened on a thread with a deadline, because a file that reaches JUCE's parser could hang
        // there, and the test must fail instead of stalling.
        runOnThreadWithDeadline ([&]
                                 {
            auto reader = open (file);

            // Should one slip through, reading it must still end.
            if (reader != nullptr)
            {
                std::vector<std::vector<int>> samples;
                // The read's result is ignored; only its returning matters. The reader being null
                // is checked on the next line.
                readAll (*reader, samples);
            }

            EXPECT_EQ (reader, nullptr) << c.fileName; });
    }

    // Missing files give no reader, both for a WAV name and for a FLAC name.
    EXPECT_EQ (open (scratch / "missing.wav"), nullptr);
    EXPECT_EQ (open (scratch / "missing.flac"), nullptr);
}

TEST (CheckedReader, HeadersThatHideOrMisplaceTheAudioAreRefused)
{
    // Each damaged file beside its sane twin: the twin reads sample-exact, the damaged one gives
    // no reader at all, so the user sees a read failure instead of an empty or misread recording.
    ScratchFolder scratch;
    const int frames = 3000;
    const auto p16 = patternSamples (2, frames, 16);
    const auto pcm = pcmBytes (p16, 16, Endian::little);
    const auto fmt = wavFmt (2, 48000, 16);
    const auto comm = aiffComm (2, (std::uint32_t) frames, 16, 48000);
    const auto ssnd = aiffSsnd (pcmBytes (p16, 16, Endian::big));
    const auto wave = []
    { return ChunkFile ("RIFF", "WAVE", Endian::little); };
    const auto aiff = []
    { return ChunkFile ("FORM", "AIFF", Endian::big); };
    const auto big = Endian::big;

    // Two comments, then two markers, each list 26 bytes long; the damaged forms claim 65,535.
    const auto comments = [&] (std::uint16_t count)
    {
        // Each comment entry holds a 32-bit time, a 16-bit marker id, a 16-bit text length and
        // four text bytes. Only the leading count changes between the sane and damaged forms.
        return ByteWriter().u16 (count, big).u32 (1000, big).u16 (0, big).u16 (4, big).fourcc ("take").u32 (2000, big).u16 (1, big).u16 (4, big).fourcc ("keep").block();
    };
    const auto markers = [&] (std::uint16_t count)
    {
        // Each marker holds a 16-bit id, a 32-bit position, a length byte, four name bytes and a
        // zero pad byte that keeps the entry even.
        return ByteWriter().u16 (count, big).u16 (1, big).u32 (10, big).u8 (4).fourcc ("mark").u8 (0).u16 (2, big).u32 (20, big).u8 (4).fourcc ("next").u8 (0).block();
    };

    struct Case
    {
        const char* fileName;
        Bytes sane, damaged;
    };

    // Each damaged twin differs from its sane twin in one field. A container size of 28 covers
    // "WAVE" plus the "fmt " chunk (4 + 8 + 16), and 4 + 8 + 18 does the same for COMM. The list
    // counts claim more entries than the lists hold; in "comments first", 3 entries against 2
    // would read into COMM.
    const Case cases[] = {
        // The RIFF size covers the head and "fmt " only, so the "data" chunk lies past it.
        { "riff size.wav", wave().chunk ("fmt ", fmt).chunk ("data", pcm).build(),
          wave().containerSize (28).chunk ("fmt ", fmt).chunk ("data", pcm).build() },
        { "data first.wav", wave().chunk ("fmt ", fmt).chunk ("data", pcm).build(),
          wave().chunk ("data", pcm).chunk ("fmt ", fmt).build() },
        // The FORM size covers the head and "COMM" only.
        { "form size.aif", aiff().chunk ("COMM", comm).chunk ("SSND", ssnd).build(),
          aiff().containerSize (4 + 8 + 18).chunk ("COMM", comm).chunk ("SSND", ssnd).build() },
        { "comments.aif", aiff().chunk ("COMM", comm).chunk ("SSND", ssnd).chunk ("COMT", comments (2)).build(),
          aiff().chunk ("COMM", comm).chunk ("SSND", ssnd).chunk ("COMT", comments (65535)).build() },
        { "markers.aif", aiff().chunk ("COMM", comm).chunk ("SSND", ssnd).chunk ("MARK", markers (2)).build(),
          aiff().chunk ("COMM", comm).chunk ("SSND", ssnd).chunk ("MARK", markers (65535)).build() },
        { "comments first.aif", aiff().chunk ("COMT", comments (2)).chunk ("COMM", comm).chunk ("SSND", ssnd).build(),
          aiff().chunk ("COMT", comments (3)).chunk ("COMM", comm).chunk ("SSND", ssnd).build() },
    };

    for (const auto& c : cases)
    {
        const auto sane = scratch / (juce::String ("sane ") + c.fileName);
        const auto damaged = scratch / (juce::String ("damaged ") + c.fileName);
        ASSERT_TRUE (writeBytes (sane, c.sane));
        ASSERT_TRUE (writeBytes (damaged, c.damaged));

        auto reader = open (sane);
        ASSERT_NE (reader, nullptr) << c.fileName;
        // The sane twin reading sample for sample shows that refusing the damaged one is caused by
        // the damage, not by the layout.
        EXPECT_TRUE (deliversIntegers (*reader, p16, 16)) << c.fileName;

        // The damaged forms are opened under a deadline, in case a bad count sends a parser far
        // past the chunk.
        runOnThreadWithDeadline ([&]
                                 { EXPECT_EQ (open (damaged), nullptr) << c.fileName; });
    }

    // The sane lists reach the metadata, entry by entry.
    auto commented = open (scratch / "sane comments.aif");
    ASSERT_NE (commented, nullptr);
    // JUCE numbers the comments from 0, so CueNote1Text is the second comment, "keep", and
    // CueLabel0Text is the first marker.
    EXPECT_EQ (commented->metadataValues["NumCueNotes"], "2");
    EXPECT_EQ (commented->metadataValues["CueNote1Text"], "keep");
    auto marked = open (scratch / "sane markers.aif");
    ASSERT_NE (marked, nullptr);
    EXPECT_EQ (marked->metadataValues["NumCuePoints"], "2");
    EXPECT_EQ (marked->metadataValues["CueLabel0Text"], "mark");

    // A "data" chunk that is truly empty is an empty file, not damage.
    ASSERT_TRUE (writeBytes (scratch / "empty data.wav", wave().chunk ("fmt ", fmt).chunk ("data", {}).build()));
    auto empty = open (scratch / "empty data.wav");
    ASSERT_NE (empty, nullptr);
    // A zero-length "data" chunk opens with a length of 0, unlike the refused files above.
    EXPECT_EQ (empty->lengthInSamples, 0);
}

TEST (CheckedReader, OtherExtensionsGoToTheFirstFormatThatTakesThem)
{
    ScratchFolder scratch;
    const auto p16 = patternSamples (2, 100, 16);

    // ".bwf" is one of the WAV format's own extensions, read by JUCE's reader as it is.
    ASSERT_TRUE (writeBytes (scratch / "take.bwf", makeWav (2, 48000, 16, p16)));
    auto reader = open (scratch / "take.bwf");
    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (deliversIntegers (*reader, p16, 16));

    ASSERT_TRUE (writeBytes (scratch / "take.txt", makeWav (2, 48000, 16, p16)));
    // The same WAV bytes under ".txt" give no reader, because the format is chosen by extension
    // and no basic format takes ".txt".
    EXPECT_EQ (open (scratch / "take.txt"), nullptr);
}

//==================================================================================================
// RIFX (big-endian RIFF) and BW64 (RF64 under another id): read like their RIFF and RF64 twins,
// refused or latched where the twins are.

namespace
{
/** A "LIST" chunk of type "INFO" holding a title, its sizes in the given byte order. */
Bytes infoList (Endian e)
{
    // "take 3" plus its zero byte is 7 bytes, an odd size, so one pad byte follows to keep the
    // list even.
    return ByteWriter().fourcc ("INFO").fourcc ("INAM").u32 (7, e).bytes (Bytes ("take 3\0", 7)).u8 (0).block();
}

/** A WAV of PCM integers, plain or extensible, in RIFF or RIFX form, with a title list after the data. */
Bytes pcmWav (Endian e, int channels, int bits, const std::vector<std::int32_t>& samples, bool extensible = false)
{
    const auto fmt = extensible ? wavFmtExtensible (channels, 48000, bits, false, 0x7, e)
                                : wavFmt (channels, 48000, bits, false, e);
    // The same samples and title in either byte order; the container id follows the byte order, so
    // each RIFX file has a RIFF twin built from identical data.
    return ChunkFile (e == Endian::big ? "RIFX" : "RIFF", "WAVE", e)
        .chunk ("fmt ", fmt)
        .chunk ("data", pcmBytes (samples, bits, e, true))
        .chunk ("LIST", infoList (e))
        .build();
}

/** A plain RIFX file: "fmt ", then "data" as the last chunk. */
Bytes rifxWav (int channels, int bits, const std::vector<std::int32_t>& samples)
{
    return ChunkFile ("RIFX", "WAVE", Endian::big)
        .chunk ("fmt ", wavFmt (channels, 48000, bits, false, Endian::big))
        .chunk ("data", pcmBytes (samples, bits, Endian::big, true))
        .build();
}

Bytes floatWav (Endian e, int channels, const std::vector<float>& samples)
{
    return ChunkFile (e == Endian::big ? "RIFX" : "RIFF", "WAVE", e)
        .chunk ("fmt ", wavFmt (channels, 48000, 32, true, e))
        .chunk ("data", floatBytes (samples, e))
        .build();
}

Bytes asBw64 (Bytes rf64)
{
    // Only the first four bytes, the container id, change; sizes, ds64 and samples stay those of
    // the RF64 file.
    std::memcpy (rf64.getData(), "BW64", 4);
    return rf64;
}

/** What a caller sees of a reader besides its samples. */
::testing::AssertionResult sameShapeAndMetadata (const juce::AudioFormatReader& a, const juce::AudioFormatReader& b)
{
    // The fields compared are those a caller sees of a reader; two readers that match here differ,
    // if at all, only in the samples, which are checked separately.
    if (a.getFormatName() != b.getFormatName() || a.sampleRate != b.sampleRate || a.bitsPerSample != b.bitsPerSample
        || a.numChannels != b.numChannels || a.lengthInSamples != b.lengthInSamples
        || a.usesFloatingPointData != b.usesFloatingPointData)
        return ::testing::AssertionFailure() << "shape differs";

    if (a.metadataValues != b.metadataValues)
        return ::testing::AssertionFailure() << "metadata differs: " << a.metadataValues.getDescription()
                                             << " / " << b.metadataValues.getDescription();

    return ::testing::AssertionSuccess();
}
}   // namespace

TEST (CheckedReader, RifxAndBw64ReadLikeTheirTwins)
{
    ScratchFolder scratch;

    struct Case
    {
        const char* name;
        int channels, bits;
        bool extensible;
    };

    const Case cases[] = {
        { "8 bit mono", 1, 8, false },
        { "8 bit stereo", 2, 8, false },
        { "16 bit mono", 1, 16, false },
        { "16 bit stereo", 2, 16, false },
        { "24 bit stereo", 2, 24, false },
        { "32 bit mono", 1, 32, false },
        { "24 bit extensible", 3, 24, true },
        { "32 bit extensible", 2, 32, true },
    };

    for (const auto& c : cases)
    {
        // 1001 frames is an odd count, so with 8-bit mono the data chunk has an odd size and needs
        // its pad byte before the LIST.
        const auto samples = patternSamples (c.channels, 1001, c.bits);
        ASSERT_TRUE (writeBytes (scratch / "riff.wav", pcmWav (Endian::little, c.channels, c.bits, samples, c.extensible)));
        ASSERT_TRUE (writeBytes (scratch / "rifx.wav", pcmWav (Endian::big, c.channels, c.bits, samples, c.extensible)));
        auto riff = open (scratch / "riff.wav");
        auto rifx = open (scratch / "rifx.wav");
        ASSERT_NE (riff, nullptr) << c.name;
        ASSERT_NE (rifx, nullptr) << c.name;
        // The metadata must match too, so the INFO list in RIFX, with its big-endian sizes, must
        // give the same title as in RIFF.
        EXPECT_TRUE (sameShapeAndMetadata (*rifx, *riff)) << c.name;
        EXPECT_EQ (rifx->metadataValues[juce::WavAudioFormat::riffInfoTitle], "take 3") << c.name;
        EXPECT_TRUE (deliversIntegers (*rifx, samples, c.bits)) << c.name;
    }

    for (const int channels : { 1, 2 })
    {
        const auto floats = floatPattern (channels, 777);
        ASSERT_TRUE (writeBytes (scratch / "riff.wav", floatWav (Endian::little, channels, floats)));
        ASSERT_TRUE (writeBytes (scratch / "rifx.wav", floatWav (Endian::big, channels, floats)));
        auto riff = open (scratch / "riff.wav");
        auto rifx = open (scratch / "rifx.wav");
        ASSERT_NE (rifx, nullptr);
        ASSERT_NE (riff, nullptr);
        EXPECT_TRUE (sameShapeAndMetadata (*rifx, *riff));
        EXPECT_TRUE (deliversFloats (*rifx, floats));
    }

    for (const int bits : { 16, 24, 32 })
    {
        const auto samples = patternSamples (2, 999, bits);
        ASSERT_TRUE (writeBytes (scratch / "rf64.wav", makeRf64 (2, 48000, bits, samples)));
        // Built from the same RF64 bytes, so the two files differ only in their first four bytes.
        ASSERT_TRUE (writeBytes (scratch / "bw64.wav", asBw64 (makeRf64 (2, 48000, bits, samples))));
        auto rf64 = open (scratch / "rf64.wav");
        auto bw64 = open (scratch / "bw64.wav");
        ASSERT_NE (rf64, nullptr) << bits;
        ASSERT_NE (bw64, nullptr) << bits;
        EXPECT_TRUE (sameShapeAndMetadata (*bw64, *rf64)) << bits;
        EXPECT_TRUE (deliversIntegers (*bw64, samples, bits)) << bits;
    }
}

TEST (CheckedReader, DamagedRifxAndBw64FailLikeTheirTwins)
{
    ScratchFolder scratch;
    const auto p16 = patternSamples (2, 100, 16);
    const auto pcm = [&] (Endian e)
    { return pcmBytes (p16, 16, e); };
    const auto fmt = [] (Endian e, int bits = 16, bool isFloat = false)
    { return wavFmt (2, 48000, bits, isFloat, e); };
    const auto wave = [] (Endian e)
    { return ChunkFile (e == Endian::big ? "RIFX" : "RIFF", "WAVE", e); };
    const auto wide = [] (const char* id)
    { return ChunkFile (id, "WAVE", Endian::little).containerSize (0xffffffffu); };
    // The data size is the same in either byte order, so one figure serves the RIFF, RIFX and wide
    // cases.
    const auto size = (std::int64_t) pcm (Endian::little).getSize();
    const auto le = Endian::little;

    struct Case
    {
        const char* name;
        std::function<Bytes (Endian)> wav;   // the same damage in RIFF (little) and RIFX (big) form
    };

    // Each damage is built the same way in both byte orders, so a RIFX file cannot pass a check
    // that its RIFF twin fails.
    const Case waveCases[] = {
        { "data past the end", [&] (Endian e)
          { return wave (e).chunk ("fmt ", fmt (e)).chunkWithSize ("data", (std::uint32_t) size + 4, pcm (e)).build(); } },
        { "container size before the data", [&] (Endian e)
          { return wave (e).containerSize (28).chunk ("fmt ", fmt (e)).chunk ("data", pcm (e)).build(); } },
        { "data before fmt", [&] (Endian e)
          { return wave (e).chunk ("data", pcm (e)).chunk ("fmt ", fmt (e)).build(); } },
        { "12 bit", [&] (Endian e)
          { return wave (e).chunk ("fmt ", fmt (e, 12)).chunk ("data", pcm (e)).build(); } },
        { "16 bit float", [&] (Endian e)
          { return wave (e).chunk ("fmt ", fmt (e, 16, true)).chunk ("data", pcm (e)).build(); } },
        { "no fmt", [&] (Endian e)
          { return wave (e).chunk ("junk", Bytes ("1234", 4)).chunk ("data", pcm (e)).build(); } },
        { "format tag 2", [&] (Endian e)
          { auto f = fmt (e); static_cast<char*> (f.getData())[e == le ? 0 : 1] = 2; return wave (e).chunk ("fmt ", f).chunk ("data", pcm (e)).build(); } },
    };

    for (const auto& c : waveCases)
    {
        ASSERT_TRUE (writeBytes (scratch / "riff.wav", c.wav (Endian::little)));
        ASSERT_TRUE (writeBytes (scratch / "rifx.wav", c.wav (Endian::big)));
        EXPECT_EQ (open (scratch / "riff.wav"), nullptr) << c.name;
        EXPECT_EQ (open (scratch / "rifx.wav"), nullptr) << c.name;
    }

    // Each ds64 fault is built once under each of the two wide ids. "Below the data chunk" gives a
    // ds64 data size of 0 while "data" carries its real 32-bit size.
    const std::pair<const char*, std::function<Bytes (const char*)>> wideCases[] = {
        { "no ds64", [&] (const char* id)
          { return wide (id).chunk ("fmt ", fmt (le)).chunkWithSize ("data", 0xffffffffu, pcm (le)).build(); } },
        { "ds64 data size past the end", [&] (const char* id)
          { return wide (id).chunk ("ds64", ds64 (0, size + 2, 100)).chunk ("fmt ", fmt (le)).chunkWithSize ("data", 0xffffffffu, pcm (le)).build(); } },
        { "ds64 table longer than the chunk", [&] (const char* id)
          { return wide (id).chunk ("ds64", ds64 (0, size, 100, {}, 3)).chunk ("fmt ", fmt (le)).chunkWithSize ("data", 0xffffffffu, pcm (le)).build(); } },
        { "ds64 shorter than 28 bytes", [&] (const char* id)
          { return wide (id).chunk ("ds64", Bytes (20, true)).chunk ("fmt ", fmt (le)).chunk ("data", pcm (le)).build(); } },
        { "ds64 data size below the data chunk", [&] (const char* id)
          { return wide (id).chunk ("ds64", ds64 (0, 0, 0)).chunk ("fmt ", fmt (le)).chunk ("data", pcm (le)).build(); } },
    };

    for (const auto& [name, bytes] : wideCases)
    {
        ASSERT_TRUE (writeBytes (scratch / "rf64.wav", bytes ("RF64")));
        ASSERT_TRUE (writeBytes (scratch / "bw64.wav", bytes ("BW64")));
        EXPECT_EQ (open (scratch / "rf64.wav"), nullptr) << name;
        EXPECT_EQ (open (scratch / "bw64.wav"), nullptr) << name;
    }
}

//==================================================================================================
// Text chunks that JUCE's WAV reader parses as XML ("iXML", "axml"): its parser steps over the end
// of text that is not valid UTF-8, so such text must never reach it; well-formed text keeps giving
// the metadata it gives.

namespace
{
/** A 16-bit mono WAV in the given container (RIFF, RIFX, RF64 or BW64) with one text chunk
    between "fmt " and "data".
*/
Bytes wavWithTextChunk (const char* container, const char* id, const Bytes& text,
                        const std::vector<std::int32_t>& samples)
{
    const bool rifx = juce::String (container) == "RIFX";
    // Any container other than RIFF and RIFX is treated as wide and gets a ds64 and placeholder
    // sizes.
    const bool wide = ! rifx && juce::String (container) != "RIFF";
    const auto e = rifx ? Endian::big : Endian::little;
    const auto fmt = wavFmt (1, 48000, 16, false, e);
    const auto pcm = pcmBytes (samples, 16, e);
    ChunkFile f (container, "WAVE", e);

    if (wide)
    {
        // A chunk occupies 8 header bytes, its body, and one pad byte when the body is odd.
        const auto padded = [] (size_t n)
        { return 8 + n + (n & 1); };
        // The RIFF size is 4 for "WAVE" plus every chunk in turn, with 28 bytes of ds64. For
        // example, a 16-byte fmt is 24, a 6-byte text is 14, and 50 mono 16-bit samples (100
        // bytes) are 108.
        const auto riffSize = 4 + padded (28) + padded (fmt.getSize()) + padded (text.getSize()) + padded (pcm.getSize());
        f.containerSize (0xffffffffu).chunk ("ds64", ds64 (riffSize, (std::int64_t) pcm.getSize(), samples.size()));
    }

    f.chunk ("fmt ", fmt).chunk (id, text);

    if (wide)
        f.chunkWithSize ("data", 0xffffffffu, pcm);
    else
        f.chunk ("data", pcm);

    return f.build();
}

Bytes text (const char* s)
{
    // strlen stops at the first zero byte, so a chunk built this way never includes the
    // terminator.
    return Bytes (s, std::strlen (s));
}

// The text-chunk tests run in all four WAV containers, so the text check cannot depend on the
// container.
const char* const textContainers[] = { "RIFF", "RIFX", "RF64", "BW64" };

// An "axml" text whose identifier element JUCE turns into the recording-code metadata value
// checked below.
const char* const isrcXml = "<ebucore:ebuCoreMain xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                            "xmlns:ebucore=\"urn:ebu:metadata-schema:ebuCore_2012\"><ebucore:coreMetadata>"
                            "<ebucore:identifier><dc:identifier>ISRC:GBAYE6800011</dc:identifier>"
                            "</ebucore:identifier></ebucore:coreMetadata></ebucore:ebuCoreMain>";
}   // namespace

TEST (CheckedReader, TextChunksThatAreNotUtf8NeverReachTheXmlParser)
{
    ScratchFolder scratch;
    const auto samples = patternSamples (1, 50, 16);

    struct Case
    {
        const char* name;
        Bytes bytes;
    };

    // Each of these once read past the end of the parser's text, or would: a character reference
    // whose last byte opens a sequence, a lead byte at the very end, bytes that are not UTF-8 at
    // all (Latin-1), an overlong form and a surrogate.
    const Case cases[] = {
        { "entity ending in a lead byte", Bytes ("<a>&\xF0;", 6) },
        { "lead byte at the end", text ("<BWFXML><IXML_VERSION>1</IXML_VERSION></BWFXML>\xE2\x82") },
        { "Latin-1", text ("<BWFXML><ASWG><project>caf\xE9</project></ASWG></BWFXML>") },
        { "overlong", text ("<a>&#\xC0\xBB</a>") },
        { "surrogate", text ("<a>&\xED\xA0\x80;") },
    };

    // Every container, each of the two XML chunk ids and every malformed text: each file must
    // still open and read its samples exactly.
    for (const auto* container : textContainers)
    {
        for (const auto* id : { "iXML", "axml" })
        {
            for (const auto& c : cases)
            {
                const auto what = juce::String (container) + " " + id + " " + c.name;
                ASSERT_TRUE (writeBytes (scratch / "take.wav", wavWithTextChunk (container, id, c.bytes, samples)));
                auto reader = open (scratch / "take.wav");
                ASSERT_NE (reader, nullptr) << what;
                // The samples come through whole, so hiding the text does not change the audio.
                EXPECT_TRUE (deliversIntegers (*reader, samples, 16)) << what;
                // The text is hidden from JUCE whole: nothing of it becomes metadata.
                EXPECT_FALSE (reader->metadataValues.containsKey (juce::WavAudioFormat::aswgProject)) << what;
                EXPECT_FALSE (reader->metadataValues.containsKey (juce::WavAudioFormat::aswgVersion)) << what;
            }
        }
    }
}

TEST (CheckedReader, XmlChunksThatWouldStallOrOverflowTheParserAreHidden)
{
    // Each of these is valid UTF-8, and each once hung, overflowed the stack or took minutes in
    // JUCE's XML parser on the reading thread: the chunk is hidden, the file still opens and reads.
    ScratchFolder scratch;
    const auto samples = patternSamples (1, 50, 16);
    // Builds a text of n copies of s. "<a>" x 40000 is 120000 bytes, and "<a>x</a>" x 140000 is
    // 1120000 bytes, which is beyond the size bound the check keeps.
    const auto repeat = [] (const char* s, int n)
    {
        juce::MemoryOutputStream out;

        for (int i = 0; i < n; ++i)
            out << s;

        return text (out.toString().toRawUTF8());
    };

    struct Case
    {
        const char* name;
        Bytes bytes;
    };

    const Case cases[] = {
        { "processing instruction inside an element", text ("<BWFXML><?x?>b</BWFXML>") },
        { "self-referring entity", text ("<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>") },
        { "nesting past the stack", repeat ("<a>", 40000) },
        { "comment never closed", text ("<BWFXML><a><b><!-- open") },
        { "close tag never closed", text ("<BWFXML><a><b></b") },
        { "entity never closed", text ("<BWFXML>&&&&&&&&&&") },
        { "text over the size bound", repeat ("<a>x</a>", 140000) },
    };

    for (const auto* container : textContainers)
    {
        for (const auto* id : { "iXML", "axml" })
        {
            for (const auto& c : cases)
            {
                const auto what = juce::String (container) + " " + id + " " + c.name;
                ASSERT_TRUE (writeBytes (scratch / "take.wav", wavWithTextChunk (container, id, c.bytes, samples)));
                // Written on the worker thread and read only after runOnThreadWithDeadline has
                // joined it.
                bool opened = false, delivered = false;

                runOnThreadWithDeadline ([&]
                                         {
                    auto reader = open (scratch / "take.wav");
                    opened = reader != nullptr;
                    delivered = opened && deliversIntegers (*reader, samples, 16); });

                EXPECT_TRUE (opened) << what;
                EXPECT_TRUE (delivered) << what;
            }
        }
    }
}

TEST (CheckedReader, XmlChunkTextCheckTakesWhatTheParserCanAndReadsInAnyPieces)
{
    struct Case
    {
        const char* text;
        bool safe;
    };

    // Accepted: elements, declarations, processing instructions and comments before the root,
    // named and numeric character references, and empty text. Refused: processing instructions
    // inside or after the root, DOCTYPE, unclosed comments or tags, an entity reference without
    // its ";", and bytes that are not UTF-8.
    const Case cases[] = {
        { "<BWFXML><IXML_VERSION>3.01</IXML_VERSION></BWFXML>", true },
        { "<?xml version=\"1.0\"?><?app x?><!-- note --><BWFXML>a &amp; b &#233;</BWFXML>", true },
        { "<a><!-- x --><!---->b</a>", true },
        { "<a><?x?>b</a>", false },
        { "<a>b</a><?tail?>", false },
        { "<!DOCTYPE a><a/>", false },
        { "<a><!--></a>", false },   // "<!-->" opens a comment that "-->" never closes
        { "<a></a", false },
        { "<a>&amp</a>", false },
        { "<a>caf\xE9</a>", false },
        { "", true },
    };

    for (const auto& c : cases)
    {
        const auto size = std::strlen (c.text);
        // The one-call form takes a pointer and a byte count, so the text need not end in a zero
        // byte.
        EXPECT_EQ (isSafeXmlChunkText (c.text, size), c.safe) << c.text;

        // Fed byte by byte, the verdict is the same: a chunk is read in pieces of any size.
        XmlChunkTextCheck check;

        // One byte per call is the smallest piece, so every multi-byte sequence and every token is
        // split across calls.
        for (size_t i = 0; i < size; ++i)
            check.feed (c.text + i, 1);

        EXPECT_EQ (check.safeForParser(), c.safe) << c.text;
    }

    // Element starts up to the bound pass; one more does not.
    juce::MemoryOutputStream deep;

    // The text opens exactly maxElementStarts elements and closes none.
    for (int i = 0; i < XmlChunkTextCheck::maxElementStarts; ++i)
        deep << "<a>";

    const auto within = deep.toString();
    EXPECT_TRUE (isSafeXmlChunkText (within.toRawUTF8(), (size_t) within.getNumBytesAsUTF8()));
    const auto beyond = within + "<a>";
    EXPECT_FALSE (isSafeXmlChunkText (beyond.toRawUTF8(), (size_t) beyond.getNumBytesAsUTF8()));
}

TEST (CheckedReader, WellFormedXmlChunksKeepTheirMetadata)
{
    ScratchFolder scratch;
    const auto samples = patternSamples (1, 50, 16);
    // The project name holds multi-byte UTF-8 sequences of different lengths, so well-formed
    // non-ASCII text is shown to reach the metadata unchanged.
    const juce::String cafe = juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5");
    const auto ixml = "<BWFXML><IXML_VERSION>3.01</IXML_VERSION><ASWG><project>" + cafe + "</project></ASWG></BWFXML>";

    // Only what reaches the parser counts: text ends at its first zero byte, so bytes after it
    // (padding, or junk in reserved space) leave the chunk well-formed.
    auto ixmlWithJunk = text (ixml.toRawUTF8());
    // The zero bytes end the text that reaches the parser, so the bytes after them are never
    // judged as UTF-8.
    ixmlWithJunk.append ("\0\0\xF0\xFF\xFE", 5);

    for (const auto* container : textContainers)
    {
        for (const auto& chunk : { text (ixml.toRawUTF8()), ixmlWithJunk })
        {
            ASSERT_TRUE (writeBytes (scratch / "take.wav", wavWithTextChunk (container, "iXML", chunk, samples)));
            auto reader = open (scratch / "take.wav");
            ASSERT_NE (reader, nullptr) << container;
            // Both the plain and the padded chunk give the same two ASWG values.
            EXPECT_EQ (reader->metadataValues[juce::WavAudioFormat::aswgProject], cafe) << container;
            EXPECT_EQ (reader->metadataValues[juce::WavAudioFormat::aswgVersion], "3.01") << container;
            EXPECT_TRUE (deliversIntegers (*reader, samples, 16)) << container;
        }

        // The "axml" chunk is checked in every container too.
        ASSERT_TRUE (writeBytes (scratch / "take.wav", wavWithTextChunk (container, "axml", text (isrcXml), samples)));
        auto reader = open (scratch / "take.wav");
        ASSERT_NE (reader, nullptr) << container;
        EXPECT_EQ (reader->metadataValues[juce::WavAudioFormat::internationalStandardRecordingCode], "GBAYE6800011")
            << container;
    }
}

TEST (CheckedReader, OtherTextChunksThatAreNotUtf8PassSafelyIntoOutputs)
{
    // JUCE keeps these texts as they are (no parser steps through them) and its writers copy them
    // by decoding, which stops at the first byte that does not continue a sequence: a text that
    // ends on a lead byte must neither read past its end nor reach an output as more than it is.
    ScratchFolder scratch;
    const auto samples = patternSamples (1, 300, 16);
    const auto le = Endian::little;

    // The first 256 bytes, 255 'd's and then a lone lead byte, fill the description with no zero
    // byte to end it. Zeros pad the chunk to 602 bytes.
    auto bext = ByteWriter().bytes (Bytes (255, true)).u8 (0xf0).zeros (602 - 256).block();
    std::memset (bext.getData(), 'd', 255);
    // One cue point at sample 10, which the "labl" and "note" entries refer to by id 1.
    const auto cue = ByteWriter().u32 (1, le).u32 (1, le).u32 (0, le).fourcc ("data").u32 (0, le).u32 (0, le).u32 (10, le).block();
    // The label ends on two lead bytes, and the note holds a lead byte followed by a zero.
    const auto adtl = ByteWriter().fourcc ("adtl").fourcc ("labl").u32 (8, le).u32 (1, le).bytes (Bytes ("cu\xe2\xf0", 4)).fourcc ("note").u32 (6, le).u32 (1, le).bytes (Bytes ("\xc3\0", 2)).block();
    // Every text-bearing chunk here ends on a byte that starts a sequence: the description, cue
    // label and note, "Trkn", and the INFO title.
    const auto wav = ChunkFile ("RIFF", "WAVE", le)
                         .chunk ("fmt ", wavFmt (1, 48000, 16))
                         .chunk ("bext", bext)
                         .chunk ("cue ", cue)
                         .chunk ("LIST", adtl)
                         .chunk ("Trkn", Bytes ("loop\xe2", 5))
                         .chunk ("LIST", ByteWriter().fourcc ("INFO").fourcc ("INAM").u32 (5, le).bytes (Bytes ("caf\xe9\xf0", 5)).u8 (0).block())
                         .chunk ("data", pcmBytes (samples, 16, le))
                         .build();

    // One comment whose two-byte text ends on a lead byte.
    const auto comt = ByteWriter().u16 (1, Endian::big).u32 (0, Endian::big).u16 (1, Endian::big).u16 (2, Endian::big).bytes (Bytes ("n\xf0", 2)).block();
    // One marker at position 10 whose two-byte name ends on a lead byte, followed by a zero pad
    // byte.
    const auto mark = ByteWriter().u16 (1, Endian::big).u16 (1, Endian::big).u32 (10, Endian::big).u8 (2).bytes (Bytes ("m\xf0", 2)).u8 (0).block();
    const auto aiff = ChunkFile ("FORM", "AIFF", Endian::big)
                          .chunk ("COMM", aiffComm (1, 300, 16, 48000))
                          .chunk ("MARK", mark)
                          .chunk ("COMT", comt)
                          .chunk ("SSND", aiffSsnd (pcmBytes (samples, 16, Endian::big)))
                          .build();

    for (const auto& [name, bytes] : { std::pair<const char*, Bytes> { "take.wav", wav }, { "take.aif", aiff } })
    {
        ASSERT_TRUE (writeBytes (scratch / name, bytes));
        juce::AudioBuffer<float> buffer;
        int rate = 0, bits = 0, channels = 0;
        juce::StringPairArray metadata;
        ASSERT_TRUE (readWholeFile (basicFormats(), scratch / name, buffer, rate, bits, channels, &metadata)) << name;
        // More than two entries show that the texts were read into metadata, not dropped.
        EXPECT_GT (metadata.size(), 2) << name;

        for (const auto* extension : { ".wav", ".aif" })
        {
            const auto output = scratch / (juce::String ("out-") + name + extension);
            // Each metadata set is written into both WAV and AIFF outputs, so each writer has to
            // copy the damaged texts.
            ASSERT_TRUE (writeBufferToFile (output, extension, buffer, rate, bits, metadata)) << name << extension;
            auto reader = open (output);
            ASSERT_NE (reader, nullptr) << name << extension;
            std::vector<std::vector<int>> got;
            // The output reopens through the checked reader with all 300 samples, so nothing
            // carried over broke its container.
            EXPECT_EQ (reader->lengthInSamples, 300) << name << extension;
            EXPECT_TRUE (readAll (*reader, got)) << name << extension;
        }
    }
}

//==================================================================================================
TEST (CheckedReader, AFileShortenedAfterOpeningFailsThatReadAndEveryLaterOne)
{
    ScratchFolder scratch;
    const int frames = 20000;
    const auto p24 = patternSamples (2, frames, 24);

    const std::pair<const char*, Bytes> cases[] = {
        { "short.wav", makeWav (2, 48000, 24, p24) },
        { "short.aif", makeAiff (2, 48000, 24, p24) },
        { "short rifx.wav", rifxWav (2, 24, p24) },
        { "short bw64.wav", asBw64 (makeRf64 (2, 48000, 24, p24)) },
    };

    for (const auto& [name, bytes] : cases)
    {
        const auto file = scratch / name;
        ASSERT_TRUE (writeBytes (file, bytes));
        // The reader is opened while the file is whole; the cut comes afterwards.
        auto reader = open (file);
        ASSERT_NE (reader, nullptr) << name;

        // Cut the file in the middle of its audio, a little past frame 10000.
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) bytes.getSize() - 9000 * 6), 0);

        std::vector<int> left (5000), right (5000);
        int* dest[] = { left.data(), right.data() };

        // Frames 0 to 4999 lie before the cut, so this read is served from bytes the file still
        // has.
        EXPECT_TRUE (reader->read (dest, 2, 0, 5000, false)) << name << ": before the cut";
        // Frames 8000 to 12999 run past the cut. The read fails and sets a failure that stays for
        // the rest of this reader's life.
        EXPECT_FALSE (reader->read (dest, 2, 8000, 5000, false)) << name << ": across the cut";
        EXPECT_FALSE (reader->read (dest, 2, 0, 5000, false)) << name << ": before the cut, after a failure";
        // Even a one-frame read from the start fails once the failure has been recorded.
        EXPECT_FALSE (reader->read (dest, 2, 0, 1, false)) << name;

        // What the check guards against: JUCE's own reader (for the forms it opens) says the same
        // read succeeded.
        if (juce::String (name).contains ("rifx") || juce::String (name).contains ("bw64"))
            continue;

        std::unique_ptr<juce::AudioFormatReader> plain (basicFormats().createReaderFor (file));
        ASSERT_NE (plain, nullptr);
        // JUCE's reader reports success for the read that crosses the cut.
        EXPECT_TRUE (plain->read (dest, 2, 8000, 5000, false));
    }
}

TEST (CheckedReader, BytesFetchedAheadOfACutAreTheFilesOwnAndTheCutStillFails)
{
    // The reader fetches the file well ahead of each request. A cut inside what it already holds
    // may let reads of those bytes succeed, but only with the samples the file held; a read that
    // needs bytes past the cut fails, and so does every read after it.
    ScratchFolder scratch;
    // A long file with the cut at frame 2000, well inside what the reader may already have fetched
    // ahead.
    const int frames = 200000, cutFrame = 2000;
    const auto p24 = patternSamples (2, frames, 24);

    const std::pair<const char*, Bytes> cases[] = {
        { "ahead.wav", makeWav (2, 48000, 24, p24) },
        { "ahead.aif", makeAiff (2, 48000, 24, p24) },
        { "ahead rifx.wav", rifxWav (2, 24, p24) },
        { "ahead bw64.wav", asBw64 (makeRf64 (2, 48000, 24, p24)) },
    };

    for (const auto& [name, bytes] : cases)
    {
        const auto file = scratch / name;
        ASSERT_TRUE (writeBytes (file, bytes));
        auto reader = open (file);
        ASSERT_NE (reader, nullptr) << name;

        std::vector<int> left (1000), right (1000);
        int* dest[] = { left.data(), right.data() };
        // This first read happens before the cut, so the reader may already hold bytes beyond
        // frame 2000.
        ASSERT_TRUE (reader->read (dest, 2, 0, 100, false)) << name;

        // Each frame is 6 bytes (two channels of three bytes), so everything but the audio is
        // header; cutting at header + 2000 x 6 leaves exactly 2000 frames.
        const auto headerBytes = (off_t) bytes.getSize() - (off_t) frames * 6;
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), headerBytes + cutFrame * 6), 0);

        // Frames 100 to 1099, and 1000 to 1999, which ends exactly at the cut; either read may
        // succeed from fetched bytes or fail.
        for (const int start : { 100, cutFrame - 1000 })
        {
            // Zeroed before each read so that values left from an earlier read cannot pass the
            // check.
            std::fill (left.begin(), left.end(), 0);
            std::fill (right.begin(), right.end(), 0);

            if (! reader->read (dest, 2, start, 1000, false))
                continue;   // finding the cut early is allowed

            for (int i = 0; i < 1000; ++i)
            {
                const auto frame = (size_t) (start + i);
                // A 24-bit sample arrives left-justified, shifted up 8 bits; the expected value is
                // the file's own pattern sample at that frame.
                ASSERT_EQ (left[(size_t) i], (int) ((std::uint32_t) p24[frame * 2] << 8)) << name << " frame " << frame;
                ASSERT_EQ (right[(size_t) i], (int) ((std::uint32_t) p24[frame * 2 + 1] << 8)) << name << " frame " << frame;
            }
        }

        std::vector<int> longLeft (40000), longRight (40000);
        int* longDest[] = { longLeft.data(), longRight.data() };
        // 40000 frames cannot all come from bytes fetched before the cut, so this read must fail.
        EXPECT_FALSE (reader->read (longDest, 2, 0, 40000, false)) << name << ": across the cut";
        EXPECT_FALSE (reader->read (dest, 2, 0, 100, false)) << name << ": before the cut, after a failure";
    }
}

TEST (CheckedReader, ACancelStopsOpeningAndReading)
{
    ScratchFolder scratch;
    const auto p16 = patternSamples (2, 1000, 16);
    const auto file = scratch / "cancel.wav";
    const auto bytes = makeWav (2, 48000, 16, p16);
    ASSERT_TRUE (writeBytes (file, bytes));

    // Each flag starts at the opposite of its expected value, so a worker that returns early fails
    // every expectation.
    bool readBefore = false, readAfter = true, checkAfter = true, openedAfter = true;

    runOnThreadWithDeadline ([&]
                             {
        auto reader = open (file);

        if (reader == nullptr)
            return;

        std::vector<int> left (100), right (100);
        int* dest[] = { left.data(), right.data() };
        readBefore = reader->read (dest, 2, 0, 100, false);

        // Sets the exit flag of the thread that is running the reads; reading, checking and
        // opening all see it from now on.
        juce::Thread::getCurrentThread()->signalThreadShouldExit();

        readAfter = reader->read (dest, 2, 0, 100, false);
        // The container check also stops on a cancel, even on bytes in memory that would otherwise
        // pass.
        checkAfter = checkBytes (bytes);
        openedAfter = open (file) != nullptr; });

    EXPECT_TRUE (readBefore);
    EXPECT_FALSE (readAfter);
    EXPECT_FALSE (checkAfter);
    EXPECT_FALSE (openedAfter);
}

//==================================================================================================
// sox as the other party: files it writes must read as the samples it was fed, and what sox
// decodes from our byte-built files must match what the reader delivers.

namespace
{
juce::String quoted (const juce::File& f)
{
    // Single quotes keep paths with spaces whole when runCommand passes them to the shell.
    return f.getFullPathName().quoted ('\'');
}
}   // namespace

TEST (CheckedReaderAgainstSox, FilesWrittenBySoxReadAsTheirSource)
{
    // sox is an outside program, so the test is skipped, not failed, where it is missing.
    if (! haveProgram ("sox"))
        GTEST_SKIP() << "sox is not installed";

    ScratchFolder scratch;

    struct Case
    {
        const char* fileName;
        const char* outputOptions;
        int channels;
        int bits;
        bool isFloat;
    };

    const Case cases[] = {
        { "i16.wav", "-e signed-integer -b 16", 2, 16, false },
        { "i24.wav", "-e signed-integer -b 24", 2, 24, false },
        { "i24x3.wav", "-e signed-integer -b 24", 3, 24, false },
        { "i32.wav", "-e signed-integer -b 32", 2, 32, false },
        { "f32.wav", "-e floating-point -b 32", 2, 32, true },
        { "i16.aiff", "-e signed-integer -b 16", 2, 16, false },
        { "i24.aif", "-e signed-integer -b 24", 1, 24, false },
        { "i16.aifc", "-t aifc -e signed-integer -b 16", 2, 16, false },
        { "f32.aifc", "-t aifc -e floating-point -b 32", 2, 32, true },
    };

    const int frames = 4801;

    for (const auto& c : cases)
    {
        const auto ints = patternSamples (c.channels, frames, c.bits);
        const auto floats = floatPattern (c.channels, frames);
        const auto raw = scratch / (juce::String (c.fileName) + ".raw");
        // The raw source is always little-endian, matching the -L in the sox input options.
        ASSERT_TRUE (writeBytes (raw, c.isFloat ? floatBytes (floats, Endian::little)
                                                : pcmBytes (ints, c.bits, Endian::little)));

        // sox names AIFC files ".aifc"; our reader only takes ".aif"/".aiff", so rename after.
        const auto made = scratch / c.fileName;
        // sox reads the raw file as 48 kHz little-endian data with the case's channel count and
        // encoding.
        const juce::String input = juce::String ("-t raw -r 48000 -L -c ") + juce::String (c.channels)
                                   + (c.isFloat ? " -e floating-point -b 32 " : " -e signed-integer -b " + juce::String (c.bits) + " ");
        // -D turns off sox's dither, so the integers written are the ones fed in.
        ASSERT_EQ (runCommand ("sox -D " + input + quoted (raw) + " " + c.outputOptions + " " + quoted (made)), 0) << c.fileName;

        auto target = made;

        if (made.hasFileExtension ("aifc"))
        {
            target = made.withFileExtension ("aif");
            // The move must succeed, or the checked reader would be opening a file that is not
            // there.
            ASSERT_TRUE (made.moveFileTo (target));
        }

        auto reader = open (target);
        ASSERT_NE (reader, nullptr) << c.fileName;
        EXPECT_EQ ((int) reader->numChannels, c.channels) << c.fileName;
        EXPECT_EQ (reader->sampleRate, 48000.0) << c.fileName;

        if (c.isFloat)
            EXPECT_TRUE (deliversFloats (*reader, floats)) << c.fileName;
        else
            EXPECT_TRUE (deliversIntegers (*reader, ints, c.bits)) << c.fileName;
    }
}

TEST (CheckedReaderAgainstSox, LittleEndianAifcMatchesWhatSoxDecodes)
{
    // sox reads "sowt" AIFC but cannot write a sound one (its little-endian AIFC output has a
    // little-endian header), so here sox is the reference decoder of a byte-built file.
    if (! haveProgram ("sox"))
        GTEST_SKIP() << "sox is not installed";

    ScratchFolder scratch;
    const int frames = 3001;
    const auto p16 = patternSamples (2, frames, 16);
    const auto file = scratch / "sowt.aif";
    // A byte-built AIFC "sowt" file: an FVER chunk, then COMM and SSND, with little-endian
    // samples.
    ASSERT_TRUE (writeBytes (file, ChunkFile ("FORM", "AIFC", Endian::big)
                                       .chunk ("FVER", ByteWriter().u32 (0xa2805140u, Endian::big).block())
                                       .chunk ("COMM", aiffComm (2, (std::uint32_t) frames, 16, 44100, "sowt"))
                                       .chunk ("SSND", aiffSsnd (pcmBytes (p16, 16, Endian::little)))
                                       .build()));

    const auto decoded = scratch / "decoded.raw";
    // sox decodes the file to raw 16-bit little-endian integers without dither, giving reference
    // samples independent of the reader.
    ASSERT_EQ (runCommand ("sox -D " + quoted (file) + " -t raw -e signed-integer -b 16 -L " + quoted (decoded)), 0);
    const auto raw = readBytes (decoded);
    // Two bytes per sample, so the decoded size shows sox read every frame.
    ASSERT_EQ (raw.getSize(), p16.size() * 2);

    std::vector<std::int32_t> soxSamples;

    // Each pair of bytes is read as a little-endian signed 16-bit value, giving the samples sox
    // decoded.
    for (size_t i = 0; i < p16.size(); ++i)
        soxSamples.push_back ((std::int16_t) juce::ByteOrder::littleEndianShort (static_cast<const char*> (raw.getData()) + 2 * i));

    EXPECT_EQ (soxSamples, p16);   // sox agrees with what the file holds

    auto reader = open (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (deliversIntegers (*reader, soxSamples, 16));
}

TEST (CheckedReaderAgainstSox, RifxWrittenBySoxReadsLikeItsRiffTwin)
{
    // sox -B writes RIFX; the same source written as RIFF by sox is the twin whose reader ours must
    // match, and both must deliver the samples sox was fed.
    if (! haveProgram ("sox"))
        GTEST_SKIP() << "sox is not installed";

    ScratchFolder scratch;

    struct Case
    {
        int channels, bits;
        bool isFloat;
    };

    const Case cases[] = { { 1, 16, false }, { 2, 16, false }, { 1, 24, false }, { 2, 24, false }, { 1, 32, false }, { 2, 32, false }, { 1, 32, true }, { 2, 32, true } };
    const int frames = 2999;

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.channels) + "ch " + juce::String (c.bits) + (c.isFloat ? " float" : " int");
        const auto ints = patternSamples (c.channels, frames, c.bits);
        const auto floats = floatPattern (c.channels, frames);
        const auto raw = scratch / "source.raw";
        ASSERT_TRUE (writeBytes (raw, c.isFloat ? floatBytes (floats, Endian::little) : pcmBytes (ints, c.bits, Endian::little)));

        const auto encoding = juce::String (c.isFloat ? "-e floating-point" : "-e signed-integer") + " -b " + juce::String (c.bits);
        const auto input = "-t raw -r 44100 -L -c " + juce::String (c.channels) + " " + encoding + " " + quoted (raw);
        const auto rifx = scratch / "rifx.wav", riff = scratch / "riff.wav";
        // The two sox runs differ only in -B and -L, so the RIFX and RIFF files hold the same
        // source.
        ASSERT_EQ (runCommand ("sox -D " + input + " -B " + encoding + " " + quoted (rifx)), 0) << name;
        ASSERT_EQ (runCommand ("sox -D " + input + " -L " + encoding + " " + quoted (riff)), 0) << name;
        // The first four bytes confirm that sox really wrote RIFX, not RIFF.
        ASSERT_EQ (juce::String (static_cast<const char*> (readBytes (rifx).getData()), 4), "RIFX") << name;

        auto rifxReader = open (rifx);
        auto riffReader = open (riff);
        ASSERT_NE (rifxReader, nullptr) << name;
        ASSERT_NE (riffReader, nullptr) << name;
        EXPECT_TRUE (sameShapeAndMetadata (*rifxReader, *riffReader)) << name;

        if (c.isFloat)
            EXPECT_TRUE (deliversFloats (*rifxReader, floats)) << name;
        else
            EXPECT_TRUE (deliversIntegers (*rifxReader, ints, c.bits)) << name;
    }
}
