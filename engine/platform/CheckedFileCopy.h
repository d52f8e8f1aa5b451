#pragma once

#include <juce_core/juce_core.h>

/** Copies the bytes of `source` into `destination` (created or truncated), in pieces, with the
    source's permission bits and modification time. Uses the kernel's in-place copy where it is
    offered and plain reads and writes otherwise, asks the thread's exit flag between pieces,
    flushes the copy to the disk and compares its length with the source's.

    Returns false, with `destination` removed, when a read, write, flush or close fails, the
    lengths differ (a full disk, a source that changed meanwhile), or the thread is asked to exit.
*/
bool checkedFileCopy (const juce::File& source, const juce::File& destination);
