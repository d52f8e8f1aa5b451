#pragma once

#include <juce_core/juce_core.h>

/** Copies every byte of the open regular file `sourceFd`, from its start, into the open file
    `destinationFd` (new and empty), in pieces, with the source's permission bits and modification
    time. Uses the kernel's in-place copy where it is offered and plain reads and writes otherwise,
    asks the thread's exit flag between pieces and flushes the copy to the disk (fsync). Neither
    descriptor is closed.

    Returns false when a read, write or flush fails (`error` gets its errno), when the source's
    length changed or the copy came out short (`error` 0: the source changed meanwhile), or when
    the thread is asked to exit (`error` 0). The caller removes a copy that failed.
*/
bool copyDescriptorContents (int sourceFd, int destinationFd, int& error);

/** copyDescriptorContents from the regular file at `source`, opened without ever waiting (see
    openSourceDescriptor). Returns false, `error` 0 or the open's errno, when it cannot be opened.
*/
bool checkedFileCopy (const juce::File& source, int destinationFd, int& error);
