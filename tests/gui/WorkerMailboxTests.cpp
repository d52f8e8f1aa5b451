// A worker's messages gather in its mailbox: lines and one-off messages in their order, only the
// latest progress and report, and one wake-up of the message thread per quiet spell however many
// messages come; the frame pacer comes back while there is something to do.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/FramePacer.h"
#include "mainwindow/MainComponent.h"
#include "mainwindow/WorkerMailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** Runs a batch as the window would, writing what it saw into `seen` instead of the window. */
struct Recorder
{
    MainComponent& window;
    juce::StringArray seen;

    /** A handler that notes text when it runs. */
    WorkerMailbox::Handler note (const juce::String& text)
    {
        return [this, text] (MainComponent&)
        { seen.add (text); };
    }

    void run (WorkerMailbox::Batch& batch)
    {
        if (batch.progress != nullptr)
            batch.progress (window);
        if (batch.report != nullptr)
            batch.report (window);
        for (auto& entry : batch.entries)
        {
            if (entry.handler != nullptr)
                entry.handler (window);
            else
                seen.add (entry.line);
        }
    }
};

struct Mailbox : public ::testing::Test
{
    static void SetUpTestSuite() { window = std::make_unique<MainComponent>(); }
    static void TearDownTestSuite() { window.reset(); }

    static std::unique_ptr<MainComponent> window;
};
std::unique_ptr<MainComponent> Mailbox::window;
}   // namespace

TEST_F (Mailbox, KeepsTheOrderKeepsOnlyTheLatestProgressAndWakesOncePerQuietSpell)
{
    int wakes = 0;
    WorkerMailbox mailbox ([&]
                           { ++wakes; });
    Recorder r { *window, {} };

    EXPECT_TRUE (mailbox.take().isEmpty());
    EXPECT_EQ (wakes, 0);

    mailbox.addLine ("header");
    mailbox.setProgress (r.note ("progress 1"));
    mailbox.addMessage (r.note ("output ready"));
    mailbox.setReport (r.note ("report 1"));
    mailbox.addLine ("file 1");
    mailbox.setProgress (r.note ("progress 2"));
    mailbox.setReport (r.note ("report 2"));
    mailbox.addLine ("file 2");
    EXPECT_EQ (wakes, 1);
    EXPECT_FALSE (mailbox.holdsFinalMessage());

    auto batch = mailbox.take();
    r.run (batch);
    EXPECT_EQ (r.seen, juce::StringArray ({ "progress 2", "report 2", "header", "output ready", "file 1", "file 2" }));

    // The message thread comes back by itself after a batch: no wake-up until it finds nothing.
    mailbox.addLine ("summary");
    mailbox.addMessage (r.note ("finished"), true);
    EXPECT_EQ (wakes, 1);
    EXPECT_TRUE (mailbox.holdsFinalMessage());

    r.seen.clear();
    batch = mailbox.take();
    r.run (batch);
    EXPECT_EQ (r.seen, juce::StringArray ({ "summary", "finished" }));
    EXPECT_FALSE (mailbox.holdsFinalMessage());

    EXPECT_TRUE (mailbox.take().isEmpty());
    mailbox.addLine ("after a quiet spell");
    EXPECT_EQ (wakes, 2);
}

TEST_F (Mailbox, AFastWorkerLosesNothingAndWakesTheMessageThreadRarely)
{
    // A worker thread writes lines much faster than the taker comes back; every line arrives once,
    // in order, and each wake-up follows a take that found the mailbox empty.
    std::atomic<int> wakes { 0 };
    WorkerMailbox mailbox ([&]
                           { ++wakes; });
    Recorder r { *window, {} };

    constexpr int numLines = 20000;
    std::thread worker ([&]
                        {
                            for (int i = 0; i < numLines; ++i)
                            {
                                mailbox.addLine (juce::String (i));
                                if (i % 8 == 0)
                                    mailbox.setProgress (r.note ("progress"));
                            }
                            mailbox.addMessage ([] (MainComponent&) {}, true); });

    int emptyTakes = 0, lines = 0, outOfOrder = 0;
    bool finished = false;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000u;
    while (! finished && juce::Time::getMillisecondCounter() < deadline)
    {
        auto batch = mailbox.take();
        if (batch.isEmpty())
            ++emptyTakes;
        for (auto& entry : batch.entries)
        {
            if (entry.handler != nullptr)
                finished = true;
            else if (entry.line.getIntValue() != lines++)
                ++outOfOrder;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    worker.join();

    EXPECT_TRUE (finished);
    EXPECT_EQ (lines, numLines);
    EXPECT_EQ (outOfOrder, 0);
    EXPECT_LE (wakes.load(), emptyTakes + 1);
    EXPECT_GE (wakes.load(), 1);
}

TEST_F (Mailbox, ThePacerComesBackEachFrameWhileThereIsWorkAndThenStops)
{
    int steps = 0, work = 3;
    FramePacer pacer ([&]
                      {
                          ++steps;
                          return --work >= 0; });
    pacer.start();
    const auto deadline = juce::Time::getMillisecondCounter() + 5000u;
    while (pacer.isTicking() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    EXPECT_FALSE (pacer.isTicking());
    EXPECT_EQ (steps, 4);   // three with work, one that found none
}
