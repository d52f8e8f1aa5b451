/*
 * Gathers one worker's lines, messages, progress and report under one mutex, which the message
 * thread empties with take. change performs each addition and calls wake only for the first
 * addition after a take found nothing.
 */
#include "mainwindow/WorkerMailbox.h"

WorkerMailbox::WorkerMailbox (std::function<void()> wakeFunction)
    : wake (std::move (wakeFunction))
{
}

//==============================================================================
void WorkerMailbox::addLine (const juce::String& line)
{
    change ([&]
            { pending.entries.push_back ({ line, nullptr }); });
}

void WorkerMailbox::addMessage (Handler handler, bool final)
{
    change ([&]
            {
                pending.entries.push_back ({ {}, std::move (handler) });
                // The flag is ORed, so a later non-final message cannot clear it before take does.
                finalPending = finalPending || final; });
}

void WorkerMailbox::setProgress (Handler handler)
{
    // An untaken earlier handler is dropped here.
    change ([&]
            { pending.progress = std::move (handler); });
}

void WorkerMailbox::setReport (Handler handler)
{
    change ([&]
            { pending.report = std::move (handler); });
}

//==============================================================================
WorkerMailbox::Batch WorkerMailbox::take()
{
    Batch taken;
    {
        const std::lock_guard<std::mutex> guard (lock);
        std::swap (taken, pending);
        // Cleared on every take, so holdsFinalMessage is true only between the final addMessage
        // and the next take.
        finalPending = false;
        // Found empty: the message thread stops coming back, so the next addition calls it.
        if (taken.isEmpty())
            deliveryAsked = false;
    }
    // The handlers and lines are destroyed or used outside the lock.
    return taken;
}

bool WorkerMailbox::holdsFinalMessage() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return finalPending;
}
