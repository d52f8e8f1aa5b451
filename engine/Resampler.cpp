#include "engine/Resampler.h"

#include "engine/BufferOps.h"

#include <cmath>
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
// The inner sum of the low-pass: sum of x[j] * w[j], accumulated in double. Written with vector
// types so that it runs four (or eight) taps at a time; the order of the additions differs from a
// plain loop only within double rounding, far below the float that the result is stored as.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
    #define TRIMWELL_VECTOR_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
    #define TRIMWELL_VECTOR_CLONES
#endif

#if defined(__GNUC__)
using Float4 = float __attribute__ ((vector_size (16), aligned (4), may_alias));
using Double4 = double __attribute__ ((vector_size (32), aligned (8), may_alias));

TRIMWELL_VECTOR_CLONES
double dotProduct (const float* x, const double* w, int n) noexcept
{
    Double4 acc0 = {}, acc1 = {};
    int j = 0;

    for (; j + 8 <= n; j += 8)
    {
        const auto xa = __builtin_convertvector (*reinterpret_cast<const Float4*> (x + j), Double4);
        const auto xb = __builtin_convertvector (*reinterpret_cast<const Float4*> (x + j + 4), Double4);
        acc0 += xa * *reinterpret_cast<const Double4*> (w + j);
        acc1 += xb * *reinterpret_cast<const Double4*> (w + j + 4);
    }

    if (j + 4 <= n)
    {
        const auto xa = __builtin_convertvector (*reinterpret_cast<const Float4*> (x + j), Double4);
        acc0 += xa * *reinterpret_cast<const Double4*> (w + j);
        j += 4;
    }

    const auto acc = acc0 + acc1;
    double sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);

    for (; j < n; ++j)
        sum += (double) x[j] * w[j];

    return sum;
}
#else
double dotProduct (const float* x, const double* w, int n) noexcept
{
    double sum = 0.0;

    for (int j = 0; j < n; ++j)
        sum += (double) x[j] * w[j];

    return sum;
}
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
    std::vector<float> gathered ((size_t) taps);

    Buffer out (channels, n);

    // Taps are counted across outputs so that the cancel flag is seen every 4096 of them even
    // when the kernel is short; a kernel longer than that is summed in pieces.
    juce::int64 tapsSinceCheck = 0;

    for (int i = 0; i < n; ++i)
    {
        if (i % outputsPerCancelCheck == 0 && cancelRequested())
            return {};

        const juce::int64 position = (juce::int64) i * sourceRate;
        const juce::int64 q = position / targetRate;
        const juce::int64 r = position % targetRate;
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

        const juce::int64 first = q - hw;
        const bool inside = first >= 0 && first + taps <= length;

        for (int c = 0; c < channels; ++c)
        {
            const float* src = input.getReadPointer (c);
            const float* x = src + (inside ? first : 0);

            if (! inside)
            {
                // Positions before the start or past the end repeat the first or last sample.
                for (juce::int64 j = 0; j < taps; ++j)
                    gathered[(size_t) j] = src[juce::jlimit ((juce::int64) 0, length - 1, first + j)];

                x = gathered.data();
            }

            double sum = 0.0;

            for (juce::int64 j0 = 0; j0 < taps; j0 += tapsPerCancelCheck)
            {
                const auto piece = (int) juce::jmin (tapsPerCancelCheck, taps - j0);
                sum += dotProduct (x + j0, row + j0, piece);
                tapsSinceCheck += piece;

                if (tapsSinceCheck >= tapsPerCancelCheck)
                {
                    tapsSinceCheck = 0;

                    if (cancelRequested())
                        return {};
                }
            }

            out.setSample (c, i, (float) sum);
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
