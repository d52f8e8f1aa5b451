#include "pipeline/FileDecisions.h"

#include "engine/BufferOps.h"
#include "engine/CheckedReader.h"
#include "engine/CheckedWriter.h"
#include "engine/FileMeasurements.h"
#include "engine/LevelConstants.h"
#include "engine/Resampler.h"
#include "engine/StereoAnalysis.h"
#include "engine/StreamRewrite.h"

#include <cmath>

namespace
{
enum class Branch
{
    mono,
    stereo,
    dualMono,
    oneSided,
    pannedMono
};

const juce::String readFailureText = "Error: could not read all audio samples";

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

juce::String branchLabel (Branch branch)
{
    switch (branch)
    {
        case Branch::mono:       return "Mono";
        case Branch::stereo:     return "Stereo";
        case Branch::dualMono:   return "Dual mono";
        case Branch::oneSided:   return "One-sided stereo";
        case Branch::pannedMono: return "Panned mono stereo";
    }

    return {};
}

juce::String withSuffix (const juce::File& path, const juce::String& suffix)
{
    return path.getSiblingFile (path.getFileNameWithoutExtension() + suffix + path.getFileExtension()).getFullPathName();
}

struct FileFacts
{
    int channels = 0;
    int rate = 0;
    double duration = 0.0;
    int sourceBits = 0;
};
} // namespace

//==============================================================================
bool pairTooLargeForMemory (const LRPair& pair, int targetSampleRate)
{
    if (pair.length < 1 || pair.length > 2147483639 || pair.sampleRate <= 0)
        return true;

    const double r = targetSampleRate > 0 ? (double) targetSampleRate / (double) pair.sampleRate : 1.0;
    const long double bytes = 3.0L * (1.0L + (long double) r) * (long double) pair.length * 8.0L;
    return bytes > (long double) inMemoryBudgetMB() * 1048576.0L;
}

