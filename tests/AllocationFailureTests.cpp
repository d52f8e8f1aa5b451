// Memory that runs out while helper threads start or work: this program replaces operator new so
// that a test can fail the k-th allocation from an armed point (counted over every thread), or the
// k-th of one thread. Each failure point of a multi-threaded resampling and of a look-ahead's life
// is met in turn: each must end with its documented result, with no thread left behind, and none
// may hang (a body still running past its deadline ends the program with a message).
//
// Only operator new is failed: memory that JUCE's heap blocks or libFLAC take with malloc is not.

#include "engine/CheckedReader.h"
#include "engine/Resampler.h"
#include "pipeline/LookAhead.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/alloc/FailingAllocations.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
using testsupport::armFailure;
using testsupport::armFailureOnThisThread;
using testsupport::disarmFailure;
using testsupport::disarmFailureOnThisThread;

//==================================================================================================
constexpr int deadlineMs = 60000;

class BodyThread final : public juce::Thread
{
public:
    explicit BodyThread (const std::function<void()>& b)
        : juce::Thread ("allocation failure test"), body (b) {}

    void run() override { body(); }

private:
    const std::function<void()>& body;
};

/** Runs body on a juce::Thread (whose start is not counted: arm inside the body) and waits for it.
    A body that has not ended by the deadline hangs: the program ends at once, since the thread and
    what it uses cannot be taken back.
*/
void runWithDeadline (const std::function<void()>& body, const juce::String& what)
{
    BodyThread thread (body);

    if (! thread.startThread())
    {
        ADD_FAILURE() << "could not start the test thread";
        return;
    }

    if (! thread.waitForThreadToExit (deadlineMs))
    {
        std::fprintf (stderr, "FAILED: %s: still running %d s later, a hang\n", what.toRawUTF8(), deadlineMs / 1000);
        std::fflush (stderr);
        std::_Exit (3);
    }
}

using Buffer = juce::AudioBuffer<float>;
using testsupport::sameBits;

struct RestoreResamplerThreads
{
    ~RestoreResamplerThreads() { forceResamplerThreadsForTests (0); }
};
}   // namespace

//==================================================================================================
TEST (AllocationFailure, ResamplingOnManyThreadsGivesTheEmptyBufferAtEveryFailurePoint)
{
    // Three channels on four threads: downward, blocks of outputs shared by all four; upward, one
    // channel on each of three. Every allocation of the call, on any of its threads, fails in turn.
    const RestoreResamplerThreads restore;
    forceResamplerThreadsForTests (4);
    const auto input = testsupport::makeNoise (3, 20000, 0.8f, 5);

    for (const auto& [from, to] : std::vector<std::pair<int, int>> { { 48000, 44100 }, { 44100, 48000 } })
    {
        const auto label = juce::String (from) + " -> " + juce::String (to);
        SCOPED_TRACE (label);
        const auto expected = resampleBuffer (input, from, to);
        ASSERT_GT (expected.getNumSamples(), 0);
        int point = 1;

        for (;; ++point)
        {
            Buffer out (1, 1);
            bool failed = false;
            runWithDeadline ([&]
                             {
                armFailure (point);
                out = resampleBuffer (input, from, to);
                failed = disarmFailure(); },
                             label + ", failure point " + juce::String (point));

            if (! failed)
            {
                EXPECT_TRUE (sameBits (out, expected)) << "with no failure the result changed";
                break;
            }

            EXPECT_EQ (out.getNumChannels(), 0) << "failure point " << point;
            EXPECT_EQ (out.getNumSamples(), 0) << "failure point " << point;
        }

        std::printf ("%s: %d failure points, each gave the empty buffer\n", label.toRawUTF8(), point - 1);
        EXPECT_GT (point, 10);
    }
}

