#include "app/InterruptWatcher.h"

namespace
{
volatile std::sig_atomic_t interrupted = 0;

void onSignal (int)
{
    interrupted = 1;
}
}   // namespace

InterruptWatcher::InterruptWatcher (std::function<void()> callback)
    : onInterrupt (std::move (callback))
{
    interrupted = 0;

    // JUCE's own handler only quits when the message loop happens to wake up; a timer polls the
    // flag, so the quit always comes, and through the application's usual quit request.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, &previous);

    startTimer (100);
}

InterruptWatcher::~InterruptWatcher()
{
    stopTimer();
    sigaction (SIGINT, &previous, nullptr);
}

void InterruptWatcher::timerCallback()
{
    if (interrupted == 0)
        return;

    interrupted = 0;
    if (onInterrupt != nullptr)
        onInterrupt();
}
