#pragma once

// What every benchmark shares: one argument order, the timer (wall and CPU time), the best of N
// runs, and the line that compares us with a peer.
//
// Every benchmark takes the same arguments, each optional, in this order:
//
//   SomeBench [runs] [scale] [folder]
//
//   runs    how many times each contender runs; the best run counts (each benchmark has a default)
//   scale   length of the generated material, 1 = full length (0.1 for a quick look)
//   folder  where the generated material goes (default: a folder in the temporary folder)

#include <juce_core/juce_core.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace bench
{
/** The arguments, with each benchmark's defaults for what was not given. */
struct Args
{
    int runs = 1;
    double scale = 1.0;
    juce::File folder;
};

/** Reads [runs] [scale] [folder]; a folder given relative is taken from the working directory. */
inline Args parseArgs (int argc, char** argv, int defaultRuns, const juce::String& defaultFolderName)
{
    Args args;
    args.runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : defaultRuns;
    args.scale = argc > 2 ? std::max (0.001, juce::String (argv[2]).getDoubleValue()) : 1.0;
    args.folder = argc > 3 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[3])
                           : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (defaultFolderName);
    return args;
}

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
