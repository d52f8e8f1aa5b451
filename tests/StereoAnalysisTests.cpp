/*
 * Checks the verdicts of analyseStereo and detectOneSidedStereo. A table of generated signals is
 * written as 32-bit float WAVs at 8 kHz, both analyses run on each file, and the shared verdicts
 * plus per-row measurements are compared. The analysis reports chunk counts, median correlation,
 * median side-to-mid level and the median left/right level difference, alongside dual-mono and
 * panned-mono verdicts and a pan percentage. The one-sided result carries per-channel peak and RMS
 * levels, with -999 for a level never measured. Two further tests cover a header whose rate would
 * make chunks absurdly large, and read failures and cancellation, which must set readFailed.
 */
#include "engine/StereoAnalysis.h"

#include "tests/support/AnalysisFixtures.h"
#include "tests/support/ContainerFixtures.h"
#include "tests/support/FlacFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace testsupport;

namespace
{
// 8 kHz with half-second chunks: 4000 samples a chunk, 4 chunks in the usual 16000-sample file.
constexpr double rate = 8000.0;
constexpr double chunkSeconds = 0.5;
// Correlation and side/mid limits handed to analyseStereo for the dual-mono verdict: identical
// channels pass both, while inverted channels pass on |correlation| and fail on side/mid.
constexpr double corrThreshold = 0.99;
constexpr double sideMidThresholdDb = -50.0;

/** One signal (noise at 0.3) that the cases place on the two channels. */
float signal (int i)
{
    // Made once on the first call and shared by every row, so two channels built from it are equal
    // sample for sample; indices past 16000 wrap round through the modulo.
    static const auto noise = makeNoise (1, 16000, 0.3f, 42);
    return noise.getSample (0, i % noise.getNumSamples());
}

// Decibels to linear gain: -6.02 dB gives 0.5 and -26 dB about 0.050.
float dbToGain (double db)
{
    return (float) std::pow (10.0, db / 20.0);
}

// One row of the table: generator gives each sample by channel and index for a file of channels ×
// length at 8 kHz, pannedMaxDb and skipPannedCheck go to analyseStereo, and check holds whatever a
// row needs beyond the shared verdicts.
struct StereoCase
{
    const char* name;
    int channels;
    int length;
    std::function<float (int channel, int index)> generator;
    // Largest left/right gap still called panned: 0 turns the verdict off, and a limit of 6.0
    // rejects the 6.02 dB of a half-amplitude channel while 12 accepts it.
    double pannedMaxDb;
    bool skipPannedCheck;

    // Expected verdicts.
    bool dualMono;
    bool pannedMono;
    // As the rows show, 6.02 dB apart gives 25 and 26 dB gives 100, the same for either louder
    // side; the direction is in leftLouder.
    int panPercent;
    // Expected side from detectOneSidedStereo; channelSideNone also means isOneSided must be
    // false.
    int side;

    // Further expectations of the case.
    std::function<void (const StereoAnalysis&, const OneSidedResult&)> check;
};

// For rows whose shared verdicts say enough.
const auto noFurtherChecks = [] (const StereoAnalysis&, const OneSidedResult&) {};

// Expected counts first, in gtest's expected-then-actual order; in every call here active plus
// silent equals total.
void expectChunks (const StereoAnalysis& a, int active, int silent, int total)
{
    EXPECT_EQ (active, a.activeChunks);
    EXPECT_EQ (silent, a.silentChunks);
    EXPECT_EQ (total, a.totalChunks);
}

// -999 is the level reported for a channel never measured, as for digital silence or a mono file.
void expectUnmeasured (const OneSidedResult& r)
{
    EXPECT_EQ (-999.0, r.peakLeftDb);
    EXPECT_EQ (-999.0, r.peakRightDb);
    EXPECT_EQ (-999.0, r.rmsLeftDb);
    EXPECT_EQ (-999.0, r.rmsRightDb);
}
}   // namespace

