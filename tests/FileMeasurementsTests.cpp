#include "engine/CheckedReader.h"
#include "engine/FileMeasurements.h"
#include "engine/StereoAnalysis.h"

#include "tests/support/AnalysisFixtures.h"
#include "tests/support/ContainerFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace
{
/** The file's peak through a checked reader; NaN (and a test failure) when it cannot be opened. */
double peakOf (const juce::File& file, int channelsToMeasure)
{
    auto reader = openCheckedReader (basicFormats(), file);

    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot open " << file.getFileName();
        return std::nan ("");
    }

    return measureFilePeak (*reader, channelsToMeasure);
}
}   // namespace

//==============================================================================
TEST (HashFileContents, KnownFnv1aValues)
{
    ScratchFolder scratch;

    // 65537 bytes: one full 64 KiB piece and one byte more. The expected values come from an
    // independent FNV-1a implementation.
    juce::MemoryBlock pattern (65537);

    for (size_t i = 0; i < pattern.getSize(); ++i)
        pattern[i] = (char) ((i * 7 + 3) & 255);

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* expected;
    } cases[] = {
        { "empty", {}, "cbf29ce484222325" },
        { "abc", juce::MemoryBlock ("abc", 3), "e71fa2190541574b" },
        { "a", juce::MemoryBlock ("a", 1), "af63dc4c8601ec8c" },
        { "baa", juce::MemoryBlock ("baa", 3), "0039231913392937" },   // upper half padded with zeros
        { "exactly one piece", juce::MemoryBlock (pattern.getData(), 65536), "f68fe56f9a742325" },
        { "one byte into a second piece", pattern, "6aa602a37357b992" },
    };

    for (const auto& c : cases)
    {
        const auto file = scratch / c.name;
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());

        if (c.bytes.getSize() > 0)
        {
            ASSERT_TRUE (out.write (c.bytes.getData(), c.bytes.getSize()));
        }

        out.flush();
        EXPECT_EQ (juce::String (c.expected), hashFileContents (file)) << c.name;
    }
}

TEST (HashFileContents, EmptyTextWhenTheFileCannotBeRead)
{
    ScratchFolder scratch;
    const auto file = scratch / "data.bin";
    ASSERT_TRUE (file.replaceWithText ("some bytes"));

    EXPECT_EQ (juce::String(), hashFileContents (scratch / "missing.bin"));
    EXPECT_EQ (juce::String(), hashFileContents (scratch.path()));

    juce::String cancelled = "not run";
    runOnWorker ([&]
                 { cancelled = hashFileContents (file); },
                 true);
    EXPECT_EQ (juce::String(), cancelled);
}

//==============================================================================
TEST (MeasureFilePeak, MeasuresOnlyTheFirstOneOrTwoChannels)
{
    ScratchFolder scratch;

    // 32-bit float files keep the sample values exact.
    const auto stereo = scratch / "right-full.wav";
    ASSERT_TRUE (writeAudioFile (stereo, makeBuffer (2, 5000, [] (int c, int i)
                                                     { return i == 1234 ? (c == 0 ? -0.25f : 1.0f) : 0.0f; }),
                                 48000.0, 32));

    const auto sixChannels = scratch / "six.wav";
    ASSERT_TRUE (writeAudioFile (sixChannels, makeBuffer (6, 5000, [] (int c, int i)
                                                          { return i == 77 ? (c == 3 ? 0.9f : 0.1f * (float) (c + 1)) : 0.0f; }),
                                 48000.0, 32));

    const auto mono = scratch / "mono.wav";
    ASSERT_TRUE (writeAudioFile (mono, makeBuffer (1, 5000, [] (int, int i)
                                                   { return i == 4999 ? -0.5f : 0.0f; }),
                                 48000.0, 32));

    const auto empty = scratch / "empty.wav";
    ASSERT_TRUE (writeAudioFile (empty, juce::AudioBuffer<float> (2, 0), 48000.0, 16));

    const struct
    {
        juce::File file;
        int channelsToMeasure;
        double expected;
    } cases[] = {
        { stereo, 2, 1.0 },
        { stereo, 1, 0.25 },
        { sixChannels, 2, (double) 0.2f },   // the loud fourth channel is never measured
        { sixChannels, 6, (double) 0.2f },
        { sixChannels, 1, (double) 0.1f },
        { mono, 2, 0.5 },
        { empty, 2, 0.0 },   // no samples: 0, not NaN
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.expected, peakOf (c.file, c.channelsToMeasure)) << c.file.getFileName() << " over " << c.channelsToMeasure;
}

