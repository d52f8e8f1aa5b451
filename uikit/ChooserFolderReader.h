#pragma once

// Reads the folder a chooser shows on a thread of its own, so that the window answers while a
// large or slow folder is listed. The entries reach the message thread in runs as they are read:
// the first few at once, then larger runs (at most 200 ms of reading, at most 1024 entries), one
// message waiting at a time, so the message thread is never flooded and takes one run per turn.
// The reading thread keeps the names handed on in list order and gives each entry of a run its
// place among the rows handed on before it, so the message thread puts rows in without comparing
// names (natural order is slow to compare, and a list of 100,000 rows would take it seconds).
//
// Threads: made and destroyed on the message thread, where every callback runs. The reading
// thread shares with it only a stop flag and a queue of runs behind a lock; the callbacks are
// kept in that shared state and called only on the message thread. Destroying the reader disarms
// them (no callback runs after the destructor, also for a run already on its way) and stops the
// read without waiting for the thread (a stalled network folder must not hold the window): the
// thread ends at its next entry and touches nothing of the chooser on the way.

#include "uikit/ChooserListing.h"

#include <functional>
#include <memory>
#include <vector>

class ChooserFolderReader
{
public:
    /** Called on the message thread with the next run of entries, in list order, and their places
        among the rows of the earlier runs (for insertAtPlaces: the rows of all runs so far, put
        in at these places, are in list order).
    */
    using RowsCallback = std::function<void (std::vector<ChooserEntry> run, std::vector<size_t> places)>;
    /** Called on the message thread once every run has been handed on: 0 when the folder was read
        to its end, else the errno of opening or reading it (ENOENT or ENOTDIR: no such folder).
    */
    using EndCallback = std::function<void (int error)>;

    /** Starts reading `folder` with these rules. When the read cannot be started (no memory, no
        thread to be had) nothing throws: startError() says why and no callback is ever called.
    */
    ChooserFolderReader (const juce::File& folder, const ChooserListingRules& rules, RowsCallback onRows, EndCallback onEnd);
    /** Disarms the callbacks and stops the read; never waits for the thread. */
    ~ChooserFolderReader();

    /** 0 when the read was started; else why it could not be (ENOMEM, EAGAIN, ...). */
    int startError() const noexcept { return failedToStart; }

    /** How many reading threads of all readers have not ended yet (for tests: a closed chooser
        leaves none reading). Any thread.
    */
    static int threadsRunning();

private:
    struct Shared;
    static void readOnThread (std::shared_ptr<Shared> shared, juce::File folder, ChooserListingRules rules);

    std::shared_ptr<Shared> shared;
    int failedToStart = 0;

    JUCE_DECLARE_NON_COPYABLE (ChooserFolderReader)
};
