/*
 * Checks the buffer helpers. Physical memory sets a memory budget, and tests can replace that
 * budget for a scope. A sample rate and a duration give a block length. readWholeFile fills its
 * output buffer completely or not at all, and the per-buffer operations (peak, gain, channel
 * extraction, mono mix, block downmix) are checked one by one. Expected samples come from JUCE's
 * own reader (readWithJuce) or from float arithmetic on fixture samples, so every comparison is
 * exact and uses no tolerance. ScopedMemoryBudget replaces the budget that inMemoryBudgetMB
 * reports until the object goes out of scope, and the quarter-of-budget test depends on that.
 */
#include "engine/BufferOps.h"
#include "engine/platform/SystemMemory.h"

#include "tests/support/AnalysisFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace testsupport;

namespace
{
// One mebibyte in bytes, so each case below states physical memory in whole MiB; 1023 * MiB + MiB
// - 1 is one byte short of 1 GiB.
constexpr std::uint64_t MiB = 1048576;

/** Expects `actual` to hold exactly `expected` (same shape, same floats). */
void expectSameSamples (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
{
    // These ASSERT_ macros end only this void helper at the first mismatch. A shape difference
    // stops the loops before they index past the shorter buffer, and the calling test still
    // records the failure.
    ASSERT_EQ (expected.getNumChannels(), actual.getNumChannels());
    ASSERT_EQ (expected.getNumSamples(), actual.getNumSamples());

    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (expected.getSample (c, i), actual.getSample (c, i)) << "channel " << c << ", sample " << i;
}

// Reads every sample through getSample, so it also works on a buffer flagged clear, where reading
// is allowed and reports zeros.
bool allZero (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (c, i) != 0.0f)
                return false;

    return true;
}

/** A buffer flagged clear: written once, then cleared. */
juce::AudioBuffer<float> clearFlaggedBuffer (int channels, int samples)
{
    // Fills the samples with 0.25 and then calls clear(), so the buffer ends up zeroed and reports
    // hasBeenCleared(). Functions that honour the flag leave it set; taking a write pointer would
    // drop it, which the ApplyGain test checks.
    auto buffer = makeBuffer (channels, samples, [] (int, int)
                              { return 0.25f; });
    buffer.clear();
    return buffer;
}
}   // namespace

//==============================================================================
TEST (MemoryBudget, FollowsThePhysicalMemoryRule)
{
    // The table encodes the rule. Anything up to 1 GiB gives 256 MB; above that the budget is a
    // quarter of the whole megabytes, rounded down and capped at 2048. For example, 4097 MiB / 4 =
    // 1024, and 8196 MiB / 4 = 2049, which is capped to 2048.
    const struct
    {
        std::uint64_t bytes;
        int expectedMB;
    } cases[] = {
        { 0, 256 },   // a failed query counts as 0 bytes
        { 512 * MiB, 256 },
        { 1023 * MiB + MiB - 1, 256 },   // still below 1 GiB once rounded down
        { 1024 * MiB, 256 },
        { 2048 * MiB, 512 },
        { 4097 * MiB, 1024 },   // MB / 4 rounded down
        { 8192 * MiB, 2048 },
        { 8196 * MiB, 2048 },   // capped at 2048
        { 65536 * MiB, 2048 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.expectedMB, memoryBudgetMBForPhysicalMemory (c.bytes)) << c.bytes << " bytes";
}

TEST (MemoryBudget, TestOverrideReplacesTheMachineBudgetUntilCleared)
{
    // Computes the machine's budget with the same function the library uses, from the queried
    // physical memory. This assumes no override is active when the test starts.
    const int machine = memoryBudgetMBForPhysicalMemory (physicalMemoryBytes());
    EXPECT_EQ (machine, inMemoryBudgetMB());

    {
        // While this object lives, the override replaces the machine figure; its destructor
        // restores the machine figure, which the last expectation checks.
        ScopedMemoryBudget budget (300);
        EXPECT_EQ (300, inMemoryBudgetMB());
    }

    EXPECT_EQ (machine, inMemoryBudgetMB());
}

TEST (BoundedBlockLength, NeverLongerThanTheFileAndAtLeastOne)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    // The cases show the rule: round rate times seconds to the nearest sample, limit the result to
    // the file length and to INT_MAX, and raise anything below 1 to 1. For example, 47999.6 x 1
    // rounds to 48000; 2e9 x 3 = 6e9 exceeds both INT_MAX and the 5e9 length, so INT_MAX wins. NaN
    // and infinite rates fall back to the file length, and 0.1 x 3 = 0.3 rounds to 0 and becomes
    // 1.
    const struct
    {
        double rate, seconds;
        juce::int64 length;
        int expected;
    } cases[] = {
        { 48000.0, 3.0, 1000000000, 144000 },
        { 47999.6, 1.0, 1000000000, 48000 },   // rounded to nearest
        { 44100.0, 0.25, 1000000000, 11025 },
        { 2.0e9, 3.0, 10, 10 },                  // damaged header: the file holds 10 samples
        { 2.0e9, 3.0, 5000000000LL, INT_MAX },   // more than a buffer can hold
        { nan, 3.0, 10, 10 },
        { inf, 3.0, 10, 10 },
        { 0.1, 3.0, 100, 1 },   // rounds to 0
        { 0.0, 3.0, 100, 1 },
        { -48000.0, 3.0, 100, 1 },
        { 48000.0, 3.0, 0, 1 },   // an empty file still gets one sample
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.expected, boundedBlockLength (c.rate, c.seconds, c.length))
            << c.rate << " Hz x " << c.seconds << " s, length " << c.length;
}

