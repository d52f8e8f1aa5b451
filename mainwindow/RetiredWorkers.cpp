/*
 * Holds retired threads in a vector and polls them on a 50 ms timer, deleting each one whose
 * thread has ended. The timer runs only while threads are kept. Destruction blocks until every
 * thread has ended.
 */
#include "mainwindow/RetiredWorkers.h"

#include <algorithm>

RetiredWorkers::~RetiredWorkers()
{
    stopAndDeleteAll();
}

void RetiredWorkers::stopAndDeleteAll()
{
    stopTimer();

    for (auto& worker : workers)
        worker->stopThread (-1);

    // Newest first, like members of a class.
    while (! workers.empty())
        workers.pop_back();
}

void RetiredWorkers::retire (std::unique_ptr<juce::Thread> worker)
{
    if (worker == nullptr)
        return;

    workers.push_back (std::move (worker));
    startTimer (50);
}

void RetiredWorkers::timerCallback()
{
    // Deleting a worker whose thread has ended never blocks.
    workers.erase (std::remove_if (workers.begin(), workers.end(),
                                   [] (const std::unique_ptr<juce::Thread>& w)
                                   { return ! w->isThreadRunning(); }),
                   workers.end());

    // Stopping the timer once the vector is empty keeps it idle until the next retire starts it
    // again.
    if (workers.empty())
        stopTimer();
}
