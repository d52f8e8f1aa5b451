#include "engine/Resampler.h"

#include "engine/BufferOps.h"

#include <cmath>
#if defined(__x86_64__)
    #include <immintrin.h>
#endif
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

namespace
{
using Buffer = juce::AudioBuffer<float>;

constexpr int outputsPerCancelCheck = 256;
constexpr juce::int64 tapsPerCancelCheck = 4096;

bool cancelRequested()
{
    return juce::Thread::currentThreadShouldExit();
}

//==============================================================================
// The inner sums of the low-pass: sum of x[j] * w[j] in double, for one channel or for two
// channels against the same kernel row (the row is then read once for both). The vector versions
// keep several partial sums and add them at the end; the order of the additions differs from a
// plain loop only within double rounding, far below the float that the result is stored as.
double dotProductPlain (const double* x, const double* w, int n) noexcept
{
    double sum = 0.0;

    for (int j = 0; j < n; ++j)
        sum += x[j] * w[j];

    return sum;
}

void dotProductPairPlain (const double* x0, const double* x1, const double* w, int n, double& sum0, double& sum1) noexcept
{
    sum0 = dotProductPlain (x0, w, n);
    sum1 = dotProductPlain (x1, w, n);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__ ((target ("avx2,fma")))
double horizontalSum (__m256d v) noexcept
{
    const __m128d pair = _mm_add_pd (_mm256_castpd256_pd128 (v), _mm256_extractf128_pd (v, 1));
    return _mm_cvtsd_f64 (_mm_add_sd (pair, _mm_unpackhi_pd (pair, pair)));
}

__attribute__ ((target ("avx2,fma")))
double dotProductAvx2 (const double* x, const double* w, int n) noexcept
{
    __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd();
    __m256d acc2 = _mm256_setzero_pd(), acc3 = _mm256_setzero_pd();
    int j = 0;

    // Four independent sums hide the latency of the multiply-adds.
    for (; j + 16 <= n; j += 16)
    {
        acc0 = _mm256_fmadd_pd (_mm256_loadu_pd (x + j), _mm256_loadu_pd (w + j), acc0);
        acc1 = _mm256_fmadd_pd (_mm256_loadu_pd (x + j + 4), _mm256_loadu_pd (w + j + 4), acc1);
        acc2 = _mm256_fmadd_pd (_mm256_loadu_pd (x + j + 8), _mm256_loadu_pd (w + j + 8), acc2);
        acc3 = _mm256_fmadd_pd (_mm256_loadu_pd (x + j + 12), _mm256_loadu_pd (w + j + 12), acc3);
    }

    for (; j + 4 <= n; j += 4)
        acc0 = _mm256_fmadd_pd (_mm256_loadu_pd (x + j), _mm256_loadu_pd (w + j), acc0);

    double sum = horizontalSum (_mm256_add_pd (_mm256_add_pd (acc0, acc1), _mm256_add_pd (acc2, acc3)));

    for (; j < n; ++j)
        sum += x[j] * w[j];

    return sum;
}

__attribute__ ((target ("avx2,fma")))
void dotProductPairAvx2 (const double* x0, const double* x1, const double* w, int n, double& sum0, double& sum1) noexcept
{
    __m256d a0 = _mm256_setzero_pd(), a1 = _mm256_setzero_pd();
    __m256d b0 = _mm256_setzero_pd(), b1 = _mm256_setzero_pd();
    int j = 0;

    for (; j + 8 <= n; j += 8)
    {
        const __m256d wa = _mm256_loadu_pd (w + j);
        const __m256d wb = _mm256_loadu_pd (w + j + 4);
        a0 = _mm256_fmadd_pd (_mm256_loadu_pd (x0 + j), wa, a0);
        b0 = _mm256_fmadd_pd (_mm256_loadu_pd (x1 + j), wa, b0);
        a1 = _mm256_fmadd_pd (_mm256_loadu_pd (x0 + j + 4), wb, a1);
        b1 = _mm256_fmadd_pd (_mm256_loadu_pd (x1 + j + 4), wb, b1);
    }

    sum0 = horizontalSum (_mm256_add_pd (a0, a1));
    sum1 = horizontalSum (_mm256_add_pd (b0, b1));

    for (; j < n; ++j)
    {
        sum0 += x0[j] * w[j];
        sum1 += x1[j] * w[j];
    }
}

__attribute__ ((target ("avx512f")))
double horizontalSum512 (__m512d v) noexcept
{
    // Through memory: this compiler's extract intrinsics warn about their own placeholder value.
    double lanes[8];
    _mm512_storeu_pd (lanes, v);
    return ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
}

// Eight doubles at a time where the processor has them: about a third less time again.
__attribute__ ((target ("avx512f")))
double dotProductAvx512 (const double* x, const double* w, int n) noexcept
{
    __m512d acc0 = _mm512_setzero_pd(), acc1 = _mm512_setzero_pd();
    int j = 0;

    for (; j + 16 <= n; j += 16)
    {
        acc0 = _mm512_fmadd_pd (_mm512_loadu_pd (x + j), _mm512_loadu_pd (w + j), acc0);
        acc1 = _mm512_fmadd_pd (_mm512_loadu_pd (x + j + 8), _mm512_loadu_pd (w + j + 8), acc1);
    }

    double sum = horizontalSum512 (_mm512_add_pd (acc0, acc1));

    for (; j < n; ++j)
        sum += x[j] * w[j];

    return sum;
}

__attribute__ ((target ("avx512f")))
void dotProductPairAvx512 (const double* x0, const double* x1, const double* w, int n, double& sum0, double& sum1) noexcept
{
    __m512d a0 = _mm512_setzero_pd(), a1 = _mm512_setzero_pd();
    __m512d b0 = _mm512_setzero_pd(), b1 = _mm512_setzero_pd();
    int j = 0;

    for (; j + 16 <= n; j += 16)
    {
        const __m512d wa = _mm512_loadu_pd (w + j);
        const __m512d wb = _mm512_loadu_pd (w + j + 8);
        a0 = _mm512_fmadd_pd (_mm512_loadu_pd (x0 + j), wa, a0);
        b0 = _mm512_fmadd_pd (_mm512_loadu_pd (x1 + j), wa, b0);
        a1 = _mm512_fmadd_pd (_mm512_loadu_pd (x0 + j + 8), wb, a1);
        b1 = _mm512_fmadd_pd (_mm512_loadu_pd (x1 + j + 8), wb, b1);
    }

    sum0 = horizontalSum512 (_mm512_add_pd (a0, a1));
    sum1 = horizontalSum512 (_mm512_add_pd (b0, b1));

    for (; j < n; ++j)
    {
        sum0 += x0[j] * w[j];
        sum1 += x1[j] * w[j];
    }
}

enum class VectorUnit { none, avx2, avx512 };

VectorUnit bestVectorUnit() noexcept
{
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx512f"))
        return VectorUnit::avx512;

    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return VectorUnit::avx2;

    return VectorUnit::none;
}

using DotProduct = double (*) (const double*, const double*, int) noexcept;
using DotProductPair = void (*) (const double*, const double*, const double*, int, double&, double&) noexcept;

const VectorUnit vectorUnit = bestVectorUnit();
const DotProduct dotProduct = vectorUnit == VectorUnit::avx512 ? dotProductAvx512
                              : vectorUnit == VectorUnit::avx2 ? dotProductAvx2 : dotProductPlain;
const DotProductPair dotProductPair = vectorUnit == VectorUnit::avx512 ? dotProductPairAvx512
                                      : vectorUnit == VectorUnit::avx2 ? dotProductPairAvx2 : dotProductPairPlain;
#else
const auto dotProduct = dotProductPlain;
const auto dotProductPair = dotProductPairPlain;
#endif

//==============================================================================
Buffer upward (const Buffer& input, int sourceRate, int targetRate, int n)
{
    const int channels = input.getNumChannels();
    const int length = input.getNumSamples();
    const double speed = (double) sourceRate / (double) targetRate;

    Buffer out (channels, n);
    out.clear();

    // The last 8 samples repeat the final value so that the look-ahead at the end sees it rather
    // than silence; one more guards the interpolator's read should it ever run dry.
    constexpr int tail = 8;
    std::vector<float> work ((size_t) length + tail + 1);

    for (int c = 0; c < channels; ++c)
    {
        const float* src = input.getReadPointer (c);
        std::memcpy (work.data(), src, (size_t) length * sizeof (float));
        std::fill (work.begin() + length, work.end(), src[length - 1]);

        juce::LagrangeInterpolator interpolator;
        interpolator.reset();

        const juce::int64 available = (juce::int64) length + tail;
        juce::int64 consumed = 0;
        float* dst = out.getWritePointer (c);

        for (int done = 0; done < n;)
        {
            if (cancelRequested())
                return {};

            const int run = juce::jmin (4096, n - done);
            const int left = (int) juce::jmax ((juce::int64) 1, available - consumed);
            consumed += interpolator.process (speed, work.data() + consumed, dst + done, run, left, 0);
            done += run;
        }
    }

    return out;
}

//==============================================================================
/** The kernel of one phase: T weights of the windowed sinc for an output `frac` input samples
    after input index q, normalised to a sum of 1. False when a cancel came in meanwhile. */
bool computeKernelRow (double* row, juce::int64 taps, juce::int64 hw, double fc, double frac)
{
    const double pi = juce::MathConstants<double>::pi;
    double sum = 0.0;

    for (juce::int64 j = 0; j < taps; ++j)
    {
        if (j % tapsPerCancelCheck == 0 && j > 0 && cancelRequested())
            return false;

        const double x = (double) j - (double) hw - frac;
        double weight = 0.0;

        if (std::abs (x) <= (double) hw)
        {
            const double s = (x == 0.0) ? 2.0 * fc : std::sin (2.0 * pi * fc * x) / (pi * x);
            const double a = pi * x / (double) hw;
            const double window = 0.35875 + 0.48829 * std::cos (a) + 0.14128 * std::cos (2.0 * a) + 0.01168 * std::cos (3.0 * a);
            weight = s * window;
        }

        row[j] = weight;
        sum += weight;
    }

    for (juce::int64 j = 0; j < taps; ++j)
        row[j] /= sum;

    return true;
}

Buffer downward (const Buffer& input, int sourceRate, int targetRate, int n)
{
    const int channels = input.getNumChannels();
    const juce::int64 length = input.getNumSamples();

    const double ratio = (double) sourceRate / (double) targetRate;
    const double hwReal = std::ceil (192.0 * ratio);

    if (! (hwReal <= 1073741821.0))
        return {};

    const auto hw = (juce::int64) hwReal;
    const juce::int64 taps = 2 * hw + 2;
    const double fc = 0.475 / ratio;

    const juce::int64 g = std::gcd ((juce::int64) sourceRate, (juce::int64) targetRate);
    const juce::int64 phases = targetRate / g;
    const bool useTable = phases * taps <= 4194304;

    std::vector<double> table ((size_t) (useTable ? phases * taps : taps));
    std::vector<char> rowReady (useTable ? (size_t) phases : 0, 0);

    Buffer out (channels, n);

    // Outputs i and i + phases share a kernel row. The outputs are taken in blocks of about 4096,
    // and inside a block phase by phase, so that one row and the block's input stay in the
    // nearest cache while they are used. The block's input is first copied out as doubles, with
    // positions before the start or past the end holding the first or last sample: the sums then
    // read straight through, with no conversion and no clamping per tap. Each output is still
    // computed exactly as defined; only the order of the work differs.
    const juce::int64 block = useTable ? phases * juce::jmax<juce::int64> (1, 4096 / phases) : 1;
    const auto inputIndex = [&] (juce::int64 i) { return (i * sourceRate) / targetRate; };
    const juce::int64 windowCapacity = inputIndex (block) + 1 + taps;
    std::vector<double> window ((size_t) (windowCapacity * channels));

    // Taps are counted across outputs so that the cancel flag is seen every 4096 of them even
    // when the kernel is short; a kernel longer than that is summed in pieces.
    juce::int64 tapsSinceCheck = 0;
    juce::int64 outputsDone = 0;

    for (juce::int64 blockStart = 0; blockStart < n; blockStart += block)
    {
        const juce::int64 blockEnd = juce::jmin<juce::int64> (n, blockStart + block);
        const juce::int64 windowStart = inputIndex (blockStart) - hw;
        const juce::int64 windowLength = inputIndex (blockEnd - 1) - hw + taps - windowStart;

        for (int c = 0; c < channels; ++c)
        {
            const float* src = input.getReadPointer (c);
            double* dest = window.data() + (size_t) c * (size_t) windowCapacity;

            for (juce::int64 k = 0; k < windowLength; ++k)
                dest[k] = src[juce::jlimit ((juce::int64) 0, length - 1, windowStart + k)];
        }

        const juce::int64 firstsEnd = juce::jmin (blockEnd, blockStart + phases);

        for (juce::int64 firstOfPhase = blockStart; firstOfPhase < firstsEnd; ++firstOfPhase)
        {
            const juce::int64 r = (firstOfPhase * sourceRate) % targetRate;
            const double frac = (double) r / (double) targetRate;
            double* row = table.data();

            if (useTable)
            {
                const auto phase = r / g;
                row = table.data() + phase * taps;

                if (rowReady[(size_t) phase] == 0)
                {
                    if (! computeKernelRow (row, taps, hw, fc, frac))
                        return {};

                    rowReady[(size_t) phase] = 1;
                }
            }
            else if (! computeKernelRow (row, taps, hw, fc, frac))
            {
                return {};
            }

            for (juce::int64 i = firstOfPhase; i < blockEnd; i += phases)
            {
                if (outputsDone++ % outputsPerCancelCheck == 0 && cancelRequested())
                    return {};

                const juce::int64 offset = inputIndex (i) - hw - windowStart;

                // Channels go in pairs where they can, so that each row is read once per pair.
                for (int c = 0; c < channels;)
                {
                    const int count = channels - c >= 2 ? 2 : 1;
                    const double* x0 = window.data() + (size_t) c * (size_t) windowCapacity + offset;
                    const double* x1 = x0 + windowCapacity;
                    double sums[2] = { 0.0, 0.0 };

                    for (juce::int64 j0 = 0; j0 < taps; j0 += tapsPerCancelCheck)
                    {
                        const auto piece = (int) juce::jmin (tapsPerCancelCheck, taps - j0);

                        if (count == 2)
                        {
                            double s0 = 0.0, s1 = 0.0;
                            dotProductPair (x0 + j0, x1 + j0, row + j0, piece, s0, s1);
                            sums[0] += s0;
                            sums[1] += s1;
                        }
                        else
                        {
                            sums[0] += dotProduct (x0 + j0, row + j0, piece);
                        }

                        tapsSinceCheck += piece * count;

                        if (tapsSinceCheck >= tapsPerCancelCheck)
                        {
                            tapsSinceCheck = 0;

                            if (cancelRequested())
                                return {};
                        }
                    }

                    for (int k = 0; k < count; ++k)
                        out.setSample (c + k, (int) i, (float) sums[k]);

                    c += count;
                }
            }
        }
    }

    return out;
}
} // namespace

//==============================================================================
juce::AudioBuffer<float> resampleBuffer (const juce::AudioBuffer<float>& input, int sourceRate, int targetRate)
{
    try
    {
        if (cancelRequested())
            return {};

        if (sourceRate <= 0 || targetRate <= 0 || sourceRate == targetRate)
            return Buffer (input);

        const int channels = input.getNumChannels();
        const int length = input.getNumSamples();

        if (channels < 1 || length < 1 || length > 2147483639)
            return {};

        const double lengthOut = ((double) targetRate / (double) sourceRate) * (double) length;

        if (! std::isfinite (lengthOut) || lengthOut > 2147483646.5)
            return {};

        const long double bytesNeeded = (2.0L * (long double) length + (long double) lengthOut) * (long double) channels * 4.0L;

        if (bytesNeeded > (long double) inMemoryBudgetMB() * 1048576.0L)
            return {};

        const int n = (int) juce::jmax ((long long) 1, std::llround (lengthOut));

        return targetRate > sourceRate ? upward (input, sourceRate, targetRate, n)
                                       : downward (input, sourceRate, targetRate, n);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