//==============================================================================
TEST (ReadWholeFile, ReadsEverySampleWithRoundedRateAndMetadata)
{
    ScratchFolder scratch;

    const auto aiff = scratch / "mono.aif";
    const auto mono = makeNoise (1, 48000, 0.5f);
    // The file is written as 24-bit, so the expected samples are whatever JUCE reads back, not the
    // float noise itself; quantizing to 24 bits changes those values.
    ASSERT_TRUE (writeAudioFile (aiff, mono, 48000.0, 24));

    juce::AudioBuffer<float> out;
    // rate, bits and channels are output parameters that readWholeFile fills only on success.
    int rate = 0, bits = 0, channels = 0;
    ASSERT_TRUE (readWholeFile (basicFormats(), aiff, out, rate, bits, channels, nullptr));
    EXPECT_EQ (48000, rate);
    EXPECT_EQ (24, bits);
    EXPECT_EQ (1, channels);
    expectSameSamples (readWithJuce (aiff), out);

    // A 4096-sample read boundary falls inside this file; metadata comes back through the pointer.
    const auto wav = scratch / "stereo.wav";
    juce::StringPairArray written;
    written.set ("bwav description", "take 3");
    // 4096 * 2 + 17 frames means two full 4096-sample steps and a partial third, so the reader's
    // step boundary falls inside the file.
    ASSERT_TRUE (writeAudioFile (wav, makeNoise (2, 4096 * 2 + 17, 0.9f, 7), 44100.0, 16, written));

    juce::StringPairArray metadata;
    // A key set before the call must be gone afterwards, which shows the metadata is replaced, not
    // merged.
    metadata.set ("stale", "value");
    ASSERT_TRUE (readWholeFile (basicFormats(), wav, out, rate, bits, channels, &metadata));
    EXPECT_EQ (44100, rate);
    EXPECT_EQ (16, bits);
    EXPECT_EQ (2, channels);
    expectSameSamples (readWithJuce (wav), out);
    EXPECT_EQ (juce::String ("take 3"), metadata["bwav description"]);
    EXPECT_FALSE (metadata.containsKey ("stale"));
}

TEST (ReadWholeFile, FileWithoutSampleFramesGivesItsChannelsAndNoSamples)
{
    // A valid file of no frames is read, not refused: its output is a file of no frames too.
    ScratchFolder scratch;

    for (const auto& name : { "empty mono.wav", "empty stereo.wav", "empty stereo.aif" })
    {
        SCOPED_TRACE (name);
        // The channel count comes from the fixture's name: stereo files get 2 channels, the mono
        // one 1.
        const int wanted = juce::String (name).contains ("stereo") ? 2 : 1;
        const auto file = scratch / name;
        // A buffer of zero samples makes writeAudioFile produce a valid header with no frames.
        ASSERT_TRUE (writeAudioFile (file, juce::AudioBuffer<float> (wanted, 0), 44100.0, 24));

        // The output starts at 3 channels by 7 samples, so the expectations prove that
        // readWholeFile reshapes it to the file's channels and zero samples.
        auto out = makeNoise (3, 7, 0.5f);
        int rate = 0, bits = 0, channels = 0;
        ASSERT_TRUE (readWholeFile (basicFormats(), file, out, rate, bits, channels, nullptr));
        EXPECT_EQ (wanted, out.getNumChannels());
        EXPECT_EQ (0, out.getNumSamples());
        EXPECT_EQ (44100, rate);
        EXPECT_EQ (24, bits);
        EXPECT_EQ (wanted, channels);
    }
}

