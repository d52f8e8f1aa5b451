// Resident memory of the look-ahead against the number of files, in the preflight's shape: one
// piece of work per pass of each file, four helpers, the preflight's window. The work reads no file
// (it returns a probe as a pass of a readable file would), so what grows is the look-ahead's own.
//
//   LookAheadMemoryBench [files ...]   (default: 1000 20000 200000)

#include "pipeline/LookAhead.h"
#include "pipeline/PreflightProbe.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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
}   // namespace

int main (int argc, char** argv)
{
    std::vector<int> counts;

    for (int i = 1; i < argc; ++i)
        counts.push_back (std::max (1, std::atoi (argv[i])));

    if (counts.empty())
        counts = { 1000, 20000, 200000 };

    std::printf ("look-ahead of the preflight (4 helpers, %d passes a file): resident growth\n", preflightPasses);

    for (const int files : counts)
    {
        const long long growth = lookAheadGrowth (files);
        std::printf ("%8d files  %9.1f MB  %7.0f bytes a file\n", files, (double) growth / 1048576.0,
                     (double) growth / files);
    }

    return 0;
}
