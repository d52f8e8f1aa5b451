#include "engine/platform/HeldFolder.h"

#include "engine/platform/OutputLeftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
std::function<int (const juce::File&, const juce::String&)>& beforePublishHook()
{
    static std::function<int (const juce::File&, const juce::String&)> hook;
    return hook;
}

bool identityAt (int folderFd, const std::string& name, HeldFolder::FileIdentity& identity) noexcept
{
    struct stat info
    {
    };

    if (::fstatat (folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode))
        return false;

    identity = { info.st_dev, info.st_ino };
    return true;
}

bool stillTheFile (int folderFd, const std::string& name, const HeldFolder::FileIdentity& identity) noexcept
{
    HeldFolder::FileIdentity now;
    return identityAt (folderFd, name, now) && now == identity;
}

int renameWithoutReplacing (int folderFd, const char* from, const char* to) noexcept
{
    // The system call itself: the C library's wrapper is not everywhere.
    return (int) ::syscall (SYS_renameat2, folderFd, from, folderFd, to, RENAME_NOREPLACE);
}
}   // namespace

//==============================================================================
HeldFolder::HeldFolder (int descriptorToOwn, juce::File shownPath) noexcept
    : fd (descriptorToOwn), shown (std::move (shownPath))
{
}

HeldFolder::HeldFolder (HeldFolder&& other) noexcept
    : fd (other.fd), shown (std::move (other.shown))
{
    other.fd = -1;
}

HeldFolder& HeldFolder::operator= (HeldFolder&& other) noexcept
{
    if (this != &other)
    {
        if (fd >= 0)
            ::close (fd);

        fd = other.fd;
        shown = std::move (other.shown);
        other.fd = -1;
    }

    return *this;
}

HeldFolder::~HeldFolder()
{
    if (fd >= 0)
        ::close (fd);
}

int HeldFolder::createTemporaryFile (std::string& name, FileIdentity& identity) const
{
    // A name taken by anything (a leftover, a planted link) is never opened: another is tried.
    // The names are random, so a long run of taken ones means something else is wrong.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto candidate = makeTemporaryOutputName();
        const int file = createNewFile (candidate);

        if (file < 0 && errno == EEXIST)
            continue;

        if (file < 0)
            return -1;

        struct stat info
        {
        };

        if (::fstat (file, &info) != 0)
        {
            const int error = errno;
            ::close (file);
            ::unlinkat (fd, candidate.c_str(), 0);
            errno = error;
            return -1;
        }

        name = candidate;
        identity = { info.st_dev, info.st_ino };
        return file;
    }

    errno = EEXIST;
    return -1;
}

int HeldFolder::createNewFile (const std::string& name) const
{
    if (fd < 0)
    {
        errno = EBADF;
        return -1;
    }

    for (;;)
    {
        const int file = ::openat (fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (file >= 0 || errno != EINTR)
            return file;
    }
}

int HeldFolder::openForReading (const std::string& name, const FileIdentity& identity) const
{
    if (fd < 0)
        return -1;

    // Non-blocking: should anything but our own file stand at the name, the open never waits.
    const int file = ::openat (fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (file < 0)
        return -1;

    struct stat info
    {
    };

    const int flags = ::fcntl (file, F_GETFL);

    if (::fstat (file, &info) != 0 || ! S_ISREG (info.st_mode) || ! (FileIdentity { info.st_dev, info.st_ino } == identity)
        || flags < 0 || ::fcntl (file, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        ::close (file);
        return -1;
    }

    return file;
}

HeldFolder::Entry HeldFolder::entryAt (const std::string& name) const
{
    struct stat info
    {
    };

    if (fd >= 0 && ::fstatat (fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISDIR (info.st_mode) ? Entry::folder : Entry::other;

    // A name the file system cannot hold cannot be taken either; the publish names that reason.
    return fd >= 0 && (errno == ENOENT || errno == ENAMETOOLONG) ? Entry::nothing : Entry::unknown;
}

int HeldFolder::publish (const std::string& temporaryName, const FileIdentity& identity, const std::string& name) const
{
    if (fd < 0)
        return EBADF;

    int error = 0;

    if (auto& hook = beforePublishHook())
        error = hook (shown, juce::String::fromUTF8 (name.c_str()));

    // Only the file this run made and still holds may take the name: not whatever another
    // program put at the temporary name meanwhile.
    if (! stillTheFile (fd, temporaryName, identity))
        return ESTALE;

    if (error == 0)
        error = renameWithoutReplacing (fd, temporaryName.c_str(), name.c_str()) == 0 ? 0 : errno;

    if (error == EINVAL || error == ENOSYS)
    {
        // The file system takes no RENAME_NOREPLACE: a hard link fails just as surely when the
        // name is taken; then the temporary name goes. Never a plain rename over a name.
        if (::linkat (fd, temporaryName.c_str(), fd, name.c_str(), 0) != 0)
            return errno;

        ::unlinkat (fd, temporaryName.c_str(), 0);
        error = 0;
    }

    if (error != 0)
        return error;

    // The temporary name could have been swapped between the check and the rename: what now stands
    // at the name must be this run's file, or it goes again (it is in this run's own folder).
    if (! stillTheFile (fd, name, identity))
    {
        HeldFolder::FileIdentity foreign;

        if (identityAt (fd, name, foreign))
            removeFile (name, foreign);

        return ESTALE;
    }

    return 0;
}

void HeldFolder::removeFile (const std::string& name, const FileIdentity& identity) const
{
    if (fd >= 0 && stillTheFile (fd, name, identity))
        ::unlinkat (fd, name.c_str(), 0);
}

//==============================================================================
void setBeforePublishHook (std::function<int (const juce::File&, const juce::String&)> hook)
{
    beforePublishHook() = std::move (hook);
}

juce::String outputFailureReason (int error)
{
    switch (error)
    {
        case ENAMETOOLONG: return "the file name is too long for the file system";
        case EEXIST:
        case ENOTEMPTY: return "a file of that name already exists";
        case ENOENT:
        case ENOTDIR:
        case ELOOP: return "the output folder was moved or deleted during the run";
        case ESTALE: return "the output's temporary file was replaced or removed by another program";
        case 0: return "the output could not be written";
        default: break;
    }

    // The system's own words, in the lower case of the log's other reasons.
    auto text = juce::String (std::strerror (error));
    return text.substring (0, 1).toLowerCase() + text.substring (1);
}
