#include "engine/platform/TemporaryOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

TemporaryOutput::~TemporaryOutput()
{
    discard();
}

int TemporaryOutput::create (const HeldFolder& inFolder)
{
    discard();

    const int file = inFolder.createTemporaryFile (name);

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

int TemporaryOutput::publish (const std::string& finalName)
{
    if (fd < 0 || folder == nullptr)
        return EBADF;

    const int error = folder->publish (name, fd, finalName);

    // Published by a link, the temporary name still stands beside the output: it goes now.
    if (error == 0)
        discard();

    return error;
}

void TemporaryOutput::discard()
{
    if (fd < 0)
        return;

    struct stat info
    {
    };

    // Closed first (a FUSE mount would otherwise hide a removed open file under a name of its
    // own). The file's number cannot pass to another file while a name still links it, so the
    // name is removed only when it is linked and still leads to this file.
    const bool linked = ::fstat (fd, &info) == 0 && info.st_nlink > 0;
    ::close (fd);
    fd = -1;

    if (linked && folder != nullptr && ! name.empty())
        folder->removeFile (name, { info.st_dev, info.st_ino });

    name.clear();
    folder = nullptr;
}
