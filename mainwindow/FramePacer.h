#pragma once

// Runs a step on the message thread once a frame (16 ms) for as long as the step finds something
// to do, then stops until it is started again. Message thread only.

#include <juce_events/juce_events.h>

#include <functional>

class FramePacer : private juce::Timer
{
public:
    /** step returns whether it found something to do; the first time it does not, the ticks stop. */
    explicit FramePacer (std::function<bool()> step);
    ~FramePacer() override;

    /** Starts the ticks unless they already run (a running interval is not restarted). */
    void start();
    /** Stops the ticks. */
    void stop();
    /** True while the ticks run (read by tests). */
    bool isTicking() const noexcept { return isTimerRunning(); }

    /** About one frame of a 60 Hz display. */
    static constexpr int frameMs = 16;

private:
    void timerCallback() override;

    std::function<bool()> step;

    JUCE_DECLARE_NON_COPYABLE (FramePacer)
};
