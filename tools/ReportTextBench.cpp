// Times the joining of the preflight report into the one text that every report message carries,
// for reports of 3,000, 30,000 and 100,000 file rows (scaled by [scale]). The worker joins the
// whole report at every send, so the join must grow with the report's length, not its square.
//
//   ReportTextBench [runs] [scale]   (see BenchSupport.h; default 5 runs, full size)

#include "pipeline/PreflightReport.h"
#include "tools/BenchSupport.h"

namespace
{
/** A report of this many file rows, with the header and summary a preflight writes around them. */
std::vector<juce::String> reportOf (int rows)
{
    std::vector<juce::String> lines;
    appendReportHeader (lines, juce::File ("/home/engineer/Projects/Session 2026-12-16 Orchestral overdubs"), rows);

    for (int i = 0; i < rows; ++i)
        lines.push_back (fileRow (i, "Strings/Violins " + juce::String (i % 7) + "/Take_" + juce::String (i) + ".wav",
                                  2, (juce::int64) 48000 * 6 * (60 + i % 240)));

    PreflightFindings findings;
    findings.reportLines = std::move (lines);
    findings.countedFiles = rows;
    appendPreflightSummary (findings, PreflightSettings {});
    return std::move (findings.reportLines);
}
}   // namespace

int main (int argc, char** argv)
{
    const auto args = bench::parseArgs (argc, argv, 5);

    for (const int fullRows : { 3000, 30000, 100000 })
    {
        const int rows = std::max (1, (int) (fullRows * args.scale));
        const auto lines = reportOf (rows);
        size_t bytes = 0;

        const auto t = bench::bestOf (args.runs, RUSAGE_SELF, [&]
                                      { bytes = joinReportLines (lines).getNumBytesAsUTF8(); });

        std::printf ("%7d lines, %6.2f MB joined: %9.2f ms wall %9.2f ms CPU\n", (int) lines.size(),
                     bench::mb ((juce::int64) bytes), t.wall * 1000.0, t.cpu * 1000.0);
    }

    return 0;
}
