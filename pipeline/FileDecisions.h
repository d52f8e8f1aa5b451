#pragma once

#include "engine/LRPairFinder.h"
#include "engine/OutputNaming.h"
#include "pipeline/RunCounters.h"
#include "pipeline/RunLog.h"
#include "pipeline/ScanSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <unordered_set>
#include <vector>

/** The working state of one processing run, shared by its per-file steps. */
struct RunContext
{
    RunContext (const ScanSettings& s, const std::vector<juce::String>& f, juce::AudioFormatManager& fm, RunLog& l)
        : settings (s), files (f), formatManager (fm), log (l) {}

    const ScanSettings& settings;
    const std::vector<juce::String>& files;          // full paths, in the preflight's order
    juce::File root, monoFolder, stereoFolder;
    juce::AudioFormatManager& formatManager;
    RunLog& log;
    std::unordered_set<juce::String> claimedPaths;   // lower-cased output paths handed out this run
    std::unordered_set<juce::String> seenHashes;     // content hashes of files already handled
    std::vector<int> writtenBitDepths;               // bit depth of every output, for the summary
    std::vector<LRPair> pairs;                       // the L/R pairs to join
    std::unordered_set<juce::String> pairMembers;    // full paths of both members of every pair
    std::map<juce::String, LRPair> pairByLeft;       // each pair by its left member's full path
    RunCounters counters;
};

/** Decides, performs, names, logs and counts the action for files[index]; the log's file number
    is already set. Per-file failures become decision texts and count as errors. Returns false
    only when a read failed because the thread was told to exit, which ends the run's loop.
*/
bool processOneFile (RunContext& run, int index);

/** Joins an L/R mono pair into one stereo file in the stereo folder at its left member's turn,
    logging one block for the pair ("L/R mono pair -> Join FAILED" when any step fails).
*/
void joinLRPair (RunContext& run, const LRPair& pair);
