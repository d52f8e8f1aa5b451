/*
 * Test fixtures for the publishing tests. A guard object switches TemporaryOutput's unnamed
 * (O_TMPFILE) files off while it lives. A helper empties every temporary output in a folder, the
 * way another program would. A lister describes what a folder holds. truncateTemporariesIn takes
 * two passes: it reaches unnamed files through this process's /proc/self/fd links, then named ones
 * by the names that entriesIn returns and isTemporaryOutputName accepts.
 */
#include "tests/support/PublishingFixtures.h"

#include "engine/platform/OutputLeftovers.h"
#include "engine/platform/TemporaryOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport
{
NamedTemporariesOnly::NamedTemporariesOnly()
{
    // The destructor sets the switch back to true, so only code run inside the guard's scope sees
    // named temporaries alone.
    TemporaryOutput::setUnnamedFilesAllowedForTests (false);
}

NamedTemporariesOnly::~NamedTemporariesOnly()
{
    TemporaryOutput::setUnnamedFilesAllowedForTests (true);
}

int truncateTemporariesIn (const juce::File& folder)
{
    int truncated = 0;
    const auto base = folder.getFullPathName().toStdString() + "/";

    // An unnamed file shows in /proc as "<folder>/#<inode> (deleted)".
    if (DIR* fds = ::opendir ("/proc/self/fd"))
    {
        while (const auto* entry = ::readdir (fds))
        {
            const auto link = std::string ("/proc/self/fd/") + entry->d_name;
            char target[4096] {};
            // readlink does not write a terminating zero and returns the length instead. The
            // buffer keeps one byte spare, and the string below is built from exactly n bytes.
            const auto n = ::readlink (link.c_str(), target, sizeof (target) - 1);

            // rfind with position 0 is a starts-with test. With base "/tmp/x/", a target
            // "/tmp/x/#1234 (deleted)" matches. Truncating the /proc link reaches the file even
            // though it has no name in the folder.
            if (n > 0 && std::string (target, (size_t) n).rfind (base + "#", 0) == 0)
                truncated += ::truncate (link.c_str(), 0) == 0 ? 1 : 0;
        }

        ::closedir (fds);
    }

    // The named pass, for platforms or tests where temporaries have a real name in the folder.
    for (const auto& name : entriesIn (folder))
        if (isTemporaryOutputName (name.toStdString()))
            truncated += ::truncate ((base + name.toStdString()).c_str(), 0) == 0 ? 1 : 0;

    return truncated;
}

juce::StringArray entriesIn (const juce::File& folder)
{
    juce::StringArray names;
    DIR* dir = ::opendir (folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return names;

    while (const auto* entry = ::readdir (dir))
    {
        const std::string name = entry->d_name;

        if (name == "." || name == "..")
            continue;

        struct stat info
        {
        };

        const auto path = folder.getFullPathName().toStdString() + "/" + name;
        const bool read = ::lstat (path.c_str(), &info) == 0;
        // lstat describes the entry itself rather than its target. When lstat fails, the name gets
        // no suffix at all.
        names.add (juce::String::fromUTF8 (name.c_str()) + (read && S_ISDIR (info.st_mode) ? "/" : read && S_ISLNK (info.st_mode) ? "@"
                                                                                                                                  : ""));
    }

    ::closedir (dir);
    // sort(false) is case-sensitive, so the order does not depend on letter case folding.
    names.sort (false);
    return names;
}
}   // namespace testsupport
