#pragma once

// Answers a chooser's questions about the file system (what stands at a path, the nearest folder
// on the way to a typed path, a new folder made) on a thread of its own, so that a slow or stalled
// mount never holds the window. Questions are worked through in the order asked; one asked under
// a key replaces a question of the same key that is still waiting (only the latest status of the
// name being typed matters). Each answer runs on the message thread, one per turn.
//
// Threads: made, used and destroyed on the message thread, where every answer runs. The thread
// shares with it only the queues behind a lock; a question's work holds values, never the chooser.
// Destroying the asker disarms it: no answer runs after the destructor, also one already on its way
// to the message thread. The thread is not waited for (a stalled mount must not hold the window):
// it ends once the work it is in returns, and touches nothing of the chooser on the way.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

class ChooserAsker
{
public:
    /** Starts the thread. When it cannot be started (no memory, no thread to be had) nothing
        throws: startError() says why, and questions are never answered.
    */
    ChooserAsker();
    /** Disarms every answer still to come; never waits for the thread. */
    ~ChooserAsker();

    /** 0 while the thread runs; else why it could not be started (ENOMEM, EAGAIN, ...). */
    int startError() const noexcept { return failedToStart; }

    /** Runs `work` on the thread, then `answer` with its result on the message thread (while the
        asker lives). An empty key never replaces anything. When the work runs out of memory the
        answer gets no result.
    */
    template <typename Result>
    void ask (const char* key, std::function<Result()> work, std::function<void (std::optional<Result>)> answer)
    {
        auto result = std::make_shared<std::optional<Result>>();
        post (
            key, [result, work = std::move (work)]
            { *result = work(); },
            [result, answer = std::move (answer)]
            { answer (std::move (*result)); });
    }

    /** True while a question waits, is being worked on or its answer has not run yet. Message thread. */
    bool isBusy() const;
    /** True once every question asked has been worked on (its answer may still be on its way).
        Any thread.
    */
    bool hasWorkedThroughQuestions() const;

    /** How many asker threads of all askers have not ended yet. Any thread. */
    static int threadsRunning();

private:
    struct Shared;
    void post (const char* key, std::function<void()> work, std::function<void()> answer);
    static void serve (std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared;
    int failedToStart = 0;

    JUCE_DECLARE_NON_COPYABLE (ChooserAsker)
};
