#pragma once

// A way for threads that nobody waits for (a reaper of a child process, say) to reach the message
// thread only while their receiver lives. Once the receiver has closed the gate, nothing more is
// posted, so no message is ever posted while the message loop is being torn down at exit. Shared
// through a std::shared_ptr by the receiver and every thread that may post.

#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>

class MessageThreadGate
{
public:
    /** Posts the call to the message thread while the gate is open. Returns false, dropping the
        call, once it is closed (or when the message loop no longer takes messages). Any thread;
        it never waits for the message thread.
    */
    bool post (std::function<void()> call);

    /** Closes the gate for good: a post running on another thread has finished when this returns,
        and no later one posts. Any thread.
    */
    void close();

private:
    std::mutex lock;
    bool open = true;
};
