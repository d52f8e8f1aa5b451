#include "uikit/ChooserFolderReader.h"

#include "uikit/CountedThreadStart.h"
#include "uikit/MessageThreadGate.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
// The first rows show after a handful of entries; runs then double up to this size, which keeps
// each turn of the message thread short.
constexpr size_t firstRunSize = 32;
constexpr size_t largestRunSize = 1024;
// Entries read more slowly than this (a network folder) are still handed on now and then.
constexpr juce::uint32 longestRunWaitMs = 200;

std::atomic<int> liveThreads { 0 };
}   // namespace

//==============================================================================
/** What the reading thread and the message thread share; kept alive by both. */
struct ChooserFolderReader::Shared
{
    MessageThreadGate gate;
    std::atomic<bool> stopped { false };

    std::mutex lock;
    struct Run
    {
        std::vector<ChooserEntry> entries;
        std::vector<size_t> places;
    };

    std::deque<Run> runs;          // behind the lock
    bool ended = false;            // behind the lock
    int error = 0;                 // behind the lock
    bool messageWaiting = false;   // behind the lock

    // Message thread only: cleared by the reader's destructor.
    RowsCallback onRows;
    EndCallback onEnd;

    /** Reading thread: queues a run and makes sure a message will take it. */
    static void handOn (const std::shared_ptr<Shared>& self, Run run)
    {
        bool post = false;
        {
            const std::lock_guard<std::mutex> guard (self->lock);
            self->runs.push_back (std::move (run));
            post = ! std::exchange (self->messageWaiting, true);
        }
        if (post)
            postOrForget (self);
    }

    /** Reading thread: the read is over; told after the runs still queued. */
    static void finish (const std::shared_ptr<Shared>& self, int errorCode)
    {
        bool post = false;
        {
            const std::lock_guard<std::mutex> guard (self->lock);
            self->ended = true;
            self->error = errorCode;
            post = ! std::exchange (self->messageWaiting, true);
        }
        if (post)
            postOrForget (self);
    }

    /** Reading thread: a post that finds no memory leaves the next hand-on to post. */
    static void postOrForget (const std::shared_ptr<Shared>& self)
    {
        try
        {
            postDelivery (self);
        }
        catch (const std::bad_alloc&)
        {
            const std::lock_guard<std::mutex> guard (self->lock);
            self->messageWaiting = false;
        }
    }

    static void postDelivery (const std::shared_ptr<Shared>& self)
    {
        // The message holds the shared state: only the callbacks, cleared by the reader's
        // destructor, decide whether anything of the chooser is reached.
        self->gate.post ([self]
                         { deliverOne (self); });
    }

    /** Message thread: hands on one run, or the end once no run is left. */
    static void deliverOne (const std::shared_ptr<Shared>& self)
    {
        Run run;
        bool hasRun = false, endNow = false, more = false;
        int errorCode = 0;
        {
            const std::lock_guard<std::mutex> guard (self->lock);
            if (! self->runs.empty())
            {
                run = std::move (self->runs.front());
                self->runs.pop_front();
                hasRun = true;
            }
            endNow = ! hasRun && self->ended;
            errorCode = self->error;
            more = ! self->runs.empty() || (self->ended && ! endNow);
            self->messageWaiting = more;
        }
        if (more)
            postDelivery (self);

        // Copies: a callback may destroy the reader, which clears the originals.
        if (hasRun && self->onRows != nullptr)
        {
            auto onRowsNow = self->onRows;
            onRowsNow (std::move (run.entries), std::move (run.places));
        }
        else if (endNow && self->onEnd != nullptr)
        {
            auto onEndNow = self->onEnd;
            onEndNow (errorCode);
        }
    }
};

//==============================================================================
ChooserFolderReader::ChooserFolderReader (const juce::File& folder, const ChooserListingRules& rules, RowsCallback onRows, EndCallback onEnd)
{
    failedToStart = startCountedThread (
        liveThreads,
        [&]
        {
            shared = std::make_shared<Shared>();
            shared->onRows = std::move (onRows);
            shared->onEnd = std::move (onEnd);
        },
        [&]
        { std::thread (readOnThread, shared, folder, rules).detach(); });

    if (failedToStart != 0)
        shared.reset();
}

ChooserFolderReader::~ChooserFolderReader()
{
    if (shared == nullptr)
        return;

    shared->stopped = true;
    shared->gate.close();
    shared->onRows = nullptr;
    shared->onEnd = nullptr;
}

int ChooserFolderReader::threadsRunning()
{
    return liveThreads.load();
}

void ChooserFolderReader::readOnThread (std::shared_ptr<Shared> shared, juce::File folder, ChooserListingRules rules)
{
    std::vector<ChooserEntry> run;
    auto runSize = firstRunSize;
    auto runStart = juce::Time::getMillisecondCounter();
    // The shown names handed on so far, in list order: the rows as the message thread has them.
    std::vector<juce::String> namesHandedOn;

    const auto handOnRun = [&]
    {
        if (run.empty())
            return;

        std::sort (run.begin(), run.end(), listsBefore);
        std::vector<size_t> places;
        std::vector<juce::String> names;
        places.reserve (run.size());
        names.reserve (run.size());

        for (const auto& entry : run)
        {
            const auto place = std::upper_bound (namesHandedOn.begin(), namesHandedOn.end(), entry.shownName, listsNameBefore);
            places.push_back ((size_t) (place - namesHandedOn.begin()));
            names.push_back (entry.shownName);
        }

        insertAtPlaces (namesHandedOn, std::move (names), places);
        Shared::handOn (shared, { std::move (run), std::move (places) });
        run = {};
        runSize = std::min (runSize * 2, largestRunSize);
        runStart = juce::Time::getMillisecondCounter();
    };

    const auto keepGoing = [&]
    {
        if (! run.empty() && juce::Time::getMillisecondCounter() - runStart >= longestRunWaitMs)
            handOnRun();
        return ! shared->stopped.load();
    };

    int error = 0;
    try
    {
        error = readChooserFolder (folder, rules, keepGoing, [&] (ChooserEntry&& entry)
                                   {
                                       run.push_back (std::move (entry));
                                       if (run.size() >= runSize)
                                           handOnRun(); });
        handOnRun();
    }
    catch (const std::bad_alloc&)
    {
        // Too many entries for the memory left: the rows handed on so far stay, and the end says so.
        error = ENOMEM;
    }

    Shared::finish (shared, error);
    --liveThreads;
}
