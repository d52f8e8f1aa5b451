#include "engine/Resampler.h"

#include "engine/BufferOps.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#if defined(__x86_64__)
 #include <immintrin.h>
#endif
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
 #include <sched.h>
#endif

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
// One conversion shared among the calling thread and helper threads of its own.

// Below these amounts a helper thread costs more to start than it saves.
constexpr double multiplyAddsPerThread = 4.0e6;
constexpr double upwardOutputsPerThread = 65536.0;

// What the helpers of a downward conversion may hold in kernel rows and input windows of their
// own, together: the size of the largest kernel table.
constexpr juce::int64 helperDoublesLimit = 4194304;

std::atomic<int> forcedThreads { 0 };

/** The processors this program may run on (fewer than the machine's when it is pinned to some). */
int coresAvailable() noexcept
{
#if defined(__linux__)
    cpu_set_t set;

    if (sched_getaffinity (0, sizeof (set), &set) == 0 && CPU_COUNT (&set) > 0)
        return CPU_COUNT (&set);
#endif

    return (int) juce::jmax (1u, std::thread::hardware_concurrency());
}

/** How many threads share work that splits into `pieces` and is worth `wantedByWork` threads:
    the cores, or fewer when the work is small; what a test forced, however small the work. */
int threadsFor (juce::int64 pieces, double wantedByWork)
{
    const int forced = forcedThreads.load (std::memory_order_relaxed);
    const double wanted = forced > 0 ? (double) forced
                                     : juce::jlimit (1.0, (double) coresAvailable(), std::floor (wantedByWork));
    return (int) juce::jlimit<juce::int64> (1, juce::jmax<juce::int64> (1, pieces), (juce::int64) wanted);
}

/** The stop test of one thread of a shared conversion. All threads share one flag: the calling
    thread raises it when it is asked to exit (only its own exit flag is ever signalled), a thread
    that fails raises it too, and every thread reads it where a lone thread would test its exit
    flag, so a stop reaches them all within one check interval. */
class StopCheck
{
public:
    StopCheck (std::atomic<bool>& sharedFlag, bool isCallingThread) noexcept
        : flag (sharedFlag), onCallingThread (isCallingThread) {}

    /** True once the conversion is to end without a result. */
    bool operator()() const noexcept
    {
        if (onCallingThread && cancelRequested())
            flag.store (true, std::memory_order_relaxed);

        return flag.load (std::memory_order_relaxed);
    }

private:
    std::atomic<bool>& flag;
    bool onCallingThread;
};

using SharedJob = std::function<bool (const StopCheck&)>;

/** The helper threads of one shared conversion. Whatever happens while they are started or while
    the calling thread does its part, the destructor stops every helper that was started and waits
    for it, so no helper outlives the conversion's state. */
class HelperThreads
{
public:
    HelperThreads (std::atomic<bool>& sharedStop, const SharedJob& jobToShare) noexcept
        : stopped (sharedStop), job (jobToShare) {}

    ~HelperThreads()
    {
        stopped.store (true, std::memory_order_relaxed);
        waitForAll();
    }

    /** Starts up to `count` helpers. A helper that the system cannot start leaves its share to
        the others; running out of memory throws std::bad_alloc (the ones started keep running). */
    void start (int count)
    {
        threads.reserve ((size_t) juce::jmax (0, count));

        for (int t = 0; t < count; ++t)
        {
            try
            {
                threads.emplace_back ([this]
                                      { runHelper(); });
            }
            catch (const std::system_error&)
            {
                break;
            }
        }
    }

    /** Waits until every helper started has ended, watching the calling thread's exit flag
        meanwhile, and joins them. */
    void waitForAll() noexcept
    {
        const StopCheck callerStop (stopped, true);

        while (ended.load() < (int) threads.size())
        {
            helperEnded.wait (5);
            callerStop();
        }

        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();
    }

private:
    void runHelper() noexcept
    {
        bool ok = false;

        try
        {
            ok = job (StopCheck (stopped, false));
        }
        catch (...)   // an exception cannot cross into the calling thread: it fails the conversion
        {
        }

        if (! ok)
            stopped.store (true, std::memory_order_relaxed);

        ended.fetch_add (1);
        helperEnded.signal();
    }

