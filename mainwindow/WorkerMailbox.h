#pragma once

// What one worker tells the window, gathered for the message thread: its log lines in order with
// its one-off messages, and only the latest of its progress and of its report text (each replaces
// the one before). The worker thread adds under a lock that only this mailbox holds, never any of
// the window's state; the message thread takes everything at once.
//
// The first addition after the message thread found the mailbox empty calls `wake` (on the worker
// thread), which asks the message thread for one delivery. Until a later take finds the mailbox
// empty again no further delivery is asked for: the message thread comes back for more at its own
// pace, so however fast a worker writes, at most one message of it waits in the message loop and
// the user's input is never queued behind a flood.

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <vector>

class MainComponent;

class WorkerMailbox
{
public:
    /** A message for the window; run on the message thread. */
    using Handler = std::function<void (MainComponent&)>;

    /** One thing added in order: a log line, or a one-off message when handler is set. */
    struct Entry
    {
        juce::String line;
        Handler handler;
    };

    /** Everything gathered since the last take. */
    struct Batch
    {
        Handler progress, report;
        std::vector<Entry> entries;

        bool isEmpty() const noexcept { return progress == nullptr && report == nullptr && entries.empty(); }
    };

    /** wake is called on the worker thread, without the lock held, when a delivery is needed. */
    explicit WorkerMailbox (std::function<void()> wake);

    //==============================================================================
    // Worker thread.

    /** One log line, kept in order with the one-off messages. */
    void addLine (const juce::String& line);
    /** A one-off message, kept in order with the lines. final marks the worker's last one (its
        end or its refusal).
    */
    void addMessage (Handler handler, bool final = false);
    /** The progress now; replaces one that has not been taken yet. */
    void setProgress (Handler handler);
    /** The report text now; replaces one that has not been taken yet. */
    void setReport (Handler handler);

    //==============================================================================
    // Message thread.

    /** Takes everything gathered so far. When there was nothing, the next addition wakes the
        message thread again.
    */
    Batch take();
    /** True when the worker's last message has been added and not taken yet: the worker is done. */
    bool holdsFinalMessage() const;

private:
    /** Makes one addition under the lock, then wakes the message thread unless a delivery has
        already been asked for.
    */
    template <typename Edit>
    void change (Edit&& edit)
    {
        bool needed = false;
        {
            const std::lock_guard<std::mutex> guard (lock);
            edit();
            needed = ! deliveryAsked;
            deliveryAsked = true;
        }
        if (needed && wake != nullptr)
            wake();
    }

    mutable std::mutex lock;
    Batch pending;
    bool finalPending = false;
    bool deliveryAsked = false;
    std::function<void()> wake;

    JUCE_DECLARE_NON_COPYABLE (WorkerMailbox)
};
