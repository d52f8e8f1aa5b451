#pragma once

#include "engine/platform/DescriptorInputStream.h"

#include <juce_core/juce_core.h>

#include <sys/stat.h>

/** What the file system says about a file at one moment: which file it is, its size and when its
    content or status last changed. A read done ahead of a file's turn counts only when it was made
    from the very file that the turn holds: both stamps come from the open descriptors (see
    HeldSource), and a file replaced, changed or deleted in between is read again at the turn, as a
    one-thread run would. Only a regular file is ever read ahead: opening a pipe or a device may
    wait for ever, so anything else is left to the owner's own checks.
*/
struct FileStamp
{
    bool exists = false;
    mode_t mode = 0;   // the kind of file and its permissions
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;

    bool operator== (const FileStamp& other) const noexcept
    {
        return exists == other.exists && mode == other.mode && device == other.device && inode == other.inode && size == other.size
               && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }

    bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }

    /** True when a regular file (not a pipe, socket, device or folder) stands at the path. */
    bool isRegularFile() const noexcept { return exists && S_ISREG (mode); }
};

/** The stamp of a file's status as fstat or stat gave it. */
inline FileStamp stampOfStatus (const struct stat& info)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.mode = info.st_mode;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = (long long) info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    stamp.changedNs = (long long) info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec;
    return stamp;
}

/** The stamp of the file at `file`'s path now (links followed); exists false when there is none. */
inline FileStamp stampOf (const juce::File& file)
{
    struct stat info
    {
    };

    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? stampOfStatus (info) : FileStamp {};
}

/** The stamp of a held file, from its descriptor when it was opened; exists false when the hold
    could not open it.
*/
inline FileStamp stampOf (const HeldSource& held)
{
    return held.isOpen() ? stampOfStatus (held.status()) : FileStamp {};
}