    std::atomic<bool>& stopped;
    const SharedJob& job;
    std::atomic<int> ended { 0 };
    juce::WaitableEvent helperEnded;
    std::vector<std::thread> threads;
};

/** Runs `job` on the calling thread and on threads - 1 helpers, which take their work from
    counters that the job shares, and returns once all have ended. While its own part is done and
    helpers still run, the calling thread keeps watching its exit flag. Returns false when a stop
    came or any job failed (returned false or ran out of memory); the result must then be thrown
    away. A memory shortage on the calling thread (also while starting the helpers) is thrown on
    once every helper has ended.
*/
bool runShared (int threads, const SharedJob& job)
{
    std::atomic<bool> stopped { false };
    HelperThreads helpers (stopped, job);
    helpers.start (threads - 1);

    if (! job (StopCheck (stopped, true)))
        stopped.store (true, std::memory_order_relaxed);

    helpers.waitForAll();
    return ! stopped.load();
}

//==============================================================================
// The inner sums of the low-pass: sum of x[j] * w[j] in double, for one channel or for two
// channels against the same kernel row (one pass over the row serves both). The vector versions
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

using DotProduct = double (*) (const double*, const double*, int) noexcept;
using DotProductPair = void (*) (const double*, const double*, const double*, int, double&, double&) noexcept;

struct InnerSums
{
    DotProduct single;
    DotProductPair pair;
};

constexpr InnerSums plainSums { dotProductPlain, dotProductPairPlain };

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// What the vector sums need of an instruction set: a register of `width` doubles, a multiply-add
// into an accumulator, the sum of one accumulator into another and the sum of a register's lanes.
// Registers go by reference only, so the shared code below, which is compiled without these
// instruction sets, never passes one by value; each entry point (flatten) inlines it whole into a
// function built for its set.
struct Avx2Lanes
{
    using Vector = __m256d;
    static constexpr int width = 4;

    __attribute__ ((target ("avx2,fma"))) static void multiplyAdd (Vector& acc, const double* x, const double* w) noexcept
    {
        acc = _mm256_fmadd_pd (_mm256_loadu_pd (x), _mm256_loadu_pd (w), acc);
    }

    __attribute__ ((target ("avx2,fma"))) static void add (Vector& acc, const Vector& other) noexcept
    {
        acc = _mm256_add_pd (acc, other);
    }

    __attribute__ ((target ("avx2,fma"))) static double laneSum (const Vector& v) noexcept
    {
        const __m128d pair = _mm_add_pd (_mm256_castpd256_pd128 (v), _mm256_extractf128_pd (v, 1));
        return _mm_cvtsd_f64 (_mm_add_sd (pair, _mm_unpackhi_pd (pair, pair)));
    }
};

// Eight doubles at a time where the processor has them: about a third less time again.
struct Avx512Lanes
{
    using Vector = __m512d;
    static constexpr int width = 8;

    __attribute__ ((target ("avx512f"))) static void multiplyAdd (Vector& acc, const double* x, const double* w) noexcept
    {
        acc = _mm512_fmadd_pd (_mm512_loadu_pd (x), _mm512_loadu_pd (w), acc);
    }

    __attribute__ ((target ("avx512f"))) static void add (Vector& acc, const Vector& other) noexcept
    {
        acc = _mm512_add_pd (acc, other);
    }

    __attribute__ ((target ("avx512f"))) static double laneSum (const Vector& v) noexcept
    {
        // Through memory: this compiler's extract intrinsics warn about their own placeholder value.
        double lanes[8];
        _mm512_storeu_pd (lanes, v);
        return ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
    }
};

