#pragma once

#include "engine/FileHandling.h"
#include "engine/LRPairFinder.h"
#include "engine/OutputNaming.h"
#include "pipeline/FileStamp.h"
#include "pipeline/LookAhead.h"
#include "pipeline/RunCounters.h"
#include "pipeline/RunLog.h"
#include "pipeline/ScanSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

/** The facts that every block of a file reports, taken from its reader. */
struct FileFacts
{
    int channels = 0;
    int rate = 0;   // Hz, rounded
    double duration = 0.0;
    int sourceBits = 0;
    bool sourceIsFloat = false;
};

/** What the run's reads found out about one file, as far as they went: a function of the file and
    the settings alone, so a helper thread can find it ahead of the file's turn. An empty field was
    not read; the audio itself is never kept.
*/
struct RunProbe
{
    FileStamp stamp;              // of the file every read went through, from its descriptor
    std::optional<bool> opened;   // a checked reader could be opened; then facts are set
    FileFacts facts;
    std::optional<double> peak;             // over every channel; NaN when a read failed
    std::optional<juce::String> hash;       // content hash; "" when it could not be had
    std::optional<FileHandling> handling;   // the branch
};

/** Every read that the file's turn will use, in the run's order, stopping where the turn ends on its
    own (a file that cannot be opened, a channel count other than 1 or 2, an unreadable peak, an
    empty file that is skipped). The duplicate test is the run's, so the hash is read even for a
    file that will turn out to be a duplicate. The file is opened once and held (HeldSource) for all
    of it; the stamp comes from that descriptor, and is not set when nothing could be held (a path
    without a regular file is never opened).
*/
RunProbe probeRunFile (juce::AudioFormatManager& formats, const juce::File& file, const SharedSettings& settings);

/** The working state of one processing run, shared by its per-file steps. */
struct RunContext
{
    RunContext (const ScanSettings& s, const std::vector<juce::String>& f, juce::AudioFormatManager& fm, RunLog& l)
        : settings (s), files (f), formatManager (fm), log (l) {}

    const ScanSettings& settings;
    const std::vector<juce::String>& files;   // full paths, in the preflight's order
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
    LookAhead<RunProbe>* lookAhead = nullptr;   // reads ahead of the file loop, when it has helpers
};

/** Decides, performs, names, logs and counts the action for files[index]; the log's file number
    is already set. The file is opened once and held for the whole turn: every read, the analysis
    and the output come from that one file, a helper's read ahead counts only when it was made
    from the same file (the same stamp), and a publish is refused when the file changed meanwhile.
    Per-file failures become decision texts and count as errors. Returns false
    only when the thread was told to exit, which ends the run's loop; a file whose reads or output
    that stop cut short gets the stopped block instead of a failure. A path that does not lie below
    the target folder is never read: it gets a read-failure block saying so and counts as an error.
*/
bool processOneFile (RunContext& run, int index);

/** Joins an L/R mono pair into one stereo file in the stereo folder at its left member's turn,
    logging one block for the pair ("L/R mono pair -> Join FAILED" when any step fails). Both
    members are held for the join, as a file is for its turn. Returns
    false when a stop cut the join short: the pair then gets the stopped block.
*/
bool joinLRPair (RunContext& run, const LRPair& pair);
