#include "engine/StereoAnalysis.h"

#include "engine/BufferOps.h"
#include "engine/CheckedReader.h"
#include "engine/LevelConstants.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
/** Reads a two-channel file from start to end in chunks of chunkLength samples (the last holds
    what is left), in reads of at most maxSamplesPerRead. After every read, consume (left, right, n)
    sees the samples just read, while they are still in the cache; after every chunk, endChunk()
    runs. Returns false when a read fails or the thread is asked to exit (polled before every read
    and after every chunk).
*/
template <typename Consume, typename EndChunk>
bool readInChunks (juce::AudioFormatReader& reader, int chunkLength, Consume&& consume, EndChunk&& endChunk)
{
    const juce::int64 length = reader.lengthInSamples;
    // Each read is consumed as it lands, so the buffer holds one read, not a chunk: a header's
    // absurd rate cannot ask for gigabytes.
    juce::AudioBuffer<float> landing (2, std::min (chunkLength, maxSamplesPerRead));

    for (juce::int64 chunkStart = 0; chunkStart < length; chunkStart += chunkLength)
    {
        const int chunkSamples = (int) std::min<juce::int64> (chunkLength, length - chunkStart);

        for (int done = 0; done < chunkSamples;)
        {
            if (juce::Thread::currentThreadShouldExit())
                return false;

            const int n = std::min (maxSamplesPerRead, chunkSamples - done);
            float* destinations[2] = { landing.getWritePointer (0), landing.getWritePointer (1) };

            if (! reader.read (destinations, 2, chunkStart + done, n))
                return false;

            consume (destinations[0], destinations[1], n);
            done += n;
        }

        endChunk (chunkSamples);

        if (juce::Thread::currentThreadShouldExit())
            return false;
    }

    return true;
}

/** The median of the values: the middle one of a sorted copy, or the mean of the two middle ones. */
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const size_t mid = values.size() / 2;

    if (values.size() % 2 == 1)
        return values[mid];

    return (values[mid - 1] + values[mid]) * 0.5;
}

/** 20 x log10 (linear), or -999 when the value is not positive. */
double levelDb (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : unmeasuredLevelDb;
}

/** The running sums of one chunk of analyseStereo. */
struct ChunkSums
{
    double sumL = 0, sumR = 0, sumLL = 0, sumRR = 0, sumLR = 0, sumMid2 = 0, sumSide2 = 0, peak = 0;
};

/** Running peaks and sums of squares of the two channels of detectOneSidedStereo. */
struct ChannelLevels
{
    double peakLeft = 0, peakRight = 0, squaresLeft = 0, squaresRight = 0;
};

// The two loops below run over every sample of every stereo file twice per preflight. Each sum is
// taken in sample order, exactly as a plain loop would; with SSE2 the left and right halves of
// each pair of sums share one register, which halves the arithmetic without changing any result.
// They are kept out of line and work on local copies: inlined into the chunk loop, the compiler
// keeps the sums in memory and the loop runs several times slower.

/** Adds n more samples to the sums. */
[[gnu::noinline]] void addToSums (ChunkSums& s, const float* left, const float* right, int n) noexcept
{
    constexpr double halfRoot2 = 0.7071067811865475;

#if defined(__SSE2__)
    const __m128d scale = _mm_set1_pd (halfRoot2);
    const __m128d negateHigh = _mm_set_pd (-0.0, 0.0);
    const __m128d absMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));

    __m128d sums = _mm_set_pd (s.sumR, s.sumL);        // [L, R]
    __m128d squares = _mm_set_pd (s.sumRR, s.sumLL);   // [L², R²]
    __m128d midSide = _mm_set_pd (s.sumSide2, s.sumMid2);
    __m128d cross = _mm_set_sd (s.sumLR);
    __m128d peaks = _mm_set1_pd (s.peak);

    for (int i = 0; i < n; ++i)
    {
        const __m128d lr = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)));
        const __m128d rr = _mm_unpackhi_pd (lr, lr);

        sums = _mm_add_pd (sums, lr);
        squares = _mm_add_pd (squares, _mm_mul_pd (lr, lr));
        cross = _mm_add_sd (cross, _mm_mul_sd (lr, rr));

        // [l + r, l + (-r)] = [l + r, l - r], then [mid, side].
        const __m128d ms = _mm_mul_pd (_mm_add_pd (_mm_unpacklo_pd (lr, lr), _mm_xor_pd (rr, negateHigh)), scale);
        midSide = _mm_add_pd (midSide, _mm_mul_pd (ms, ms));
        peaks = _mm_max_pd (_mm_and_pd (lr, absMask), peaks);
    }

    double out[2];
    _mm_storeu_pd (out, sums);
    s.sumL = out[0];
    s.sumR = out[1];
    _mm_storeu_pd (out, squares);
    s.sumLL = out[0];
    s.sumRR = out[1];
    _mm_storeu_pd (out, midSide);
    s.sumMid2 = out[0];
    s.sumSide2 = out[1];
    s.sumLR = _mm_cvtsd_f64 (cross);
    _mm_storeu_pd (out, peaks);
    s.peak = std::max (out[0], out[1]);