//==============================================================================
TEST (StereoAnalysis, GeneratedSignals)
{
    // The level gap of a factor of two, about 6.0206 dB.
    const double sixDb = 20.0 * std::log10 (2.0);

    const std::vector<StereoCase> cases = {
        { "identical channels", 2, 16000, [] (int, int i)
          { return signal (i); },
          12.0, false,
          true, false, 0, channelSideNone,
          [] (const StereoAnalysis& a, const OneSidedResult&)
          {
              // Side is exactly zero when the channels match, so its level against mid lies far
              // below the -50 dB limit.
              EXPECT_NEAR (1.0, a.medianCorrelation, 1e-9);
              EXPECT_LT (a.medianSideMidDb, -300.0);
              EXPECT_NEAR (0.0, a.absMedianLRDiffDb, 1e-9);
              // 16000 samples in 4000-sample chunks make four, each with signal.
              expectChunks (a, 4, 0, 4);
          } },

        { "inverted channels", 2, 16000, [] (int c, int i)
          { return c == 0 ? signal (i) : -signal (i); },
          12.0, false,
          false, false, 0, channelSideNone,
          [] (const StereoAnalysis& a, const OneSidedResult&)
          {
              EXPECT_NEAR (-1.0, a.medianCorrelation, 1e-9);   // |correlation| passes; the side/mid test fails
              // L + R is zero, so mid vanishes and side/mid goes past +300 dB.
              EXPECT_GT (a.medianSideMidDb, 300.0);
          } },

        { "inverted at half amplitude", 2, 16000, [] (int c, int i)
          { return c == 0 ? signal (i) : -0.5f * signal (i); },
          12.0, false,
          false, false, 0, channelSideNone,   // 6 dB apart, but a negative correlation is never panned
          [=] (const StereoAnalysis& a, const OneSidedResult&)
          { EXPECT_NEAR (sixDb, a.absMedianLRDiffDb, 1e-6); } },

        { "right at half amplitude", 2, 16000, [] (int c, int i)
          { return (c == 0 ? 1.0f : 0.5f) * signal (i); },
          12.0, false,
          false, true, 25, channelSideNone,
          [=] (const StereoAnalysis& a, const OneSidedResult&)
          {
              EXPECT_NEAR (1.0, a.medianCorrelation, 1e-9);
              EXPECT_NEAR (sixDb, a.absMedianLRDiffDb, 1e-6);
              EXPECT_TRUE (a.leftLouder);
              // With L = s and R = 0.5s, side/mid is (1 - 0.5)/(1 + 0.5) = 1/3, about -9.54 dB,
              // well above the -50 dB limit, so the row is not dual mono.
              EXPECT_NEAR (20.0 * std::log10 (0.5 / 1.5), a.medianSideMidDb, 1e-6);
          } },

        { "left at half amplitude", 2, 16000, [] (int c, int i)
          { return (c == 0 ? 0.5f : 1.0f) * signal (i); },
          12.0, false,
          false, true, 25, channelSideNone,
          [] (const StereoAnalysis& a, const OneSidedResult&)
          { EXPECT_FALSE (a.leftLouder); } },

        { "half amplitude, panned limit 0 (off)", 2, 16000, [] (int c, int i)
          { return (c == 0 ? 1.0f : 0.5f) * signal (i); },
          0.0, false,
          false, false, 0, channelSideNone,
          [=] (const StereoAnalysis& a, const OneSidedResult&)
          { EXPECT_NEAR (sixDb, a.absMedianLRDiffDb, 1e-6); } },

        { "half amplitude, limit below 6 dB", 2, 16000, [] (int c, int i)
          { return (c == 0 ? 1.0f : 0.5f) * signal (i); },
          6.0, false,
          false, false, 0, channelSideNone, noFurtherChecks },

        { "half amplitude, panned check skipped", 2, 16000, [] (int c, int i)
          { return (c == 0 ? 1.0f : 0.5f) * signal (i); },
          12.0, true,
          false, false, 0, channelSideNone, noFurtherChecks },

        { "0.5 dB apart", 2, 16000, [] (int c, int i)
          { return (c == 0 ? 1.0f : dbToGain (-0.5)) * signal (i); },
          12.0, false,
          false, false, 0, channelSideNone,   // below 1 dB: never panned
          [] (const StereoAnalysis& a, const OneSidedResult&)
          { EXPECT_NEAR (0.5, a.absMedianLRDiffDb, 1e-4); } },

        { "26 dB apart", 2, 16000, [] (int c, int i)
          { return (c == 0 ? dbToGain (-26.0) : 1.0f) * signal (i); },
          30.0, false,
          false, true, 100, channelSideNone, noFurtherChecks },   // 24 dB and more is 100 percent

        { "left at -20 dBFS RMS, right silent", 2, 16000,
          [] (int c, int i)
          { return c == 0 ? 0.1f * std::sqrt (2.0f) * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * i / rate) : 0.0f; },
          12.0, false, false, false, 0, channelSideLeft,
          [] (const StereoAnalysis& a, const OneSidedResult& r)
          {
              EXPECT_EQ (0.0, a.medianCorrelation);   // one flat channel
              // A sine of amplitude 0.1·√2 has RMS 0.1, that is -20 dBFS, and a peak of about
              // 0.1414, -16.99 dBFS; at 8 kHz, 100 Hz spans 80 samples, so each 4000-sample chunk
              // holds 50 whole cycles.
              EXPECT_NEAR (-20.0, r.rmsLeftDb, 0.01);
              EXPECT_NEAR (-16.99, r.peakLeftDb, 0.01);
              // The right channel is all zeros, so both of its levels are the unmeasured -999.
              EXPECT_EQ (-999.0, r.peakRightDb);
              EXPECT_EQ (-999.0, r.rmsRightDb);
          } },

        { "right loud, left silent", 2, 16000, [] (int c, int i)
          { return c == 1 ? signal (i) : 0.0f; },
          12.0, false,
          false, false, 0, channelSideRight,
          [] (const StereoAnalysis&, const OneSidedResult& r)
          {
              // Mirror of the row above: now the silent left channel reports -999.
              EXPECT_EQ (-999.0, r.peakLeftDb);
              EXPECT_EQ (-999.0, r.rmsLeftDb);
          } },

        { "-85 dBFS click on the quiet side", 2, 16000, [] (int c, int i)
          { return c == 0 ? signal (i) : (i == 9000 ? dbToGain (-85.0) : 0.0f); },
          12.0, false,
          false, false, 0, channelSideNone,   // the quiet side's peak is above -90: no verdict
          [] (const StereoAnalysis&, const OneSidedResult& r)
          {
              EXPECT_FALSE (r.isOneSided);
              // The right channel carries one sample of 10^(-85/20) among zeros, so its peak reads
              // -85 dB while its RMS stays far under -90.
              EXPECT_NEAR (-85.0, r.peakRightDb, 1e-3);
              EXPECT_LT (r.rmsRightDb, -90.0);
          } },

        { "digital silence", 2, 16000, [] (int, int)
          { return 0.0f; },
          12.0, false,
          false, false, 0, channelSideNone,
          [] (const StereoAnalysis& a, const OneSidedResult& r)
          {
              // All four chunks are silent, so correlation and side/mid both report 0 and no level
              // is taken.
              expectChunks (a, 0, 4, 4);
              EXPECT_EQ (0.0, a.medianCorrelation);
              EXPECT_EQ (0.0, a.medianSideMidDb);
              expectUnmeasured (r);
          } },

        { "a single-sample last chunk", 2, 12001, [] (int c, int i)
          { return i == 12000 ? (c == 0 ? 0.5f : -0.5f) : 0.0f; },
          12.0, false,
          false, false, 0, channelSideNone,
          [] (const StereoAnalysis& a, const OneSidedResult&)
          {
              // 12001 samples make three full chunks of 4000 and a fourth of one sample; only that
              // last sample is non-zero, so it is the one active chunk.
              expectChunks (a, 1, 3, 4);
              EXPECT_EQ (1.0, a.medianCorrelation);   // measured alone: n = 1 makes both variances 0
              // L = 0.5 and R = -0.5 give a mid of zero.
              EXPECT_GT (a.medianSideMidDb, 300.0);
          } },

        { "even count: identical chunk, then inverted chunk", 2, 8000, [] (int c, int i)
          { return (c == 1 && i >= 4000) ? -signal (i % 4000) : signal (i % 4000); },
          12.0, false,
          false, false, 0, channelSideNone,
          [] (const StereoAnalysis& a, const OneSidedResult&)
          {
              // 8000 samples are two chunks; indices wrap at 4000, so the second chunk repeats the
              // first with the right channel negated.
              expectChunks (a, 2, 0, 2);
              EXPECT_NEAR (0.0, a.medianCorrelation, 1e-9);   // the mean of 1 and -1
              // The identical chunk's side/mid and the inverted chunk's are equal in size and
              // opposite in sign, so their mean is 0 dB.
              EXPECT_NEAR (0.0, a.medianSideMidDb, 1e-6);
          } },

        { "mono file", 1, 16000, [] (int, int i)
          { return signal (i); },
          12.0, false,
          false, false, 0, channelSideNone,
          [] (const StereoAnalysis& a, const OneSidedResult& r)
          {
              // One channel gives nothing stereo to analyse: no chunks, correlation 0 and
              // unmeasured levels.
              expectChunks (a, 0, 0, 0);
              EXPECT_EQ (0.0, a.medianCorrelation);
              expectUnmeasured (r);
          } },
    };

    ScratchFolder scratch;
    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A separate file for each row, numbered in table order.
        const auto file = scratch / ("case" + juce::String (index++) + ".wav");
        ASSERT_TRUE (writeAudioFile (file, makeBuffer (c.channels, c.length, c.generator), rate, 32));   // float: exact values

        StereoAnalysis analysis;
        // Both analyses read the same file in the same 0.5 s chunks; the dual-mono limits stay
        // fixed and only the panned settings vary by row.
        analyseStereo (analysis, basicFormats(), file, c.skipPannedCheck, chunkSeconds, corrThreshold, sideMidThresholdDb, c.pannedMaxDb);
        OneSidedResult oneSided;
        detectOneSidedStereo (oneSided, basicFormats(), file, chunkSeconds);

        EXPECT_FALSE (analysis.readFailed);
        EXPECT_EQ (c.dualMono, analysis.dualMono);
        EXPECT_EQ (c.pannedMono, analysis.pannedMono);
        EXPECT_EQ (c.panPercent, analysis.panPercent);
        // Duration is samples over rate: 16000 / 8000 = 2 s, and the 12001-sample row gives
        // 1.500125 s.
        EXPECT_DOUBLE_EQ (c.length / rate, analysis.durationSeconds);

        EXPECT_FALSE (oneSided.readFailed);
        EXPECT_EQ (c.side, oneSided.side);
        // isOneSided must agree with side in every row, not only in the one-sided ones.
        EXPECT_EQ (c.side != channelSideNone, oneSided.isOneSided);

        c.check (analysis, oneSided);
    }
}

