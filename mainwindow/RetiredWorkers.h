#pragma once

// Keeps stopped or finished worker threads until their threads have ended, so that the message
// thread never waits for a worker while the window is open.

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

class RetiredWorkers : private juce::Timer
{
public:
    RetiredWorkers() = default;

    /** As stopAndDeleteAll. */
    ~RetiredWorkers() override;

    /** Stops the timer, waits without a time-out for every kept thread to end, in the order they
        were retired, and deletes them, the newest first. Message thread only.
    */
    void stopAndDeleteAll();

    /** Takes a worker whose thread may still be running; it is deleted by a later 50 ms tick once
        its thread has ended. A null worker is ignored. Message thread only.
    */
    void retire (std::unique_ptr<juce::Thread> worker);

    /** Workers kept now (read by tests). Message thread only. */
    size_t size() const noexcept { return workers.size(); }

    /** True while the 50 ms tick runs (read by tests). Message thread only. */
    bool isTicking() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;

    std::vector<std::unique_ptr<juce::Thread>> workers;

    JUCE_DECLARE_NON_COPYABLE (RetiredWorkers)
};
