#pragma once

// Shows a folder in the desktop's file manager. JUCE's own reveal on Linux hands the path to a
// shell unquoted (a folder name could run commands), trims blanks from it and never reaps the
// child; this one starts xdg-open directly with the path as its one argument.

#include <juce_core/juce_core.h>

#include <functional>

/** Starts "xdg-open <full path>" (found on PATH, no shell) with the limit on open files that the
    program started with, whatever a run has raised it to meanwhile, and returns at once; the child is
    reaped on a background thread, which then calls onOpenerFailed (when set) with the child's
    wait status if xdg-open did not end with status 0: it ran but could not show the folder (3
    for "no method available"), or was killed. Returns false, doing nothing and calling nothing,
    when the folder is not an existing directory or xdg-open cannot be started. Any thread.
*/
bool revealInFileManager (const juce::File& folder, std::function<void (int waitStatus)> onOpenerFailed = {});
