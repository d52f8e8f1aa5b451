#include "engine/platform/OutputLeftovers.h"

#include "engine/LiteralPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
// Short, so that a temporary file fits wherever a short output name does: the whole name is 22
// characters, hardly more than the "a_temp12345678.wav" of JUCE's own temporary files.
const std::string temporaryPrefix = ".trimwell-";
const std::string temporarySuffix = ".tmp";
constexpr size_t temporaryHexDigits = 8;

// The mark a run's named temporary file carries, so that a sweep never takes another program's
// file at such a name for a leftover.
const char* const temporaryMarkName = "user.trimwell.temporary";

bool isLowerHexDigit (char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

int openFolderByPath (const std::string& path) noexcept
{
    // O_NOFOLLOW: a link standing where an output folder was is not ours to walk.
    return ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int openFolderAt (int parentFd, const char* name) noexcept
{
    return ::openat (parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

thread_local const OutputFolderClaim* publishingClaim = nullptr;

// Why an output's folder could not be reached, in the words of the run log's other reasons.
const juce::String subfolderLostText = "a folder in the output folder was moved, deleted or replaced during the run";
const juce::String outsideRunFolderText = "the output would lie outside the run's output folder";
const juce::String pathTooLongText = "the output's path is too long for the file system";
const juce::String fileInTheWayText = "a file stands where the output's folder should be";
const juce::String targetLostText = "the target folder was moved, deleted or replaced as the run began";

/** Hands the name and type of every entry of the open folder `folderFd` ("." and ".." included)
    to `take`, in the order the system lists them, until `take` returns false. False when the
    folder cannot be listed.
*/
template <typename Take>
bool forEachEntry (int folderFd, Take&& take)
{
    // The listing gets a descriptor of its own: closing it must leave the caller's open.
    const int listFd = ::dup (folderFd);

    if (listFd < 0)
        return false;

    DIR* dir = ::fdopendir (listFd);

    if (dir == nullptr)
    {
        ::close (listFd);
        return false;
    }

    while (const auto* entry = ::readdir (dir))
        if (! take (std::string (entry->d_name), entry->d_type))
            break;

    ::closedir (dir);
    return true;
}

/** The file system keeps no extended attributes at all. */
bool marksUnsupported (int error) noexcept
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

/** Removes the file `name` in `folderFd` when it is a leftover of a run: the user's own regular
    file that carries a run's mark, or any such file where the file system keeps no marks (none
    could carry one there). It is judged through a descriptor of its own and removed only while
    its name still leads to that very file.
*/
bool removeLeftover (int folderFd, const std::string& name)
{
    // O_NONBLOCK: a FIFO put at the name since it was listed cannot hold the sweep up.
    const int fd = ::openat (folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return false;

    struct stat held
    {
    };
    struct stat now
    {
    };

    bool isLeftover = ::fstat (fd, &held) == 0 && S_ISREG (held.st_mode) && held.st_uid == ::geteuid()
                      && (::fgetxattr (fd, temporaryMarkName, nullptr, 0) >= 0 || marksUnsupported (errno));

    isLeftover = isLeftover && ::fstatat (folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
                 && now.st_dev == held.st_dev && now.st_ino == held.st_ino;

    // Closed before the unlink: a FUSE mount would otherwise keep the removed file under a hidden
    // name of its own until the close.
    ::close (fd);
    return isLeftover && ::unlinkat (folderFd, name.c_str(), 0) == 0;
}

//==============================================================================
/** Which mounted file system a folder is on: its device number and, where the system tells it,
    its mount's id (a bind mount of the same device has another).
*/
struct FileSystemOf
{
    std::uint64_t device = 0;
    std::uint64_t mountId = 0;
    bool hasMountId = false;

    bool sameAs (const FileSystemOf& other) const noexcept
    {
        return device == other.device && (! hasMountId || ! other.hasMountId || mountId == other.mountId);
    }
};

bool fileSystemOf (int fd, FileSystemOf& result) noexcept
{
    struct statx info
    {
    };

    if (::statx (fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &info) != 0)
        return false;

    result.device = (std::uint64_t) makedev (info.stx_dev_major, info.stx_dev_minor);
    result.hasMountId = (info.stx_mask & STATX_MNT_ID) != 0;
    result.mountId = info.stx_mnt_id;
    return true;
}

//==============================================================================
/** One sweep below a target folder. Every folder is opened relative to its parent's descriptor,
    never through a link, and only when it is on the target folder's own file system.
*/
class LeftoverSweep
{
public:
    LeftoverSweep (const LeftoverSweepOptions& sweepOptions, const FileSystemOf& targetFileSystem)
        : options (sweepOptions), top (targetFileSystem)
    {
    }

    bool stopRequested()
    {
        if (! stopped)
            stopped = juce::Thread::currentThreadShouldExit() || (options.shouldStop && options.shouldStop());

        return stopped;
    }

    /** Opens the folder `name` in `parentFd` and sweeps it when it is on the target's file system
        and, for an output folder, when no live run claims it.
    */
    void enter (int parentFd, const std::string& name, int depth)
    {
        // Outputs mirror the sources' folders; deeper than this is not a tree a run made.
        constexpr int deepestFolder = 256;

        if (depth > deepestFolder || stopRequested())
            return;

        const int fd = openFolderAt (parentFd, name.c_str());

        if (fd < 0)
            return;

        FileSystemOf here;

        if (fileSystemOf (fd, here))
        {
            if (options.onFolderDevice)
                options.onFolderDevice (name, here.device);

            // A run writes only below its own output folder, which it claims: a claimed one, at any
            // depth, holds a live run's files. One that cannot be locked could not be claimed
            // either, so it is left alone too.
            const bool mayEnter = here.sameAs (top) && (! isOutputFolderName (name) || ::flock (fd, LOCK_EX | LOCK_NB) == 0);

            if (mayEnter)
                sweep (fd, depth);
        }

        ::close (fd);   // drops the lock
    }

    int removed = 0;

private:
    void sweep (int folderFd, int depth)
    {
        std::vector<std::string> files, folders;

        if (! list (folderFd, files, folders))
            return;

        for (const auto& name : files)
        {
            if (stopRequested())
                return;

            if (removeLeftover (folderFd, name))
                ++removed;
        }

        for (const auto& name : folders)
            enter (folderFd, name, depth + 1);
    }

    bool list (int folderFd, std::vector<std::string>& files, std::vector<std::string>& folders)
    {
        const bool listed = forEachEntry (folderFd, [&] (const std::string& name, unsigned char type)
                                          {
            if (stopRequested())
                return false;

            if (name == "." || name == "..")
                return true;

            const bool candidate = isTemporaryOutputName (name);

            // Old output folders can hold a great many files: the entry's own type spares a status
            // call for each one that is plainly neither a folder nor a leftover.
            if (! candidate && type != DT_DIR && type != DT_UNKNOWN)
                return true;

            struct stat info
            {
            };

            // Never through a link: only what really stands in this folder.
            if (::fstatat (folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                return true;

            if (S_ISDIR (info.st_mode))
                folders.push_back (name);
            else if (S_ISREG (info.st_mode) && candidate && info.st_uid == ::geteuid())   // another user's is never a run's
                files.push_back (name);

            return true; });

        return listed && ! stopped;
    }

    const LeftoverSweepOptions& options;
    const FileSystemOf top;
    bool stopped = false;
};

/** The steps of `target` below `folder` (folders first, then the target's own name); empty when it
    does not lie below it or a step is empty, "." or "..".
*/
std::vector<std::string> stepsBelow (const juce::File& folder, const juce::File& target)
{
    const auto base = folder.getFullPathName().toStdString() + "/";
    const auto path = target.getFullPathName().toStdString();

    if (path.size() <= base.size() || path.compare (0, base.size(), base) != 0)
        return {};

    std::vector<std::string> steps;
    size_t from = base.size();

    for (;;)
    {
        const auto slash = path.find ('/', from);
        const auto step = path.substr (from, slash == std::string::npos ? std::string::npos : slash - from);

        if (step.empty() || step == "." || step == "..")
            return {};

        steps.push_back (step);

        if (slash == std::string::npos)
            return steps;

        from = slash + 1;
    }
}

/** Why the step `name` in the open folder `parentFd` could not be opened as a folder, from the
    open's errno: a file in the way is not a folder that was moved; a link there is not the run's.
*/
juce::String stepFailureReason (int parentFd, const std::string& name, int error)
{
    if (error == ENOENT)
        return subfolderLostText;

    if (error == ENOTDIR || error == ELOOP)
    {
        struct stat info
        {
        };

        const bool fileThere = ::fstatat (parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && ! S_ISLNK (info.st_mode);
        return fileThere ? fileInTheWayText : subfolderLostText;
    }

    return outputFailureReason (error);
}

/** Removes the empty folder `name` in `parentFd` when it is still the folder `identity` names. */
void removeFolderIfStill (int parentFd, const std::string& name, const HeldFolder::FileIdentity& identity)
{
    struct stat info
    {
    };

    if (parentFd >= 0 && ::fstatat (parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (info.st_mode)
        && HeldFolder::FileIdentity { info.st_dev, info.st_ino } == identity)
        ::unlinkat (parentFd, name.c_str(), AT_REMOVEDIR);
}
}   // namespace

//==============================================================================
std::string makeTemporaryOutputName()
{
    thread_local std::mt19937 generator { std::random_device {}() };
    char hex[temporaryHexDigits + 1] {};
    std::snprintf (hex, sizeof (hex), "%08x", (unsigned) generator());
    return temporaryPrefix + hex + temporarySuffix;
}

bool isTemporaryOutputName (const std::string& name)
{
    if (name.size() != temporaryPrefix.size() + temporaryHexDigits + temporarySuffix.size()
        || name.compare (0, temporaryPrefix.size(), temporaryPrefix) != 0
        || name.compare (name.size() - temporarySuffix.size(), temporarySuffix.size(), temporarySuffix) != 0)
        return false;

    for (size_t i = 0; i < temporaryHexDigits; ++i)
        if (! isLowerHexDigit (name[temporaryPrefix.size() + i]))
            return false;

    return true;
}

int markAsTemporaryOutput (int fd)
{
    return ::fsetxattr (fd, temporaryMarkName, "1", 1, 0) == 0 ? 0 : errno;
}

void clearTemporaryOutputMark (int fd)
{
    (void) ::fremovexattr (fd, temporaryMarkName);
}

bool isOutputFolderName (const std::string& name)
{
    if (name == "twl")
        return true;

    if (name.size() < 5 || name.compare (0, 4, "twl_") != 0 || name[4] == '0')
        return false;

    for (size_t i = 4; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;

    return true;
}

//==============================================================================
OutputFolderClaim::OutputFolderClaim (const juce::File& outputFolder)
    : OutputFolderClaim (outputFolder, openFolderByPath (outputFolder.getFullPathName().toStdString()), -1)
{
}

OutputFolderClaim::OutputFolderClaim (const juce::File& outputFolder, int folderFd, int parentFd)
    : folder (outputFolder),
      fd (folderFd),
      createdIn (parentFd),
      hardLinks (std::make_shared<std::atomic<HeldFolder::HardLinks>> (HeldFolder::HardLinks::unknown))
{
    // Shared: only a sweep asks for the folder alone, and it never waits for it.
    locked = fd >= 0 && ::flock (fd, LOCK_SH) == 0;

    if (fd >= 0)
        made.add ({}, fd);
}

std::unique_ptr<OutputFolderClaim> OutputFolderClaim::createNew (const juce::File& outputFolder, juce::String* reason)
{
    const auto fail = [reason] (const juce::String& text, int error) -> std::unique_ptr<OutputFolderClaim>
    {
        if (reason != nullptr)
            *reason = text;

        errno = error;
        return {};
    };

    if (outputFolder.getFullPathName().getNumBytesAsUTF8() >= PATH_MAX)
        return fail (pathTooLongText, ENAMETOOLONG);

    // The folder is made and opened in its parent, opened once: a parent swapped meanwhile cannot
    // leave the folder made in one place and opened in another.
    const int parentFd = ::open (outputFolder.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (parentFd < 0)
    {
        const int error = errno;
        return fail (error == ENOENT || error == ENOTDIR ? targetLostText : outputFailureReason (error), error);
    }

    // One system call that fails when anything stands at the name: of two runs that chose the
    // same free name, only one can get it.
    const auto name = outputFolder.getFileName().toStdString();
    const int folderFd = ::mkdirat (parentFd, name.c_str(), 0777) == 0 ? openFolderAt (parentFd, name.c_str()) : -1;

    if (folderFd < 0)
    {
        const int error = errno;
        ::close (parentFd);
        return fail (error == ENOENT ? targetLostText : outputFailureReason (error), error);
    }

    std::unique_ptr<OutputFolderClaim> claim (new OutputFolderClaim (outputFolder, folderFd, parentFd));

    // Made where the target folder no longer stands: it goes again, and the run is refused.
    if (! claim->isInPlace())
    {
        claim->removeMadeFolders();
        return fail (targetLostText, ENOENT);   // the folder made no longer stands at its path
    }

    return claim;
}

OutputFolderClaim::~OutputFolderClaim()
{
    if (fd >= 0)
        ::close (fd);   // drops the lock

    if (createdIn >= 0)
        ::close (createdIn);
}

bool OutputFolderClaim::isInPlace() const
{
    struct stat held
    {
    };
    struct stat now
    {
    };

    return fd >= 0 && ::fstat (fd, &held) == 0
           && ::lstat (folder.getFullPathName().toRawUTF8(), &now) == 0
           && S_ISDIR (now.st_mode) && now.st_dev == held.st_dev && now.st_ino == held.st_ino;
}

bool OutputFolderClaim::createFolderBelow (const juce::File& subfolder, juce::String* reason) const
{
    juce::String why = outsideRunFolderText;

    if (! stepsBelow (folder, subfolder).empty() && openFolder (subfolder, true, why).isOpen())
        return true;

    // These are the folders a run begins with: a folder gone by now went with its target.
    if (! isInPlace())
        why = targetLostText;

    if (reason != nullptr)
        *reason = why;

    return false;
}

HeldFolder OutputFolderClaim::openFolder (const juce::File& folderAtOrBelow, bool create, juce::String& reason) const
{
    const auto steps = stepsBelow (folder, folderAtOrBelow);

    if (steps.empty() && folderAtOrBelow != folder)
    {
        reason = outsideRunFolderText;
        return {};
    }

    if (! isInPlace())
    {
        reason = publishFailureReason ({ PublishFailure::folderLost });
        return {};
    }

    // Whatever is made there must be reachable by its path too, for the user and the log.
    if (folderAtOrBelow.getFullPathName().getNumBytesAsUTF8() >= PATH_MAX)
    {
        reason = pathTooLongText;
        return {};
    }

    int current = ::fcntl (fd, F_DUPFD_CLOEXEC, 0);
    std::string relative;

    if (current < 0)
        reason = outputFailureReason (errno);

    for (size_t i = 0; i < steps.size() && current >= 0; ++i)
    {
        relative += (i == 0 ? "" : "/") + steps[i];
        const int next = openStep (current, relative, steps[i], create, reason);
        ::close (current);
        current = next;
    }

    if (current < 0)
        return {};

    return { current, folderAtOrBelow, hardLinks };
}

int OutputFolderClaim::openStep (int parentFd, const std::string& relativePath, const std::string& step, bool create, juce::String& reason) const
{
    int next = openFolderAt (parentFd, step.c_str());

    // A folder the run made and that has gone since is not made anew: it was moved or deleted.
    if (next < 0 && errno == ENOENT && create && ! made.has (relativePath))
    {
        // Made only where it can be told apart later from a folder made anew in its place.
        if (! made.canRecordIn (parentFd))
        {
            reason = MadeFolders::cannotTellReason();
            return -1;
        }

        if (::mkdirat (parentFd, step.c_str(), 0777) == 0)
        {
            next = openFolderAt (parentFd, step.c_str());

            // Recorded as the run's own while it is open, so its identity is the one it was made with.
            if (next >= 0 && made.add (relativePath, next))
                return next;

            if (next >= 0)
            {
                reason = outputFailureReason (errno);
                ::close (next);
                return -1;
            }
        }
        else if (errno == EEXIST)
        {
            next = openFolderAt (parentFd, step.c_str());   // someone else's, judged below
        }
        else
        {
            reason = outputFailureReason (errno);
            return -1;
        }
    }

    if (next < 0)
    {
        reason = stepFailureReason (parentFd, step, errno);
        return -1;
    }

    // Every step must lead to the folder the run made there, not one moved or swapped in.
    if (const auto verdict = made.judge (relativePath, next); verdict != MadeFolders::Verdict::made)
    {
        reason = verdict == MadeFolders::Verdict::cannotTell ? MadeFolders::cannotTellReason() : subfolderLostText;
        ::close (next);
        return -1;
    }

    return next;
}

void OutputFolderClaim::removeMadeFolders() const
{
    for (const auto& [relative, identity] : made.deepestFirst())
    {
        if (relative.empty())
        {
            removeFolderIfStill (createdIn, folder.getFileName().toStdString(), identity);
            continue;
        }

        const auto slash = relative.rfind ('/');
        const auto parent = slash == std::string::npos ? std::string() : relative.substr (0, slash);
        const int parentFd = parent.empty() ? fd : made.heldDescriptor (parent);
        removeFolderIfStill (parentFd, relative.substr (slash == std::string::npos ? 0 : slash + 1), identity);
    }
}

OutputFolderClaim::PublishScope::PublishScope (const OutputFolderClaim& claim) noexcept
    : previous (publishingClaim)
{
    publishingClaim = &claim;
}

OutputFolderClaim::PublishScope::~PublishScope()
{
    publishingClaim = previous;
}

//==============================================================================
HeldFolder openOutputFolderFor (const juce::File& target, juce::String& reason)
{
    const auto parent = target.getParentDirectory();

    if (target.getFullPathName().getNumBytesAsUTF8() >= PATH_MAX)
    {
        reason = pathTooLongText;
        return {};
    }

    if (publishingClaim != nullptr)
    {
        // The target's own name must be a plain step too, so that it cannot lead back out.
        if (stepsBelow (publishingClaim->getFolder(), target).empty())
        {
            reason = outsideRunFolderText;
            return {};
        }

        return publishingClaim->openFolder (parent, true, reason);
    }

    // No run: the folder is made and opened by its path once, and held from then on.
    parent.createDirectory();
    const int opened = ::open (parent.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (opened < 0)
    {
        reason = outputFailureReason (errno);
        return {};
    }

    return { opened, parent };
}

std::optional<HeldFolder::Entry> entryInRunFolder (const juce::File& path)
{
    if (publishingClaim == nullptr)
        return std::nullopt;

    juce::String reason;
    const auto folder = publishingClaim->openFolder (path.getParentDirectory(), false, reason);

    // Nothing can be made where the folder cannot be reached, so nothing there takes a name: the
    // write names the reason. A name outside the run's folder is refused the same way.
    if (! folder.isOpen() || ! liesBelowFolder (publishingClaim->getFolder(), path))
        return HeldFolder::Entry::nothing;

    return folder.entryAt (path.getFileName().toStdString());
}

bool outputFolderStillInPlace()
{
    return publishingClaim == nullptr || publishingClaim->isInPlace();
}

int removeOutputLeftovers (const juce::File& targetFolder, const LeftoverSweepOptions& options)
{
    const int rootFd = ::open (targetFolder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (rootFd < 0)
        return 0;

    FileSystemOf targetFileSystem;
    std::vector<std::string> outputFolders;

    if (fileSystemOf (rootFd, targetFileSystem))
        forEachEntry (rootFd, [&outputFolders] (const std::string& name, unsigned char)
                      {
            if (isOutputFolderName (name))
                outputFolders.push_back (name);

            return true; });

    LeftoverSweep sweep (options, targetFileSystem);

    for (const auto& name : outputFolders)
        sweep.enter (rootFd, name, 0);

    ::close (rootFd);
    return sweep.removed;
}
