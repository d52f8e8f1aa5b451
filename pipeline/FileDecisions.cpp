#include "pipeline/FileDecisions.h"

#include "engine/BufferOps.h"
#include "engine/CheckedReader.h"
#include "engine/CheckedWriter.h"
#include "engine/FileHandling.h"
#include "engine/FileMeasurements.h"
#include "engine/LiteralPaths.h"
#include "engine/LevelConstants.h"
#include "engine/Resampler.h"
#include "engine/StreamRewrite.h"
#include "engine/platform/DescriptorInputStream.h"
#include "pipeline/PairMemoryGuard.h"

#include <cmath>

namespace
{
const juce::String readFailureText = "Error: could not read all audio samples";
const juce::String outsideTargetText = "Error: the file lies outside the target folder; it was not read";

/** How a planned output is made. */
enum class Way
{
    copy,       // unchanged mono or stereo file
    streamed,   // rewritten or converted block by block
    inMemory    // read whole for a sample-rate change
};

/** What the run will do with a file that is neither skipped nor unreadable: decided, and its
    output name claimed, before anything is written.
*/
struct FilePlan
{
    FileFacts facts;
    bool clipped = false;
    FileHandling handling;
    Way way = Way::copy;
    juce::File dest;
    juce::String extension;   // the output's, lower case, with its dot
};

/** How performing a plan went. */
struct FileOutcome
{
    bool ok = false;
    juce::String decision;
    juce::String reason;   // why the output could not be made or published; "" when none is known
};

/** Where a file's turn goes after a step. */
enum class Step
{
    go,     // on to the next step
    done,   // the turn ended with its block written
    stop    // a read failed because the thread was told to exit: the run's loop ends
};

double normaliseGain (double targetDb, double peak)
{
    return peak > 1e-12 ? std::pow (10.0, targetDb / 20.0) / peak : 1.0;
}

// The depth an output gets: the one asked for, else the source's, else 24.
int outputBits (int targetBitDepth, int sourceBits)
{
    if (targetBitDepth == 16 || targetBitDepth == 24 || targetBitDepth == 32)
        return targetBitDepth;

    return sourceBits > 0 ? sourceBits : 24;
}

juce::String branchLabel (HandlingBranch branch)
{
    switch (branch)
    {
        case HandlingBranch::mono: return "Mono";
        case HandlingBranch::stereo: return "Stereo";
        case HandlingBranch::dualMono: return "Dual mono";
        case HandlingBranch::oneSided: return "One-sided stereo";
        case HandlingBranch::pannedMono: return "Panned mono stereo";
    }

    return {};
}

juce::String withSuffix (const juce::File& path, const juce::String& suffix)
{
    return siblingFileLiterally (path, path.getFileNameWithoutExtension() + suffix + path.getFileExtension()).getFullPathName();
}

FileReportFacts reportFacts (const FileFacts& facts, int channels, const juce::String& decision,
                             const StereoAnalysis* analysis)
{
    FileReportFacts block;
    block.sampleRate = facts.rate;
    block.bitDepth = facts.sourceBits;
    block.channels = channels;
    block.durationSeconds = facts.duration;
    block.decision = decision;

    if (analysis != nullptr)
    {
        block.activeChunks = analysis->activeChunks;
        block.silentChunks = analysis->silentChunks;
        block.totalChunks = analysis->totalChunks;
        block.correlation = analysis->medianCorrelation;
        block.sideMidDb = analysis->medianSideMidDb;
    }

    return block;
}

/** The reads of one file's turn, each done once, when first asked for, unless the probe it starts
    from already holds the answer.
*/
class RunReads
{
public:
    RunReads (juce::AudioFormatManager& f, const juce::File& fileToRead, const SharedSettings& s, RunProbe known = {})
        : probe (std::move (known)), formats (f), file (fileToRead), settings (s)
    {
    }

    bool open()
    {
        if (! probe.opened)
        {
            reader = openCheckedReader (formats, file);
            probe.opened = reader != nullptr;

            if (reader != nullptr)
            {
                auto& facts = probe.facts;
                facts.channels = (int) reader->numChannels;
                facts.rate = (int) std::llround (reader->sampleRate);
                facts.duration = facts.rate > 0 ? (double) reader->lengthInSamples / (double) facts.rate : 0.0;
                facts.sourceBits = (int) reader->bitsPerSample;
                facts.sourceIsFloat = reader->usesFloatingPointData;
            }
        }

        return *probe.opened;
    }

