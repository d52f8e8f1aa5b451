#include "uikit/ChooserAsker.h"

#include "uikit/CountedThreadStart.h"
#include "uikit/MessageThreadGate.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace
{
std::atomic<int> liveThreads { 0 };
}   // namespace

//==============================================================================
/** What the thread and the message thread share; kept alive by both. */
struct ChooserAsker::Shared
{
    struct Question
    {
        std::string key;
        std::function<void()> work, answer;
    };

    MessageThreadGate gate;

    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<Question> waiting;                // behind the lock
    std::deque<std::function<void()>> answers;   // behind the lock: worked on, not yet run
    int inHand = 0;                              // behind the lock: taken by the thread, not answered
    bool stopped = false;                        // behind the lock
    bool messageWaiting = false;                 // behind the lock

    static void postDelivery (const std::shared_ptr<Shared>& self)
    {
        // The message holds the shared state: what the queue holds when it runs decides.
        self->gate.post ([self]
                         { deliverOne (self); });
    }

    /** Message thread: runs one answer, and posts for the next when there is one. */
    static void deliverOne (const std::shared_ptr<Shared>& self)
    {
        std::function<void()> answer;
        bool more = false;
        {
            const std::lock_guard<std::mutex> guard (self->lock);
            if (! self->answers.empty())
            {
                answer = std::move (self->answers.front());
                self->answers.pop_front();
            }
            more = ! self->answers.empty();
            self->messageWaiting = more;
        }

        if (more)
            postDelivery (self);

        // The destructor empties the queue: nothing of a gone chooser is left to run.
        if (answer != nullptr)
            answer();
    }
};

//==============================================================================
ChooserAsker::ChooserAsker()
{
    failedToStart = startCountedThread (
        liveThreads, [this]
        { shared = std::make_shared<Shared>(); },
        [this]
        { std::thread (serve, shared).detach(); });

    if (failedToStart != 0)
        shared.reset();
}

ChooserAsker::~ChooserAsker()
{
    if (shared == nullptr)
        return;

    shared->gate.close();

    // Every answer still to run is taken out (and the thread queues none from now on), under the
    // lock, and destroyed after it: nothing of the chooser is kept.
    std::deque<Shared::Question> questions;
    std::deque<std::function<void()>> answers;
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->stopped = true;
        questions.swap (shared->waiting);
        answers.swap (shared->answers);
    }
    shared->wake.notify_all();
}

void ChooserAsker::post (const char* key, std::function<void()> work, std::function<void()> answer)
{
    if (shared == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        const std::string keyText (key != nullptr ? key : "");
        bool replaced = false;

        if (! keyText.empty())
        {
            for (auto& question : shared->waiting)
            {
                if (question.key == keyText)
                {
                    question.work = std::move (work);
                    question.answer = std::move (answer);
                    replaced = true;
                    break;
                }
            }
        }

        if (! replaced)
            shared->waiting.push_back ({ keyText, std::move (work), std::move (answer) });
    }
    shared->wake.notify_one();
}

bool ChooserAsker::isBusy() const
{
    if (shared == nullptr)
        return false;

    const std::lock_guard<std::mutex> guard (shared->lock);
    return ! shared->waiting.empty() || shared->inHand > 0 || ! shared->answers.empty() || shared->messageWaiting;
}

bool ChooserAsker::hasWorkedThroughQuestions() const
{
    if (shared == nullptr)
        return true;

    const std::lock_guard<std::mutex> guard (shared->lock);
    return shared->waiting.empty() && shared->inHand == 0;
}

int ChooserAsker::threadsRunning()
{
    return liveThreads.load();
}

void ChooserAsker::serve (std::shared_ptr<Shared> shared)
{
    for (;;)
    {
        Shared::Question question;
        {
            std::unique_lock<std::mutex> guard (shared->lock);
            shared->wake.wait (guard, [&]
                               { return shared->stopped || ! shared->waiting.empty(); });

            if (shared->stopped)
                break;

            question = std::move (shared->waiting.front());
            shared->waiting.pop_front();
            ++shared->inHand;
        }

        try
        {
            question.work();
        }
        catch (const std::bad_alloc&)
        {
            // The answer runs without a result.
        }

        bool post = false;
        {
            const std::lock_guard<std::mutex> guard (shared->lock);
            --shared->inHand;

            try
            {
                if (! shared->stopped)
                {
                    shared->answers.push_back (std::move (question.answer));
                    post = ! std::exchange (shared->messageWaiting, true);
                }
            }
            catch (const std::bad_alloc&)
            {
                // No room to queue the answer: the question goes unanswered, as if asked too late.
            }
        }

        if (post)
        {
            try
            {
                Shared::postDelivery (shared);
            }
            catch (const std::bad_alloc&)
            {
                // The next answer posts again.
                const std::lock_guard<std::mutex> guard (shared->lock);
                shared->messageWaiting = false;
            }
        }
    }

    --liveThreads;
}