TEST (StereoAnalysis, DamagedRateHeaderIsAnalysedWithinTheFile)
{
    ScratchFolder scratch;
    const auto file = scratch / "rate.wav";
    std::vector<std::int32_t> samples (20, 0);   // left: 0, 0.25, 0.5, 0, ...; right silent

    // Interleaved frames put left at even indices; 8192 and 16384 out of 32768 are the 0.25 and
    // 0.5 listed above.
    for (int i = 0; i < 10; ++i)
        samples[(size_t) (2 * i)] = 8192 * (i % 3);

    // Two billion samples a second in the header, with only 10 frames of 16-bit data behind it.
    ASSERT_TRUE (writeBytes (file, makeWav (2, 2000000000, 16, samples)));
    // The whole file is under 100 bytes, so nothing in it can justify a large buffer.
    ASSERT_LT (file.getSize(), 100);

    // A chunk of two billion samples per second would overflow an int or ask for gigabytes; the
    // chunk is the file's 10 samples instead, and the results are those of one chunk. The limit
    // makes a large request fail here instead of succeeding on untouched pages.
    StereoAnalysis analysis;
    OneSidedResult oneSided;
    {
        // 1ull << 30 bytes, 1 GiB, held only within this block.
        ScopedAddressSpaceLimit limit (1ull << 30);
        // 3 s at the header's rate is six billion samples a chunk, more than any int holds.
        EXPECT_NO_THROW (analyseStereo (analysis, basicFormats(), file, false, 3.0, corrThreshold, sideMidThresholdDb, 12.0));
        EXPECT_NO_THROW (detectOneSidedStereo (oneSided, basicFormats(), file, 3.0));
    }

    EXPECT_FALSE (analysis.readFailed);
    EXPECT_EQ (1, analysis.totalChunks);
    EXPECT_EQ (1, analysis.activeChunks);
    // 10 frames at 2e9 Hz last 5 ns.
    EXPECT_DOUBLE_EQ (10.0 / 2.0e9, analysis.durationSeconds);

    EXPECT_FALSE (oneSided.readFailed);
    // Left holds the only non-zero samples, so left is the one-sided verdict.
    EXPECT_EQ (channelSideLeft, oneSided.side);
}

