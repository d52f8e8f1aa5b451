#include "engine/StreamRewrite.h"

#include "engine/CheckedReader.h"
#include "engine/CheckedWriter.h"
#include "engine/platform/HeldFolder.h"
#include "engine/FileMeasurements.h"

#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace
{
bool cancelRequested()
{
    return juce::Thread::currentThreadShouldExit();
}

enum class Output
{
    allChannels,
    channel0,
    downmix
};

/** What the common preparation settles before any block is written. */
struct Plan
{
    int rate = 0;
    int bits = 0;
    int blockLength = 1;
};

/** The Preserve rules, the output rate and the output bit depth; false when the source is refused. */
bool planOutput (const juce::AudioFormatReader& reader, const juce::File& target, int bitsPerSample,
                 double chunkSeconds, Plan& plan)
{
    if (bitsPerSample == 0 && reader.bitsPerSample == 32)
    {
        // 32-bit integer data cannot be kept at 32 bits without loss (32-bit outputs are float),
        // and the AIFF writer takes no float data.
        if (! reader.usesFloatingPointData)
            return false;

        if (target.getFileExtension().equalsIgnoreCase (".aif") || target.getFileExtension().equalsIgnoreCase (".aiff"))
            return false;
    }

    if (reader.numChannels < 1 || ! std::isfinite (reader.sampleRate)
        || reader.sampleRate >= 2147483647.0)
        return false;

    const auto rate = std::llround (reader.sampleRate);

    if (rate < 1)
        return false;

    plan.rate = (int) rate;

    if (bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32)
        plan.bits = bitsPerSample;
    else if (reader.bitsPerSample > 0)
        plan.bits = (int) reader.bitsPerSample;
    else
        plan.bits = 24;

    // Bounded by the file's length, so a damaged header cannot ask for an absurd block.
    plan.blockLength = boundedBlockLength ((double) plan.rate, chunkSeconds, reader.lengthInSamples);
    return true;
}

/** Reads samples [start, start + n) of every channel into the block, in reads of at most 4096
    samples with the cancel flag asked before each; false on a failed read or a cancel. */
bool readBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& block,
                std::vector<float*>& destinations, juce::int64 start, int n)
{
    const int channels = block.getNumChannels();

    for (int done = 0; done < n;)
    {
        if (cancelRequested())
            return false;

        const int count = juce::jmin (maxSamplesPerRead, n - done);

        for (int c = 0; c < channels; ++c)
            destinations[(size_t) c] = block.getWritePointer (c, done);

        if (! reader.read (destinations.data(), channels, start + done, count))
            return false;

        done += count;
    }

    return true;
}

/** The peak of the downmixed signal, block by block; NaN on a failed read or a cancel. */
double downmixPeak (juce::AudioFormatReader& reader, DownmixMode mode, int blockLength)
{
    constexpr double failed = std::numeric_limits<double>::quiet_NaN();
    const juce::int64 length = reader.lengthInSamples;

    juce::AudioBuffer<float> block ((int) reader.numChannels, blockLength);
    juce::AudioBuffer<float> mono;
    std::vector<float*> destinations (reader.numChannels);
    double peak = 0.0;

    for (juce::int64 start = 0; start < length; start += blockLength)
    {
        const int n = (int) juce::jmin<juce::int64> (blockLength, length - start);

        if (! readBlock (reader, block, destinations, start, n) || cancelRequested())
            return failed;

        downmixBlock (block, mono, mode, n);
        const auto range = juce::FloatVectorOperations::findMinAndMax (mono.getReadPointer (0), n);
        peak = juce::jmax (peak, std::abs ((double) range.getStart()), std::abs ((double) range.getEnd()));
    }

    return peak;
}

/** The gain of every output sample: the extra gain (negative counts as 0), times the normalise
    gain of the output's peak when normalising; false when that peak cannot be read.
*/
bool findOutputGain (juce::AudioFormatReader& reader, Output output, DownmixMode mode, const Plan& plan, bool normalise,
                     double normaliseTargetDb, double extraGain, bool peakOverTwoChannels, double& gain)
{
    gain = extraGain < 0.0 ? 0.0 : extraGain;

    if (normalise)
    {
        const double targetLevel = std::pow (10.0, normaliseTargetDb / 20.0);
        const double peak = output == Output::downmix ? downmixPeak (reader, mode, plan.blockLength)
                                                      : measureFilePeak (reader, peakOverTwoChannels ? 2 : 1);

        if (! std::isfinite (peak))
            return false;

        if (peak > 1e-12)
            gain *= targetLevel / peak;
    }

    return true;
}