TEST (ReadWholeFile, RefusesWithoutTouchingTheBuffer)
{
    ScratchFolder scratch;

    const auto tooManyChannels = scratch / "65ch.wav";
    // 65 channels is a channel count that readWholeFile refuses. It is the first of three failing
    // inputs, beside bytes that are not audio and a file that does not exist.
    ASSERT_TRUE (writeAudioFile (tooManyChannels, makeNoise (65, 100, 0.5f), 48000.0, 16));

    const auto notAudio = scratch / "text.wav";
    ASSERT_TRUE (notAudio.replaceWithText ("this is not a wave file"));

    const auto missing = scratch / "missing.wav";

    for (const auto& file : { tooManyChannels, notAudio, missing })
    {
        auto out = makeBuffer (3, 7, [] (int c, int i)
                               { return (float) (c * 10 + i); });
        // Kept as a copy so the loop can show that a refusal leaves both the samples and the -1
        // sentinels in rate, bits and channels untouched.
        const auto before = out;
        int rate = -1, bits = -1, channels = -1;

        EXPECT_FALSE (readWholeFile (basicFormats(), file, out, rate, bits, channels, nullptr)) << file.getFileName();
        expectSameSamples (before, out);
        EXPECT_EQ (-1, rate);
        EXPECT_EQ (-1, bits);
        EXPECT_EQ (-1, channels);
    }
}

TEST (ReadWholeFile, KeepsWithinAQuarterOfTheBudget)
{
    ScratchFolder scratch;
    // The budget is pinned at 256 MB so the size limit this test probes is the same on every
    // machine.
    ScopedMemoryBudget budget (256);

    // 8 388 608 stereo samples are exactly 64 MiB of floats, a quarter of 256 MiB; 8-bit files keep
    // the fixtures small.
    const int fits = 8388608;

    // 8388608 frames x 2 channels x 4 bytes per float = 67108864 bytes = 64 MiB, exactly 256 / 4.
    // fits + 1 is one frame over, so only the first length is read.
    for (const int length : { fits, fits + 1 })
    {
        const auto file = scratch / (juce::String (length) + ".wav");
        // A spike every 100 samples: 0.5 on the left, -0.5 on the right, 0 elsewhere. These values
        // survive 8-bit quantization exactly, and fits - 8 = 8388600 is a multiple of 100, so that
        // frame holds a spike.
        ASSERT_TRUE (writeAudioFile (file, makeBuffer (2, length, [] (int c, int i)
                                                       { return (i % 100 == 0) ? (c == 0 ? 0.5f : -0.5f) : 0.0f; }),
                                     48000.0, 8));

        juce::AudioBuffer<float> out;
        int rate = 0, bits = 0, channels = 0;
        const bool read = readWholeFile (basicFormats(), file, out, rate, bits, channels, nullptr);

        if (length == fits)
        {
            ASSERT_TRUE (read);
            EXPECT_EQ (2, out.getNumChannels());
            EXPECT_EQ (fits, out.getNumSamples());
            EXPECT_EQ (0.5f, out.getSample (0, fits - 8));
            EXPECT_EQ (-0.5f, out.getSample (1, fits - 8));
        }
        else
        {
            EXPECT_FALSE (read);
            // The refused read leaves the output with no samples; here the buffer was empty to
            // begin with.
            EXPECT_EQ (0, out.getNumSamples());
        }

        // Each fixture is about 16 MiB, so it is deleted before the next length is written.
        file.deleteFile();
    }
}

