// Resident memory of the look-ahead against the number of files, in the preflight's shape: one
// piece of work per pass of each file, four helpers, the preflight's window. The work reads no file
// (it returns a probe as a pass of a readable file would), so what grows is the look-ahead's own.
//
//   LookAheadMemoryBench [runs] [scale]   (1000, 20000 and 200000 files at scale 1; each count
//                                         measured in a process of its own)

#include "pipeline/LookAhead.h"
#include "pipeline/PreflightProbe.h"
#include "tools/BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** This process's resident set, in bytes, from /proc. */
long long residentBytes()
{
    std::ifstream status ("/proc/self/status");

    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atoll (line.c_str() + 6) * 1024;

    return 0;
}

/** The growth of the resident set while a look-ahead over `files` files lives and every result is
    taken, highest of the moments measured: after construction and every 1000 takes. */
long long lookAheadGrowth (int files)
{
    constexpr int threads = 4;
    const long long before = residentBytes();
    long long highest = before;

    {
        LookAhead<PreflightProbe> ahead (threads, files * preflightPasses, 4 * preflightPasses * threads,
                                         [] (int i, juce::AudioFormatManager&)
                                         {
                                             PreflightProbe probe;
                                             probe.stamp.exists = true;
                                             probe.size = 1000 + i;
                                             probe.error = juce::String();
                                             probe.opened = true;
                                             probe.channels = 2;
                                             return probe;
                                         });
        highest = std::max (highest, residentBytes());

        for (int i = 0; i < files * preflightPasses; ++i)
        {
            if (! ahead.take (i))
                std::printf ("  (index %d not computed ahead)\n", i);

            if (i % 1000 == 0)
                highest = std::max (highest, residentBytes());
        }

        highest = std::max (highest, residentBytes());
    }

    return highest - before;
}
/** The growth measured in a child process of its own, so that no earlier run's heap is reused. */
long long growthInChild (int files)
{
    int fds[2];

    if (::pipe (fds) != 0)
        return -1;

    const pid_t child = ::fork();

    if (child == 0)
    {
        const long long growth = lookAheadGrowth (files);
        const bool written = ::write (fds[1], &growth, sizeof (growth)) == (ssize_t) sizeof (growth);
        ::_exit (written ? 0 : 1);
    }

    ::close (fds[1]);
    long long growth = -1;

    if (child < 0 || ::read (fds[0], &growth, sizeof (growth)) != (ssize_t) sizeof (growth))
        growth = -1;

    ::close (fds[0]);

    if (child > 0)
        ::waitpid (child, nullptr, 0);

    return growth;
}
}   // namespace

int main (int argc, char** argv)
{
    const auto args = bench::parseArgs (argc, argv, 3);
    std::printf ("look-ahead of the preflight (4 helpers, %d passes a file): resident growth, least of %d runs\n",
                 preflightPasses, args.runs);

    for (const int base : { 1000, 20000, 200000 })
    {
        const int files = std::max (1, (int) (base * args.scale));
        long long least = -1;

        for (int run = 0; run < args.runs; ++run)
        {
            const long long growth = growthInChild (files);

            if (growth >= 0 && (least < 0 || growth < least))
                least = growth;
        }

        std::printf ("%8d files  %9.1f MB  %7.0f bytes a file\n", files, bench::mb (least), (double) least / files);
    }

    return 0;
}