    double peak()
    {
        if (! probe.peak)
        {
            if (reader == nullptr)
                reader = openCheckedReader (formats, file);

            probe.peak = reader != nullptr ? measureFilePeak (*reader, probe.facts.channels) : std::nan ("");
        }

        return *probe.peak;
    }

    const juce::String& hash()
    {
        if (! probe.hash)
            probe.hash = hashFileContents (file);

        return *probe.hash;
    }

    const FileHandling& handling()
    {
        if (! probe.handling)
            probe.handling = findFileHandling (formats, file, probe.facts.channels, settings);

        return *probe.handling;
    }

    void closeReader() { reader.reset(); }

    RunProbe probe;

private:
    juce::AudioFormatManager& formats;
    const juce::File& file;
    const SharedSettings& settings;
    std::unique_ptr<juce::AudioFormatReader> reader;
};

//==============================================================================
// A failure that a stop explains is the user's doing, not the file's: the file gets the stopped
// block, no error is counted, and the run's loop ends.
bool stopExplainsFailure (RunContext& run, const juce::File& p)
{
    if (! juce::Thread::currentThreadShouldExit())
        return false;

    writeStoppedFileReport (run.log, p);
    return true;
}

// The one path for a file that cannot be read: a stop explains the failure and ends the loop;
// anything else is the file's fault, reported and counted as an error.
Step endWithReadFailure (RunContext& run, const juce::File& p, const juce::String& message)
{
    if (stopExplainsFailure (run, p))
        return Step::stop;

    writeReadFailureReport (run.log, p, message);
    ++run.counters.errors;
    return Step::done;
}

Step endWithSkip (RunContext& run, const juce::File& p, const FileFacts& facts, const juce::String& decision,
                  int& counter)
{
    writeFileReport (run.log, p, reportFacts (facts, facts.channels, decision, nullptr));
    ++counter;
    return Step::done;
}

// The first of several identical files is processed, the later ones skipped; a file whose hash
// cannot be had (a read failure or a stop) is never a duplicate.
bool isDuplicate (RunContext& run, const juce::String& hash)
{
    return hash.isNotEmpty() && ! run.seenHashes.insert (hash).second;
}

// What a helper read ahead of this turn, waited for; whether it counts is the turn's to say.
std::optional<RunProbe> takeReadAhead (RunContext& run, int index)
{
    if (run.lookAhead == nullptr)
        return {};

    return run.lookAhead->take (index);
}

// A read ahead counts only when it was made from the very file that the turn holds: both stamps
// come from open descriptors, so a file exchanged, replaced or changed in between is read again.
RunProbe usableReadAhead (std::optional<RunProbe> probe, const HeldSource& held)
{
    if (! probe || ! held.isOpen() || probe->stamp != stampOf (held))
        return {};

    return std::move (*probe);
}

// The skips and the reads that decide the branch, in the run's order; nothing is claimed or
// written here. What a helper read ahead of the held file is used as it stands.
Step screenFile (RunContext& run, const juce::File& p, RunProbe known, FilePlan& plan)
{
    const auto& s = run.settings;
    RunReads reads (run.formatManager, p, s, std::move (known));

    if (! reads.open())
        return endWithReadFailure (run, p, "Error: could not create audio reader");

    const auto facts = plan.facts = reads.probe.facts;

    if (facts.channels != 1 && facts.channels != 2)
        return endWithSkip (run, p, facts, "Multi-channel (" + juce::String (facts.channels) + ") -> Skipped",
                            run.counters.multiChannelSkipped);

    const bool dupEmpty = s.detectDupEmpty && s.skipEmptyAndDup;

    if (runMeasuresPeak (s))
    {
        const double peak = reads.peak();

        if (! std::isfinite (peak))
            return endWithReadFailure (run, p, readFailureText);

        if (dupEmpty && isEmptyPeak (peak))
            return endWithSkip (run, p, facts, "Skipped (empty file, peak <= " + formatFixed (-90.0, 1) + " dBFS)",
                                run.counters.emptySkipped);

        plan.clipped = s.detectClipped && isClippedPeak (peak);
    }

    reads.closeReader();

    if (dupEmpty && isDuplicate (run, reads.hash()))
        return endWithSkip (run, p, facts, "Skipped (duplicate of an already processed file)",
                            run.counters.duplicatesSkipped);

    plan.handling = reads.handling();

    if (plan.handling.readFailed)
        return endWithReadFailure (run, p, readFailureText);

    return Step::go;
}

juce::File claimOutputPath (RunContext& run, int index, const juce::File& p, const FileHandling& handling)
{
    const auto& s = run.settings;
    const auto branch = handling.branch;
    const auto& folder = branch == HandlingBranch::stereo ? run.stereoFolder : run.monoFolder;
    auto path = makeNumberedName (mirrorIntoFolder (run.root, folder, p), index, s.prefixSequential);

    if ((branch == HandlingBranch::dualMono || branch == HandlingBranch::oneSided) && s.appendMono)
        path = juce::File (withSuffix (path, "_MONO"));
    else if (branch == HandlingBranch::pannedMono)
        path = makePannedMonoName (path, handling.analysis.leftLouder, handling.analysis.panPercent);

    return makeOutputPath (path, s.preserveOriginalFormat, run.claimedPaths);
}

void planAction (RunContext& run, int index, const juce::File& p, FilePlan& plan)
{
    const auto& s = run.settings;
    const auto& facts = plan.facts;
    const bool rateChange = changesRate (s.targetSampleRate, facts.rate);
    bool bitsChange = false;

    if (s.targetBitDepth == 16 || s.targetBitDepth == 24)
        bitsChange = facts.sourceBits != s.targetBitDepth;
    else if (s.targetBitDepth == 32)
        bitsChange = facts.sourceBits != 32 || ! facts.sourceIsFloat;

    const bool canCopy = plan.handling.branch == HandlingBranch::mono || plan.handling.branch == HandlingBranch::stereo;
    const bool unchanged = ! convertsContainer (p, s.preserveOriginalFormat) && ! bitsChange && ! s.normaliseOn
                           && ! plan.clipped && ! rateChange;

    plan.way = canCopy && unchanged ? Way::copy : rateChange ? Way::inMemory
                                                             : Way::streamed;
    plan.extension = chooseOutputExtension (p, s.preserveOriginalFormat);
    plan.dest = claimOutputPath (run, index, p, plan.handling);
}

//==============================================================================
juce::String successText (const FilePlan& plan)
{
    const bool resampled = plan.way == Way::inMemory;
    const auto& analysis = plan.handling.analysis;

    switch (plan.handling.branch)
    {
        case HandlingBranch::mono: return resampled ? "Mono -> Resampled/Rewritten" : "Mono -> Rewritten";
        case HandlingBranch::stereo: return resampled ? "Stereo -> Resampled/Rewritten" : "Stereo -> Rewritten";
        case HandlingBranch::dualMono: return resampled ? "Dual mono -> Converted/Resampled" : "Dual mono -> Converted to mono";
        case HandlingBranch::oneSided:
            return "One-sided stereo -> Converted to mono from "
                   + juce::String (plan.handling.side == channelSideLeft ? "LEFT" : "RIGHT");
        case HandlingBranch::pannedMono:
            return "Panned mono stereo -> Converted to mono, estimated pan " + juce::String (analysis.leftLouder ? "L" : "R")
                   + juce::String (analysis.panPercent) + ", L/R diff " + formatFixed (analysis.absMedianLRDiffDb, 1) + " dB";
    }

    return {};
}

FileOutcome performCopy (RunContext& run, const juce::File& p, const FilePlan& plan)
{
    const auto result = copyFileSafely (p, plan.dest);
    const auto label = branchLabel (plan.handling.branch);

    // A file that already stood at the target was not copied: that is a failure, never "Copied".
    const bool ok = result.published && ! result.targetExisted;

    if (ok)
        recordOutputBitDepth (run.writtenBitDepths, plan.facts.sourceBits);

    return { ok, ok ? label + " -> Copied" : label + " -> Copy FAILED", ok ? juce::String() : result.failureReason };
}

FileOutcome performStreamed (RunContext& run, const juce::File& p, const FilePlan& plan)
{
    const auto& s = run.settings;
    const auto branch = plan.handling.branch;
    const double clipGain = plan.clipped ? clipGuardGain : 1.0;
    bool ok = false;
    juce::String reason;

    if (branch == HandlingBranch::oneSided || branch == HandlingBranch::pannedMono)
    {
        const auto mode = branch == HandlingBranch::pannedMono     ? downmixAverage
                          : plan.handling.side == channelSideRight ? downmixRight
                                                                   : downmixLeft;
        ok = streamDownmix (run.formatManager, p, plan.dest, mode, s.targetBitDepth, s.normaliseOn, s.chunkSeconds,
                            s.normaliseTargetDb, clipGain, &reason);
    }
    else
    {
        ok = streamRewrite (run.formatManager, p, plan.dest, branch == HandlingBranch::dualMono, s.targetBitDepth,
                            s.normaliseOn, s.chunkSeconds, s.normaliseTargetDb, clipGain, branch != HandlingBranch::mono,
                            &reason);
    }

    if (ok)
        recordOutputBitDepth (run.writtenBitDepths, outputBits (s.targetBitDepth, plan.facts.sourceBits));

    const bool canCopy = branch == HandlingBranch::mono || branch == HandlingBranch::stereo;
    return { ok, ok ? successText (plan) : branchLabel (branch) + (canCopy ? " -> Rewrite FAILED" : " -> Conversion FAILED"),
             ok ? juce::String() : reason };
}

// The branch's buffer steps on the whole source, ending in the rate change. `peakBefore` gets the
// peak of what was resampled: the level the output would have had without the rate change.
juce::AudioBuffer<float> resampledOutput (const juce::AudioBuffer<float>& source, const FilePlan& plan, int readRate,
                                          int targetRate, double& peakBefore)
{
    const auto branch = plan.handling.branch;

    const auto resampled = [&] (const juce::AudioBuffer<float>& in)
    {
        peakBefore = bufferPeak (in);
        return resampleBuffer (in, readRate, targetRate);
    };

    // A file without sample frames gives an output without frames: nothing to resample.
    if (source.getNumSamples() == 0)
    {
        const bool keepsItsChannels = branch == HandlingBranch::mono || branch == HandlingBranch::stereo;
        peakBefore = 0.0;
        return juce::AudioBuffer<float> (keepsItsChannels ? source.getNumChannels() : 1, 0);
    }

    if (branch == HandlingBranch::dualMono)
        return resampled (extractChannel (source, 0));

    if (branch == HandlingBranch::oneSided)
        return resampled (extractChannel (source, plan.handling.side == channelSideRight ? 1 : 0));

    if (branch == HandlingBranch::pannedMono)
        return resampled (mixPannedMono (source));

    return resampled (source);
}

// Normalising and the clip guard of an output made in memory, both measured on the buffer as it
// will be written. A rate change can lift the peak past the source's (the resampler overshoots
// near steep edges, such as a clipped file's flat tops), so after one the guard also takes off
// what the resampler added above the level it must keep: full scale for an integer output, and
// for a float output the source's own peak when that is higher, since a float file carries its
// overs and the guard without a rate change lowers them by the guard's factor only.
void applyOutputGains (juce::AudioBuffer<float>& out, const ScanSettings& s, bool clipped, bool rateChanged,
                       double peakBefore, int bits)
{
    if (s.normaliseOn)
        applyGain (out, normaliseGain (s.normaliseTargetDb, bufferPeak (out)));

    if (! clipped)
        return;

    const double ceiling = bits == 32 && ! s.normaliseOn ? std::max (1.0, peakBefore) : 1.0;
    const double peak = rateChanged ? bufferPeak (out) : 0.0;
    applyGain (out, peak > ceiling ? clipGuardGain * ceiling / peak : clipGuardGain);
}

FileOutcome performInMemory (RunContext& run, const juce::File& p, const FilePlan& plan)
{
    const auto& s = run.settings;
    const auto label = branchLabel (plan.handling.branch);
    juce::AudioBuffer<float> buffer;
    int readRate = 0, readBits = 0, readChannels = 0;
    juce::StringPairArray metadata;

    if (! readWholeFile (run.formatManager, p, buffer, readRate, readBits, readChannels, &metadata))
        return { false, label + " -> Read FAILED", {} };

    double peakBefore = 0.0;
    auto out = resampledOutput (buffer, plan, readRate, s.targetSampleRate, peakBefore);
    buffer.setSize (0, 0);   // the source's memory is not needed for the write

    const int bits = outputBits (s.targetBitDepth, readBits);
    applyOutputGains (out, s, plan.clipped, true, peakBefore, bits);
    juce::String reason;
    const bool ok = writeBufferToFile (plan.dest, plan.extension, out, s.targetSampleRate, bits, metadata, &reason);

    if (ok)
        recordOutputBitDepth (run.writtenBitDepths, bits);

    return { ok, ok ? successText (plan) : label + " -> Write FAILED", ok ? juce::String() : reason };
}

FileOutcome perform (RunContext& run, const juce::File& p, const FilePlan& plan)
{
    switch (plan.way)
    {
        case Way::copy: return performCopy (run, p, plan);
        case Way::streamed: return performStreamed (run, p, plan);
        case Way::inMemory: return performInMemory (run, p, plan);
    }

    return {};
}

//==============================================================================
void reportAndCount (RunContext& run, const juce::File& p, const FilePlan& plan, const FileOutcome& outcome)
{
    const auto branch = plan.handling.branch;
    const auto* analysis = plan.handling.analysed ? &plan.handling.analysis : nullptr;
    auto block = reportFacts (plan.facts, branch == HandlingBranch::mono ? 1 : 2, outcome.decision, analysis);

    if (outcome.ok)
        (branch == HandlingBranch::stereo ? block.stereoOutput : block.monoOutput) = plan.dest;
    else
        block.failureReason = outcome.reason;

    writeFileReport (run.log, p, block);
    auto& c = run.counters;

    if (! outcome.ok)
    {
        ++c.errors;
        return;
    }

    ++c.outputsWritten;

    if (plan.way == Way::copy)
    {
        ++(branch == HandlingBranch::mono ? c.monoCopied : c.stereoCopied);
        return;
    }

    ++c.filesRewritten;

    if (branch == HandlingBranch::dualMono)
        ++c.convertedToMono;
    else if (branch == HandlingBranch::oneSided)
        ++c.silentSideConverted;
    else if (branch == HandlingBranch::pannedMono)
        ++c.pannedMonoConverted;
}

//==============================================================================
juce::File pairDestination (RunContext& run, const LRPair& pair)
{
    const auto& s = run.settings;
    const auto folder = mirrorIntoFolder (run.root, run.stereoFolder, pair.left).getParentDirectory();
    auto dest = childFileLiterally (folder, pair.baseName + "_ST" + pair.left.getFileExtension());
    dest = makeNumberedName (dest, pair.fileIndex, s.prefixSequential);
    dest = makeUniquePath (dest);
    return makeOutputPath (dest, s.preserveOriginalFormat, run.claimedPaths);
}

// At the preserved depth, 32-bit members cannot keep their depth unless they are float going to WAV.
bool membersKeepTheirDepth (RunContext& run, const LRPair& pair, const juce::String& destExt)
{
    for (const auto& member : { pair.left, pair.right })
    {
        auto reader = openCheckedReader (run.formatManager, member);

        if (reader == nullptr)
            return false;

        if (reader->bitsPerSample == 32 && (! reader->usesFloatingPointData || destExt == ".aif" || destExt == ".aiff"))
            return false;
    }

    return true;
}

// Both members side by side in one stereo buffer; the shorter side stays padded with silence.
bool readPairBuffer (RunContext& run, const LRPair& pair, juce::AudioBuffer<float>& buffer, int& rate, int& bits,
                     juce::StringPairArray& metadata)
{
    juce::AudioBuffer<float> left, right;
    int leftChannels = 0, rightRate = 0, rightBits = 0, rightChannels = 0;

    if (! readWholeFile (run.formatManager, pair.left, left, rate, bits, leftChannels, &metadata)
        || ! readWholeFile (run.formatManager, pair.right, right, rightRate, rightBits, rightChannels, nullptr)
        || leftChannels != 1 || rightChannels != 1 || rate <= 0 || rate != rightRate)
        return false;

    if (bits <= 0)
        bits = rightBits;

    buffer.setSize (2, juce::jmax (left.getNumSamples(), right.getNumSamples()));
    buffer.clear();
    buffer.copyFrom (0, 0, left, 0, 0, left.getNumSamples());
    buffer.copyFrom (1, 0, right, 0, 0, right.getNumSamples());
    return true;
}

bool writeJoinedPair (RunContext& run, const LRPair& pair, const juce::File& dest, juce::String& reason)
{
    const auto& s = run.settings;
    const auto destExt = dest.getFileExtension().toLowerCase();

    if (pairTooLargeForMemory (pair, s.targetSampleRate))
        return false;

    if (s.targetBitDepth == 0 && ! membersKeepTheirDepth (run, pair, destExt))
        return false;

    juce::AudioBuffer<float> buffer;
    int rate = 0, bits = 0;
    juce::StringPairArray metadata;

    if (! readPairBuffer (run, pair, buffer, rate, bits, metadata))
        return false;

    const double peakBefore = bufferPeak (buffer);
    const bool clipped = s.detectClipped && isClippedPeak (peakBefore);
    const bool rateChanged = s.targetSampleRate > 0 && s.targetSampleRate != rate;

    if (rateChanged)
    {
        buffer = resampleBuffer (buffer, rate, s.targetSampleRate);
        rate = s.targetSampleRate;
    }

    const int outBits = outputBits (s.targetBitDepth, bits);
    applyOutputGains (buffer, s, clipped, rateChanged, peakBefore, outBits);

    return writeBufferToFile (dest, destExt, buffer, rate, outBits, metadata, &reason);
}
}   // namespace

