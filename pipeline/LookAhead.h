#pragma once

#include "engine/CheckedReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

/** Runs the reads and analyses of the files ahead of the one that a worker is folding in: a few
    threads compute work (index) for the indices 0 to count - 1, at most `window` ahead of the index
    taken last, and the owner takes the results strictly in index order (it may pass some by). The
    results are what the owner would have computed itself: the work is a function of the file and
    the settings alone.

    Each helper is a juce::Thread with its own format manager, so a stop reaches the engine's passes
    on it: when the owner's thread is told to exit, take() signals every helper, and the destructor
    signals them and waits for them to end (each within one engine block).

    Results wait in a ring of window + 1 slots, the indices in flight, so the memory stays the same
    however many files there are.

    Running out of memory: in the constructor, every helper started so far is stopped and joined
    and the std::bad_alloc reaches the owner; on a helper, the index gets no result (a shortage is no
    verdict on the file), and the owner computes it on its own thread, where it meets the shortage
    as a one-thread run does.

    With fewer than two threads there are no helpers and take() always answers "not computed": the
    owner then does every read itself, in its own order, as a one-thread run always has.
*/
template <typename Result>
class LookAhead
{
public:
    using Work = std::function<Result (int index, juce::AudioFormatManager& formats)>;

    /** Starts min (threads, count) helpers when threads is 2 or more. The work runs on the
        helpers at once, so it must only read what it shares with them and the owner. Throws
        std::bad_alloc when memory runs out, once the helpers already started have ended.
    */
    LookAhead (int threads, int count, int window, Work work)
        : total (count), ahead (std::max (1, window)), compute (std::move (work))
    {
        if (threads < 2 || count < 1)
            return;

        try
        {
            startHelpers (std::min (threads, count));
        }
        catch (...)
        {
            // The helpers are joined as the members go, each stopping its own thread.
            stopHelpers();
            throw;
        }
    }

    /** Signals every helper and waits, without a time limit, until each has ended. */
    ~LookAhead()
    {
        stopHelpers();
        helpers.clear();
    }

    /** The result for `index`, taken in increasing order, once a helper has it. Empty when there
        are no helpers, when a helper ran out of memory on it, or when the calling thread has been
        told to exit: the owner then does its own reads, which fail on its exit flag (or meet the
        memory shortage) exactly as they would without look-ahead.
    */
    std::optional<Result> take (int index)
    {
        if (helpers.empty())
            return {};

        std::unique_lock<std::mutex> lock (mutex);
        taken = index;
        changed.notify_all();
        auto& slot = slotOf (index);

        while (slot.index != index || ! slot.done)
        {
            if (juce::Thread::currentThreadShouldExit())
                break;

            // The owner's exit flag has no way to wake us, so it is polled.
            changed.wait_for (lock, std::chrono::milliseconds (5));
        }

        if (juce::Thread::currentThreadShouldExit())
        {
            lock.unlock();
            stopHelpers();
            return {};
        }

        return std::exchange (slot.result, std::nullopt);
    }

    /** The number of helper threads running (0 in a one-thread run). */
    int helperCount() const noexcept { return (int) helpers.size(); }

private:
    class Helper : public juce::Thread
    {
    public:
        explicit Helper (LookAhead& o)
            : juce::Thread ("Tamvox_trimwell_LookAhead"), owner (o)
        {
            formats.registerBasicFormats();
        }

        // The thread ends while this object is whole: juce::Thread's own destructor comes after
        // run() and the formats are gone, and cannot wake a helper waiting for the owner.
        ~Helper() override
        {
            signalThreadShouldExit();
            owner.wakeHelpers();
            stopThread (-1);
        }

        void run() override
        {
            for (int index; (index = owner.nextIndex (*this)) >= 0;)
                owner.deliver (index, computeUnlessShort (index));
        }

    private:
        // Empty when memory ran out, also where the engine turned the shortage into a failure.
        std::optional<Result> computeUnlessShort (int index)
        {
            try
            {
                const auto shortages = readerMemoryShortages();
                auto result = owner.compute (index, formats);

                if (readerMemoryShortages() != shortages)
                    return std::nullopt;

                return result;
            }
            catch (const std::bad_alloc&)
            {
                return std::nullopt;
            }
        }

        LookAhead& owner;
        juce::AudioFormatManager formats;
    };

    struct Slot
    {
        int index = -1;                 // the index a helper took up in this slot last
        bool done = false;              // the helper has finished with it
        std::optional<Result> result;   // waits here until it is taken
    };

    void startHelpers (int count)
    {
        // Indices from the one taken now to `ahead` beyond it are in flight, never more than all.
        ring.resize ((size_t) std::min (ahead + 1, total));
        helpers.reserve ((size_t) count);

        // A helper that cannot be started is left out; without any, the owner reads for itself.
        for (int i = 0; i < count; ++i)
        {
            helpers.push_back (std::make_unique<Helper> (*this));

            if (! helpers.back()->startThread (juce::Thread::Priority::normal))
                helpers.pop_back();
        }
    }

    Slot& slotOf (int index) { return ring[(size_t) index % ring.size()]; }

    // The next index to compute, waiting while it is too far ahead; -1 when there is none or the
    // helper is to stop. Its slot is the one of an index the owner has passed, or a fresh one.
    int nextIndex (Helper& helper)
    {
        std::unique_lock<std::mutex> lock (mutex);

        for (;;)
        {
            if (helper.threadShouldExit() || next >= total)
                return -1;

            if (next <= taken + ahead)
            {
                auto& slot = slotOf (next);
                slot.index = next;
                slot.done = false;
                slot.result.reset();
                return next++;
            }

            changed.wait (lock);
        }
    }

    void deliver (int index, std::optional<Result> result)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto& slot = slotOf (index);

        // Passed by the owner meanwhile, its slot already serves a later index.
        if (slot.index != index)
            return;

        slot.result = std::move (result);
        slot.done = true;
        changed.notify_all();
    }

    void wakeHelpers()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        changed.notify_all();
    }

    void stopHelpers()
    {
        for (auto& h : helpers)
            h->signalThreadShouldExit();

        wakeHelpers();
    }

    const int total;
    const int ahead;
    const Work compute;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Slot> ring;   // index i waits in ring[i % size]
    int next = 0;             // the next index a helper takes up
    int taken = 0;            // the index the owner takes (or waits for) now
    std::vector<std::unique_ptr<Helper>> helpers;

    JUCE_DECLARE_NON_COPYABLE (LookAhead)
};

/** The helper threads for count files: the number of cores, at most count; `requested` above 0
    overrides the core count (1 gives a one-thread run).
*/
inline int lookAheadThreads (int requested, int count)
{
    const int wanted = requested > 0 ? requested : juce::SystemStats::getNumCpus();
    return std::max (1, std::min (wanted, count));
}
