#pragma once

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
    taken last, and the owner takes the results strictly in index order. The results are what the
    owner would have computed itself: the work is a function of the file and the settings alone.

    Each helper is a juce::Thread with its own format manager, so a stop reaches the engine's passes
    on it: when the owner's thread is told to exit, take() signals every helper, and the destructor
    signals them and waits for them to end (each within one engine block).

    With fewer than two threads there are no helpers and take() always answers "not computed": the
    owner then does every read itself, in its own order, as a one-thread run always has.
*/
template <typename Result>
class LookAhead
{
public:
    using Work = std::function<Result (int index, juce::AudioFormatManager& formats)>;

    /** Starts min (threads, count) helpers when threads is 2 or more. The work runs on the
        helpers at once, so it must only read what it shares with them and the owner.
    */
    LookAhead (int threads, int count, int window, Work work)
        : total (count), ahead (std::max (1, window)), compute (std::move (work)),
          slots ((size_t) std::max (0, count)), done ((size_t) std::max (0, count), false)
    {
        if (threads < 2)
            return;

        // A helper that cannot be started is left out; without any, the owner reads for itself.
        for (int i = 0; i < std::min (threads, count); ++i)
        {
            auto helper = std::make_unique<Helper> (*this);

            if (helper->startThread (juce::Thread::Priority::normal))
                helpers.push_back (std::move (helper));
        }
    }

    /** Signals every helper and waits, without a time limit, until each has ended. */
    ~LookAhead()
    {
        stopHelpers();

        for (auto& h : helpers)
            h->stopThread (-1);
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

        while (! done[(size_t) index])
        {
            if (juce::Thread::currentThreadShouldExit())
            {
                lock.unlock();
                stopHelpers();
                return {};
            }

            // The owner's exit flag has no way to wake us, so it is polled.
            changed.wait_for (lock, std::chrono::milliseconds (5));
        }

        if (juce::Thread::currentThreadShouldExit())
        {
            lock.unlock();
            stopHelpers();
            return {};
        }

        return std::exchange (slots[(size_t) index], std::nullopt);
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

        void run() override
        {
            for (int index; (index = owner.nextIndex (*this)) >= 0;)
            {
                try
                {
                    owner.deliver (index, owner.compute (index, formats));
                }
                catch (const std::bad_alloc&)
                {
                    // The owner does this one itself, and meets the shortage on its own thread.
                    owner.deliver (index, std::nullopt);
                }
            }
        }

    private:
        LookAhead& owner;
        juce::AudioFormatManager formats;
    };

    // The next index to compute, waiting while it is too far ahead; -1 when there is none or the
    // helper is to stop.
    int nextIndex (Helper& helper)
    {
        std::unique_lock<std::mutex> lock (mutex);

        for (;;)
        {
            if (helper.threadShouldExit() || next >= total)
                return -1;

            if (next <= taken + ahead)
                return next++;

            changed.wait (lock);
        }
    }

    void deliver (int index, std::optional<Result> result)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        slots[(size_t) index] = std::move (result);
        done[(size_t) index] = true;
        changed.notify_all();
    }

    void stopHelpers()
    {
        for (auto& h : helpers)
            h->signalThreadShouldExit();

        const std::lock_guard<std::mutex> lock (mutex);
        changed.notify_all();
    }

    const int total;
    const int ahead;
    const Work compute;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<Result>> slots;   // a result waits here until it is taken
    std::vector<bool> done;                     // the helper has finished with this index
    int next = 0;                               // the next index a helper takes up
    int taken = 0;                              // the index the owner takes (or waits for) now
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