//==============================================================================
RunProbe probeRunFile (juce::AudioFormatManager& formats, const juce::File& file, const SharedSettings& settings)
{
    // Every read below is of the file opened and stamped here, whatever happens at its path.
    // Only a regular file is held (a pipe or a device is left unopened): the owner's own checks
    // refuse anything else.
    const HeldSource held (file);
    RunReads reads (formats, file, settings);
    reads.probe.stamp = stampOf (held);

    if (! held.isOpen() || ! reads.open())
        return reads.probe;

    const int channels = reads.probe.facts.channels;

    if (channels != 1 && channels != 2)
        return reads.probe;

    const bool dupEmpty = settings.detectDupEmpty && settings.skipEmptyAndDup;

    if (runMeasuresPeak (settings))
    {
        const double peak = reads.peak();

        if (! std::isfinite (peak) || (dupEmpty && isEmptyPeak (peak)))
            return reads.probe;
    }

    reads.closeReader();

    if (dupEmpty)
        reads.hash();

    reads.handling();
    return reads.probe;
}

//==============================================================================
bool processOneFile (RunContext& run, int index)
{
    const juce::File p (run.files[(size_t) index]);

    // Only what lies below the target folder is ever read; a path that leads elsewhere fails.
    if (! liesBelowFolder (run.root, p))
    {
        writeReadFailureReport (run.log, p, outsideTargetText);
        ++run.counters.errors;
        return true;
    }

    // Pairs are handled whole at their left member's turn.
    if (run.settings.joinLRMonoPairs && run.pairMembers.count (p.getFullPathName()) > 0)
    {
        const auto pair = run.pairByLeft.find (p.getFullPathName());

        return pair == run.pairByLeft.end() || joinLRPair (run, pair->second);
    }

    // The helper's read ahead is waited for first, then the file is opened once for the whole
    // turn: every read, the analysis and the output come from that one file, and a publish is
    // refused when it changed meanwhile (see heldSourceUnchanged).
    auto ahead = takeReadAhead (run, index);
    const HeldSource held (p);

    FilePlan plan;
    const auto step = screenFile (run, p, usableReadAhead (std::move (ahead), held), plan);

    if (step != Step::go)
        return step == Step::done;

    planAction (run, index, p, plan);
    const auto outcome = perform (run, p, plan);

    if (! outcome.ok && stopExplainsFailure (run, p))
        return false;

    reportAndCount (run, p, plan, outcome);
    return true;
}

