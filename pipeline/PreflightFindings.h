#pragma once

#include "engine/LRPairFinder.h"

#include <juce_core/juce_core.h>

#include <set>
#include <unordered_set>
#include <vector>

/** Hashes juce::String by its characters, for the unordered sets of paths. */
struct JuceStringHash
{
    size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hashCode64(); }
};

/** The working state of one preflight: the report lines and what the file checks found, read by
    the report's summary. Everything starts empty, 0 or false.
*/
struct PreflightFindings
{
    std::vector<juce::String> reportLines;                          // one entry per line, without line ends
    juce::uint32 lastPublishMs = 0;                                 // millisecond counter at the last report sent; 0 = none yet
    LRPairScan pairScan;                                            // the planned pairs, ordered by the left file's index
    std::unordered_set<juce::String, JuceStringHash> pairMembers;   // full paths of every planned pair's files
    std::vector<juce::String> pairRows;
    std::vector<juce::String> multiChannelRows;
    std::vector<juce::String> oneSidedRows;
    std::vector<juce::String> dualMonoRows;
    std::vector<juce::String> pannedRows;
    std::vector<juce::String> largeRows;
    std::vector<juce::String> leftOutRows;   // paths found but not collected (not a regular file, unreadable, name not UTF-8)
    bool needsResample = false;              // some file's rate differs from the target rate
    bool needsBitDepthChange = false;        // some file's bit depth differs from the target depth
    std::set<juce::String> seenHashes;
    int duplicateCount = 0;   // files whose content hash was met before
    int emptyCount = 0;       // files whose peak is at or below the silence gate
    int clippedCount = 0;     // files whose peak is above the clip threshold
    int countedFiles = 0;     // files that were opened and have one or two channels
    int skippedByRun = 0;     // counted files that the run will skip as empty or duplicates
    bool startBlocked = false;
    bool wavConversion = false;   // with conversion to WAV, some checked file is not WAV
};
