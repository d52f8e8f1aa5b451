#include "engine/StrictFlacReader.h"
#include "tests/support/FlacFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

using testsupport::PcmSignal;

namespace
{
std::unique_ptr<StrictFlacReader> openReader (const juce::File& file)
{
    return std::make_unique<StrictFlacReader> (new juce::FileInputStream (file));
}

bool usable (const StrictFlacReader& reader)
{
    return reader.ok && ! reader.error;
}

/** Destination channels for one read, pre-filled with a marker so untouched samples show. */
struct Destination
{
    static constexpr int marker = 0x5a5a5a5a;

    Destination (int numChannels, int numSamples)
        : data ((size_t) numChannels, std::vector<int> ((size_t) numSamples, marker))
    {
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }

    std::vector<std::vector<int>> data;
    std::vector<int*> pointers;
};

bool readInto (StrictFlacReader& reader, Destination& dest, juce::int64 start, int count, int destOffset = 0)
{
    return reader.readSamples (dest.pointers.data(), (int) dest.pointers.size(), destOffset, start, count);
}

/** Reads the whole file front to back in chunks of an awkward size, so reads straddle frames.
    Returns false at the first failed read.
*/
bool readWhole (StrictFlacReader& reader, Destination& dest, int chunk)
{
    const auto length = (int) reader.lengthInSamples;

    for (int start = 0; start < length; start += chunk)
        if (! readInto (reader, dest, start, std::min (chunk, length - start), start))
            return false;

    return true;
}

/** Counts mismatches between what was read and the source, reporting the first. */
::testing::AssertionResult matchesSource (const Destination& dest, const PcmSignal& source, int start = 0, int destOffset = 0, int count = -1)
{
    if (count < 0)
        count = source.numSamples() - start;

    for (int c = 0; c < source.numChannels(); ++c)
        for (int i = 0; i < count; ++i)
            if (dest.data[(size_t) c][(size_t) (destOffset + i)] != source.leftJustified (c, start + i))
                return ::testing::AssertionFailure() << "channel " << c << " sample " << (start + i) << ": got "
                                                     << dest.data[(size_t) c][(size_t) (destOffset + i)]
                                                     << ", expected " << source.leftJustified (c, start + i);

    return ::testing::AssertionSuccess();
}

class StrictFlacReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! testsupport::haveProgram ("flac"))
            GTEST_SKIP() << "the flac encoder is not installed (tools/install-deps.sh)";
    }

    /** A stereo 16-bit file of 48000 samples in frames of the given size, made by flac. */
    juce::File makeFile (const juce::String& name, PcmSignal& source, int blockSize = 4096, int bits = 16, int channels = 2)
    {
        source = testsupport::makePcmSignal (channels, 48000, bits, 48000);
        const auto file = dir / name;
        EXPECT_TRUE (testsupport::encodeWithFlacTool (source, file, "-b " + juce::String (blockSize)));
        return file;
    }

    testsupport::ScratchFolder dir;
};
}   // namespace

//==================================================================================================
// Differential: what the reference encoder wrote, at frame sizes from the smallest common one to
// the largest legal one and at every channel count, decodes to exactly the samples it was given.
TEST_F (StrictFlacReaderTest, FilesFromTheFlacToolDecodeToTheirSource)
{
    for (const int blockSize : { 192, 1152, 4096, 16384, 65535 })
    {
        for (int channels = 1; channels <= 8; ++channels)
        {
            const auto bits = channels % 2 == 0 ? 24 : 16;
            const auto rate = channels <= 4 ? 44100 : 96000;
            const auto numSamples = 2 * blockSize + 777;   // a partial last frame
            SCOPED_TRACE (::testing::Message() << "block " << blockSize << ", " << channels << " channels, " << bits << " bits");

            const auto source = testsupport::makePcmSignal (channels, numSamples, bits, rate, (std::uint32_t) channels);
            const auto file = dir / ("b" + juce::String (blockSize) + "c" + juce::String (channels) + ".flac");
            ASSERT_TRUE (testsupport::encodeWithFlacTool (source, file, "--lax -b " + juce::String (blockSize)));

            auto reader = openReader (file);
            ASSERT_TRUE (usable (*reader));
            EXPECT_EQ (reader->sampleRate, (double) rate);
            EXPECT_EQ ((int) reader->bitsPerSample, bits);
            EXPECT_EQ ((int) reader->numChannels, channels);
            EXPECT_EQ (reader->lengthInSamples, (juce::int64) numSamples);
            EXPECT_FALSE (reader->usesFloatingPointData);
            EXPECT_EQ (reader->getFormatName(), "FLAC");

            Destination dest (channels, numSamples);
            ASSERT_TRUE (readWhole (*reader, dest, 1000));   // the last read also checks the MD5
            EXPECT_TRUE (matchesSource (dest, source));
            EXPECT_TRUE (reader->finished);
        }
    }
}

