#pragma once

// Turns an interrupt (SIGINT, e.g. Ctrl+C in the terminal that started the program) into a quit
// request made on the message thread, like closing the window.

#include <juce_events/juce_events.h>

#include <csignal>
#include <functional>

class InterruptWatcher : private juce::Timer
{
public:
    /** Installs the SIGINT handler; onInterrupt runs on the message thread within about 100 ms
        of each interrupt. Create on the message thread, one at a time.
    */
    explicit InterruptWatcher (std::function<void()> onInterrupt);
    /** Puts the previous SIGINT handler back. */
    ~InterruptWatcher() override;

private:
    void timerCallback() override;

    std::function<void()> onInterrupt;
    struct sigaction previous = {};

    JUCE_DECLARE_NON_COPYABLE (InterruptWatcher)
};
