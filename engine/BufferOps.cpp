/*
 * Sets a memory budget from the machine's physical memory, or from a test override that takes
 * precedence. readWholeFile opens a file through openCheckedReader and rejects any header that
 * fitsWholeRead refuses. It sizes a buffer apart from the caller's, then fills it chunk by chunk
 * in readAllSamples, polling the thread's exit flag. The remaining functions measure, scale, pick
 * or mix channels, giving zeros wherever a source is empty or flagged clear.
 */
#include "engine/BufferOps.h"

#include "engine/CheckedReader.h"
#include "engine/platform/SystemMemory.h"
#include "engine/platform/VectorOps.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <new>

namespace
{
// Set only through setMemoryBudgetForTests, and 0 means no override. It is atomic, so a store and
// a load on different threads never race.
std::atomic<int> budgetOverrideMB { 0 };

/** Zeroes n samples of one channel from `start` on. */
void clearChannel (juce::AudioBuffer<float>& buffer, int channel, int start, int n) noexcept
{
    if (n > 0)
        vDSP_vclr (buffer.getWritePointer (channel, start), 1, (vDSP_Length) n);
}
}   // namespace

//==============================================================================
int memoryBudgetMBForPhysicalMemory (std::uint64_t physicalBytes) noexcept
{
    // Works in whole MiB. 16 GiB gives 16384, a quarter of that is 4096, and the cap makes it
    // 2048. 4 GiB gives 1024 and so 256. 512 MiB is below 1024 and gets 256 directly.
    const std::uint64_t mb = physicalBytes / 1048576;

    if (mb < 1024)
        return 256;

    return (int) std::min<std::uint64_t> (mb / 4, 2048);
}

int inMemoryBudgetMB() noexcept
{
    if (const int forced = budgetOverrideMB.load(); forced > 0)
        return forced;

    return memoryBudgetMBForPhysicalMemory (physicalMemoryBytes());
}

void setMemoryBudgetForTests (int budgetMB) noexcept
{
    budgetOverrideMB.store (std::max (0, budgetMB));
}

int boundedBlockLength (double sampleRate, double seconds, juce::int64 lengthInSamples) noexcept
{
    // A length of 0 or less still allows one sample, so the result is never below 1.
    const juce::int64 limit = juce::jlimit<juce::int64> (1, INT_MAX, lengthInSamples);
    const double wanted = sampleRate * seconds;

    // Also catches NaN and infinity: whatever the header says, one block never holds more than
    // the file.
    if (! (wanted < (double) limit))
        return (int) limit;

    // 44100 x 0.25 gives 11025 for a long file. 0.3 samples rounds to 0 and is raised to 1.
    return (int) juce::jlimit<long long> (1, limit, std::llround (wanted));
}

//==============================================================================
namespace
{
// The limits of a whole read: 1 to 64 channels, a finite positive rate that fits an int, 0 to
// 2^31 - 1 samples (a file without sample frames is read as an empty buffer of its channels), and
// the floats within a quarter of the memory budget.
bool fitsWholeRead (const juce::AudioFormatReader& reader)
{
    const double rate = reader.sampleRate;
    const juce::int64 length = reader.lengthInSamples;

    if (reader.numChannels < 1 || reader.numChannels > 64)
        return false;

    // The upper bound keeps llround of the rate inside an int when readWholeFile stores it.
    if (! (std::isfinite (rate) && rate > 0.0 && rate <= 2147483646.5))
        return false;

    if (length < 0 || length > 2147483647)
        return false;

    // Computed in long double, so a huge length times 64 channels cannot overflow. 10 minutes of
    // 48 kHz stereo is 28,800,000 frames, about 230 MB. That fits a 2048 MiB budget (512 MiB
    // allowed) and is refused under 256 MiB (64 MiB allowed).
    const long double bytesNeeded = (long double) length * (long double) reader.numChannels * 4.0L;
    const long double bytesAllowed = (long double) inMemoryBudgetMB() * 1048576.0L / 4.0L;
    return bytesNeeded <= bytesAllowed;
}

// Every sample into `out`, which already has the reader's size; false on a failed read or a stop.
bool readAllSamples (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& out)
{
    const int channels = out.getNumChannels();
    const int numSamples = out.getNumSamples();
    // One pointer per channel, moved to offset `done` before each chunk so the reader writes after
    // the samples already read.
    juce::HeapBlock<float*> destinations ((size_t) channels);

    for (int done = 0; done < numSamples;)
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;

        const int n = std::min (maxSamplesPerRead, numSamples - done);

        for (int c = 0; c < channels; ++c)
            destinations[c] = out.getWritePointer (c, done);

        if (! reader.read (destinations.get(), channels, done, n))
            return false;

        done += n;
    }

