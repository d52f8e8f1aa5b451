#pragma once

#include "engine/platform/HeldFolder.h"

#include <string>

/** One temporary output file, held open from its creation in a HeldFolder until it is published
    or discarded.

    Where the folder's file system offers it (ext4, xfs, btrfs, tmpfs), the file has no name at all
    until its publish gives it the output's (O_TMPFILE, linked through /proc/self/fd): no program
    can open it by name, and a run that is killed leaves nothing. Elsewhere (FUSE, many network
    file systems, or no /proc) it has a hidden temporary name and, where the file system keeps
    extended attributes, a mark of the run's own (see OutputLeftovers.h).

    The writer writes it, the checks read it and the publish moves it through that one open file,
    never by its name: whatever another program unlinks, creates or swaps in at the temporary name
    meanwhile is never read for it and never takes the output's name. Once complete, the file is
    sealed: its size and times must be as they were then when it takes its name, so bytes changed
    after the checks are never published. Destroying the object without a publish discards the
    file.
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

    /** The temporary name in the folder; "" when the file has none (or none was created). */
    const std::string& getName() const noexcept { return name; }

    /** A new descriptor on the held file (read and write) that the caller owns and closes: for
        the stream that writes it and the readers that check it. -1 with errno set on failure.
    */
    int duplicateDescriptor() const;

    /** The file is complete: notes its size and times, read from the held file, which its checks
        and its publish then hold it to. False when they cannot be read.
    */
    bool seal();

    /** Publishes the held file at `finalName` in the folder, never over anything where the file
        system can refuse it, and only as it was sealed (HeldFolder::publish), then lets go of it:
        the file is the output now. On failure the file is still held.
    */
    PublishResult publish (const std::string& finalName);

    /** Closes the file and removes its temporary name, when that still leads to it. Nothing else
        is ever removed.
    */
    void discard();

    /** Test hook: false makes every temporary file a named one, as on file systems without
        O_TMPFILE; true (the default) uses unnamed files wherever they can be had.
    */
    static void setUnnamedFilesAllowedForTests (bool allowed);

private:
    const HeldFolder* folder = nullptr;
    std::string name;
    int fd = -1;
    bool sealed = false;
    HeldFolder::FileStamp stamp;

    JUCE_DECLARE_NON_COPYABLE (TemporaryOutput)
};
