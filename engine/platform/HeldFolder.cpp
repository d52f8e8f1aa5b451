#include "engine/platform/HeldFolder.h"

#include "engine/platform/OutputLeftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

/** The identity of the file open at `fd`, as the file system gives it now; false once no name
    links it any more (it was removed) or its status cannot be read.
*/
bool heldIdentity (int fd, HeldFolder::FileIdentity& identity) noexcept
{
    struct stat info
    {
    };

    if (fd < 0 || ::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_nlink == 0)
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

/** The file system refuses to rename without replacing (libfuse 2 and many FUSE mounts). */
bool noReplaceRefused (int error) noexcept
{
    return error == EINVAL || error == ENOSYS;
}

/** The file system has no hard links here, or none for this file. */
bool linksRefused (int error) noexcept
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK || error == EXDEV;
}

/** Links the file open at `heldFd` itself (not whatever its temporary name leads to now) as `name`
    in the folder; never replaces anything. Where /proc is not mounted, the temporary name is linked
    once it still holds the file. Returns 0 or the errno.
*/
int linkHeldFile (int folderFd, int heldFd, const std::string& temporaryName, const std::string& name) noexcept
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/fd/%d", heldFd);

    if (::linkat (AT_FDCWD, path, folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;

    const int error = errno;

    if (error != ENOENT || ::access ("/proc/self/fd", F_OK) == 0)
        return error;

    HeldFolder::FileIdentity held;

    if (! heldIdentity (heldFd, held) || ! stillTheFile (folderFd, temporaryName, held))
        return ESTALE;

    return ::linkat (folderFd, temporaryName.c_str(), folderFd, name.c_str(), 0) == 0 ? 0 : errno;
}

/** Links a new file of the folder's own once and compares: does a link read as the file it links? */
bool probeLinksKeepIdentity (const HeldFolder& folder)
{
    std::string probeName;
    const int probe = folder.createTemporaryFile (probeName);

    if (probe < 0)
        return false;

    const auto linkName = makeTemporaryOutputName();
    const int folderFd = folder.getDescriptor();
    HeldFolder::FileIdentity original;
    const bool linked = heldIdentity (probe, original)
                        && ::linkat (folderFd, probeName.c_str(), folderFd, linkName.c_str(), 0) == 0;
    const bool same = linked && stillTheFile (folderFd, linkName, original);

    ::close (probe);

    if (linked)
        ::unlinkat (folderFd, linkName.c_str(), 0);

    ::unlinkat (folderFd, probeName.c_str(), 0);
    return same;
}
}   // namespace

//==============================================================================
HeldFolder::HeldFolder (int descriptorToOwn, juce::File shownPath, HardLinkKnowledge links) noexcept
    : fd (descriptorToOwn), shown (std::move (shownPath)), hardLinks (std::move (links))
{
}

HeldFolder::HeldFolder (HeldFolder&& other) noexcept
    : fd (other.fd), shown (std::move (other.shown)), hardLinks (std::move (other.hardLinks))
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
        hardLinks = std::move (other.hardLinks);
        other.fd = -1;
    }

    return *this;
}

HeldFolder::~HeldFolder()
{
    if (fd >= 0)
        ::close (fd);
}