//==============================================================================
bool processOneFile (RunContext& run, int index)
{
    const auto& s = run.settings;
    const juce::File p (run.files[(size_t) index]);

    // 1. Pairs are handled whole at their left member's turn.
    if (s.joinLRMonoPairs && run.pairMembers.count (p.getFullPathName()) > 0)
    {
        const auto pair = run.pairByLeft.find (p.getFullPathName());

        if (pair != run.pairByLeft.end())
            joinLRPair (run, pair->second);

        return true;
    }

    // 2. The file's facts.
    auto reader = openCheckedReader (run.formatManager, p);

    if (reader == nullptr)
    {
        // A stop makes the open fail too; that says nothing about the file.
        if (juce::Thread::currentThreadShouldExit())
            return false;

        writeReadFailureReport (run.log, p, "Error: could not create audio reader");
        ++run.counters.errors;
        return true;
    }

    FileFacts facts;
    facts.channels = (int) reader->numChannels;
    facts.rate = (int) std::llround (reader->sampleRate);
    facts.duration = facts.rate > 0 ? (double) reader->lengthInSamples / (double) facts.rate : 0.0;
    facts.sourceBits = (int) reader->bitsPerSample;
    const bool sourceIsFloat = reader->usesFloatingPointData;

    auto writeBlock = [&] (const juce::String& decision, int channels, const StereoAnalysis* analysis,
                           const juce::File* monoOutput, const juce::File* stereoOutput)
    {
        if (analysis != nullptr)
            writeFileReport (run.log, p, facts.rate, facts.sourceBits, channels, analysis->activeChunks, facts.duration,
                             analysis->medianCorrelation, analysis->medianSideMidDb, analysis->silentChunks,
                             analysis->totalChunks, decision, monoOutput, stereoOutput);
        else
            writeFileReport (run.log, p, facts.rate, facts.sourceBits, channels, 0, facts.duration, 0.0, 0.0, 0, 0,
                             decision, monoOutput, stereoOutput);
    };

    // 3. Only mono and stereo files are processed.
    if (facts.channels != 1 && facts.channels != 2)
    {
        writeBlock ("Multi-channel (" + juce::String (facts.channels) + ") -> Skipped", facts.channels, nullptr, nullptr, nullptr);
        ++run.counters.multiChannelSkipped;
        return true;
    }

    // 4. Peak, when the empty test or the clip guard needs it.
    const bool dupEmpty = s.detectDupEmpty && s.skipEmptyAndDup;
    bool empty = false;
    bool clipped = false;

    if (dupEmpty || s.detectClipped)
    {
        const double peak = measureFilePeak (*reader, facts.channels);

        if (! std::isfinite (peak))
        {
            if (juce::Thread::currentThreadShouldExit())
                return false;

            writeReadFailureReport (run.log, p, readFailureText);
            ++run.counters.errors;
            return true;
        }

        empty = peak <= silenceGateLinear;
        clipped = s.detectClipped && peak > clipThresholdLinear;
    }

    // 5. Empty.
    if (dupEmpty && empty)
    {
        writeBlock ("Skipped (empty file, peak <= " + formatFixed (-90.0, 1) + " dBFS)", facts.channels, nullptr, nullptr, nullptr);
        ++run.counters.emptySkipped;
        return true;
    }

    // 6. Duplicate: the first of several identical files is processed, the later ones skipped.
    if (dupEmpty)
    {
        const auto hash = hashFileContents (p);

        if (hash.isNotEmpty())
        {
            if (run.seenHashes.count (hash) > 0)
            {
                writeBlock ("Skipped (duplicate of an already processed file)", facts.channels, nullptr, nullptr, nullptr);
                ++run.counters.duplicatesSkipped;
                return true;
            }

            run.seenHashes.insert (hash);
        }
    }

    // 7. Plan.
    const auto ext = chooseOutputExtension (p, s.preserveOriginalFormat);
    const auto sourceExt = p.getFileExtension().toLowerCase();
    const bool convertContainer = ! s.preserveOriginalFormat && sourceExt != ".wav" && sourceExt != ".wave";
    const bool rateChange = s.targetSampleRate > 0 && s.targetSampleRate != facts.rate;
    bool bitsChange = false;

    if (s.targetBitDepth == 16 || s.targetBitDepth == 24)
        bitsChange = facts.sourceBits != s.targetBitDepth;
    else if (s.targetBitDepth == 32)
        bitsChange = facts.sourceBits != 32 || ! sourceIsFloat;

    const double clipGain = clipped ? clipGuardGain : 1.0;

    // 8. Branch.
    Branch branch = Branch::mono;
    StereoAnalysis analysis;
    bool haveAnalysis = false;
    int side = channelSideNone;

    if (facts.channels == 2)
    {
        bool oneSided = false;

        if (s.stripSilentStereoSide)
        {
            OneSidedResult result;
            detectOneSidedStereo (result, run.formatManager, p, s.chunkSeconds);

            if (result.readFailed)
            {
                if (juce::Thread::currentThreadShouldExit())
                    return false;

                writeReadFailureReport (run.log, p, readFailureText);
                ++run.counters.errors;
                return true;
            }

            oneSided = result.isOneSided;
            side = result.side;
        }

        if (oneSided)
        {
            branch = Branch::oneSided;
        }
        else
        {
            analyseStereo (analysis, run.formatManager, p, false, s.chunkSeconds, s.corrThreshold,
                           s.midSideTrigger, s.pannedMonoMaxDiffDb);

            if (analysis.readFailed)
            {
                if (juce::Thread::currentThreadShouldExit())
                    return false;

                writeReadFailureReport (run.log, p, readFailureText);
                ++run.counters.errors;
                return true;
            }

            haveAnalysis = true;
            branch = analysis.dualMono ? Branch::dualMono : analysis.pannedMono ? Branch::pannedMono : Branch::stereo;
        }
    }

    // Output path.
    const bool monoOut = branch != Branch::stereo;
    const auto& folder = monoOut ? run.monoFolder : run.stereoFolder;
    auto path = makeNumberedName (mirrorIntoFolder (run.root, folder, p), index, s.prefixSequential);

    if ((branch == Branch::dualMono || branch == Branch::oneSided) && s.appendMono)
        path = juce::File (withSuffix (path, "_MONO"));
    else if (branch == Branch::pannedMono)
        path = makePannedMonoName (path, analysis.leftLouder, analysis.panPercent);

    const auto dest = makeOutputPath (path, s.preserveOriginalFormat, run.claimedPaths);

    // The action.
    const auto label = branchLabel (branch);
    juce::String decision;
    bool ok = false;
    bool copied = false;

    juce::String successText;

    if (branch == Branch::mono)
        successText = rateChange ? "Mono -> Resampled/Rewritten" : "Mono -> Rewritten";
    else if (branch == Branch::stereo)
        successText = rateChange ? "Stereo -> Resampled/Rewritten" : "Stereo -> Rewritten";
    else if (branch == Branch::dualMono)
        successText = rateChange ? "Dual mono -> Converted/Resampled" : "Dual mono -> Converted to mono";
    else if (branch == Branch::oneSided)
        successText = "One-sided stereo -> Converted to mono from " + juce::String (side == channelSideLeft ? "LEFT" : "RIGHT");
    else
        successText = "Panned mono stereo -> Converted to mono, estimated pan " + juce::String (analysis.leftLouder ? "L" : "R")
                      + juce::String (analysis.panPercent) + ", L/R diff " + formatFixed (analysis.absMedianLRDiffDb, 1) + " dB";

    const bool canCopy = branch == Branch::mono || branch == Branch::stereo;

    if (canCopy && ! convertContainer && ! bitsChange && ! s.normaliseOn && ! clipped && ! rateChange)
    {
        const auto result = copyFileSafely (p, dest);

        // A file that already stood at the target was not copied: that is a failure, never "Copied".
        ok = result.published && ! result.targetExisted;
        copied = true;
        decision = ok ? label + " -> Copied" : label + " -> Copy FAILED";

        if (ok)
            recordOutputBitDepth (run.writtenBitDepths, facts.sourceBits);
    }
    else if (! rateChange)
    {
        const auto mode = branch == Branch::pannedMono ? downmixAverage
                          : side == channelSideRight   ? downmixRight
                                                       : downmixLeft;

        if (branch == Branch::oneSided || branch == Branch::pannedMono)
            ok = streamDownmix (run.formatManager, p, dest, mode, s.targetBitDepth, s.normaliseOn, s.chunkSeconds,
                                s.normaliseTargetDb, clipGain);
        else
            ok = streamRewrite (run.formatManager, p, dest, branch == Branch::dualMono, s.targetBitDepth, s.normaliseOn,
                                s.chunkSeconds, s.normaliseTargetDb, clipGain, branch != Branch::mono);

        decision = ok ? successText : label + (canCopy ? " -> Rewrite FAILED" : " -> Conversion FAILED");

        if (ok)
            recordOutputBitDepth (run.writtenBitDepths, outputBits (s.targetBitDepth, facts.sourceBits));
    }
    else
    {
        juce::AudioBuffer<float> buffer;
        int readRate = 0, readBits = 0, readChannels = 0;
        juce::StringPairArray metadata;

        if (! readWholeFile (run.formatManager, p, buffer, readRate, readBits, readChannels, &metadata))
        {
            decision = label + " -> Read FAILED";
        }
        else
        {
            juce::AudioBuffer<float> out;
            double peak = 0.0;

            if (branch == Branch::dualMono)
            {
                // Normalised by the stereo source's peak, as the streamed conversion does.
                peak = bufferPeak (buffer);
                out = resampleBuffer (extractChannel (buffer, 0), readRate, s.targetSampleRate);
            }
            else
            {
                if (branch == Branch::oneSided)
                    out = resampleBuffer (extractChannel (buffer, side == channelSideRight ? 1 : 0), readRate, s.targetSampleRate);
                else if (branch == Branch::pannedMono)
                    out = resampleBuffer (mixPannedMono (buffer), readRate, s.targetSampleRate);
                else
                    out = resampleBuffer (buffer, readRate, s.targetSampleRate);

                peak = bufferPeak (out);
            }

            buffer.setSize (0, 0);   // the source's memory is not needed for the write

            if (s.normaliseOn)
                applyGain (out, normaliseGain (s.normaliseTargetDb, peak));

            if (clipped)
                applyGain (out, clipGuardGain);

            const int bits = outputBits (s.targetBitDepth, readBits);
            ok = writeBufferToFile (dest, ext, out, s.targetSampleRate, bits, metadata);
            decision = ok ? successText : label + " -> Write FAILED";

            if (ok)
                recordOutputBitDepth (run.writtenBitDepths, bits);
        }
    }

    // Block and counters.
    const juce::File* output = ok ? &dest : nullptr;
    auto& c = run.counters;

    switch (branch)
    {
        case Branch::mono:
            writeBlock (decision, 1, nullptr, output, nullptr);
            break;
        case Branch::stereo:
            writeBlock (decision, 2, haveAnalysis ? &analysis : nullptr, nullptr, output);
            break;
        case Branch::dualMono:
        case Branch::pannedMono:
            writeBlock (decision, 2, haveAnalysis ? &analysis : nullptr, output, nullptr);
            break;
        case Branch::oneSided:
            writeBlock (decision, 2, nullptr, output, nullptr);
            break;
    }

    if (! ok)
    {
        ++c.errors;
        return true;
    }

    ++c.outputsWritten;

    if (copied)
    {
        ++(branch == Branch::mono ? c.monoCopied : c.stereoCopied);
        return true;
    }

    ++c.filesRewritten;

    if (branch == Branch::dualMono)
        ++c.convertedToMono;
    else if (branch == Branch::oneSided)
        ++c.silentSideConverted;
    else if (branch == Branch::pannedMono)
        ++c.pannedMonoConverted;

    return true;
}