/** One channel with one accumulator per k: 16 products in flight hide the latency of the
    multiply-adds. The fold expressions keep every accumulator index a constant, so the
    accumulators stay in registers. */
template <typename Lanes, std::size_t... k>
double dotProductLanes (const double* x, const double* w, int n, std::index_sequence<k...>) noexcept
{
    constexpr int width = Lanes::width;
    constexpr int step = width * (int) sizeof...(k);
    typename Lanes::Vector acc[sizeof...(k)] {};
    int j = 0;

    for (; j + step <= n; j += step)
        (Lanes::multiplyAdd (acc[k], x + j + (int) k * width, w + j + (int) k * width), ...);

    for (; j + width <= n; j += width)
        Lanes::multiplyAdd (acc[0], x + j, w + j);

    ((k > 0 ? Lanes::add (acc[0], acc[k]) : void()), ...);
    double sum = Lanes::laneSum (acc[0]);

    for (; j < n; ++j)
        sum += x[j] * w[j];

    return sum;
}

/** Two channels against the same stretch of the row, two accumulators each. */
template <typename Lanes>
void dotProductPairLanes (const double* x0, const double* x1, const double* w, int n, double& sum0, double& sum1) noexcept
{
    constexpr int width = Lanes::width;
    typename Lanes::Vector a0 {}, a1 {}, b0 {}, b1 {};
    int j = 0;

    for (; j + 2 * width <= n; j += 2 * width)
    {
        Lanes::multiplyAdd (a0, x0 + j, w + j);
        Lanes::multiplyAdd (b0, x1 + j, w + j);
        Lanes::multiplyAdd (a1, x0 + j + width, w + j + width);
        Lanes::multiplyAdd (b1, x1 + j + width, w + j + width);
    }

    Lanes::add (a0, a1);
    Lanes::add (b0, b1);
    sum0 = Lanes::laneSum (a0);
    sum1 = Lanes::laneSum (b0);

    for (; j < n; ++j)
    {
        sum0 += x0[j] * w[j];
        sum1 += x1[j] * w[j];
    }
}

__attribute__ ((target ("avx2,fma"), flatten)) double dotProductAvx2 (const double* x, const double* w, int n) noexcept
{
    return dotProductLanes<Avx2Lanes> (x, w, n, std::make_index_sequence<4>());
}

__attribute__ ((target ("avx2,fma"), flatten)) void dotProductPairAvx2 (const double* x0, const double* x1, const double* w, int n, double& sum0, double& sum1) noexcept
{
    dotProductPairLanes<Avx2Lanes> (x0, x1, w, n, sum0, sum1);
}

__attribute__ ((target ("avx512f"), flatten)) double dotProductAvx512 (const double* x, const double* w, int n) noexcept
{
    return dotProductLanes<Avx512Lanes> (x, w, n, std::make_index_sequence<2>());
}

__attribute__ ((target ("avx512f"), flatten)) void dotProductPairAvx512 (const double* x0, const double* x1, const double* w, int n, double& sum0, double& sum1) noexcept
{
    dotProductPairLanes<Avx512Lanes> (x0, x1, w, n, sum0, sum1);
}

constexpr InnerSums avx2Sums { dotProductAvx2, dotProductPairAvx2 };
constexpr InnerSums avx512Sums { dotProductAvx512, dotProductPairAvx512 };

/** The sums of one kind, or nullptr when this processor cannot run them. */
const InnerSums* innerSumsFor (ResamplerSums kind) noexcept
{
    __builtin_cpu_init();
    const bool hasAvx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    const bool hasAvx512 = __builtin_cpu_supports ("avx512f");

    switch (kind)
    {
        case ResamplerSums::plain: return &plainSums;
        case ResamplerSums::avx2: return hasAvx2 ? &avx2Sums : nullptr;
        case ResamplerSums::avx512: return hasAvx512 ? &avx512Sums : nullptr;
        case ResamplerSums::automatic: break;
    }

    return hasAvx512 ? &avx512Sums : hasAvx2 ? &avx2Sums
                                             : &plainSums;
}
#else
const InnerSums* innerSumsFor (ResamplerSums kind) noexcept
{
    return kind == ResamplerSums::plain || kind == ResamplerSums::automatic ? &plainSums : nullptr;
}
#endif