// JUCE's own FLAC writer is the other producer the system meets (it writes our outputs).
TEST_F (StrictFlacReaderTest, FilesFromJucesWriterMatchJucesReader)
{
    for (const int bits : { 16, 24 })
    {
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (::testing::Message() << bits << " bits, " << channels << " channels");
            const auto file = dir / ("juce" + juce::String (bits) + "_" + juce::String (channels) + ".flac");
            ASSERT_TRUE (testsupport::writeAudioFile (file, testsupport::makeNoise (channels, 30000, 0.8f), 44100.0, bits));
            const auto expected = testsupport::readWithJuce (file);
            ASSERT_EQ (expected.getNumSamples(), 30000);

            auto reader = openReader (file);
            ASSERT_TRUE (usable (*reader));
            juce::AudioBuffer<float> got (channels, 30000);
            ASSERT_TRUE (reader->read (&got, 0, 30000, 0, true, true));

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 30000; ++i)
                    ASSERT_EQ (got.getSample (c, i), expected.getSample (c, i)) << "channel " << c << " sample " << i;

            EXPECT_TRUE (openReader (file)->verifyWholeStream());
        }
    }
}

// Integer readers hand JUCE left-justified samples: the decoded value sits in the top bits.
TEST_F (StrictFlacReaderTest, SamplesArriveLeftJustified)
{
    struct Case
    {
        int bits;
        std::int32_t value;
        int expected;
    };
    const Case cases[] = {
        { 24, 1, 256 },
        { 24, -1, -256 },
        { 24, 8388607, 2147483392 },
        { 24, -8388608, (int) 0x80000000u },
        { 16, 1, 65536 },
        { 16, -32768, (int) 0x80000000u },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.bits << " bits, value " << c.value);
        PcmSignal source;
        source.bitsPerSample = c.bits;
        source.channels.assign (1, std::vector<std::int32_t> (100, c.value));
        const auto file = dir / "constant.flac";
        ASSERT_TRUE (testsupport::encodeWithFlacTool (source, file));

        auto reader = openReader (file);
        ASSERT_TRUE (usable (*reader));
        Destination dest (1, 100);
        ASSERT_TRUE (readInto (*reader, dest, 0, 100));
        EXPECT_EQ (dest.data[0][0], c.expected);
        EXPECT_EQ (dest.data[0][99], c.expected);
    }
}