//==============================================================================
void joinLRPair (RunContext& run, const LRPair& pair)
{
    const auto& s = run.settings;
    const auto folder = mirrorIntoFolder (run.root, run.stereoFolder, pair.left).getParentDirectory();
    auto dest = folder.getChildFile (pair.baseName + "_ST" + pair.left.getFileExtension());
    dest = makeNumberedName (dest, pair.fileIndex, s.prefixSequential);
    dest = makeUniquePath (dest);
    dest = makeOutputPath (dest, s.preserveOriginalFormat, run.claimedPaths);
    const auto destExt = dest.getFileExtension().toLowerCase();

    auto join = [&]() -> bool
    {
        if (pairTooLargeForMemory (pair, s.targetSampleRate))
            return false;

        if (s.targetBitDepth == 0)
        {
            // 32-bit members cannot keep their depth unless they are float going to WAV.
            for (const auto& member : { pair.left, pair.right })
            {
                auto reader = openCheckedReader (run.formatManager, member);

                if (reader == nullptr)
                    return false;

                if (reader->bitsPerSample == 32 && (! reader->usesFloatingPointData || destExt == ".aif" || destExt == ".aiff"))
                    return false;
            }
        }

        juce::AudioBuffer<float> left, right;
        int leftRate = 0, leftBits = 0, leftChannels = 0;
        int rightRate = 0, rightBits = 0, rightChannels = 0;
        juce::StringPairArray metadata;

        if (! readWholeFile (run.formatManager, pair.left, left, leftRate, leftBits, leftChannels, &metadata)
            || ! readWholeFile (run.formatManager, pair.right, right, rightRate, rightBits, rightChannels, nullptr)
            || leftChannels != 1 || rightChannels != 1 || leftRate <= 0 || leftRate != rightRate)
            return false;

        // The shorter side stays padded with silence.
        juce::AudioBuffer<float> buffer (2, juce::jmax (left.getNumSamples(), right.getNumSamples()));
        buffer.clear();
        buffer.copyFrom (0, 0, left, 0, 0, left.getNumSamples());
        buffer.copyFrom (1, 0, right, 0, 0, right.getNumSamples());
        left.setSize (0, 0);
        right.setSize (0, 0);

        const bool clipped = s.detectClipped && bufferPeak (buffer) > clipThresholdLinear;
        int outRate = leftRate;

        if (s.targetSampleRate > 0 && s.targetSampleRate != leftRate)
        {
            buffer = resampleBuffer (buffer, leftRate, s.targetSampleRate);
            outRate = s.targetSampleRate;
        }

        if (s.normaliseOn)
            applyGain (buffer, normaliseGain (s.normaliseTargetDb, bufferPeak (buffer)));

        if (clipped)
            applyGain (buffer, clipGuardGain);

        int bits = leftBits > 0 ? leftBits : rightBits;
        bits = outputBits (s.targetBitDepth, bits);
        return writeBufferToFile (dest, destExt, buffer, outRate, bits, metadata);
    };

    const bool ok = join();

    // The block's facts come from the left member, or from the pair when it cannot be opened.
    int rate = pair.sampleRate;
    int bits = pair.bitsPerSample;

    if (auto reader = openCheckedReader (run.formatManager, pair.left))
    {
        rate = (int) std::llround (reader->sampleRate);
        bits = (int) reader->bitsPerSample;
    }

    const double duration = rate > 0 ? (double) pair.length / (double) rate : 0.0;

    if (ok)
    {
        recordOutputBitDepth (run.writtenBitDepths, outputBits (s.targetBitDepth, bits));
        const juce::String decision = juce::String ("L/R mono pair -> Joined to stereo")
                                      + (pair.lengthsDiffer ? " (shorter side padded)" : "");
        writeFileReport (run.log, pair.left, rate, bits, 2, 0, duration, 0.0, 0.0, 0, 0, decision, nullptr, &dest);
        ++run.counters.pairsJoined;
        ++run.counters.filesRewritten;
        ++run.counters.outputsWritten;
    }
    else
    {
        writeFileReport (run.log, pair.left, rate, bits, 1, 0, duration, 0.0, 0.0, 0, 0,
                         "L/R mono pair -> Join FAILED", nullptr, nullptr);
        ++run.counters.errors;
    }
}