// Chosen once for the processor; only tests change it.
std::atomic<const InnerSums*> activeSums { innerSumsFor (ResamplerSums::automatic) };

//==============================================================================
/** One channel upward, reading the input where it is: only the last stretch, from where a run
    could reach past the end, is copied, followed by the repeats of the final value. The
    interpolator sees the same samples as from a padded copy of the whole channel. False on a stop.
*/
bool upwardChannel (const float* src, juce::int64 length, float* dst, int n, double speed,
                    std::vector<float>& tailCopy, const StopCheck& stop)
{
    constexpr int runLength = 4096;

    // The last 8 samples repeat the final value so that the look-ahead at the end sees it rather
    // than silence; one more guards the interpolator's read should it ever run dry.
    constexpr int tail = 8;

    juce::LagrangeInterpolator interpolator;
    interpolator.reset();

    const juce::int64 available = length + tail;
    juce::int64 consumed = 0;
    juce::int64 tailStart = -1;

    for (int done = 0; done < n;)
    {
        if (stop())
            return false;

        const int run = juce::jmin (runLength, n - done);
        const int left = (int) juce::jmax ((juce::int64) 1, available - consumed);
        const float* from = src + consumed;

        // A run of `run` outputs takes at most `run` inputs (the speed is below 1).
        if (tailStart < 0 && length - consumed <= run + 1)
        {
            tailStart = consumed;
            const auto rest = (size_t) (length - tailStart);
            tailCopy.assign (rest + tail + 1, src[length - 1]);
            std::copy (src + tailStart, src + length, tailCopy.begin());
        }

        if (tailStart >= 0)
            from = tailCopy.data() + (consumed - tailStart);

        consumed += interpolator.process (speed, from, dst + done, run, left, 0);
        done += run;
    }

    return true;
}

/** The channels' sample pointers, taken before the threads start: the buffer's pointer getters
    also note that it is not clear, which the threads must not all do at once. */
struct ChannelPointers
{
    ChannelPointers (const Buffer& input, Buffer& output)
    {
        for (int c = 0; c < input.getNumChannels(); ++c)
        {
            sources.push_back (input.getReadPointer (c));
            destinations.push_back (output.getWritePointer (c));
        }
    }

    std::vector<const float*> sources;
    std::vector<float*> destinations;
};

/** Each channel on a thread of its own where there are cores for it: the interpolator carries
    its state along a channel, so a channel cannot be split. */
Buffer upward (const Buffer& input, int sourceRate, int targetRate, int n)
{
    const int channels = input.getNumChannels();
    const juce::int64 length = input.getNumSamples();
    const double speed = (double) sourceRate / (double) targetRate;

    Buffer out (channels, n);
    const ChannelPointers pointers (input, out);
    std::atomic<int> nextChannel { 0 };
    const int threads = threadsFor (channels, (double) n * channels / upwardOutputsPerThread);

    const auto job = [&] (const StopCheck& stop)
    {
        std::vector<float> tailCopy;

        for (int c = nextChannel.fetch_add (1); c < channels; c = nextChannel.fetch_add (1))
            if (! upwardChannel (pointers.sources[(size_t) c], length, pointers.destinations[(size_t) c], n, speed,
                                 tailCopy, stop))
                return false;

        return true;
    };

    if (! runShared (threads, job))
        return {};

    return out;
}

//==============================================================================
// Downward: a windowed-sinc low-pass evaluated exactly at each output's position.

/** The filter of one downward conversion. */
struct LowPass
{
    juce::int64 sourceRate = 0;
    juce::int64 targetRate = 0;
    juce::int64 hw = 0;       // half width, in input samples
    juce::int64 taps = 0;     // 2 hw + 2
    double fc = 0.0;          // cut-off, in cycles per input sample
    juce::int64 g = 1;        // gcd of the rates
    juce::int64 phases = 1;   // the output positions between two inputs that differ
    bool useTable = false;    // every phase's row is kept, each computed once