int HeldFolder::createTemporaryFile (std::string& name) const
{
    if (fd < 0)
    {
        errno = EBADF;
        return -1;
    }

    // A name taken by anything (a leftover, a planted link) is never opened: another is tried.
    // The names are random, so a long run of taken ones means something else is wrong. Read and
    // write: the checks before the publish read the very file that was written.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto candidate = makeTemporaryOutputName();
        const int file = ::openat (fd, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (file < 0 && (errno == EEXIST || errno == EINTR))
            continue;

        if (file >= 0)
            name = candidate;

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

bool HeldFolder::holds (const std::string& name, int heldFd) const
{
    FileIdentity held;
    return fd >= 0 && heldIdentity (heldFd, held) && stillTheFile (fd, name, held);
}

int HeldFolder::publish (const std::string& temporaryName, int heldFd, const std::string& name) const
{
    if (fd < 0)
        return EBADF;

    // Only the file this run made and still holds may take the name: not whatever another
    // program put at the temporary name meanwhile.
    if (! holds (temporaryName, heldFd))
        return ESTALE;

    int error = 0;

    if (auto& hook = beforePublishHook())
        error = hook (shown, juce::String::fromUTF8 (name.c_str()));

    if (error == 0)
        error = renameWithoutReplacing (fd, temporaryName.c_str(), name.c_str()) == 0 ? 0 : errno;

    if (noReplaceRefused (error))
        return publishWithoutNoReplace (temporaryName, heldFd, name);

    return error != 0 ? renameFailure (temporaryName, heldFd, error) : confirmPublished (name, heldFd);
}

int HeldFolder::publishWithoutNoReplace (const std::string& temporaryName, int heldFd, const std::string& name) const
{
    FileIdentity held;

    // Removed by another program (no name links it any more): nothing of it can be published.
    if (! heldIdentity (heldFd, held))
        return ESTALE;

    // A link fails just as surely as the refused rename when the name is taken, and it links the
    // held file itself; it is used only where its result can be checked.
    if (linksKeepIdentity())
    {
        const int error = linkHeldFile (fd, heldFd, temporaryName, name);

        if (error == 0)
            return confirmPublished (name, heldFd);

        if (! linksRefused (error))
            return error;

        if (hardLinks != nullptr)
            *hardLinks = HardLinks::unusable;
    }

    // The last way: a plain rename, only once nothing stands at the name. Between the look and the
    // rename the file system gives no guarantee; nothing that exists when we look is replaced.
    if (entryAt (name) != Entry::nothing)
        return EEXIST;

    if (! holds (temporaryName, heldFd))
        return ESTALE;

    if (::renameat (fd, temporaryName.c_str(), fd, name.c_str()) != 0)
        return renameFailure (temporaryName, heldFd, errno);

    return confirmPublished (name, heldFd);
}

int HeldFolder::renameFailure (const std::string& temporaryName, int heldFd, int error) const
{
    // The temporary name gone from under the rename is the file removed, not the folder.
    return error == ENOENT && ! holds (temporaryName, heldFd) ? ESTALE : error;
}

int HeldFolder::confirmPublished (const std::string& name, int heldFd) const
{
    if (holds (name, heldFd))
        return 0;

    // The temporary name was swapped between the check and the move: what came to the name is not
    // this run's output, and the name is in this run's own folder.
    removeArrived (name);
    return ESTALE;
}

bool HeldFolder::linksKeepIdentity() const
{
    const auto known = hardLinks != nullptr ? hardLinks->load() : HardLinks::unknown;

    if (known != HardLinks::unknown)
        return known == HardLinks::keepIdentity;

    const bool keep = probeLinksKeepIdentity (*this);

    if (hardLinks != nullptr)
        *hardLinks = keep ? HardLinks::keepIdentity : HardLinks::unusable;

    return keep;
}

void HeldFolder::removeArrived (const std::string& name) const
{
    struct stat info
    {
    };

    if (::fstatat (fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;

    if (! S_ISDIR (info.st_mode))
    {
        ::unlinkat (fd, name.c_str(), 0);
        return;
    }

    // A folder goes when it is empty. One with content is somebody's: it is set aside under a
    // hidden temporary name instead, never deleted.
    if (::unlinkat (fd, name.c_str(), AT_REMOVEDIR) == 0 || (errno != ENOTEMPTY && errno != EEXIST))
        return;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto aside = makeTemporaryOutputName();

        if (renameWithoutReplacing (fd, name.c_str(), aside.c_str()) == 0)
            return;

        if (noReplaceRefused (errno) && entryAt (aside) == Entry::nothing)
        {
            ::renameat (fd, name.c_str(), fd, aside.c_str());
            return;
        }

        if (errno != EEXIST)
            return;
    }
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