#else
    double sL = s.sumL, sR = s.sumR, sLL = s.sumLL, sRR = s.sumRR, sLR = s.sumLR, sM = s.sumMid2, sS = s.sumSide2, pk = s.peak;

    for (int i = 0; i < n; ++i)
    {
        const double l = left[i];
        const double r = right[i];
        const double mid = (l + r) * halfRoot2;
        const double side = (l - r) * halfRoot2;

        sL += l;
        sR += r;
        sLL += l * l;
        sRR += r * r;
        sLR += l * r;
        sM += mid * mid;
        sS += side * side;
        pk = std::max (pk, std::max (std::abs (l), std::abs (r)));
    }

    s = { sL, sR, sLL, sRR, sLR, sM, sS, pk };
#endif
}

/** Adds n more samples to the peaks and sums of squares. */
[[gnu::noinline]] void addToLevels (ChannelLevels& s, const float* left, const float* right, int n) noexcept
{
#if defined(__SSE2__)
    const __m128d absMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    __m128d peaks = _mm_set_pd (s.peakRight, s.peakLeft);
    __m128d squares = _mm_set_pd (s.squaresRight, s.squaresLeft);

    for (int i = 0; i < n; ++i)
    {
        const __m128d lr = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)));
        squares = _mm_add_pd (squares, _mm_mul_pd (lr, lr));
        peaks = _mm_max_pd (_mm_and_pd (lr, absMask), peaks);
    }

    double out[2];
    _mm_storeu_pd (out, peaks);
    s.peakLeft = out[0];
    s.peakRight = out[1];
    _mm_storeu_pd (out, squares);
    s.squaresLeft = out[0];
    s.squaresRight = out[1];
#else
    double pl = s.peakLeft, pr = s.peakRight, a = s.squaresLeft, b = s.squaresRight;

    for (int i = 0; i < n; ++i)
    {
        const double l = left[i], r = right[i];
        a += l * l;
        b += r * r;
        pl = std::max (pl, std::abs (l));
        pr = std::max (pr, std::abs (r));
    }

    s = { pl, pr, a, b };
#endif
}
/** The per-chunk values whose medians decide the verdicts. */
struct ChunkMeasures
{
    std::vector<double> correlations, sideMids, differences;
};

/** Measures one finished chunk of n samples, or counts it as silent. */
void measureChunk (const ChunkSums& s, int chunkSamples, StereoAnalysis& result, ChunkMeasures& m)
{
    ++result.totalChunks;

    const double n = chunkSamples;
    const double rmsMid = std::sqrt (s.sumMid2 / n);

    if (! (s.peak > silenceGateLinear || rmsMid > silenceGateLinear))
    {
        ++result.silentChunks;
        return;
    }

    const double meanL = s.sumL / n, meanR = s.sumR / n;
    const double meanLL = s.sumLL / n, meanRR = s.sumRR / n, meanLR = s.sumLR / n;
    const double varL = meanLL - meanL * meanL;
    const double varR = meanRR - meanR * meanR;
    constexpr double flatVariance = 1e-12;

    double correlation;

    if (varL < flatVariance && varR < flatVariance)
        correlation = 1.0;
    else if (varL < flatVariance || varR < flatVariance)
        correlation = 0.0;
    else
        correlation = juce::jlimit (-1.0, 1.0, (meanLR - meanL * meanR) / (std::sqrt (varR) * std::sqrt (varL) + 1e-12));

    // 1e-20 keeps the logarithms finite for a channel (or a mid or side) of pure zeros.
    const double rmsSide = std::sqrt (s.sumSide2 / n);
    const double ratio = (rmsSide + 1e-20) / (rmsMid + 1e-20);
    const double sideMidDb = ratio > 0.0 ? 20.0 * std::log10 (ratio) : unmeasuredLevelDb;
    const double differenceDb = 20.0 * std::log10 (std::sqrt (meanLL) + 1e-20)
                                - 20.0 * std::log10 (std::sqrt (meanRR) + 1e-20);

    if (! std::isnan (correlation))
        m.correlations.push_back (correlation);

    if (! std::isnan (sideMidDb))
        m.sideMids.push_back (sideMidDb);

    if (! std::isnan (differenceDb))
        m.differences.push_back (differenceDb);
}

