#pragma once

// Small helpers for the tests that start the real program or other tools as child processes.

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport
{
/** Runs a shell command and returns what it printed, trimmed; empty when it could not run. */
inline juce::String capture (const juce::String& command)
{
    juce::String out;
    if (auto* pipe = popen (command.toRawUTF8(), "r"))
    {
        char buffer[256];
        while (fgets (buffer, sizeof (buffer), pipe) != nullptr)
            out << buffer;
        pclose (pipe);
    }
    return out.trim();
}

/** Called in a forked child before it starts another program: the child is killed when the test
    that started it ends in any way, a crash included. Otherwise a crashed test would leave the
    program and its X server running, holding the test's output open, and CTest would wait for
    them until its timeout. Pass the test's own process id, taken before the fork.
*/
inline void endWithTest (pid_t test)
{
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    // The test may have ended between the fork and the call.
    if (getppid() != test)
        _exit (125);
}

/** Waits up to the deadline for the process to end; returns its wait status, or -1. */
inline int waitForExit (pid_t pid, int deadlineMs)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;
    while (juce::Time::getMillisecondCounter() < end)
    {
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
            return status;
        juce::Thread::sleep (50);
    }
    return -1;
}
}   // namespace testsupport