//==================================================================================================
// There is no seeking: an earlier sample restarts decoding from byte 0, also once finished.
TEST_F (StrictFlacReaderTest, BackwardReadsRestartAndReturnTheRightSamples)
{
    PcmSignal source;
    const auto file = makeFile ("back.flac", source, 192);
    auto reader = openReader (file);
    ASSERT_TRUE (usable (*reader));

    Destination dest (2, 1000);
    ASSERT_TRUE (readInto (*reader, dest, 1000, 1000));
    EXPECT_TRUE (matchesSource (dest, source, 1000, 0, 1000));
    ASSERT_TRUE (readInto (*reader, dest, 0, 1000));
    EXPECT_TRUE (matchesSource (dest, source, 0, 0, 1000));

    // Reaching the last sample finishes with the MD5 verdict; the next read starts over.
    const auto tail = source.numSamples() - 1000;
    ASSERT_TRUE (readInto (*reader, dest, tail, 1000));
    EXPECT_TRUE (matchesSource (dest, source, tail, 0, 1000));
    EXPECT_TRUE (reader->finished);
    ASSERT_TRUE (readInto (*reader, dest, 500, 1000));
    EXPECT_TRUE (matchesSource (dest, source, 500, 0, 1000));
    EXPECT_FALSE (reader->finished);

    // Reads into the middle of the destination and reads within the block already decoded.
    Destination wide (2, 3000);
    ASSERT_TRUE (readInto (*reader, wide, 1600, 700, 2000));
    ASSERT_TRUE (readInto (*reader, wide, 1601, 10, 100));
    EXPECT_TRUE (matchesSource (wide, source, 1600, 2000, 700));
    EXPECT_TRUE (matchesSource (wide, source, 1601, 100, 10));
    EXPECT_EQ (wide.data[0][99], Destination::marker);
    EXPECT_EQ (wide.data[0][110], Destination::marker);
}

// A finished reader answers verifyWholeStream from its verdict instead of failing a good file;
// a partly read one verifies what is left.
TEST_F (StrictFlacReaderTest, VerifyWholeStreamAnswersInEveryState)
{
    PcmSignal source;
    const auto file = makeFile ("verify.flac", source);

    auto fresh = openReader (file);
    EXPECT_TRUE (fresh->verifyWholeStream());
    EXPECT_TRUE (fresh->finished);
    EXPECT_TRUE (fresh->verifyWholeStream());
    EXPECT_TRUE (fresh->finishDecoding());

    auto partlyRead = openReader (file);
    Destination dest (2, 10000);
    ASSERT_TRUE (readInto (*partlyRead, dest, 5000, 10000));
    EXPECT_TRUE (partlyRead->verifyWholeStream());

    auto readToTheEnd = openReader (file);
    Destination all (2, source.numSamples());
    ASSERT_TRUE (readWhole (*readToTheEnd, all, 4321));
    EXPECT_TRUE (readToTheEnd->verifyWholeStream());

    // And after a verification the samples can still be read (from a restart).
    ASSERT_TRUE (readInto (*fresh, dest, 100, 10000));
    EXPECT_TRUE (matchesSource (dest, source, 100, 0, 10000));

    // Stopping half-way is no complete decode.
    auto abandoned = openReader (file);
    ASSERT_TRUE (readInto (*abandoned, dest, 0, 10000));
    EXPECT_FALSE (abandoned->finishDecoding());
    EXPECT_FALSE (abandoned->verifyWholeStream());
}

TEST_F (StrictFlacReaderTest, RequestsOutsideTheFileAreRefusedWithoutHarm)
{
    PcmSignal source;
    const auto file = makeFile ("range.flac", source);
    auto reader = openReader (file);
    ASSERT_TRUE (usable (*reader));
    const auto length = reader->lengthInSamples;
    Destination dest (2, 2000);

    struct Case
    {
        juce::int64 start;
        int count;
    };
    for (const auto& c : { Case { length - 999, 1000 }, Case { length, 1 }, Case { -1, 10 }, Case { 0, -1 },
                           Case { std::numeric_limits<juce::int64>::max(), 1 } })
    {
        EXPECT_FALSE (readInto (*reader, dest, c.start, c.count)) << c.start << " + " << c.count;
        EXPECT_EQ (reader->decodedSoFar, 0) << "a refused request decodes nothing";
    }

    EXPECT_EQ (dest.data[0][0], Destination::marker);
    ASSERT_TRUE (readInto (*reader, dest, length - 1000, 1000));
    EXPECT_TRUE (matchesSource (dest, source, (int) length - 1000, 0, 1000));
}