TEST (ReadWholeFile, FailedReadOrCancelEmptiesTheBuffer)
{
    ScratchFolder scratch;
    const auto wav = scratch / "good.wav";
    ASSERT_TRUE (writeAudioFile (wav, makeNoise (2, 20000, 0.5f), 48000.0, 16));

    // A FLAC file with a damaged frame opens (its header is intact) and then fails its read.
    const auto flac = scratch / "damaged.flac";
    ASSERT_TRUE (writeAudioFile (flac, makeNoise (2, 48000, 0.5f), 48000.0, 16));
    ASSERT_TRUE (damageMiddleFlacFrame (flac));

    // A cancel request already stands when the file is opened, so the open fails; a damaged frame
    // fails a read after the buffer was sized.
    const struct
    {
        juce::File file;
        bool cancelled;
        int channelsAfter, samplesAfter;
    } cases[] = { { wav, true, 2, 5 }, { flac, false, 0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        auto out = makeBuffer (2, 5, [] (int, int)
                               { return 1.0f; });
        bool result = true;
        int rate = 0, bits = 0, channels = 0;

        // runOnWorker runs the read on a worker thread and, when the flag is set, asks that thread
        // to stop before the read starts.
        runOnWorker ([&]
                     { result = readWholeFile (basicFormats(), c.file, out, rate, bits, channels, nullptr); },
                     c.cancelled);

        EXPECT_FALSE (result);
        EXPECT_EQ (c.channelsAfter, out.getNumChannels());
        EXPECT_EQ (c.samplesAfter, out.getNumSamples());
    }
}

//==============================================================================
TEST (BufferPeak, LooksAtTheFirstTwoChannelsOnly)
{
    // Each case is a channel count, a sample count, the channel holding the -0.75 peak, and the
    // expected peak. Only the first two channels are measured and the peak is taken as a
    // magnitude. Four channels with a loud third therefore give 0.25 (from channels 0 and 1),
    // while a loud right channel gives 0.75.
    const struct
    {
        const char* name;
        int channels, samples, loudChannel;
        double expected;
    } cases[] = {
        { "mono", 1, 64, 0, 0.75 },
        { "stereo, loud right", 2, 64, 1, 0.75 },
        { "4 channels, loud third", 4, 64, 2, 0.25 },
        { "no samples", 2, 0, 0, 0.0 },
        { "no channels", 0, 64, 0, 0.0 },
    };

    for (const auto& c : cases)
    {
        // Every channel peaks at 0.25 except the loud one, whose negative peak is -0.75.
        const auto buffer = makeBuffer (c.channels, c.samples, [&] (int ch, int i)
                                        { return i == 10 ? (ch == c.loudChannel ? -0.75f : 0.25f) : 0.0f; });

        // Exact equality is used because the magnitudes 0.25 and 0.75 are exact in float and
        // double.
        EXPECT_EQ (c.expected, bufferPeak (buffer)) << c.name;
    }

    // Only a loud third channel: nothing in the measured ones.
    EXPECT_EQ (0.0, bufferPeak (makeBuffer (4, 8, [] (int ch, int)
                                            { return ch == 2 ? 1.0f : 0.0f; })));
}

TEST (ApplyGain, MultipliesByTheGainAsAFloat)
{
    const auto source = makeNoise (3, 1000, 0.9f);
    auto buffer = source;
    // The gain has more digits than a float holds, so the exact comparison below passes only if
    // each sample is multiplied by the gain cast to float, not in double and rounded afterwards.
    const double gain = 0.1234567890123;
    applyGain (buffer, gain);

    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (source.getSample (c, i) * (float) gain, buffer.getSample (c, i));
}

TEST (ApplyGain, LeavesClearAndEmptyBuffersAlone)
{
    auto cleared = clearFlaggedBuffer (2, 64);
    applyGain (cleared, 1000.0);
    // The flag surviving means applyGain read the cleared state and skipped the buffer instead of
    // writing zeros times 1000.
    EXPECT_TRUE (cleared.hasBeenCleared());   // no write pointer was taken
    EXPECT_TRUE (allZero (cleared));

    // Buffers with no samples or no channels must go through applyGain without failing; the check
    // afterwards only confirms the shape is unchanged.
    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 16);
    applyGain (noSamples, 2.0);
    applyGain (noChannels, 2.0);
    EXPECT_EQ (0, noSamples.getNumSamples());
}

TEST (ExtractChannel, ClampsTheChannelAndZeroesSilentSources)
{
    // The two channels hold different values, (c + 1) * 0.01 * i, so a sample shows which source
    // channel it came from.
    const auto stereo = makeBuffer (2, 50, [] (int c, int i)
                                    { return (float) (c + 1) * 0.01f * (float) i; });

    const struct
    {
        // Requested channel and the channel expected to be copied: out-of-range requests clamp, so
        // 5 takes channel 1 and -1 takes channel 0.
        int requested, expected;
    } cases[] = { { 0, 0 }, { 1, 1 }, { 5, 1 }, { -1, 0 } };

    for (const auto& c : cases)
    {
        const auto mono = extractChannel (stereo, c.requested);
        ASSERT_EQ (1, mono.getNumChannels());
        ASSERT_EQ (50, mono.getNumSamples());

        for (int i = 0; i < 50; ++i)
            ASSERT_EQ (stereo.getSample (c.expected, i), mono.getSample (0, i)) << "channel " << c.requested;
    }

    // A two-channel buffer flagged clear, and a buffer with no channels, both give one channel of
    // 40 zero samples instead of failing.
    for (const auto& silent : { clearFlaggedBuffer (2, 40), juce::AudioBuffer<float> (0, 40) })
    {
        const auto mono = extractChannel (silent, 1);
        EXPECT_EQ (1, mono.getNumChannels());
        EXPECT_EQ (40, mono.getNumSamples());
        EXPECT_TRUE (allZero (mono));
    }
}