TEST (AllocationFailure, ALookAheadThatRunsOutOfMemoryThrowsToItsOwnerOrLeavesTheOwnerToCompute)
{
    // LookAhead<int> (4, 100, 2, work), made and used whole; the work allocates too. A failure in
    // construction reaches the owner as std::bad_alloc with every helper stopped and joined; one in a
    // helper's work leaves that index to the owner; any other result is the work's own.
    constexpr int count = 100;
    const LookAhead<int>::Work work = [] (int i, juce::AudioFormatManager&)
    {
        const std::vector<int> scratch ((size_t) i + 1, i);
        return scratch.back() * 3;
    };

    // Once without failures first: a JUCE thread's first start takes a slot of JUCE's thread
    // registry from the heap where nothing could catch a failure; later starts reuse the slots.
    runWithDeadline ([&]
                     {
        LookAhead<int> ahead (4, count, 2, work);

        for (int i = 0; i < count; ++i)
            ahead.take (i); },
                     "look-ahead without failures");

    int point = 1, thrown = 0, leftToOwner = 0;

    for (;; ++point)
    {
        std::vector<int> results ((size_t) count, -1);   // -1: left to the owner
        bool threw = false, failed = false;
        int helpers = 0;

        runWithDeadline ([&]
                         {
            armFailure (point);

            try
            {
                LookAhead<int> ahead (4, count, 2, work);
                helpers = ahead.helperCount();

                for (int i = 0; i < count; ++i)
                    if (const auto r = ahead.take (i))
                        results[(size_t) i] = *r;
            }
            catch (const std::bad_alloc&)
            {
                threw = true;
            }

            failed = disarmFailure(); },
                         "look-ahead, failure point " + juce::String (point));

        SCOPED_TRACE ("failure point " + juce::String (point));

        if (threw)
        {
            EXPECT_TRUE (failed);
            ++thrown;
            continue;
        }

        for (int i = 0; i < count; ++i)
        {
            if (results[(size_t) i] != -1)
            {
                EXPECT_EQ (results[(size_t) i], i * 3) << "index " << i;
            }
        }

        const auto missing = std::count (results.begin(), results.end(), -1);

        if (! failed)
        {
            EXPECT_EQ (helpers, 4);
            EXPECT_EQ (missing, 0);
            break;
        }

        EXPECT_LE (missing, 1) << "one failed allocation, one index at most left to the owner";
        leftToOwner += (int) missing;
    }

    std::printf ("look-ahead: %d failure points; %d threw to the owner, %d left an index to it\n", point - 1, thrown,
                 leftToOwner);
    EXPECT_GT (thrown, 10);
    EXPECT_GT (leftToOwner, 10);
}

TEST (AllocationFailure, AHelpersShortageInAReaderIsNoVerdictAndTheOwnerReadsTheFile)
{
    // Each allocation of a helper's openCheckedReader fails in turn, for a WAV, an AIFF and a FLAC
    // file (the engine turns that shortage into a null reader): the helper gives no result, never
    // "cannot be opened", and the owner's own open succeeds.
    const testsupport::ScratchFolder scratch;
    std::vector<juce::File> files;

    for (const auto* name : { "take.wav", "take.aiff", "take.flac" })
    {
        files.push_back (scratch / name);
        ASSERT_TRUE (testsupport::writeAudioFile (files.back(), testsupport::makeNoise (2, 4000, 0.5f), 48000.0, 16));
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (size_t f = 0; f < files.size(); ++f)
    {
        SCOPED_TRACE (files[f].getFileName());
        int point = 1;

        for (;; ++point)
        {
            bool failed = false, ownerOpened = false;
            std::optional<bool> verdict;

            runWithDeadline ([&]
                             {
                LookAhead<bool> ahead (2, 1, 1, [&] (int, juce::AudioFormatManager& helperFormats)
                                       {
                    armFailureOnThisThread (point);
                    const bool opened = openCheckedReader (helperFormats, files[f]) != nullptr;
                    failed = disarmFailureOnThisThread();
                    return opened; });
                verdict = ahead.take (0);

                if (! verdict)
                    ownerOpened = openCheckedReader (formats, files[f]) != nullptr; },
                             files[f].getFileName() + ", helper's failure point " + juce::String (point));

            if (! failed)
            {
                EXPECT_EQ (verdict, std::optional<bool> (true));
                break;
            }

            EXPECT_FALSE (verdict.has_value()) << "failure point " << point << " gave a verdict";
            EXPECT_TRUE (ownerOpened) << "failure point " << point;
        }

        EXPECT_GT (point, 3);
    }
}