bool joinLRPair (RunContext& run, const LRPair& pair)
{
    // Each member is opened once for the join: its reads and the block's facts come from it, and
    // the publish checks both.
    const HeldSource heldLeft (pair.left);
    const HeldSource heldRight (pair.right);

    const auto dest = pairDestination (run, pair);
    juce::String reason;
    const bool ok = writeJoinedPair (run, pair, dest, reason);

    if (! ok && stopExplainsFailure (run, pair.left))
        return false;

    // The block's facts come from the left member, or from the pair when it cannot be opened.
    FileReportFacts block;
    block.sampleRate = pair.sampleRate;
    block.bitDepth = pair.bitsPerSample;

    if (auto reader = openCheckedReader (run.formatManager, pair.left))
    {
        block.sampleRate = (int) std::llround (reader->sampleRate);
        block.bitDepth = (int) reader->bitsPerSample;
    }

    block.durationSeconds = block.sampleRate > 0 ? (double) pair.length / (double) block.sampleRate : 0.0;

    if (! ok)
    {
        block.channels = 1;
        block.decision = "L/R mono pair -> Join FAILED";
        block.failureReason = reason;
        writeFileReport (run.log, pair.left, block);
        ++run.counters.errors;
        return true;
    }

    recordOutputBitDepth (run.writtenBitDepths, outputBits (run.settings.targetBitDepth, block.bitDepth));
    block.channels = 2;
    block.decision = juce::String ("L/R mono pair -> Joined to stereo") + (pair.lengthsDiffer ? " (shorter side padded)" : "");
    block.stereoOutput = dest;
    writeFileReport (run.log, pair.left, block);
    ++run.counters.pairsJoined;
    ++run.counters.filesRewritten;
    ++run.counters.outputsWritten;
    return true;
}
