#include "engine/Resampler.h"

#include "engine/BufferOps.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <numeric>
#include <vector>

namespace
{
using testsupport::sameBits;
using Buffer = juce::AudioBuffer<float>;

/** The windowed-sinc conversion written out as plainly as possible: one kernel row per output,
    computed afresh, summed tap by tap. The engine's version must agree to float rounding. */
Buffer referenceDownward (const Buffer& in, int sourceRate, int targetRate)
{
    const double pi = juce::MathConstants<double>::pi;
    const auto length = (long long) in.getNumSamples();
    const double ratio = (double) sourceRate / targetRate;
    const auto hw = (long long) std::ceil (192.0 * ratio);
    const long long taps = 2 * hw + 2;
    const double fc = 0.475 / ratio;
    const int n = (int) std::max (1LL, std::llround ((double) targetRate / sourceRate * (double) length));

    Buffer out (in.getNumChannels(), n);
    std::vector<double> row ((size_t) taps);

    for (int i = 0; i < n; ++i)
    {
        const long long position = (long long) i * sourceRate;
        const long long q = position / targetRate;
        const double frac = (double) (position % targetRate) / targetRate;
        double sum = 0.0;

        for (long long j = 0; j < taps; ++j)
        {
            const double x = (double) j - (double) hw - frac;
            double weight = 0.0;

            if (std::abs (x) <= (double) hw)
            {
                const double s = x == 0.0 ? 2.0 * fc : std::sin (2.0 * pi * fc * x) / (pi * x);
                const double a = pi * x / (double) hw;
                weight = s * (0.35875 + 0.48829 * std::cos (a) + 0.14128 * std::cos (2 * a) + 0.01168 * std::cos (3 * a));
            }

            row[(size_t) j] = weight;
            sum += weight;
        }

        for (auto& w : row)
            w /= sum;

        for (int c = 0; c < in.getNumChannels(); ++c)
        {
            double acc = 0.0;

            for (long long j = 0; j < taps; ++j)
                acc += (double) in.getSample (c, (int) std::clamp (q - hw + j, 0LL, length - 1)) * row[(size_t) j];

            out.setSample (c, i, (float) acc);
        }
    }

    return out;
}

/** The upward conversion as first written: the whole channel copied with its final value repeated
    after it, fed to the interpolator in runs of 4096 outputs. The engine reads the input where it
    is and must give the same bits. */
Buffer referenceUpward (const Buffer& in, int sourceRate, int targetRate)
{
    const int length = in.getNumSamples();
    const int n = (int) std::max (1LL, std::llround ((double) targetRate / sourceRate * (double) length));
    Buffer out (in.getNumChannels(), n);

    for (int c = 0; c < in.getNumChannels(); ++c)
    {
        std::vector<float> work ((size_t) length + 9, in.getSample (c, length - 1));
        std::copy (in.getReadPointer (c), in.getReadPointer (c) + length, work.begin());
        juce::LagrangeInterpolator interpolator;
        long long consumed = 0;

        for (int done = 0; done < n; done += 4096)
        {
            const int run = std::min (4096, n - done);
            const int left = (int) std::max (1LL, length + 8 - consumed);
            consumed += interpolator.process ((double) sourceRate / targetRate, work.data() + consumed,
                                              out.getWritePointer (c) + done, run, left, 0);
        }
    }

    return out;
}

struct SumPath
{
    ResamplerSums kind;
    const char* name;
};

/** The summing paths this processor runs; says which it cannot. */
std::vector<SumPath> sumPathsHere()
{
    std::vector<SumPath> paths;

    for (const auto& path : { SumPath { ResamplerSums::plain, "plain" }, SumPath { ResamplerSums::avx2, "AVX2" },
                              SumPath { ResamplerSums::avx512, "AVX-512" } })
    {
        if (forceResamplerSumsForTests (path.kind))
            paths.push_back (path);
        else
            std::cout << path.name << " sums: not run, this processor lacks them\n";
    }

    return paths;
}

/** Gives back the program's own sums and thread count however a test ends, for the tests after it. */
struct RestoreResamplerChoices
{
    ~RestoreResamplerChoices()
    {
        forceResamplerSumsForTests (ResamplerSums::automatic);
        forceResamplerThreadsForTests (0);
    }
};

float maxDifference (const Buffer& a, const Buffer& b)
{
    float worst = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return worst;
}

/** The amplitude of the component at `frequency` over samples [from, to), by correlation with a
    sine and a cosine (the range holds whole periods closely enough for the tolerances here). */
double amplitudeAt (const Buffer& buffer, int channel, double sampleRate, double frequency, int from, int to)
{
    double re = 0.0, im = 0.0;

    for (int i = from; i < to; ++i)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate;
        re += buffer.getSample (channel, i) * std::cos (phase);
        im += buffer.getSample (channel, i) * std::sin (phase);
    }

