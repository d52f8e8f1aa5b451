#include "engine/platform/OutputLeftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

bool isLowerHexDigit (char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

int openFolder (const std::string& path) noexcept
{
    // O_NOFOLLOW: a link standing where an output folder was is not ours to walk.
    return ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes the leftovers below one output folder, which the caller holds open and locked.
int sweepFolder (int folderFd, int depth)
{
    // Outputs mirror the sources' folders; deeper than this is not a tree a run made.
    constexpr int deepestFolder = 256;

    if (depth > deepestFolder)
        return 0;

    const int listFd = ::dup (folderFd);

    if (listFd < 0)
        return 0;

    DIR* dir = ::fdopendir (listFd);

    if (dir == nullptr)
    {
        ::close (listFd);
        return 0;
    }

    std::vector<std::string> files, folders;

    while (auto* entry = ::readdir (dir))
    {
        const std::string name (entry->d_name);

        if (name == "." || name == "..")
            continue;

        struct stat info
        {
        };

        // Never through a link: only what really stands in this folder.
        if (::fstatat (folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;

        if (S_ISDIR (info.st_mode))
            folders.push_back (name);
        else if (S_ISREG (info.st_mode) && isTemporaryOutputName (name))
            files.push_back (name);
    }

    ::closedir (dir);
    int removed = 0;

    for (const auto& name : files)
        if (::unlinkat (folderFd, name.c_str(), 0) == 0)
            ++removed;

    for (const auto& name : folders)
    {
        const int child = ::openat (folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (child >= 0)
        {
            removed += sweepFolder (child, depth + 1);
            ::close (child);
        }
    }

    return removed;
}
}   // namespace

//==============================================================================
juce::File temporaryOutputFileFor (const juce::File& target)
{
    thread_local std::mt19937 generator { std::random_device {}() };
    const auto folder = target.getParentDirectory();

    for (;;)
    {
        char hex[temporaryHexDigits + 1] {};
        std::snprintf (hex, sizeof (hex), "%08x", (unsigned) generator());
        const auto candidate = folder.getChildFile (juce::String (temporaryPrefix + hex + temporarySuffix));

        if (! candidate.exists())
            return candidate;
    }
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
    : fd (openFolder (outputFolder.getFullPathName().toStdString()))
{
    // Shared: only a sweep asks for the folder alone, and it never waits for it.
    if (fd >= 0 && ::flock (fd, LOCK_SH) != 0)
    {
        ::close (fd);
        fd = -1;
    }
}

OutputFolderClaim::~OutputFolderClaim()
{
    if (fd >= 0)
        ::close (fd);   // drops the lock
}

int removeOutputLeftovers (const juce::File& targetFolder)
{
    const auto root = targetFolder.getFullPathName().toStdString();
    DIR* dir = ::opendir (root.c_str());

    if (dir == nullptr)
        return 0;

    std::vector<std::string> outputFolders;

    while (auto* entry = ::readdir (dir))
        if (isOutputFolderName (entry->d_name))
            outputFolders.emplace_back (entry->d_name);

    ::closedir (dir);
    int removed = 0;

    for (const auto& name : outputFolders)
    {
        const int fd = openFolder (root + "/" + name);

        if (fd < 0)
            continue;

        // A folder that a live run claims (in this process or another) is left alone; so is one
        // whose file system cannot lock, since its run could not have claimed it.
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            removed += sweepFolder (fd, 0);

        ::close (fd);
    }

    return removed;
}