TEST_F (StrictFlacReaderTest, ExtraDestinationChannelsGetZerosAndNullOnesAreSkipped)
{
    PcmSignal source;
    const auto file = makeFile ("channels.flac", source);
    auto reader = openReader (file);
    Destination dest (4, 5000);
    dest.pointers[1] = nullptr;

    ASSERT_TRUE (readInto (*reader, dest, 3000, 5000));
    for (int i = 0; i < 5000; ++i)
    {
        ASSERT_EQ (dest.data[0][(size_t) i], source.leftJustified (0, 3000 + i));
        ASSERT_EQ (dest.data[1][(size_t) i], Destination::marker);
        ASSERT_EQ (dest.data[2][(size_t) i], 0);
        ASSERT_EQ (dest.data[3][(size_t) i], 0);
    }

    // With no destination at all the read still decodes over the range, and the next read goes on from there.
    ASSERT_TRUE (reader->readSamples (nullptr, 0, 0, 8000, 20000));
    EXPECT_GE (reader->decodedSoFar, 28000);
    Destination after (2, 1000);
    ASSERT_TRUE (readInto (*reader, after, 28000, 1000));
    EXPECT_TRUE (matchesSource (after, source, 28000, 0, 1000));
}

//==================================================================================================
// Damage that only shows while decoding: the file opens, but the whole-stream check fails, a read
// that meets the damage fails, and from then on every read fails, even of good samples before it.
TEST_F (StrictFlacReaderTest, DamagedStreamsFailAndTheFailureLatches)
{
    enum class Damage
    {
        md5,
        frameByte,
        frameByteWithoutMd5,
        frameChecksum,
        truncated,
        onlyMetadata,
        fewerSamplesAnnounced,
        moreSamplesAnnounced
    };
    // Only a wrong signature, or samples missing at the very end, can wait for the last read;
    // anything else must fail the read that meets it, not be caught later by the MD5.
    struct Case
    {
        const char* name;
        Damage damage;
        bool failsAtTheLastRead;
    };
    const Case cases[] = {
        { "wrong MD5", Damage::md5, true },
        { "damaged frame", Damage::frameByte, false },
        { "damaged frame, no MD5 to catch it", Damage::frameByteWithoutMd5, false },
        { "frame checksum mismatch", Damage::frameChecksum, false },
        { "truncated", Damage::truncated, false },
        { "metadata only", Damage::onlyMetadata, false },
        { "frames run past the announced length", Damage::fewerSamplesAnnounced, false },
        { "fewer samples than announced", Damage::moreSamplesAnnounced, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PcmSignal source;
        const auto file = makeFile (juce::String (c.name).replaceCharacter (' ', '_') + ".flac", source);
        const auto size = file.getSize();
        testsupport::StreamInfo info;
        ASSERT_TRUE (testsupport::readStreamInfo (file, info));

        switch (c.damage)
        {
            case Damage::md5:
                info.md5[7] ^= 0x10;
                ASSERT_TRUE (testsupport::writeStreamInfo (file, info));
                break;
            case Damage::frameByte: ASSERT_TRUE (testsupport::flipByte (file, size * 6 / 10, 0x04)); break;
            case Damage::frameByteWithoutMd5:
                info.md5.fill (0);
                ASSERT_TRUE (testsupport::writeStreamInfo (file, info));
                ASSERT_TRUE (testsupport::flipByte (file, size * 6 / 10, 0x04));
                break;
            case Damage::frameChecksum: ASSERT_TRUE (testsupport::flipByte (file, size - 1, 0x01)); break;   // the last frame's CRC-16
            case Damage::truncated: ASSERT_TRUE (testsupport::truncateFile (file, size * 7 / 10)); break;
            case Damage::onlyMetadata: ASSERT_TRUE (testsupport::truncateFile (file, testsupport::firstFrameOffset (file))); break;
            case Damage::fewerSamplesAnnounced:
                info.totalSamples -= 100;
                ASSERT_TRUE (testsupport::writeStreamInfo (file, info));
                break;
            case Damage::moreSamplesAnnounced:
                info.totalSamples += 100;
                ASSERT_TRUE (testsupport::writeStreamInfo (file, info));
                break;
        }

        ASSERT_TRUE (usable (*openReader (file))) << "the damage shows only while decoding";
        EXPECT_FALSE (openReader (file)->verifyWholeStream());

        auto reader = openReader (file);
        const auto length = (int) reader->lengthInSamples;
        const int chunk = 1000;
        Destination dest (2, length);
        int firstFailure = -1;

        for (int start = 0; start < length && firstFailure < 0; start += chunk)
        {
            const auto count = std::min (chunk, length - start);

            if (! readInto (*reader, dest, start, count, start))
            {
                firstFailure = start;
            }
            else if (start + count <= source.numSamples())
            {
                EXPECT_TRUE (matchesSource (dest, source, start, start, count)) << "a read that succeeds delivers the real samples";
            }
        }

        ASSERT_GE (firstFailure, 0) << "some read must fail";

        const auto lastReadStart = (length - 1) / chunk * chunk;

        if (c.failsAtTheLastRead)
        {
            EXPECT_EQ (firstFailure, lastReadStart);
        }
        else
        {
            EXPECT_LT (firstFailure, lastReadStart) << "the read that meets the damage fails";
        }

        if (c.damage == Damage::frameByte || c.damage == Damage::frameByteWithoutMd5 || c.damage == Damage::frameChecksum || c.damage == Damage::truncated)
        {
            EXPECT_GT (firstFailure, length / 4) << "good frames before the damage read fine";
        }

        EXPECT_TRUE (reader->error);
        Destination again (2, 100);
        EXPECT_FALSE (readInto (*reader, again, 0, 100)) << "a read after a failure must fail too";
        EXPECT_FALSE (readInto (*reader, again, firstFailure, 100));
        EXPECT_FALSE (reader->verifyWholeStream());
        EXPECT_FALSE (reader->finishDecoding());
    }
}

// A file rewritten in place while a reader holds it: the restart meets a different stream header
// and fails instead of mixing samples of two files.
TEST_F (StrictFlacReaderTest, AStreamHeaderThatChangesBetweenPassesFails)
{
    PcmSignal source;
    const auto file = makeFile ("changed.flac", source, 1152);
    auto reader = openReader (file);
    Destination dest (2, 1000);
    ASSERT_TRUE (readInto (*reader, dest, 5000, 1000));

    const auto copy = dir / "changed-copy.flac";
    ASSERT_TRUE (file.copyFileTo (copy));
    testsupport::StreamInfo info;
    ASSERT_TRUE (testsupport::readStreamInfo (copy, info));
    info.md5[0] ^= 1;
    ASSERT_TRUE (testsupport::writeStreamInfo (copy, info));
    const auto changed = testsupport::readBytes (copy);
    {
        juce::FileOutputStream inPlace (file);   // same file, not a replacement
        ASSERT_TRUE (inPlace.openedOk() && inPlace.setPosition (0));
        ASSERT_TRUE (inPlace.write (changed.getData(), 42));
    }

    EXPECT_FALSE (readInto (*reader, dest, 0, 1000));
    EXPECT_TRUE (reader->error);
}

// An all-zero signature means "not computed"; such files are accepted.
TEST_F (StrictFlacReaderTest, AllZeroMd5IsAccepted)
{
    PcmSignal source;
    const auto file = makeFile ("nomd5.flac", source);
    testsupport::StreamInfo info;
    ASSERT_TRUE (testsupport::readStreamInfo (file, info));
    info.md5.fill (0);
    ASSERT_TRUE (testsupport::writeStreamInfo (file, info));

    EXPECT_TRUE (openReader (file)->verifyWholeStream());
    auto reader = openReader (file);
    Destination dest (2, source.numSamples());
    ASSERT_TRUE (readWhole (*reader, dest, 7000));
    EXPECT_TRUE (matchesSource (dest, source));
}

// Forms the rest of the system cannot process are never usable. (FLAC cannot express more than
// 8 channels: the STREAMINFO field has 3 bits.)
TEST_F (StrictFlacReaderTest, UnsupportedFormsAreNeverUsable)
{
    struct Case
    {
        const char* name;
        int bits;
        int rate;
        std::function<void (testsupport::StreamInfo&)> patch;
        bool usable;
    };
    const Case cases[] = {
        { "8 bits", 8, 48000, {}, false },
        // The encoder takes only whole bytes; 12 and 20 bits are declared over 16- and 24-bit frames.
        { "12 bits", 16, 48000, [] (auto& i)
          { i.bitsPerSample = 12; },
          false },
        { "20 bits", 24, 48000, [] (auto& i)
          { i.bitsPerSample = 20; },
          false },
        { "32 bits", 32, 48000, {}, false },
        { "length not stated", 16, 48000, [] (auto& i)
          { i.totalSamples = 0; },
          false },
        { "rate above 384000", 24, 48000, [] (auto& i)
          { i.sampleRate = 384010; },
          false },
        { "rate 0", 16, 48000, [] (auto& i)
          { i.sampleRate = 0; },
          false },
        { "rate 384000", 24, 384000, {}, true },
        { "rate 8000", 16, 8000, {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = dir / (juce::String (c.name).replaceCharacter (' ', '_') + ".flac");
        ASSERT_TRUE (testsupport::encodeWithFlacTool (testsupport::makePcmSignal (2, 5000, c.bits, c.rate), file, "--lax"));

        if (c.patch)
        {
            testsupport::StreamInfo info;
            ASSERT_TRUE (testsupport::readStreamInfo (file, info));
            c.patch (info);
            ASSERT_TRUE (testsupport::writeStreamInfo (file, info));
        }

        auto reader = openReader (file);
        EXPECT_EQ (usable (*reader), c.usable);

        if (! c.usable)
        {
            Destination dest (2, 100);
            EXPECT_FALSE (readInto (*reader, dest, 0, 100));
            EXPECT_FALSE (reader->verifyWholeStream());
        }
    }

    // Not FLAC at all, or nothing at all.
    const auto garbage = dir / "garbage.flac";
    garbage.replaceWithText ("fLaC but not really a stream header, just text");
    EXPECT_FALSE (usable (*openReader (garbage)));
    const auto empty = dir / "empty.flac";
    empty.create();
    EXPECT_FALSE (usable (*openReader (empty)));
    EXPECT_FALSE (usable (*openReader (dir / "missing.flac")));
}

//==================================================================================================
// A cancel request stops decoding: the read that sees it fails, and the reader stays failed.
TEST_F (StrictFlacReaderTest, CancelFailsTheReadAndLatches)
{
    PcmSignal source;
    const auto file = makeFile ("cancel.flac", source, 1152);

    struct Worker : juce::Thread
    {
        explicit Worker (const juce::File& f)
            : juce::Thread ("flac cancel test"), file (f) {}

        void run() override
        {
            reader = openReader (file);
            fresh = openReader (file);
            Destination dest (2, 4000);
            readBeforeCancel = readInto (*reader, dest, 0, 2000);

            signalThreadShouldExit();   // as a STOP from the window does
            readAfterCancel = readInto (*reader, dest, 2000, 2000);
            freshVerify = fresh->verifyWholeStream();
        }

        juce::File file;
        std::unique_ptr<StrictFlacReader> reader, fresh;
        std::atomic<bool> readBeforeCancel { false }, readAfterCancel { true }, freshVerify { true };
    };

    Worker worker (file);
    ASSERT_TRUE (worker.startThread());
    ASSERT_TRUE (worker.waitForThreadToExit (30000)) << "the worker did not end";

    EXPECT_TRUE (worker.readBeforeCancel);
    EXPECT_FALSE (worker.readAfterCancel);
    EXPECT_FALSE (worker.freshVerify);

    // Back on a thread that is not cancelled, the readers still refuse: their decode was cut short.
    Destination dest (2, 100);
    EXPECT_FALSE (readInto (*worker.reader, dest, 0, 100));
    EXPECT_FALSE (worker.fresh->verifyWholeStream());
}
