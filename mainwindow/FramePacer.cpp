/*
 * Ticks a 16 ms timer calling the step; an empty step, or one returning false, stops the timer
 * until start().
 */
#include "mainwindow/FramePacer.h"

FramePacer::FramePacer (std::function<bool()> stepFunction)
    : step (std::move (stepFunction))
{
}

FramePacer::~FramePacer()
{
    stopTimer();
}

void FramePacer::start()
{
    if (! isTimerRunning())
        startTimer (frameMs);
}

void FramePacer::stop()
{
    stopTimer();
}

void FramePacer::timerCallback()
{
    if (step == nullptr || ! step())
        stopTimer();
}
