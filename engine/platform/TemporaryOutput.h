#pragma once

#include "engine/platform/HeldFolder.h"

#include <string>

/** One temporary output file, held open from its creation in a HeldFolder until it is published
    or discarded.

    The writer writes it, the checks read it and the publish moves it through that one open file,
    never by its name: whatever another program unlinks, creates or swaps in at the temporary name
    meanwhile is never read for it and never takes the output's name. Destroying the object
    without a publish discards the file.
*/
class TemporaryOutput
{
public:
    TemporaryOutput() = default;
    ~TemporaryOutput();

    /** Creates a new temporary file in `folder`, which must stay open while this object holds the
        file. Returns 0, or the errno of the failure.
    */
    int create (const HeldFolder& folder);

    bool isOpen() const noexcept { return fd >= 0; }

    /** The temporary name in the folder; "" when none was created. */
    const std::string& getName() const noexcept { return name; }

    /** A new descriptor on the held file (read and write) that the caller owns and closes: for
        the stream that writes it and the readers that check it. -1 with errno set on failure.
    */
    int duplicateDescriptor() const;

    /** Publishes the held file at `finalName` in the folder, never over anything where the file
        system can refuse it (HeldFolder::publish), then lets go of it: the file is the output now.
        Returns 0, or the errno of the failure, after which the file is still held.
    */
    int publish (const std::string& finalName);

    /** Closes the file and removes its temporary name, when that still leads to it. Nothing else
        is ever removed.
    */
    void discard();

private:
    const HeldFolder* folder = nullptr;
    std::string name;
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (TemporaryOutput)
};