    /** The input index at or before output i's time. */
    juce::int64 inputIndex (juce::int64 i) const noexcept { return (i * sourceRate) / targetRate; }
};

/** The filter for the rates; false when its half width is more than can be held. */
bool designLowPass (int sourceRate, int targetRate, LowPass& filter)
{
    const double ratio = (double) sourceRate / (double) targetRate;
    const double hwReal = std::ceil (192.0 * ratio);

    if (! (hwReal <= 1073741821.0))
        return false;

    filter.sourceRate = sourceRate;
    filter.targetRate = targetRate;
    filter.hw = (juce::int64) hwReal;
    filter.taps = 2 * filter.hw + 2;
    filter.fc = 0.475 / ratio;
    filter.g = std::gcd ((juce::int64) sourceRate, (juce::int64) targetRate);
    filter.phases = targetRate / filter.g;
    filter.useTable = filter.phases * filter.taps <= 4194304;   // a table of at most 4 Mi doubles
    return true;
}

/** The kernel of one phase: T weights of the windowed sinc for an output `frac` input samples
    after input index q, normalised to a sum of 1. False when a cancel came in meanwhile. */
bool computeKernelRow (double* row, const LowPass& filter, double frac, const StopCheck& stop)
{
    const double pi = juce::MathConstants<double>::pi;
    const juce::int64 taps = filter.taps, hw = filter.hw;
    const double fc = filter.fc;
    double sum = 0.0;

    for (juce::int64 j = 0; j < taps; ++j)
    {
        if (j % tapsPerCancelCheck == 0 && j > 0 && stop())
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

/** The kernel rows of one conversion. With a table, each row is computed once, by the first
    thread that needs it; another thread that needs it meanwhile waits for it (a row costs far
    less than a block of outputs). Without, each output's row is computed into the caller's own. */
class KernelRows
{
public:
    explicit KernelRows (const LowPass& f)
        : filter (f),
          table ((size_t) (f.useTable ? f.phases * f.taps : 0)),
          states ((size_t) (f.useTable ? f.phases : 0))
    {
        for (auto& state : states)
            state.store (missing, std::memory_order_relaxed);
    }

    /** The row for an output whose position leaves remainder r; nullptr on a stop. */
    const double* rowFor (juce::int64 r, double* ownRow, const StopCheck& stop)
    {
        const double frac = (double) r / (double) filter.targetRate;

        if (! filter.useTable)
            return computeKernelRow (ownRow, filter, frac, stop) ? ownRow : nullptr;

        return sharedRow (r / filter.g, frac, stop);
    }

private:
    const double* sharedRow (juce::int64 phase, double frac, const StopCheck& stop)
    {
        double* row = table.data() + phase * filter.taps;
        auto& state = states[(size_t) phase];

        if (state.load (std::memory_order_acquire) == ready)
            return row;

        auto expected = (unsigned char) missing;

        if (state.compare_exchange_strong (expected, inProgress, std::memory_order_acquire))
        {
            // Given up on a stop, the row stays in progress; whoever waits for it sees the stop.
            if (! computeKernelRow (row, filter, frac, stop))
                return nullptr;

            state.store (ready, std::memory_order_release);
            return row;
        }

        while (state.load (std::memory_order_acquire) != ready)
        {
            if (stop())
                return nullptr;

            std::this_thread::yield();
        }

        return row;
    }

    enum : unsigned char
    {
        missing,
        inProgress,
        ready
    };

    const LowPass& filter;
    std::vector<double> table;
    std::vector<std::atomic<unsigned char>> states;
};

/** How the outputs are shared among threads.

    Outputs i and i + phases share a kernel row. The outputs are taken in blocks of about 4096,
    and inside a block phase by phase, so that one row and the block's input stay in the nearest
    cache while they are used. The block's input is first copied out as doubles, with positions
    before the start or past the end holding the first or last sample: the sums then read straight
    through, with no conversion and no clamping per tap. Each output is still computed exactly as
    defined; only the order of the work differs.

    The blocks are independent, so threads take them in turn. Every output gets the same sums over
    the same values whichever thread takes its block: the result is the same to the bit for any
    number of threads. */
struct BlockPlan
{
    juce::int64 block = 1;   // outputs in a block
    juce::int64 blocks = 0;
    juce::int64 windowCapacity = 0;   // input samples a block reads, per channel
    int threads = 1;
};

BlockPlan planBlocks (const LowPass& filter, int channels, int n)
{
    BlockPlan plan;
    plan.block = filter.useTable ? filter.phases * juce::jmax<juce::int64> (1, 4096 / filter.phases) : 1;
    plan.blocks = (n + plan.block - 1) / plan.block;
    plan.windowCapacity = filter.inputIndex (juce::jmin<juce::int64> (plan.block, n)) + 1 + filter.taps;

    // Every thread holds its own window, and without a table its own row.
    const juce::int64 doublesPerThread = plan.windowCapacity * channels + (filter.useTable ? 0 : filter.taps);
    const juce::int64 threadsMemoryAllows = 1 + helperDoublesLimit / doublesPerThread;
    plan.threads = threadsFor (juce::jmin (plan.blocks, threadsMemoryAllows),
                               (double) n * (double) filter.taps * (double) channels / multiplyAddsPerThread);
    return plan;
}

/** What the threads of one downward conversion share. */
struct DownwardConversion
{
    const LowPass& filter;
    const BlockPlan& plan;
    KernelRows& rows;
    const ChannelPointers& pointers;
    int channels;
    juce::int64 length;   // input samples
    juce::int64 n;        // output samples
    const InnerSums& sums;
    std::atomic<juce::int64> nextBlock { 0 };
};

/** One thread's part of a downward conversion: blocks of outputs, taken in turn until none is
    left, each read through the thread's own window of the input. */
class DownwardPart
{
public:
    DownwardPart (DownwardConversion& c, const StopCheck& s)
        : conversion (c), filter (c.filter), stop (s),
          // Left unset: every value is written before it is read. Setting hundreds of MiB at a
          // large ratio would only delay the first stop check.
          window (new double[(size_t) (c.plan.windowCapacity * c.channels)]),
          ownRow (new double[(size_t) (c.filter.useTable ? 0 : c.filter.taps)])
    {
    }

    /** False on a stop. */
    bool run()
    {
        auto& next = conversion.nextBlock;

        for (auto b = next.fetch_add (1); b < conversion.plan.blocks; b = next.fetch_add (1))
            if (! sumBlock (b))
                return false;

        return true;
    }

private:
    bool sumBlock (juce::int64 b)
    {
        const juce::int64 blockStart = b * conversion.plan.block;
        const juce::int64 blockEnd = juce::jmin<juce::int64> (conversion.n, blockStart + conversion.plan.block);
        windowStart = filter.inputIndex (blockStart) - filter.hw;
        fillWindow (filter.inputIndex (blockEnd - 1) - filter.hw + filter.taps - windowStart);

        const juce::int64 firstsEnd = juce::jmin (blockEnd, blockStart + filter.phases);

        for (juce::int64 firstOfPhase = blockStart; firstOfPhase < firstsEnd; ++firstOfPhase)
        {
            const auto r = (firstOfPhase * filter.sourceRate) % filter.targetRate;
            const double* row = conversion.rows.rowFor (r, ownRow.get(), stop);

            if (row == nullptr)
                return false;

            for (juce::int64 i = firstOfPhase; i < blockEnd; i += filter.phases)
                if (! sumOutput (i, row))
                    return false;
        }

        return true;
    }

    void fillWindow (juce::int64 windowLength)
    {
        for (int c = 0; c < conversion.channels; ++c)
        {
            const float* src = conversion.pointers.sources[(size_t) c];
            double* dest = channelWindow (c);

            for (juce::int64 k = 0; k < windowLength; ++k)
                dest[k] = src[juce::jlimit ((juce::int64) 0, conversion.length - 1, windowStart + k)];
        }
    }

    double* channelWindow (int c) const noexcept
    {
        return window.get() + (size_t) c * (size_t) conversion.plan.windowCapacity;
    }

    /** Output i of every channel. Channels go in pairs where they can, so that each row is read
        once per pair. */
    bool sumOutput (juce::int64 i, const double* row)
    {
        if (outputsDone++ % outputsPerCancelCheck == 0 && stop())
            return false;

        const juce::int64 offset = filter.inputIndex (i) - filter.hw - windowStart;

        for (int c = 0; c < conversion.channels;)
        {
            const int count = conversion.channels - c >= 2 ? 2 : 1;
            double sums[2] = { 0.0, 0.0 };

            if (! sumTaps (c, offset, count, row, sums))
                return false;

            for (int k = 0; k < count; ++k)
                conversion.pointers.destinations[(size_t) (c + k)][i] = (float) sums[k];

            c += count;
        }

        return true;
    }

    /** The sums of channel c (and c + 1 when count is 2) against the row. Taps are counted
        across outputs so that a stop is seen every 4096 of them even when the kernel is short; a
        kernel longer than that is summed in pieces. */
    bool sumTaps (int c, juce::int64 offset, int count, const double* row, double (&sums)[2])
    {
        const double* x0 = channelWindow (c) + offset;

        for (juce::int64 j0 = 0; j0 < filter.taps; j0 += tapsPerCancelCheck)
        {
            const auto piece = (int) juce::jmin (tapsPerCancelCheck, filter.taps - j0);

            if (count == 2)
            {
                double s0 = 0.0, s1 = 0.0;
                conversion.sums.pair (x0 + j0, channelWindow (c + 1) + offset + j0, row + j0, piece, s0, s1);
                sums[0] += s0;
                sums[1] += s1;
            }
            else
            {
                sums[0] += conversion.sums.single (x0 + j0, row + j0, piece);
            }

            tapsSinceCheck += piece * count;

            if (tapsSinceCheck >= tapsPerCancelCheck)
            {
                tapsSinceCheck = 0;

                if (stop())
                    return false;
            }
        }

        return true;
    }

    DownwardConversion& conversion;
    const LowPass& filter;
    const StopCheck& stop;
    const std::unique_ptr<double[]> window;
    const std::unique_ptr<double[]> ownRow;
    juce::int64 windowStart = 0;   // the input index of the window's first sample
    juce::int64 tapsSinceCheck = 0;
    juce::int64 outputsDone = 0;
};

Buffer downward (const Buffer& input, int sourceRate, int targetRate, int n)
{
    LowPass filter;

    if (! designLowPass (sourceRate, targetRate, filter))
        return {};

    const int channels = input.getNumChannels();
    const auto plan = planBlocks (filter, channels, n);
    KernelRows rows (filter);
    Buffer out (channels, n);
    const ChannelPointers pointers (input, out);
    DownwardConversion conversion { filter, plan, rows, pointers, channels, input.getNumSamples(), n,
                                    *activeSums.load (std::memory_order_relaxed) };

    if (! runShared (plan.threads, [&conversion] (const StopCheck& stop)
                     { return DownwardPart (conversion, stop).run(); }))
        return {};

    return out;
}

}   // namespace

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

bool forceResamplerSumsForTests (ResamplerSums kind) noexcept
{
    const auto* chosen = innerSumsFor (kind);

    if (chosen == nullptr)
        return false;

    activeSums.store (chosen, std::memory_order_relaxed);
    return true;
}

void forceResamplerThreadsForTests (int threads) noexcept
{
    forcedThreads.store (juce::jmax (0, threads), std::memory_order_relaxed);
}