    return 2.0 * std::sqrt (re * re + im * im) / (to - from);
}

double rms (const Buffer& buffer, int channel, int from, int to)
{
    double sum = 0.0;

    for (int i = from; i < to; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);

    return std::sqrt (sum / (to - from));
}
}   // namespace

//==============================================================================
TEST (Resampler, EqualOrNonPositiveRatesGiveACopy)
{
    const auto input = testsupport::makeNoise (2, 1000, 0.8f);

    for (const auto& [from, to] : std::vector<std::pair<int, int>> { { 44100, 44100 }, { 44100, 0 }, { 0, 48000 }, { -48000, 44100 }, { 48000, -1 } })
    {
        SCOPED_TRACE (juce::String (from) + " -> " + juce::String (to));
        const auto out = resampleBuffer (input, from, to);
        ASSERT_EQ (out.getNumChannels(), 2);
        ASSERT_EQ (out.getNumSamples(), 1000);
        EXPECT_EQ (maxDifference (out, input), 0.0f);
    }
}

TEST (Resampler, OutputLengthsFollowTheRateRatio)
{
    struct Case
    {
        int length, from, to, expected;
    };

    for (const auto& c : { Case { 1, 44100, 48000, 1 },    // llround (1.088) = 1
                           Case { 1, 48000, 44100, 1 },    // 0.91875 rounds to 1
                           Case { 1, 192000, 44100, 1 },   // 0.23 would round to 0: at least 1
                           Case { 3, 48000, 44100, 3 },    // 2.75625
                           Case { 48000, 48000, 44100, 44100 },
                           Case { 44100, 44100, 48000, 48000 },
                           Case { 1001, 96000, 48000, 501 },   // 500.5 rounds away from zero
                           Case { 4410, 44100, 192000, 19200 } })
    {
        SCOPED_TRACE (juce::String (c.length) + " samples " + juce::String (c.from) + " -> " + juce::String (c.to));
        const auto out = resampleBuffer (testsupport::makeNoise (3, c.length, 0.5f), c.from, c.to);
        EXPECT_EQ (out.getNumChannels(), 3);
        EXPECT_EQ (out.getNumSamples(), c.expected);
    }
}

TEST (Resampler, RefusesWhatItCannotHold)
{
    EXPECT_EQ (resampleBuffer (Buffer(), 48000, 44100).getNumChannels(), 0);        // no channels
    EXPECT_EQ (resampleBuffer (Buffer (2, 0), 48000, 44100).getNumChannels(), 0);   // no samples

    // 1 MiB of budget holds (2 x 60000 + 55125) x 4 bytes = 0.67 MiB, but not twice that.
    setMemoryBudgetForTests (1);
    EXPECT_EQ (resampleBuffer (testsupport::makeNoise (1, 60000, 0.5f), 48000, 44100).getNumSamples(), 55125);
    EXPECT_EQ (resampleBuffer (testsupport::makeNoise (2, 60000, 0.5f), 48000, 44100).getNumChannels(), 0);
    EXPECT_EQ (resampleBuffer (testsupport::makeNoise (1, 60000, 0.5f), 44100, 192000).getNumChannels(), 0);
    setMemoryBudgetForTests (0);
}