/** The medians and, from them, the dual-mono and panned-mono verdicts. */
void decideVerdicts (StereoAnalysis& result, ChunkMeasures& m, bool skipPannedCheck, double corrThreshold,
                     double sideMidThresholdDb, double pannedMaxDiffDb)
{
    if (m.correlations.empty() || m.sideMids.empty())
        return;

    result.medianCorrelation = median (m.correlations);
    result.medianSideMidDb = median (m.sideMids);
    result.activeChunks = (int) m.correlations.size();

    if (! m.differences.empty())
    {
        const double medianDifference = median (m.differences);
        result.absMedianLRDiffDb = std::abs (medianDifference);
        result.leftLouder = medianDifference >= 0.0;
    }

    // The dual-mono test takes the correlation by its size; the panned test below wants it positive.
    result.dualMono = result.medianSideMidDb <= sideMidThresholdDb
                      && corrThreshold <= std::abs (result.medianCorrelation);

    if (pannedMaxDiffDb > 0.0 && ! skipPannedCheck && result.medianCorrelation >= corrThreshold)
    {
        // Below 1 dB the levels are too close to call it panned.
        if (result.absMedianLRDiffDb >= 1.0 && result.absMedianLRDiffDb <= pannedMaxDiffDb)
        {
            result.pannedMono = true;
            // 24 dB and more counts as fully panned.
            result.panPercent = (int) juce::jlimit (1LL, 100LL, (long long) std::llround (result.absMedianLRDiffDb / 24.0 * 100.0));
        }
    }
}
}   // namespace

//==============================================================================
void analyseStereo (StereoAnalysis& result, juce::AudioFormatManager& formats, const juce::File& file,
                    bool skipPannedCheck, double chunkSeconds, double corrThreshold,
                    double sideMidThresholdDb, double pannedMaxDiffDb)
{
    result = StereoAnalysis {};
    auto reader = openCheckedReader (formats, file);

    if (reader == nullptr)
    {
        result.readFailed = true;
        return;
    }

    const double rate = reader->sampleRate;
    const juce::int64 length = reader->lengthInSamples;
    result.durationSeconds = rate > 0.0 ? (double) length / rate : 0.0;

    if (reader->numChannels != 2 || length <= 0 || ! (rate > 0.0))
        return;

    ChunkMeasures measures;
    ChunkSums sums;

    auto endChunk = [&] (int chunkSamples)
    {
        measureChunk (sums, chunkSamples, result, measures);
        sums = {};
    };

    const int chunkLength = boundedBlockLength (rate, chunkSeconds, length);
    const bool completed = readInChunks (
        *reader, chunkLength,
        [&] (const float* l, const float* r, int n)
        { addToSums (sums, l, r, n); },
        endChunk);
    reader.reset();

    if (! completed)
    {
        result.readFailed = true;
        return;
    }

    decideVerdicts (result, measures, skipPannedCheck, corrThreshold, sideMidThresholdDb, pannedMaxDiffDb);
}

//==============================================================================
void detectOneSidedStereo (OneSidedResult& result, juce::AudioFormatManager& formats,
                           const juce::File& file, double chunkSeconds)
{
    result = OneSidedResult {};
    auto reader = openCheckedReader (formats, file);

    if (reader == nullptr)
    {
        result.readFailed = true;
        return;
    }

    const double rate = reader->sampleRate;
    const juce::int64 length = reader->lengthInSamples;

    if (reader->numChannels != 2 || length <= 0 || ! (rate > 0.0))
        return;

    ChannelLevels levels;
    auto consume = [&] (const float* l, const float* r, int n)
    { addToLevels (levels, l, r, n); };

    const int chunkLength = boundedBlockLength (rate, chunkSeconds, length);
    const bool completed = readInChunks (*reader, chunkLength, consume, [] (int) {});
    reader.reset();

    if (! completed)
    {
        result.readFailed = true;
        return;
    }

    const double total = (double) std::max<juce::int64> (1, length);
    result.peakLeftDb = levelDb (levels.peakLeft);
    result.peakRightDb = levelDb (levels.peakRight);
    result.rmsLeftDb = levelDb (std::sqrt (levels.squaresLeft / total));
    result.rmsRightDb = levelDb (std::sqrt (levels.squaresRight / total));

    // A carrying side must be above -80 dBFS in peak and RMS, a silent one at or below -90 in both.
    constexpr double carryingDb = -80.0;
    constexpr double silentDb = -90.0;

    auto carries = [&] (double peakDb, double rmsDb)
    { return peakDb > carryingDb && rmsDb > carryingDb; };
    auto silent = [&] (double peakDb, double rmsDb)
    { return peakDb <= silentDb && rmsDb <= silentDb; };

    if (carries (result.peakLeftDb, result.rmsLeftDb) && silent (result.peakRightDb, result.rmsRightDb))
    {
        result.isOneSided = true;
        result.side = channelSideLeft;
    }
    else if (carries (result.peakRightDb, result.rmsRightDb) && silent (result.peakLeftDb, result.rmsLeftDb))
    {
        result.isOneSided = true;
        result.side = channelSideRight;
    }
}
