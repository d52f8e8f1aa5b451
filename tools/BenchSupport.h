#pragma once

// What every benchmark shares: one argument order, a folder of its own for what it generates, the
// timer (wall and CPU time), the best of N runs, and the line that compares us with a peer.
//
// Every benchmark takes the same arguments, each optional, in this order:
//
//   SomeBench [runs] [scale] [folder]
//
//   runs    how many times each contender runs; the best run counts (each benchmark has a default)
//   scale   length of the generated material, 1 = full length (0.1 for a quick look)
//   folder  where the benchmark makes a new folder of its own for the generated material (default:
//           the temporary folder); it removes only that folder, and nothing that was in the given
//           folder is changed, moved or removed

#include <juce_core/juce_core.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace bench
{
/** The arguments, with each benchmark's defaults for what was not given. */
struct Args
{
    int runs = 1;
    double scale = 1.0;
    /** Where the benchmark makes its ScratchFolder: the folder given, else the temporary folder. */
    juce::File parent;
    /** Kept for callers that make and remove a folder at this path themselves: a name inside
        `parent` that was free when the arguments were read (never the given folder itself). New
        code makes a ScratchFolder in `parent` instead, which takes its name atomically.
    */
    juce::File folder;
};

/** Reads [runs] [scale] [folder]; a folder given relative is taken from the working directory. */
inline Args parseArgs (int argc, char** argv, int defaultRuns)
{
    Args args;
    args.runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : defaultRuns;
    args.scale = argc > 2 ? std::max (0.001, juce::String (argv[2]).getDoubleValue()) : 1.0;

    // Taken as typed: only a leading "/" makes it absolute ("~x" is a name in the working directory).
    const juce::String given = argc > 3 ? juce::String (argv[3]) : juce::String();
    args.parent = given.isEmpty() ? juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  : juce::File (given.startsWithChar ('/') ? given
                                                                           : juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + given);
    return args;
}

/** The same, with `folder` set to a name inside the parent that is free now (see Args::folder). */
inline Args parseArgs (int argc, char** argv, int defaultRuns, const juce::String& defaultFolderName)
{
    auto args = parseArgs (argc, argv, defaultRuns);
    if (defaultFolderName.isNotEmpty())
        args.folder = args.parent.getNonexistentChildFile (defaultFolderName, "", false);
    return args;
}

//==============================================================================
/** Removes everything inside the folder open at `folderFd`, through descriptors and without
    following a link: a link inside is removed as a link, and what it points at stays. Returns
    false when something could not be removed.
*/
inline bool removeEverythingIn (int folderFd)
{
    // A description of its own, so that listing does not move the caller's.
    const int listFd = ::openat (folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listFd >= 0 ? ::fdopendir (listFd) : nullptr;

    if (listing == nullptr)
    {
        if (listFd >= 0)
            ::close (listFd);
        return false;
    }

    std::vector<std::string> names;
    while (const auto* entry = ::readdir (listing))
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            names.emplace_back (entry->d_name);
    ::closedir (listing);

    bool removed = true;

    for (const auto& name : names)
    {
        if (::unlinkat (folderFd, name.c_str(), 0) == 0 || errno == ENOENT)
            continue;

        // A folder: emptied through a descriptor of its own (a link put at its name is not
        // opened), then removed; removing a folder by name can only ever take an empty one.
        const int inner = ::openat (folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (inner < 0)
        {
            removed = false;
            continue;
        }

        removed = removeEverythingIn (inner) && removed;
        ::close (inner);

        if (::unlinkat (folderFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            removed = false;
    }

    return removed;
}

/** A new folder of the benchmark's own inside a parent folder, for everything it generates, removed
    with everything in it when the object goes (or at remove()).

    It is made with mkdir, which never takes a name that stands (file, folder or link): the first of
    "prefix", "prefix-2", "prefix-3", ... that is free. Nothing else in the parent is read, changed,
    moved or removed. The folder and its parent are held open from the start, so the removal works
    on the very folder that was made, even when a name on the way was renamed meanwhile; a folder
    that is no longer at its name is emptied but left standing, and whatever stands at its name
    instead is not touched.
*/
class ScratchFolder
{
public:
    /** Prints why to stderr when the folder cannot be made; see made(). */
    ScratchFolder (const juce::File& parent, const juce::String& prefix)
    {
        parentFd = ::open (parent.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (parentFd < 0)
        {
            reason = "cannot open the folder " + parent.getFullPathName() + ": " + juce::String (std::strerror (errno));
            std::fprintf (stderr, "%s\n", reason.toRawUTF8());
            return;
        }

        for (int n = 1; n <= 10000 && folderFd < 0; ++n)
        {
            const auto candidate = n == 1 ? prefix : prefix + "-" + juce::String (n);

            if (::mkdirat (parentFd, candidate.toRawUTF8(), 0700) != 0)
            {
                if (errno == EEXIST)
                    continue;
                reason = "cannot make a folder in " + parent.getFullPathName() + ": " + juce::String (std::strerror (errno));
                break;
            }

            // Opened without following a link, and checked to be a folder: what was made, not
            // something put at its name in between.
            folderFd = ::openat (parentFd, candidate.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            name = candidate.toStdString();

            if (folderFd < 0)
            {
                reason = "the folder made in " + parent.getFullPathName() + " was replaced at once";
                break;
            }
        }

        if (folderFd < 0)
        {
            if (reason.isEmpty())
                reason = "no free name for a folder \"" + prefix + "\" in " + parent.getFullPathName();
            std::fprintf (stderr, "%s\n", reason.toRawUTF8());
            ::close (parentFd);
            parentFd = -1;
            return;
        }

        folder = juce::File (parent.getFullPathName() + "/" + juce::String (name));
    }

    ~ScratchFolder()
    {
        if (made() && ! remove())
            std::fprintf (stderr, "could not remove everything of the benchmark's folder %s\n", folder.getFullPathName().toRawUTF8());
    }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    bool made() const noexcept { return folderFd >= 0; }
    /** Why the folder could not be made (empty when it was). */
    const juce::String& failure() const noexcept { return reason; }
    /** The folder's path as made (empty when it could not be). */
    const juce::File& path() const noexcept { return folder; }

    /** Removes the folder and everything in it; true when all of it is gone. Later calls do nothing. */
    bool remove()
    {
        if (! made())
            return true;

        bool removed = removeEverythingIn (folderFd);
        struct stat held = {};
        struct stat atName = {};

        // Only the folder that was made, and only while it is still at its name.
        if (::fstat (folderFd, &held) == 0 && ::fstatat (parentFd, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0
            && held.st_dev == atName.st_dev && held.st_ino == atName.st_ino)
            removed = ::unlinkat (parentFd, name.c_str(), AT_REMOVEDIR) == 0 && removed;
        else
            removed = false;

        ::close (folderFd);
        ::close (parentFd);
        folderFd = parentFd = -1;
        return removed;
    }

private:
    int parentFd = -1, folderFd = -1;
    std::string name;
    juce::File folder;
    juce::String reason;
};

/** User + system CPU seconds used so far by this process's threads (RUSAGE_SELF) or by its
    waited-for children (RUSAGE_CHILDREN: sox, flac, a shell loop). Other work on a shared machine
    stretches wall time, not CPU time.
*/
inline double cpuSeconds (int who)
{
    rusage usage {};
    getrusage (who, &usage);
    const auto seconds = [] (const timeval& t)
    { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

/** Wall-clock and CPU seconds of one piece of work. */
struct Timing
{
    double wall = 0.0;
    double cpu = 0.0;
};

/** Started at construction; elapsed() gives the wall time and the CPU time of `who` since then. */
class Stopwatch
{
public:
    explicit Stopwatch (int cpuOf = RUSAGE_SELF)
        : who (cpuOf), cpuStart (cpuSeconds (cpuOf)) {}

    Timing elapsed() const
    {
        return { std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(),
                 cpuSeconds (who) - cpuStart };
    }

private:
    int who;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double cpuStart;
};

/** The best wall time and the best CPU time of `runs` runs of work (each counted on its own). */
inline Timing bestOf (int runs, int cpuOf, const std::function<void()>& work)
{
    Timing best { 1.0e300, 1.0e300 };

    for (int i = 0; i < std::max (1, runs); ++i)
    {
        const Stopwatch watch (cpuOf);
        work();
        const auto t = watch.elapsed();
        best.wall = std::min (best.wall, t.wall);
        best.cpu = std::min (best.cpu, t.cpu);
    }

    return best;
}

/** Milliseconds from a high-resolution tick count until now. */
inline double millisecondsSince (juce::int64 startTicks)
{
    return 1000.0 * juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
}

/** Mebibytes. */
inline double mb (juce::int64 bytes)
{
    return (double) bytes / 1048576.0;
}

/** A path as one shell word that stands for itself: quotes, "$", backquotes and spaces in a folder's
    name given on the command line change nothing in the command.
*/
inline juce::String shellQuoted (const juce::File& file)
{
    return "'" + file.getFullPathName().replace ("'", "'\\''") + "'";
}

/** Runs a shell command; its exit status (0: success). */
inline int shell (const juce::String& command)
{
    return std::system (command.toRawUTF8());
}

/** One contender's line: name, wall and CPU seconds, and the throughput when bytes > 0. */
inline void printTiming (const char* name, const Timing& t, juce::int64 bytes = 0)
{
    if (bytes > 0)
        std::printf ("%-34s %8.2f s wall %8.2f s CPU %8.1f MB/s\n", name, t.wall, t.cpu, mb (bytes) / t.wall);
    else
        std::printf ("%-34s %8.2f s wall %8.2f s CPU\n", name, t.wall, t.cpu);
}

/** The ratio line: ours over the peer's, in wall and CPU time, with the aim when there is one.
    Below 1 means we are faster.
*/
inline void printRatio (const char* what, const Timing& ours, const Timing& peer, const char* aim = nullptr)
{
    std::printf ("ratio %-28s %8.2fx wall %7.2fx CPU%s%s\n", what, ours.wall / peer.wall,
                 peer.cpu > 0.0 ? ours.cpu / peer.cpu : 0.0, aim != nullptr ? "   aim: " : "", aim != nullptr ? aim : "");
}

/** The median and the slowest of a set of times. */
struct Spread
{
    double median, slowest;
};

inline Spread spreadOf (std::vector<double> times)
{
    std::sort (times.begin(), times.end());
    return { times[times.size() / 2], times.back() };
}
}   // namespace bench