/** Reads, shapes (all channels, channel 0 or the downmix), scales and writes every block; false on
    a failed read or write, or a cancel.
*/
bool writeBlocks (juce::AudioFormatReader& reader, CheckedWriter& w, Output output, DownmixMode mode, const Plan& plan,
                  double gain)
{
    const int sourceChannels = (int) reader.numChannels;
    const juce::int64 length = reader.lengthInSamples;
    juce::AudioBuffer<float> block (sourceChannels, plan.blockLength);
    juce::AudioBuffer<float> mono;
    std::vector<float*> destinations ((size_t) sourceChannels);
    const bool applyTheGain = std::abs (gain - 1.0) > 1e-12;

    for (juce::int64 start = 0; start < length; start += plan.blockLength)
    {
        const int n = (int) juce::jmin<juce::int64> (plan.blockLength, length - start);

        if (! readBlock (reader, block, destinations, start, n) || cancelRequested())
            return false;

        auto* toWrite = &block;

        if (output == Output::channel0)
        {
            mono.setSize (1, n, false, false, true);
            mono.copyFrom (0, 0, block, 0, 0, n);
            toWrite = &mono;
        }
        else if (output == Output::downmix)
        {
            downmixBlock (block, mono, mode, n);
            toWrite = &mono;
        }

        if (applyTheGain)
            applyGain (*toWrite, gain);

        if (w.failed || w.writer == nullptr || cancelRequested())
            return false;

        if (! w.writer->writeFromFloatArrays (toWrite->getArrayOfReadPointers(), toWrite->getNumChannels(), n))
            return false;

        w.samplesWritten += n;
    }

    return true;
}

bool rewrite (juce::AudioFormatManager& formats, const juce::File& source, const juce::File& target,
              Output output, DownmixMode mode, int bitsPerSample, bool normalise, double chunkSeconds,
              double normaliseTargetDb, double extraGain, bool peakOverTwoChannels, juce::String* failureReason)
{
    auto reader = openCheckedReader (formats, source);

    if (reader == nullptr)
        return false;

    Plan plan;

    if (! planOutput (*reader, target, bitsPerSample, chunkSeconds, plan))
        return false;

    double gain = 1.0;

    if (! findOutputGain (*reader, output, mode, plan, normalise, normaliseTargetDb, extraGain, peakOverTwoChannels, gain))
        return false;

    const int outputChannels = output == Output::allChannels ? (int) reader->numChannels : 1;
    CheckedWriter w;
    createCheckedWriter (w, target, target.getFileExtension().toLowerCase(), outputChannels,
                         plan.bits, reader->metadataValues, (double) plan.rate);

    // A source of 0 samples gives an empty output, committed at once.
    if (w.writer != nullptr && ! w.failed && writeBlocks (*reader, w, output, mode, plan, gain) && commitCheckedWriter (w))
        return true;

    // What kept the output from its name, for the log; a stop has no reason of its own.
    if (failureReason != nullptr && ! cancelRequested())
        *failureReason = w.failed ? outputFailureReason (w.error) : w.failureReason;

    return false;
}

/** A block that cannot be had is one more failure, reported as false like the others. */
template <typename... Args>
bool rewriteCatchingMemory (Args&&... args)
{
    try
    {
        return rewrite (std::forward<Args> (args)...);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
}   // namespace

bool streamRewrite (juce::AudioFormatManager& formats, const juce::File& source, const juce::File& target,
                    bool monoFromChannel0, int bitsPerSample, bool normalise, double chunkSeconds,
                    double normaliseTargetDb, double extraGain, bool peakOverTwoChannels, juce::String* failureReason)
{
    return rewriteCatchingMemory (formats, source, target, monoFromChannel0 ? Output::channel0 : Output::allChannels,
                                  downmixLeft, bitsPerSample, normalise, chunkSeconds, normaliseTargetDb, extraGain,
                                  peakOverTwoChannels, failureReason);
}

bool streamDownmix (juce::AudioFormatManager& formats, const juce::File& source, const juce::File& target,
                    DownmixMode mode, int bitsPerSample, bool normalise, double chunkSeconds,
                    double normaliseTargetDb, double extraGain, juce::String* failureReason)
{
    return rewriteCatchingMemory (formats, source, target, Output::downmix, mode, bitsPerSample, normalise,
                                  chunkSeconds, normaliseTargetDb, extraGain, true, failureReason);
}
