#pragma once

// Starting a detached worker that counts itself in a live-thread tally, as the chooser's workers do:
// the tally must only hold threads that really run, so a start that fails takes its count back.

#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>

/** Calls prepare(), raises liveThreads, then calls launch() (which starts the thread that lowers
    liveThreads when it ends). Returns 0, or the errno that kept the thread from starting: then the
    tally is as it was. */
template <typename Prepare, typename Launch>
int startCountedThread (std::atomic<int>& liveThreads, Prepare&& prepare, Launch&& launch)
{
    bool counted = false;
    int failed = 0;

    try
    {
        prepare();
        ++liveThreads;
        counted = true;
        launch();
    }
    catch (const std::bad_alloc&)
    {
        failed = ENOMEM;
    }
    catch (const std::system_error& e)
    {
        failed = e.code().value() != 0 ? e.code().value() : EAGAIN;
    }

    if (failed != 0 && counted)
        --liveThreads;

    return failed;
}
