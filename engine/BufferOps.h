#pragma once

// The memory budget that in-memory work is measured against, the whole-file read into a float
// buffer, and the small buffer operations used around it and by the block-wise downmix.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

//==============================================================================
/** Which signal a stereo-to-mono downmix keeps. A source with one channel always gives channel 0. */
using DownmixMode = int;

constexpr DownmixMode downmixLeft = 0;      ///< channel 0
constexpr DownmixMode downmixRight = 1;     ///< channel 1
constexpr DownmixMode downmixAverage = 2;   ///< (L + R) x 0.5

/** Largest number of samples passed to one AudioFormatReader::read; also how often long loops
    poll the thread's exit flag.
*/
constexpr int maxSamplesPerRead = 4096;

//==============================================================================
/** The budget in MiB for a machine with this much physical memory: 256 below 1 GiB, otherwise a
    quarter of the memory, at most 2048.
*/
int memoryBudgetMBForPhysicalMemory (std::uint64_t physicalBytes) noexcept;

/** The memory budget in MiB for in-memory work on this machine (see
    memoryBudgetMBForPhysicalMemory); a failed memory query counts as 0 bytes, giving 256.
    Computed afresh on each call.
*/
int inMemoryBudgetMB() noexcept;

/** For tests only: makes inMemoryBudgetMB() return budgetMB until called again with 0, which
    restores the machine's own budget. Not a user setting; nothing in the program calls it.
*/
void setMemoryBudgetForTests (int budgetMB) noexcept;

//==============================================================================
/** The length of a block or chunk for a pass over a file: llround (sampleRate x seconds) samples,
    but never more than the file holds and at least 1. Computed in 64 bits, so a damaged header
    (an absurd rate, a NaN) can neither overflow nor ask for more memory than the file's samples;
    capped at the largest int, which is what an AudioBuffer can hold.
*/
int boundedBlockLength (double sampleRate, double seconds, juce::int64 lengthInSamples) noexcept;

//==============================================================================
/** Reads a whole file into `out` (channels x length floats) through openCheckedReader.

    Returns false with `out` untouched when the file cannot be opened, has not 1 to 64 channels, a
    sample rate that is not positive and finite or exceeds 2147483646.5, a length that is not 0 to
    2147483647 samples, or when its floats would take more than a quarter of inMemoryBudgetMB().
    A file without sample frames gives `out` its channels and no samples.
    A failed read or a cancel request leaves `out` at 0 x 0 and returns false; so does running
    out of memory while sizing it. On success sets sampleRate (rounded), bitsPerSample and
    numChannels from the reader and, when `metadata` is not null, replaces it with the reader's
    metadata values.
*/
bool readWholeFile (juce::AudioFormatManager& formats, const juce::File& file,
                    juce::AudioBuffer<float>& out, int& sampleRate, int& bitsPerSample,
                    int& numChannels, juce::StringPairArray* metadata);

/** The largest |sample| of channel 0, and of channel 1 when there are two or more channels
    (further channels are not looked at); 0 for a buffer without channels or samples.
*/
double bufferPeak (const juce::AudioBuffer<float>& buffer) noexcept;

/** Multiplies every sample in place by the gain as a 32-bit float. Does nothing to a buffer that
    is empty or flagged clear.
*/
void applyGain (juce::AudioBuffer<float>& buffer, double gain) noexcept;

/** A new one-channel buffer of the source's length holding channel clamp (channel, 0, channels - 1);
    all zeros when the source is flagged clear or has no channels. Throws std::bad_alloc when
    memory runs out.
*/
juce::AudioBuffer<float> extractChannel (const juce::AudioBuffer<float>& source, int channel);

/** A new one-channel buffer of (L + R) x 0.5 per sample, in 32-bit floats; extractChannel
    (source, 0) for a source with fewer than two channels or no samples. Throws std::bad_alloc
    when memory runs out.
*/
juce::AudioBuffer<float> mixPannedMono (const juce::AudioBuffer<float>& source);

/** Makes `mono` one channel x numSamples (reusing its memory when it is large enough) and fills it
    from the first numSamples samples of `block` according to `mode`. A block flagged clear, or
    one without channels, gives zeros; so do samples that numSamples asks for beyond the block's
    end. Throws std::bad_alloc when memory runs out.
*/
void downmixBlock (const juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& mono,
                   DownmixMode mode, int numSamples);
