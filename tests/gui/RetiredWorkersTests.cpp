// Stopped workers are kept until their threads have ended, deleted by the 50 ms tick without
// blocking, and waited for only when the keeper itself is destroyed.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/RetiredWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

/** A thread that runs until released (it ignores the exit request, like a worker inside a long
    read), then sets `ended`; `deleted` is set by its destructor.
*/
struct HeldThread : public juce::Thread
{
    HeldThread (std::atomic<bool>& released, std::atomic<bool>& ended, std::atomic<bool>& deleted)
        : juce::Thread ("held"), release (released), endFlag (ended), deleteFlag (deleted)
    {
    }
    ~HeldThread() override { deleteFlag = true; }

    void run() override
    {
        while (! release)
            juce::Thread::sleep (2);
        endFlag = true;
    }

    std::atomic<bool>& release;
    std::atomic<bool>& endFlag;
    std::atomic<bool>& deleteFlag;
};

struct Worker
{
    std::atomic<bool> released { false }, ended { false }, deleted { false };

    std::unique_ptr<juce::Thread> start()
    {
        auto t = std::make_unique<HeldThread> (released, ended, deleted);
        t->startThread();
        return t;
    }
};
}   // namespace

TEST (RetiredWorkers, EachWorkerStaysUntilItsThreadHasEnded)
{
    RetiredWorkers retired;
    Worker a, b, c;

    retired.retire (a.start());
    retired.retire (b.start());
    retired.retire (c.start());
    retired.retire (nullptr);
    EXPECT_EQ (retired.size(), 3u);
    EXPECT_TRUE (retired.isTicking());

    // Many ticks pass; nothing that still runs is deleted. (A tick that waited for a thread would
    // never return here: the threads run until released below.)
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (retired.size(), 3u);

    // The middle one ends first: only it goes.
    b.released = true;
    ASSERT_TRUE (pumpUntil ([&]
                            { return b.deleted.load(); },
                            30000));
    EXPECT_EQ (retired.size(), 2u);
    EXPECT_FALSE (a.deleted);
    EXPECT_FALSE (c.deleted);

    c.released = true;
    a.released = true;
    ASSERT_TRUE (pumpUntil ([&]
                            { return retired.size() == 0; },
                            30000));
    EXPECT_TRUE (a.deleted && c.deleted);

    // With nothing left the tick stops itself.
    EXPECT_FALSE (retired.isTicking());
}

TEST (RetiredWorkers, DestroyingTheKeeperWaitsForEveryThread)
{
    Worker a, b;
    std::thread releaser;
    {
        RetiredWorkers retired;
        retired.retire (a.start());
        retired.retire (b.start());

        // Released from elsewhere while the destructor waits.
        releaser = std::thread ([&]
                                {
                                    juce::Thread::sleep (150);
                                    a.released = true;
                                    b.released = true; });
    }
    releaser.join();

    EXPECT_TRUE (a.ended && b.ended);
    EXPECT_TRUE (a.deleted && b.deleted);
}
