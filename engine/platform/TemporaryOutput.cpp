#include "engine/platform/TemporaryOutput.h"

#include "engine/platform/OutputLeftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace
{
std::atomic<bool> unnamedFilesAllowed { true };

/** An unnamed file is published through its /proc/self/fd link: without /proc it never could be. */
bool procFdLinksAvailable() noexcept
{
    static const bool available = ::access ("/proc/self/fd", X_OK) == 0;
    return available;
}

/** The file system has no unnamed files (or an old kernel reads the flag as a folder open). */
bool unnamedFilesRefused (int error) noexcept
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}
}   // namespace

TemporaryOutput::~TemporaryOutput()
{
    discard();
}

void TemporaryOutput::setUnnamedFilesAllowedForTests (bool allowed)
{
    unnamedFilesAllowed = allowed;
}

int TemporaryOutput::create (const HeldFolder& inFolder)
{
    discard();

    int file = -1;

    if (unnamedFilesAllowed && procFdLinksAvailable())
    {
        file = inFolder.createUnnamedFile();

        if (file < 0 && ! unnamedFilesRefused (errno))
            return errno != 0 ? errno : EIO;
    }

    // A named file is marked as the run's own before anything is written, so that a later sweep
    // can tell it from another program's file at such a name. An output is not refused for want of
    // the mark: without it, a leftover of a killed run is merely kept (or, where the file system
    // keeps no marks at all, judged by its name and owner).
    if (file < 0)
    {
        file = inFolder.createTemporaryFile (name);

        if (file >= 0)
            markAsTemporaryOutput (file);
    }

    if (file < 0)
        return errno != 0 ? errno : EIO;

    folder = &inFolder;
    fd = file;
    return 0;
}

int TemporaryOutput::duplicateDescriptor() const
{
    if (fd < 0)
    {
        errno = EBADF;
        return -1;
    }

    return ::fcntl (fd, F_DUPFD_CLOEXEC, 0);
}

bool TemporaryOutput::seal()
{
    sealed = HeldFolder::stampOf (fd, stamp);
    return sealed;
}

PublishResult TemporaryOutput::publish (const std::string& finalName)
{
    if (fd < 0 || folder == nullptr)
        return { PublishFailure::system, EBADF };

    // Never sealed: nothing says what was checked.
    if (! sealed)
        return { PublishFailure::temporaryChanged };

    const auto result = folder->publish (name, fd, stamp, finalName);

    // The output keeps no temporary's mark (its checks are behind it); published by a link, the
    // temporary name still stands beside the output: it goes now.
    if (result.ok())
    {
        if (! name.empty())
            clearTemporaryOutputMark (fd);

        discard();
    }

    return result;
}

void TemporaryOutput::discard()
{
    sealed = false;

    if (fd < 0)
        return;

    struct stat info
    {
    };

    // Closed first (a FUSE mount would otherwise hide a removed open file under a name of its
    // own). The file's number cannot pass to another file while a name still links it, so the
    // name is removed only when it is linked and still leads to this file. An unnamed file goes
    // with its descriptor.
    const bool linked = ::fstat (fd, &info) == 0 && info.st_nlink > 0;
    ::close (fd);
    fd = -1;

    if (linked && folder != nullptr && ! name.empty())
        folder->removeFile (name, { info.st_dev, info.st_ino });

    name.clear();
    folder = nullptr;
}