TEST (StereoAnalysis, ReadFailuresAndCancelSetReadFailed)
{
    ScratchFolder scratch;
    // One second of stereo noise at 48 kHz; the 0.25 s chunks below are 12000 samples each.
    const auto signalBuffer = makeNoise (2, 48000, 0.5f);

    const auto good = scratch / "good.wav";
    ASSERT_TRUE (writeAudioFile (good, signalBuffer, 48000.0, 16));

    const auto flac = scratch / "damaged.flac";
    ASSERT_TRUE (writeAudioFile (flac, signalBuffer, 48000.0, 16));
    ASSERT_TRUE (damageMiddleFlacFrame (flac));

    const auto truncated = scratch / "truncated.wav";
    ASSERT_TRUE (writeAudioFile (truncated, signalBuffer, 48000.0, 16));
    ASSERT_TRUE (truncateFile (truncated, 30000));   // the data chunk no longer fits

    // Four ways to fail: a file that does not exist, a WAV cut short, a damaged FLAC and a good
    // file whose worker is cancelled.
    const struct
    {
        juce::File file;
        bool cancelled;
    } cases[] = { { scratch / "missing.wav", false }, { truncated, false }, { flac, false }, { good, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName() + (c.cancelled ? " (cancelled)" : ""));
        StereoAnalysis analysis;
        OneSidedResult oneSided;

        runOnWorker ([&]
                     {
            analyseStereo (analysis, basicFormats(), c.file, false, 0.25, corrThreshold, sideMidThresholdDb, 12.0);
            detectOneSidedStereo (oneSided, basicFormats(), c.file, 0.25); },
                     c.cancelled);

        // Every failure, cancellation included, must come out as readFailed with no verdict, no
        // active chunk and no side.
        EXPECT_TRUE (analysis.readFailed);
        EXPECT_FALSE (analysis.dualMono);
        EXPECT_EQ (0, analysis.activeChunks);
        EXPECT_TRUE (oneSided.readFailed);
        EXPECT_EQ (channelSideNone, oneSided.side);
    }
}