TEST (MixPannedMono, AveragesInFloatsOrFallsBackToChannelZero)
{
    // Three channels in, but the expected mix below uses only channels 0 and 1, averaged in float
    // as (a + b) * 0.5f.
    const auto three = makeNoise (3, 300, 1.0f, 5);
    const auto mixed = mixPannedMono (three);
    ASSERT_EQ (1, mixed.getNumChannels());
    ASSERT_EQ (300, mixed.getNumSamples());

    for (int i = 0; i < 300; ++i)
        ASSERT_EQ ((three.getSample (0, i) + three.getSample (1, i)) * 0.5f, mixed.getSample (0, i));

    const auto mono = makeNoise (1, 300, 1.0f, 6);
    // A mono input is returned as its only channel, sample for sample.
    expectSameSamples (mono, mixPannedMono (mono));
    EXPECT_EQ (0, mixPannedMono (juce::AudioBuffer<float> (2, 0)).getNumSamples());
}

TEST (DownmixBlock, EveryModeOnMonoAndStereoBlocks)
{
    const auto stereo = makeNoise (2, 500, 1.0f, 11);
    const auto mono = makeNoise (1, 500, 1.0f, 12);

    // The average is computed in float, in the same order the expectations need, so the comparison
    // can be exact.
    auto average = [&] (int i)
    { return (stereo.getSample (0, i) + stereo.getSample (1, i)) * 0.5f; };

    const struct
    {
        const char* name;
        // A reference member is fine because stereo and mono outlive the cases array.
        const juce::AudioBuffer<float>& block;
        DownmixMode mode;
        // Gives the expected output at each sample index. The mono rows show that asking for the
        // right channel, or for an average, on a one-channel block falls back to channel 0.
        std::function<float (int)> expected;
    } cases[] = {
        { "stereo, left", stereo, downmixLeft, [&] (int i)
          { return stereo.getSample (0, i); } },
        { "stereo, right", stereo, downmixRight, [&] (int i)
          { return stereo.getSample (1, i); } },
        { "stereo, average", stereo, downmixAverage, average },
        { "mono, right", mono, downmixRight, [&] (int i)
          { return mono.getSample (0, i); } },
        { "mono, average", mono, downmixAverage, [&] (int i)
          { return mono.getSample (0, i); } },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> out;
        // Only the first 300 of the 500 samples are downmixed, so the output length follows the
        // count passed in, not the block's length.
        downmixBlock (c.block, out, c.mode, 300);   // only the first 300 samples
        ASSERT_EQ (1, out.getNumChannels()) << c.name;
        ASSERT_EQ (300, out.getNumSamples()) << c.name;

        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (c.expected (i), out.getSample (0, i)) << c.name << ", sample " << i;
    }
}

TEST (DownmixBlock, ReusesTheMonoBufferAndZeroesFromAClearBlock)
{
    const auto stereo = makeNoise (2, 1000, 1.0f, 3);
    juce::AudioBuffer<float> out;

    downmixBlock (stereo, out, downmixAverage, 1000);
    // The pointer is stored so later calls can show that the mono buffer is reused, not
    // reallocated.
    const float* memory = out.getReadPointer (0);

    // A shorter last block keeps the memory; a block flagged clear overwrites the stale samples.
    downmixBlock (stereo, out, downmixLeft, 400);
    // After a 400-sample block the buffer reports 400 samples but keeps the memory sized for 1000.
    EXPECT_EQ (memory, out.getReadPointer (0));
    EXPECT_EQ (400, out.getNumSamples());

    for (const auto mode : { downmixLeft, downmixRight, downmixAverage })
    {
        // Writes the right channel first so the mono buffer holds non-zero samples; the following
        // clear-flagged block must then overwrite them with zeros.
        downmixBlock (stereo, out, downmixRight, 1000);
        downmixBlock (clearFlaggedBuffer (2, 1000), out, mode, 1000);
        EXPECT_EQ (memory, out.getReadPointer (0));
        EXPECT_TRUE (allZero (out)) << "mode " << mode;
    }
}