TEST (Resampler, ConstantStaysConstantToTheEnds)
{
    const auto input = testsupport::makeBuffer (2, 5000, [] (int, int)
                                                { return 0.5f; });

    for (const auto& [from, to] : std::vector<std::pair<int, int>> { { 48000, 44100 }, { 96000, 48000 }, { 192000, 44100 }, { 44101, 44100 } })
    {
        SCOPED_TRACE (juce::String (from) + " -> " + juce::String (to));
        const auto out = resampleBuffer (input, from, to);
        ASSERT_GT (out.getNumSamples(), 0);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (c, i), 0.5f, 1.0e-6f) << "channel " << c << " sample " << i;
    }

    // Upward, the interpolator ramps in from its silent history over its first five or six
    // samples, then holds the value to the very last sample (the end is padded with the final
    // value, not with silence).
    const auto up = resampleBuffer (input, 44100, 48000);
    ASSERT_EQ (up.getNumSamples(), 5442);
    EXPECT_LT (up.getSample (0, 0), 0.5f);

    for (int i = 6; i < up.getNumSamples(); ++i)
        ASSERT_NEAR (up.getSample (1, i), 0.5f, 1.0e-6f) << "sample " << i;
}

TEST (Resampler, DownwardMatchesThePlainDefinitionOnEverySumPath)
{
    // 147 phases in a table; one phase (frac always 0); a phase count too large for the table, so
    // rows are recomputed per output; and an input shorter than the kernel, clamped at both ends.
    // Mono and stereo take the one-channel and the two-channel sums, three channels both.
    struct Case
    {
        int from, to, length;
    };
    const Case cases[] = { { 48000, 44100, 3000 }, { 96000, 48000, 3000 }, { 44101, 44100, 1200 }, { 88200, 44100, 100 }, { 192000, 44100, 9 } };

    const auto paths = sumPathsHere();
    const RestoreResamplerChoices restore;

    for (const int channels : { 1, 2, 3 })
    {
        for (const auto& c : cases)
        {
            const auto input = testsupport::makeNoise (channels, c.length, 0.9f, 7);
            const auto expected = referenceDownward (input, c.from, c.to);

            for (const auto& path : paths)
            {
                SCOPED_TRACE (juce::String (path.name) + ", " + juce::String (channels) + " channels, "
                              + juce::String (c.from) + " -> " + juce::String (c.to));
                ASSERT_TRUE (forceResamplerSumsForTests (path.kind));
                const auto out = resampleBuffer (input, c.from, c.to);

                ASSERT_EQ (out.getNumChannels(), channels);
                ASSERT_EQ (out.getNumSamples(), expected.getNumSamples());
                // Both sum in double; the stored floats may differ by one rounding step at most.
                EXPECT_LE (maxDifference (out, expected), 1.2e-7f);
            }
        }
    }

    EXPECT_TRUE (forceResamplerSumsForTests (ResamplerSums::automatic));
    EXPECT_FALSE (paths.empty());   // the plain sums run everywhere
}

TEST (Resampler, DownwardCutOffKeepsTheBandAndRemovesWhatWouldAlias)
{
    // 48 kHz -> 44.1 kHz puts the cut-off at 20947.5 Hz.
    constexpr int length = 48000;
    const auto pass = resampleBuffer (testsupport::makeSine (1, length, 48000.0, 1000.0, 0.5f), 48000, 44100);
    ASSERT_EQ (pass.getNumSamples(), 44100);
    EXPECT_NEAR (amplitudeAt (pass, 0, 44100.0, 1000.0, 2205, 44100 - 2205), 0.5, 0.5e-4);

    const auto stop = resampleBuffer (testsupport::makeSine (1, length, 48000.0, 22050.0, 0.5f), 48000, 44100);
    const double attenuationDb = 20.0 * std::log10 (rms (stop, 0, 2205, 44100 - 2205) / (0.5 / std::sqrt (2.0)));
    std::cout << "22050 Hz through 48000 -> 44100: " << attenuationDb << " dB\n";
    EXPECT_LT (attenuationDb, -80.0);
}

TEST (Resampler, UpwardKeepsASineAtItsFrequencyAndLevel)
{
    const auto out = resampleBuffer (testsupport::makeSine (2, 44100, 44100.0, 1000.0, 0.5f), 44100, 48000);
    ASSERT_EQ (out.getNumSamples(), 48000);

    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (amplitudeAt (out, c, 48000.0, 1000.0, 2400, 48000 - 2400), 0.5, 1.0e-3);
}

