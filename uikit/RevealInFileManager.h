#pragma once

// Shows a folder in the desktop's file manager. JUCE's own reveal on Linux hands the path to a
// shell unquoted (a folder name could run commands), trims blanks from it and never reaps the
// child; this one starts xdg-open directly with the path as its one argument.

#include <juce_core/juce_core.h>

/** Starts "xdg-open <full path>" (found on PATH, no shell) and returns at once; the child is
    reaped in the background. Returns false, doing nothing, when the folder is not an existing
    directory or xdg-open cannot be started. Any thread.
*/
bool revealInFileManager (const juce::File& folder);
