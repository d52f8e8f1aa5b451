/*
 * Round-trips one two-channel ramp through the shared fixture writer as WAV, AIFF and FLAC at 48
 * kHz and 16 bits, then reads each file back with JUCE and checks its shape, rate, bit depth and
 * every sample.
 */
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

// The fixture writers themselves: what they write, JUCE reads back.
TEST (SignalFixtures, WrittenFilesReadBackInEveryContainer)
{
    testsupport::ScratchFolder dir;
    // Channel 0 ramps up to 99/128 and channel 1 is its negation, so a swapped or sign-flipped
    // channel fails.
    const auto source = testsupport::makeBuffer (2, 1000, [] (int c, int i)
                                                 { return (c == 0 ? 1.0f : -1.0f) * (float) (i % 100) / 128.0f; });

    for (auto name : { "a.wav", "a.aiff", "a.flac" })
    {
        const auto file = dir / name;
        ASSERT_TRUE (testsupport::writeAudioFile (file, source, 48000.0, 16));

        double rate = 0;
        int bits = 0;
        const auto back = testsupport::readWithJuce (file, &rate, &bits);
        ASSERT_EQ (back.getNumChannels(), 2) << name;
        ASSERT_EQ (back.getNumSamples(), 1000) << name;
        EXPECT_EQ (rate, 48000.0);
        EXPECT_EQ (bits, 16);

        // The tolerance is one 16-bit quantisation step, 1/32768.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1000; ++i)
                ASSERT_NEAR (back.getSample (c, i), source.getSample (c, i), 1.0 / 32768) << name;
    }
}