TEST (MeasureFilePeak, FindsPeaksInEveryBlockIncludingAShortLastOne)
{
    ScratchFolder scratch;

    // At 1000 Hz the blocks are 3000 samples: 0-2999, 3000-5999 and a short one of 1001.
    for (const int loudAt : { 0, 2999, 3000, 4097, 7000 })
    {
        const auto file = scratch / ("loud-at-" + juce::String (loudAt) + ".wav");
        ASSERT_TRUE (writeAudioFile (file, makeBuffer (2, 7001, [=] (int c, int i)
                                                       { return i == loudAt && c == 1 ? -0.75f : 0.125f; }),
                                     1000.0, 32));

        EXPECT_EQ (0.75, peakOf (file, 2)) << "loud sample at " << loudAt;
    }
}

TEST (MeasureFilePeak, DamagedRateHeaderIsMeasuredWithinTheFile)
{
    ScratchFolder scratch;
    const auto file = scratch / "rate.wav";
    std::vector<std::int32_t> samples (20, 0);
    samples[19] = 16384;   // right channel, last sample: 0.5
    ASSERT_TRUE (writeBytes (file, makeWav (2, 2000000000, 16, samples)));
    ASSERT_LT (file.getSize(), 100);

    // A 3-second block at two billion samples per second would overflow an int and ask for
    // gigabytes; the block is the file's 10 samples instead. The limit makes a large request fail
    // here instead of succeeding on untouched pages.
    double peak = 0.0;
    {
        ScopedAddressSpaceLimit limit (1ull << 30);
        EXPECT_NO_THROW (peak = peakOf (file, 2));
    }
    EXPECT_EQ (0.5, peak);
}

TEST (MeasureFilePeak, NaNWhenTheReaderFindsDamageOrTheRunIsCancelled)
{
    ScratchFolder scratch;
    const auto signal = makeNoise (2, 48000, 0.5f);

    // Cut short after opening: the header still promises every sample.
    const auto cut = scratch / "cut.wav";
    ASSERT_TRUE (writeAudioFile (cut, signal, 48000.0, 16));

    // One frame damaged: the FLAC header is intact, the frame fails its check.
    const auto flac = scratch / "damaged.flac";
    ASSERT_TRUE (writeAudioFile (flac, signal, 48000.0, 16));
    ASSERT_TRUE (damageMiddleFlacFrame (flac));

    const auto good = scratch / "good.wav";
    ASSERT_TRUE (writeAudioFile (good, signal, 48000.0, 16));

    const struct
    {
        juce::File file;
        juce::int64 truncateTo;   // after opening; 0 = no
        bool cancelled;
    } cases[] = { { cut, 20000, false }, { flac, 0, false }, { good, 0, true } };

    for (const auto& c : cases)
    {
        auto reader = openCheckedReader (basicFormats(), c.file);
        ASSERT_NE (nullptr, reader) << c.file.getFileName();

        if (c.truncateTo > 0)
        {
            ASSERT_TRUE (truncateInPlace (c.file, c.truncateTo));
        }

        double peak = 0.0;
        runOnWorker ([&]
                     { peak = measureFilePeak (*reader, 2); },
                     c.cancelled);
        EXPECT_TRUE (std::isnan (peak)) << c.file.getFileName() << " measured " << peak;
    }
}

TEST (FileReads, AnAbsurdRateInTheHeaderAsksForNoHugeBuffer)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit this test sets";
#else
    // A damaged header: 1.27 GHz, and a second "data" chunk (the one JUCE takes) declaring a
    // billion frames of which the file holds a few. The peak is read in small pieces, whatever the
    // rate says, so under a 1 GiB address-space limit the measurement ends (NaN: the reads fail
    // past the file's end) instead of asking for 8 GB at once.
    ScratchFolder scratch;
    const auto file = scratch / "absurd.wav";
    juce::MemoryBlock data (4000, true);
    auto bytes = ChunkFile ("RIFF", "WAVE", Endian::little)
                     .chunk ("fmt ", wavFmt (2, 1275068454, 16))
                     .chunk ("data", data)
                     .chunk ("data", data)
                     .build();
    const juce::uint32 declared = 0xfffffff0u;   // a billion stereo 16-bit frames
    const auto at = bytes.getSize() - data.getSize() - 4;
    std::memcpy (static_cast<char*> (bytes.getData()) + at, &declared, 4);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    auto reader = openCheckedReader (basicFormats(), file);
    ASSERT_NE (reader, nullptr);
    ASSERT_GE (reader->lengthInSamples, 1000000000);

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        const rlimit limit { 1ull << 30, 1ull << 30 };
        ::setrlimit (RLIMIT_AS, &limit);

        try
        {
            // The one-sided check reads the same way, in chunks the rate would make as large.
            const auto peak = measureFilePeak (*reader, 2);
            OneSidedResult oneSided;
            detectOneSidedStereo (oneSided, basicFormats(), file, 2.0);
            std::_Exit (std::isnan (peak) && oneSided.readFailed ? 0 : 2);
        }
        catch (...)
        {
            std::_Exit (3);   // the buffer could not be had
        }
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
#endif
}
