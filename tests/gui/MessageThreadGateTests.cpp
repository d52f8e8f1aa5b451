// The gate through which threads nobody waits for reach the message thread: open, a call posted
// from any thread runs there; closed, nothing posted afterwards ever runs.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/gui/support/MouseDriving.h"
#include "uikit/MessageThreadGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using mouseDriving::pumpUntil;

TEST (MessageThreadGate, PostsWhileOpenAndNothingOnceClosed)
{
    auto gate = std::make_shared<MessageThreadGate>();
    std::atomic<int> ranOnMessageThread { 0 }, ranElsewhere { 0 };
    const auto call = [&]
    {
        ++(juce::MessageManager::getInstance()->isThisTheMessageThread() ? ranOnMessageThread : ranElsewhere);
    };

    std::atomic<bool> posted { false };
    std::thread ([&]
                 { posted = gate->post (call); })
        .join();
    EXPECT_TRUE (posted.load());
    EXPECT_TRUE (pumpUntil ([&]
                            { return ranOnMessageThread.load() == 1; },
                            30000));

    gate->close();
    std::thread ([&]
                 { posted = gate->post (call); })
        .join();
    EXPECT_FALSE (posted.load());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (ranOnMessageThread.load(), 1);
    EXPECT_EQ (ranElsewhere.load(), 0);
}
