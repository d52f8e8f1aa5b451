#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Converts a whole buffer from one integer sample rate to another: upward with JUCE's Lagrange
    interpolator, downward with a windowed-sinc low-pass (four-term Blackman-Harris window, cut-off
    at 0.475 x the target rate) evaluated exactly at each output's position.

    Returns a copy of the input when either rate is 0 or negative or the rates are equal;
    otherwise a buffer of the input's channels x max (llround (targetRate / sourceRate x length), 1)
    samples. Returns the empty buffer (0 x 0) when the thread is asked to exit, when the input has
    no channels or a length outside 1 to 2147483639, when the output would be too long, when the
    input, a work copy and the output would exceed inMemoryBudgetMB(), or when memory runs out.

    A long conversion is shared among the calling thread and threads of its own, as many as the
    cores and the work allow (downward: blocks of outputs; upward: one channel each); the result is
    the same to the bit as from one thread. Asking the calling thread to exit stops them all.
*/
juce::AudioBuffer<float> resampleBuffer (const juce::AudioBuffer<float>& input, int sourceRate, int targetRate);

/** The inner sums of the downward filter: plain loops or one of the vector instruction sets. */
enum class ResamplerSums
{
    automatic,   ///< the best that this processor runs: the program's own choice
    plain,
    avx2,
    avx512
};

/** For tests only: makes later calls of resampleBuffer sum with the given kind, so that every path
    this processor can run gets tested. Returns false, changing nothing, when this processor (or
    build) cannot run that kind. Not a user setting; nothing in the program calls it. Not to be
    called while a conversion runs.
*/
bool forceResamplerSumsForTests (ResamplerSums kind) noexcept;

/** For tests only: makes later calls of resampleBuffer use this many threads, however small the
    work, as far as the work splits (upward: one channel per thread; downward: blocks of about 4096
    outputs); 1 keeps everything on the calling thread; 0 gives back the program's own choice.
    Not to be called while a conversion runs.
*/
void forceResamplerThreadsForTests (int threads) noexcept;