TEST (Resampler, ManyThreadsGiveTheBitsOfOneOnEverySumPath)
{
    // Downward: 147 phases in a table over several blocks, the last one short; one phase; and rows
    // recomputed for every output, each output a block of its own. Upward (a channel per thread):
    // inputs that end inside the first run of the interpolator, just after it, and after many.
    // Mono takes the one-channel sums, stereo the two-channel sums, three channels both.
    struct Case
    {
        int from, to, length;
    };
    const Case cases[] = { { 48000, 44100, 30011 }, { 96000, 48000, 24583 }, { 44101, 44100, 2001 }, { 44100, 48000, 5 }, { 44100, 48000, 4099 }, { 22050, 96000, 20011 } };

    const auto paths = sumPathsHere();
    const RestoreResamplerChoices restore;

    for (const int channels : { 1, 2, 3 })
    {
        for (const auto& c : cases)
        {
            const auto input = testsupport::makeNoise (channels, c.length, 0.9f, 11);

            for (const auto& path : paths)
            {
                SCOPED_TRACE (juce::String (path.name) + ", " + juce::String (channels) + " channels, "
                              + juce::String (c.length) + " samples " + juce::String (c.from) + " -> " + juce::String (c.to));
                ASSERT_TRUE (forceResamplerSumsForTests (path.kind));
                forceResamplerThreadsForTests (1);
                const auto oneThread = resampleBuffer (input, c.from, c.to);
                ASSERT_GT (oneThread.getNumSamples(), 0);

                if (c.to > c.from)
                {
                    EXPECT_TRUE (sameBits (oneThread, referenceUpward (input, c.from, c.to)));
                }

                for (const int threads : { 2, 3, 8 })
                {
                    forceResamplerThreadsForTests (threads);
                    EXPECT_TRUE (sameBits (resampleBuffer (input, c.from, c.to), oneThread)) << threads << " threads";
                }
            }
        }
    }
}

TEST (Resampler, StopInTheMiddleReachesEveryThread)
{
    // Long conversions of each kind, on one thread, on four and on the program's own choice; the
    // exit flag is raised 20 ms after each starts, long before any could finish. One case is a
    // single kernel row of millions of taps (too large to share: one thread only), whose hundreds
    // of MiB of row and window are set up before the first check. The last case recomputes a
    // 3844-tap row for every output, minutes of processor time in all: a thread that missed the
    // stop would hold the call far past the deadline.
    struct Case
    {
        int channels, length, from, to;
        bool shared;
        int deadlineMs;
    };
    const RestoreResamplerChoices restore;

    for (const auto& c : { Case { 2, 48000 * 120, 48000, 44100, true, 60000 }, Case { 2, 44100 * 120, 44100, 48000, true, 60000 },
                           Case { 1, 48000 * 4, 48000, 1, false, 60000 }, Case { 1, 6000000, 441001, 44100, true, 60000 } })
    {
        const auto input = testsupport::makeNoise (c.channels, c.length, 0.5f);

        for (const int threads : c.shared ? std::vector<int> { 1, 4, 0 } : std::vector<int> { 1 })
        {
            SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to) + ", threads " + juce::String (threads));
            forceResamplerThreadsForTests (threads);
            Buffer out (1, 1);

            ASSERT_TRUE (testsupport::runOnThread ([&]
                                                   { out = resampleBuffer (input, c.from, c.to); },
                                                   20, c.deadlineMs));
            EXPECT_EQ (out.getNumChannels(), 0);
            EXPECT_EQ (out.getNumSamples(), 0);
        }
    }

    // Already asked to exit when called: nothing is done, not even the copy.
    Buffer out (1, 1);
    ASSERT_TRUE (testsupport::runOnThread ([&]
                                           {
        juce::Thread::getCurrentThread()->signalThreadShouldExit();
        out = resampleBuffer (testsupport::makeNoise (1, 100, 0.5f), 48000, 48000); }));
    EXPECT_EQ (out.getNumChannels(), 0);
}