    // A stop requested during the last chunk still counts as a failure.
    return ! juce::Thread::currentThreadShouldExit();
}
}   // namespace

bool readWholeFile (juce::AudioFormatManager& formats, const juce::File& file,
                    juce::AudioBuffer<float>& out, int& sampleRate, int& bitsPerSample,
                    int& numChannels, juce::StringPairArray* metadata)
{
    auto reader = openCheckedReader (formats, file);

    if (reader == nullptr || ! fitsWholeRead (*reader))
        return false;

    const int channels = (int) reader->numChannels;

    try
    {
        // Sized apart from `out` and moved in: a failed allocation must leave `out` intact.
        juce::AudioBuffer<float> sized (channels, (int) reader->lengthInSamples);
        sized.clear();
        out = std::move (sized);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    if (! readAllSamples (*reader, out))
    {
        out.setSize (0, 0);
        return false;
    }

    // A rate of 22050.4 becomes 22050. fitsWholeRead has already kept the rate inside an int.
    sampleRate = (int) std::llround (reader->sampleRate);
    bitsPerSample = (int) reader->bitsPerSample;
    numChannels = channels;

    if (metadata != nullptr)
        *metadata = reader->metadataValues;

    return true;
}

//==============================================================================
double bufferPeak (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int channels = std::min (buffer.getNumChannels(), 2);
    const int n = buffer.getNumSamples();
    double peak = 0.0;

    if (n <= 0)
        return 0.0;

    for (int c = 0; c < channels; ++c)
        peak = std::max (peak, (double) buffer.getMagnitude (c, 0, n));

    return peak;
}

void applyGain (juce::AudioBuffer<float>& buffer, double gain) noexcept
{
    // The clear flag must be read before any write pointer is taken: taking one resets it.
    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0 || buffer.hasBeenCleared())
        return;

    // The gain is narrowed to float once: 0.5 stays exact, while 0.1 is rounded.
    const float g = (float) gain;
    const auto n = (vDSP_Length) buffer.getNumSamples();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* d = buffer.getWritePointer (c);
        vDSP_vsmul (d, 1, &g, d, 1, n);
    }
}

juce::AudioBuffer<float> extractChannel (const juce::AudioBuffer<float>& source, int channel)
{
    const int n = source.getNumSamples();
    juce::AudioBuffer<float> result (1, n);

    // A source flagged clear is answered with zeros without reading its samples.
    if (source.getNumChannels() == 0 || n == 0 || source.hasBeenCleared())
    {
        clearChannel (result, 0, 0, n);
        return result;
    }

    // Out-of-range channels are clamped: channel 5 of a stereo source copies channel 1, and
    // channel -1 copies channel 0.
    const int chosen = juce::jlimit (0, source.getNumChannels() - 1, channel);
    juce::FloatVectorOperations::copy (result.getWritePointer (0), source.getReadPointer (chosen), n);
    return result;
}

juce::AudioBuffer<float> mixPannedMono (const juce::AudioBuffer<float>& source)
{
    const int n = source.getNumSamples();

    if (source.getNumChannels() < 2 || n == 0)
        return extractChannel (source, 0);

    juce::AudioBuffer<float> result (1, n);
    const float* l = source.getReadPointer (0);
    const float* r = source.getReadPointer (1);
    float* d = result.getWritePointer (0);

    // 0.8 and 0.6 give 0.7, and equal samples of opposite sign cancel to 0.
    for (int i = 0; i < n; ++i)
        d[i] = (l[i] + r[i]) * 0.5f;

    return result;
}

void downmixBlock (const juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& mono,
                   DownmixMode mode, int numSamples)
{
    numSamples = std::max (0, numSamples);
    // The contents are neither kept nor cleared here, so every sample below is written, either
    // copied or zeroed.
    mono.setSize (1, numSamples, false, false, true);

    const int available = std::min (numSamples, block.getNumSamples());

    if (block.getNumChannels() == 0 || block.hasBeenCleared() || available <= 0)
    {
        clearChannel (mono, 0, 0, numSamples);
        return;
    }

    float* d = mono.getWritePointer (0);

    if (mode == downmixAverage && block.getNumChannels() >= 2)
    {
        const float* l = block.getReadPointer (0);
        const float* r = block.getReadPointer (1);

        for (int i = 0; i < available; ++i)
            d[i] = (l[i] + r[i]) * 0.5f;
    }
    else
    {
        // Right on a one-channel block falls back to channel 0, and average with one channel also
        // reaches this branch.
        const int channel = (mode == downmixRight && block.getNumChannels() >= 2) ? 1 : 0;
        juce::FloatVectorOperations::copy (d, block.getReadPointer (channel), available);
    }

    // Asking for 4096 samples from a 1000-sample block copies 1000 and zeroes the last 3096.
    clearChannel (mono, 0, available, numSamples - available);
}
