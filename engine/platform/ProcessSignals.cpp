/*
 * Sets SIGPIPE and SIGXFSZ to be ignored, so writes that would raise them fail with an error
 * instead.
 */
#include "engine/platform/ProcessSignals.h"

#include <csignal>

void ignoreWriteFailureSignals()
{
    std::signal (SIGPIPE, SIG_IGN);
    std::signal (SIGXFSZ, SIG_IGN);
}
