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

std::function<void (PublishStep, const juce::File&, const juce::String&)>& publishStepHook()
{
    static std::function<void (PublishStep, const juce::File&, const juce::String&)> hook;
    return hook;
}

bool sameTime (const struct timespec& a, const struct timespec& b) noexcept
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

/** The file open at `fd` is as its checks left it. Right before a move every mark must match;
    after it the change time cannot (a rename or a link sets it), but the bytes cannot have changed
    without changing the size or the modification time.
*/
bool unchangedSince (int fd, const HeldFolder::FileStamp& checked, bool movedSince) noexcept
{
    HeldFolder::FileStamp now;
    return HeldFolder::stampOf (fd, now) && now.size == checked.size && sameTime (now.modified, checked.modified)
           && (movedSince || sameTime (now.changed, checked.changed));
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

/** How a link of the held file went. */
struct LinkOutcome
{
    int error = 0;                    // the link's errno; 0 when linked
    bool temporaryReplaced = false;   // without /proc: the temporary name no longer led to the file
    bool ofTheName = false;           // without /proc: linked by its temporary name, checked just before
};

/** Links the file open at `heldFd` itself (not whatever its temporary name leads to now) as `name`
    in the folder; never replaces anything. Where /proc is not mounted, a named file's temporary
    name is linked once it still holds the file.
*/
LinkOutcome linkHeldFile (int folderFd, int heldFd, const std::string& temporaryName, const std::string& name) noexcept
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/fd/%d", heldFd);

    if (::linkat (AT_FDCWD, path, folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return {};

    const int error = errno;

    if (error != ENOENT || temporaryName.empty() || ::access ("/proc/self/fd", F_OK) == 0)
        return { error };

    HeldFolder::FileIdentity held;

    if (! heldIdentity (heldFd, held) || ! stillTheFile (folderFd, temporaryName, held))
        return { 0, true };

    if (::linkat (folderFd, temporaryName.c_str(), folderFd, name.c_str(), 0) != 0)
        return { errno };

    return { 0, false, true };
}

/** Links a new file of the folder's own once and compares: does a link read as the file it links? */
bool probeLinksKeepIdentity (const HeldFolder& folder)
{
    std::string probeName;
    const int probe = folder.createTemporaryFile (probeName);

    if (probe < 0)
        return false;

    // Marked like any temporary, so that a run killed here leaves nothing the sweep cannot take.
    markAsTemporaryOutput (probe);

    const auto linkName = makeTemporaryOutputName();
    const int folderFd = folder.getDescriptor();
    HeldFolder::FileIdentity original, atLink;
    const bool linked = heldIdentity (probe, original)
                        && ::linkat (folderFd, probeName.c_str(), folderFd, linkName.c_str(), 0) == 0
                        && identityAt (folderFd, linkName, atLink);
    const bool same = linked && atLink == original;

    ::close (probe);

    // Both names go only while they still lead to what the probe made (the link by the number it
    // read as, which is another where numbers are given per name): what another program put there
    // meanwhile stays.
    if (linked)
        folder.removeFile (linkName, atLink);

    folder.removeFile (probeName, original);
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

int HeldFolder::createUnnamedFile() const
{
    if (fd < 0)
    {
        errno = EBADF;
        return -1;
    }

    for (;;)
    {
        const int file = ::openat (fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);

        if (file >= 0 || errno != EINTR)
            return file;
    }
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

bool HeldFolder::stampOf (int heldFd, FileStamp& stamp) noexcept
{
    struct stat info
    {
    };

    if (heldFd < 0 || ::fstat (heldFd, &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    stamp = { info.st_size, info.st_mtim, info.st_ctim };
    return true;
}

PublishResult HeldFolder::publish (const std::string& temporaryName, int heldFd, const FileStamp& checked, const std::string& name) const
{
    if (fd < 0)
        return { PublishFailure::system, EBADF };

    if (temporaryName.empty())
        return publishUnnamed (heldFd, checked, name);

    // Only the file this run made and still holds may take the name: not whatever another
    // program put at the temporary name meanwhile, nor the run's file changed after its checks.
    if (! holds (temporaryName, heldFd))
        return { PublishFailure::temporaryReplaced };

    if (! unchangedSince (heldFd, checked, false))
        return { PublishFailure::temporaryChanged };

    int error = callBeforePublishHook (name);

    if (error == 0)
        error = renameWithoutReplacing (fd, temporaryName.c_str(), name.c_str()) == 0 ? 0 : errno;

    if (noReplaceRefused (error))
        return publishWithoutNoReplace (temporaryName, heldFd, checked, name);

    return error != 0 ? moveFailure (temporaryName, heldFd, name, error) : confirmRenamed (heldFd, checked, name);
}

PublishResult HeldFolder::publishUnnamed (int heldFd, const FileStamp& checked, const std::string& name) const
{
    // No name leads to it, but /proc/PID/fd does, for a program of the same user.
    if (! unchangedSince (heldFd, checked, false))
        return { PublishFailure::temporaryChanged };

    int error = callBeforePublishHook (name);

    if (error == 0)
        error = linkHeldFile (fd, heldFd, {}, name).error;

    return error != 0 ? moveFailure ({}, heldFd, name, error) : confirmLinked (heldFd, checked, name);
}

PublishResult HeldFolder::publishWithoutNoReplace (const std::string& temporaryName, int heldFd, const FileStamp& checked, const std::string& name) const
{
    FileIdentity held;

    // Removed by another program (no name links it any more): nothing of it can be published.
    if (! heldIdentity (heldFd, held))
        return { PublishFailure::temporaryReplaced };

    // A link fails just as surely as the refused rename when the name is taken, and it links the
    // held file itself; it is used only where its result can be checked.
    if (linksKeepIdentity())
    {
        const auto linked = linkHeldFile (fd, heldFd, temporaryName, name);

        if (linked.temporaryReplaced)
            return { PublishFailure::temporaryReplaced };

        // Linked by its name (no /proc): what was linked is known only by a look.
        if (linked.error == 0)
            return linked.ofTheName ? confirmRenamed (heldFd, checked, name) : confirmLinked (heldFd, checked, name);

        if (! linksRefused (linked.error))
            return moveFailure (temporaryName, heldFd, name, linked.error);

        if (hardLinks != nullptr)
            *hardLinks = HardLinks::unusable;
    }

    callStepHook (PublishStep::beforeLastLook, name);

    // The last way: a plain rename, only once nothing stands at the name. Between the look and the
    // rename the file system gives no guarantee; nothing that exists when we look is replaced.
    if (entryAt (name) != Entry::nothing)
        return nameTaken (name);

    if (! holds (temporaryName, heldFd))
        return { PublishFailure::temporaryReplaced };

    if (! unchangedSince (heldFd, checked, false))
        return { PublishFailure::temporaryChanged };

    if (::renameat (fd, temporaryName.c_str(), fd, name.c_str()) != 0)
        return moveFailure (temporaryName, heldFd, name, errno);

    return confirmRenamed (heldFd, checked, name);
}

PublishResult HeldFolder::nameTaken (const std::string& name) const
{
    switch (entryAt (name))
    {
        case Entry::folder: return { PublishFailure::nameTakenByFolder };
        case Entry::unknown: return { PublishFailure::nameUnreadable };
        case Entry::nothing:
        case Entry::other: break;
    }

    return { PublishFailure::nameTakenByFile };
}

PublishResult HeldFolder::moveFailure (const std::string& temporaryName, int heldFd, const std::string& name, int error) const
{
    if (error == EEXIST || error == ENOTEMPTY)
        return nameTaken (name);

    if (error == ENOENT || error == ENOTDIR)
    {
        // The temporary name gone from under the rename is the file removed, not the folder.
        if (! temporaryName.empty() && ! holds (temporaryName, heldFd))
        {
            struct stat folderInfo
            {
            };

            if (::fstat (fd, &folderInfo) == 0 && folderInfo.st_nlink > 0)
                return { PublishFailure::temporaryReplaced };
        }

        return { PublishFailure::folderLost };
    }

    return { PublishFailure::system, error };
}

PublishResult HeldFolder::confirmLinked (int heldFd, const FileStamp& checked, const std::string& name, bool hookCalled) const
{
    if (! hookCalled)
        callStepHook (PublishStep::afterMove, name);

    // The link is the held file itself: nothing needs a look at the name, which another program
    // may take at once and keeps. Only bytes changed during the move undo the publish.
    if (unchangedSince (heldFd, checked, true))
        return {};

    FileIdentity held;

    if (heldIdentity (heldFd, held))
        removeFile (name, held);

    return { PublishFailure::temporaryChanged };
}

PublishResult HeldFolder::confirmRenamed (int heldFd, const FileStamp& checked, const std::string& name) const
{
    callStepHook (PublishStep::afterMove, name);

    // A rename moves whatever stood at the temporary name at that instant. When that was not the
    // run's file (swapped at the last instant), it now stands at the output's name: it is not the
    // run's, so it stays, and the file fails.
    if (! holds (name, heldFd))
        return { PublishFailure::strangerAtName };

    return confirmLinked (heldFd, checked, name, true);
}

int HeldFolder::callBeforePublishHook (const std::string& name) const
{
    if (auto& hook = beforePublishHook())
        return hook (shown, juce::String::fromUTF8 (name.c_str()));

    return 0;
}

void HeldFolder::callStepHook (PublishStep step, const std::string& name) const
{
    if (auto& hook = publishStepHook())
        hook (step, shown, juce::String::fromUTF8 (name.c_str()));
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

void setPublishStepHook (std::function<void (PublishStep, const juce::File&, const juce::String&)> hook)
{
    publishStepHook() = std::move (hook);
}

namespace
{
// Each reason is written once; every place that gives one asks here.
const char* const nameTakenText = "a file of that name already exists";
const char* const folderLostText = "the output folder was moved or deleted during the run";
}   // namespace

juce::String publishFailureReason (const PublishResult& result)
{
    switch (result.failure)
    {
        case PublishFailure::none: return {};
        case PublishFailure::nameTakenByFile: return nameTakenText;
        case PublishFailure::nameTakenByFolder: return "a folder of that name already exists";
        case PublishFailure::nameUnreadable: return "what stands at the output's name cannot be read";
        case PublishFailure::temporaryReplaced: return "the output's temporary file was replaced or removed by another program";
        case PublishFailure::temporaryChanged: return "the output's temporary file was changed by another program";
        case PublishFailure::strangerAtName: return "another program's file took the output's name as it was published; it was left there";
        case PublishFailure::folderLost: return folderLostText;
        case PublishFailure::system: break;
    }

    return outputFailureReason (result.error);
}

juce::String outputFailureReason (int error)
{
    switch (error)
    {
        case ENAMETOOLONG: return "the file name is too long for the file system";
        case EEXIST:
        case ENOTEMPTY: return nameTakenText;
        case ENOENT:
        case ENOTDIR:
        case ELOOP: return folderLostText;
        case ESTALE: return "the output folder's handle went stale on its file system";
        case 0: return "the output could not be written";
        default: break;
    }

    // The system's own words, in the lower case of the log's other reasons.
    auto text = juce::String (std::strerror (error));
    return text.substring (0, 1).toLowerCase() + text.substring (1);
}
