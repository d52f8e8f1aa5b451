#pragma once

/** What went wrong in a processing run that reached its end, for the window's last word on it.
    A run that ends with all three at their defaults had no failure.
*/
struct RunOutcome
{
    int errors = 0;                  // files that failed (the summary's error count)
    bool outputFolderLost = false;   // the output folder was moved or deleted during the run
    bool logIncomplete = false;      // the run log could not be created, or a write to it failed
    bool logGone = false;            // at the end, the log's name no longer held the log the run wrote
    bool logNotMade = false;         // the run log could not be created at all (logIncomplete is set too)

    /** True when anything above went wrong. */
    bool hadFailures() const noexcept { return errors > 0 || outputFolderLost || logIncomplete || logGone; }
};
