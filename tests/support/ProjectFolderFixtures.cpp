/*
 * Generates the audio files and odd entries of test project folders. writeSignalFile picks a
 * writer by bit depth and extension: hand-built RIFF or AIFF/AIFC headers for some 32-bit forms,
 * JUCE's writers otherwise. Both writers pull 64k-frame blocks from a BlockGenerator, which keeps
 * one seeded SignalSource per channel, so a file's samples follow only from its recipe.
 * ProjectFolder hands each auto-seeded file a fresh seed from nextSeed, so the same recipes added
 * in the same order to a fresh folder give the same samples. writeBenchmarkProjectFolder reuses an
 * earlier folder only when a stamp file matches its scale.
 */
#include "tests/support/ProjectFolderFixtures.h"

#include "tests/support/ContainerFixtures.h"
#include "tests/support/SignalFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace testsupport
{
namespace
{
//==============================================================================
/** A tone plus white noise, cheap enough to fill hours of audio: the tone runs on a rotating
    phasor and the noise on xorshift32, both fixed by the seed. Values stay within [-1, 1].
*/
class SignalSource
{
public:
    // The seed is scrambled by a multiply-add before use, and a zero state is replaced by 1
    // because xorshift32 maps zero to zero forever and the noise would stick at -1.
    explicit SignalSource (juce::uint32 seed)
        : state (seed * 2654435761u + 0x6d2b79f5u)
    {
        if (state == 0)
            state = 1;

        // Spread the tones over 110..890 Hz so that sources of different seeds differ audibly too.
        const double frequency = 110.0 + 20.0 * (double) (seed % 40u);
        // The step is computed for 48 kHz; only its cosine and sine are kept, for the rotation in
        // next().
        const double step = 2.0 * juce::MathConstants<double>::pi * frequency / 48000.0;
        cosStep = std::cos (step);
        sinStep = std::sin (step);
    }

    float next() noexcept
    {
        // Xorshift32 with shifts 13, 17 and 5; a nonzero state stays nonzero, so state ranges over
        // 1..2^32-1.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the state to about (-1, 1]: state 1 gives -1 + 4.7e-10 and 4294967295 gives exactly
        // 1.0.
        const double noise = (double) state / 2147483647.5 - 1.0;

        // Rotates (re, im) by the step angle as a complex multiply; c holds the new re so that im
        // is updated from the old one. im traces a sine starting at 0.
        const double c = re * cosStep - im * sinStep;
        im = im * cosStep + re * sinStep;
        re = c;

        // With the phasor near unit length and |noise| <= 1, the mix stays within [-1, 1]; callers
        // scale it by the recipe's amplitude.
        return (float) (0.6 * im + 0.4 * noise);
    }

private:
    juce::uint32 state;
    // re and im start at angle zero; cosStep and sinStep are set by the constructor.
    double re = 1.0, im = 0.0, cosStep = 1.0, sinStep = 0.0;
};

// An explicit numChannels wins over the signal's own count; otherwise mono, silent and clipped
// give 1, multiChannel 4, and every paired signal falls out of the switch to 2.
int channelCountOf (const AudioFileRecipe& recipe)
{
    if (recipe.numChannels > 0)
        return recipe.numChannels;

    switch (recipe.signal)
    {
        case Signal::mono:
        case Signal::silent:
        case Signal::clipped: return 1;
        case Signal::multiChannel: return 4;
        case Signal::stereo:
        case Signal::dualMono:
        case Signal::inverted:
        case Signal::oneSidedLeft:
        case Signal::oneSidedRight:
        case Signal::panned: break;
    }

    return 2;
}

/** Fills the next block of a file; the sources carry on from block to block. */
class BlockGenerator
{
public:
    // Each channel gets its own source seeded seed*131 + channel, so channels of stereo and
    // multiChannel signals are unrelated; seed 5 gives sources 655 and 656.
    BlockGenerator (const AudioFileRecipe& s, int channels)
        : recipe (s), numChannels (channels)
    {
        for (int c = 0; c < numChannels; ++c)
            sources.emplace_back (recipe.seed * 131u + (juce::uint32) c);
    }

    void fill (juce::AudioBuffer<float>& block, int n)
    {
        // Reuses the buffer's allocation across blocks; no clearing is needed because every sample
        // below is written.
        block.setSize (numChannels, n, false, false, true);
        const float a = recipe.amplitude;
        // Level factor of the quieter side for panned: panDb 6 gives 10^(-0.3), about 0.501. Its
        // sign is dropped here and chooses the side below.
        const float quiet = (float) std::pow (10.0, -std::abs (recipe.panDb) / 20.0);

        for (int i = 0; i < n; ++i)
        {
            switch (recipe.signal)
            {
                case Signal::silent:
                    for (int c = 0; c < numChannels; ++c)
                        block.setSample (c, i, 0.0f);
                    break;

                case Signal::clipped:
                    // Clipped ignores amplitude: 1.6 times the source exceeds 1 on peaks and is
                    // clamped to flat tops at +-1.
                    for (int c = 0; c < numChannels; ++c)
                        block.setSample (c, i, juce::jlimit (-1.0f, 1.0f, 1.6f * sources[(size_t) c].next()));
                    break;

                case Signal::mono:
                case Signal::stereo:
                case Signal::multiChannel:
                    for (int c = 0; c < numChannels; ++c)
                        block.setSample (c, i, a * sources[(size_t) c].next());
                    break;

                case Signal::dualMono:
                case Signal::inverted:
                case Signal::oneSidedLeft:
                case Signal::oneSidedRight:
                case Signal::panned:
                {
                    // The paired signals all derive from channel 0's source alone, so left and
                    // right share one waveform before the changes below.
                    const float v = a * sources[0].next();
                    float left = v, right = v;

                    if (recipe.signal == Signal::inverted)
                        right = -v;
                    if (recipe.signal == Signal::oneSidedLeft)
                        right = 0.0f;
                    if (recipe.signal == Signal::oneSidedRight)
                        left = 0.0f;
                    if (recipe.signal == Signal::panned)
                    {
                        // Zero or positive panDb keeps left loud and lowers right; negative lowers
                        // left.
                        if (recipe.panDb >= 0.0)
                            right = v * quiet;
                        else
                            left = v * quiet;
                    }

                    // Channels beyond the first two, when numChannels asks for more, are filled
                    // with silence.
                    for (int c = 0; c < numChannels; ++c)
                        block.setSample (c, i, c == 0 ? left : (c == 1 ? right : 0.0f));
                    break;
                }
            }
        }
    }

private:
    AudioFileRecipe recipe;
    int numChannels;
    // One source per channel, advanced in step across calls to fill, so block boundaries leave no
    // seam.
    std::vector<SignalSource> sources;
};

// Frames per block for both writers, bounding memory for long files.
constexpr int blockSamples = 65536;

//==============================================================================
// The 32-bit forms JUCE 7 cannot write: integer WAV, and AIFF as integer or AIFC "fl32".

void putBigEndianExtended (juce::OutputStream& out, double rate)
{
    // AIFF's COMM chunk holds the rate as an 80-bit big-endian extended float: a 16-bit biased
    // exponent, then a 64-bit mantissa with its leading bit explicit. Example: 48000 = 0.732421875
    // * 2^16, so 16398 is written, followed by the mantissa scaled to 2^64, whose top bit is set.
    int exponent = 0;
    const double mantissa = std::frexp (rate, &exponent);   // rate = mantissa * 2^exponent
    out.writeShortBigEndian ((short) (16382 + exponent));
    out.writeInt64BigEndian ((juce::int64) (juce::uint64) std::ldexp (mantissa, 64));
}

bool writeHandMade32Bit (const juce::File& file, const AudioFileRecipe& recipe, int channels)
{
    // Any .aif or .aiff gets AIFF layout with big-endian words; every other extension gets RIFF
    // WAVE with little-endian words.
    const bool aiff = file.hasFileExtension ("aif;aiff");
    const juce::int64 frames = recipeLength (recipe);
    const juce::int64 dataBytes = frames * channels * 4;

    // Deleted first because opening a FileOutputStream on an existing file appends at its end
    // instead of replacing it.
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    if (! aiff)
    {
        out.write ("RIFF", 4);
        // RIFF size counts everything after this field: "WAVE", the 24-byte fmt chunk, the 8-byte
        // data header and the samples. One second of 48 kHz stereo gives 384000 data bytes and
        // 384036 here.
        out.writeInt ((int) (4 + 24 + 8 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        // Format tag 3 marks IEEE float samples and 1 integer PCM; byte rate and block align
        // follow from 4 bytes per sample.
        out.writeShort (recipe.floatingPoint ? 3 : 1);
        out.writeShort ((short) channels);
        out.writeInt ((int) recipe.sampleRate);
        out.writeInt ((int) recipe.sampleRate * channels * 4);
        out.writeShort ((short) (channels * 4));
        out.writeShort (32);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
    }
    else
    {
        const bool aifc = recipe.floatingPoint;
        // COMM holds channels (2), frames (4), bits (2) and rate (10), 18 bytes; AIFC adds the
        // compression type and an empty name with its pad, giving 24.
        const int commSize = aifc ? 24 : 18;
        out.write ("FORM", 4);
        // FORM size: form type (4), the FVER chunk (12, AIFC only), the COMM header and body, the
        // 16-byte SSND header with offset and block size, then the samples.
        out.writeIntBigEndian ((int) (4 + (aifc ? 12 : 0) + 8 + commSize + 16 + dataBytes));
        out.write (aifc ? "AIFC" : "AIFF", 4);

        if (aifc)
        {
            out.write ("FVER", 4);
            out.writeIntBigEndian (4);
            out.writeIntBigEndian ((int) 0xA2805140);
        }

        out.write ("COMM", 4);
        out.writeIntBigEndian (commSize);
        out.writeShortBigEndian ((short) channels);
        out.writeIntBigEndian ((int) frames);
        out.writeShortBigEndian (32);
        putBigEndianExtended (out, recipe.sampleRate);

        if (aifc)
        {
            out.write ("fl32", 4);
            out.writeShort (0);   // empty compression name and its pad byte
        }

        out.write ("SSND", 4);
        // The SSND size includes the offset and block-size words written next, both zero.
        out.writeIntBigEndian ((int) (8 + dataBytes));
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
    }

    BlockGenerator generator (recipe, channels);
    juce::AudioBuffer<float> block;

    for (juce::int64 done = 0; done < frames;)
    {
        const int n = (int) std::min<juce::int64> (blockSamples, frames - done);
        generator.fill (block, n);

        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                const float v = block.getSample (c, i);
                juce::int32 word;

                // Float keeps the sample's exact bit pattern. Integer clamps to just below +1 so
                // that full scale becomes 2147483647 rather than overflowing, while -1.0 gives
                // -2147483648.
                if (recipe.floatingPoint)
                    std::memcpy (&word, &v, 4);
                else
                    word = (juce::int32) std::llround (juce::jlimit (-1.0, 1.0 - 1.0 / 2147483648.0, (double) v) * 2147483648.0);

                if (aiff)
                    out.writeIntBigEndian (word);
                else
                    out.writeInt (word);
            }
        }

        done += n;
    }

    // Write failures show up in the stream status rather than as exceptions, so the status is
    // checked after the final flush.
    out.flush();
    return out.getStatus().wasOk();
}

bool writeThroughJuce (const juce::File& file, const AudioFileRecipe& recipe, int channels)
{
    juce::String error;
    auto writer = createJuceWriter (file, recipe.sampleRate, channels, recipe.bitsPerSample, {}, error);

    // A null writer makes writeSignalFile report the failure for this file.
    if (writer == nullptr)
        return false;

    BlockGenerator generator (recipe, channels);
    juce::AudioBuffer<float> block;
    const juce::int64 frames = recipeLength (recipe);

    for (juce::int64 done = 0; done < frames;)
    {
        const int n = (int) std::min<juce::int64> (blockSamples, frames - done);
        generator.fill (block, n);

        // A failed block write stops the file at once; the caller reports it.
        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;

        done += n;
    }

    // Releasing the writer before returning lets it finish the file, so callers such as
    // writeBenchmarkProjectFolder see its final size.
    writer.reset();
    return true;
}
}   // namespace

//==============================================================================
juce::int64 recipeLength (const AudioFileRecipe& recipe)
{
    // numSamples >= 0 wins, including 0 for an empty file; otherwise seconds are rounded to
    // frames, 0.25 s at 48 kHz giving 12000.
    if (recipe.numSamples >= 0)
        return recipe.numSamples;

    return (juce::int64) std::llround (recipe.seconds * recipe.sampleRate);
}

bool writeSignalFile (const juce::File& file, const AudioFileRecipe& recipe)
{
    const int channels = channelCountOf (recipe);
    // Creates missing parent folders so callers may write into new subfolders.
    file.getParentDirectory().createDirectory();

    // Every 32-bit AIFF and every 32-bit integer request goes to the hand writer; 32-bit float WAV
    // and all other depths go through JUCE.
    const bool handMade = recipe.bitsPerSample == 32
                          && (file.hasFileExtension ("aif;aiff") || ! recipe.floatingPoint);

    const bool ok = handMade ? writeHandMade32Bit (file, recipe, channels)
                             : writeThroughJuce (file, recipe, channels);

    // The test is marked failed but carries on, so one bad file does not abort the rest.
    if (! ok)
        ADD_FAILURE() << "could not write " << file.getFullPathName() << " (" << recipe.bitsPerSample << " bits, "
                      << channels << " channels)";

    return ok;
}

//==============================================================================
ProjectFolder::ProjectFolder (const juce::File& root)
    : rootFolder (root)
{
    // Creates the root and any missing parents; an existing root is kept with its contents.
    rootFolder.createDirectory();
}

juce::File ProjectFolder::add (const juce::String& relativePath, AudioFileRecipe recipe)
{
    // Seed 0 takes the folder's next seed, so the third auto-seeded file gets 3; explicit seeds
    // pass through and leave the counter alone.
    if (recipe.seed == 0)
        recipe.seed = nextSeed++;

    auto target = file (relativePath);
    writeSignalFile (target, recipe);
    return target;
}

std::pair<juce::File, juce::File> ProjectFolder::addLRPair (const juce::String& leftRelativePath,
                                                            const juce::String& rightRelativePath,
                                                            juce::int64 leftSamples, juce::int64 rightSamples,
                                                            AudioFileRecipe recipe)
{
    // The pair is always mono with one channel whatever the recipe says; format fields such as
    // rate and bit depth are kept.
    recipe.signal = Signal::mono;
    recipe.numChannels = 1;

    // Clearing the seed before each add draws two fresh seeds, so left and right hold unrelated
    // content.
    recipe.seed = 0;
    recipe.numSamples = leftSamples;
    auto left = add (leftRelativePath, recipe);

    recipe.seed = 0;
    recipe.numSamples = rightSamples;
    auto right = add (rightRelativePath, recipe);

    return { left, right };
}

juce::File ProjectFolder::addCopy (const juce::String& fromRelativePath, const juce::String& toRelativePath)
{
    auto target = file (toRelativePath);
    target.getParentDirectory().createDirectory();

    // A missing source fails the test but still returns the target path.
    if (! file (fromRelativePath).copyFileTo (target))
        ADD_FAILURE() << "could not copy " << fromRelativePath << " to " << toRelativePath;

    return target;
}

juce::File ProjectFolder::addBytes (const juce::String& relativePath, const juce::MemoryBlock& bytes)
{
    auto target = file (relativePath);
    target.getParentDirectory().createDirectory();

    if (! target.replaceWithData (bytes.getData(), bytes.getSize()))
        ADD_FAILURE() << "could not write " << relativePath;

    return target;
}

juce::File ProjectFolder::addText (const juce::String& relativePath, const juce::String& text)
{
    // Writes the UTF-8 bytes without a terminating null.
    return addBytes (relativePath, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

juce::File ProjectFolder::addFolder (const juce::String& relativePath)
{
    auto target = file (relativePath);

    // Also succeeds when the folder already exists; parents are created as needed.
    if (! target.createDirectory())
        ADD_FAILURE() << "could not create folder " << relativePath;

    return target;
}

juce::File ProjectFolder::addLink (const juce::String& relativePath, const juce::File& target)
{
    auto link = file (relativePath);
    link.getParentDirectory().createDirectory();

    // POSIX symlink stores the target's full path as given, without checking that it exists; it
    // fails when something already sits at the link path.
    if (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) != 0)
        ADD_FAILURE() << "could not link " << relativePath;

    return link;
}

juce::File ProjectFolder::addSparseWav (const juce::String& relativePath, juce::int64 totalBytes)
{
    // Odd sizes are rounded up to even, 1001 becoming 1002; the data size passed on is the total
    // less the 44-byte header.
    totalBytes += totalBytes & 1;
    auto target = file (relativePath);

    if (! writeSparseWav (target, 1, 48000, (std::uint64_t) (totalBytes - 44)))
        ADD_FAILURE() << "could not write " << relativePath;

    return target;
}

//==============================================================================
GeneratedFolder writeBenchmarkProjectFolder (const juce::File& root, double durationScale)
{
    // Round entries name the file and choose its signal; the FLAC slot's signal is replaced per
    // round below.
    struct Entry
    {
        const char* name;
        Signal signal;
        const char* extension;
    };

    // One round of ten, repeated four times; every round has one FLAC file.
    static const Entry round[] = {
        { "Dual", Signal::dualMono, ".wav" },
        { "Stereo", Signal::stereo, ".wav" },
        { "Mono", Signal::mono, ".wav" },
        { "Dual", Signal::dualMono, ".wav" },
        { "Stereo", Signal::stereo, ".wav" },
        { "OneSided", Signal::oneSidedLeft, ".wav" },
        { "Dual", Signal::dualMono, ".wav" },
        { "Mono", Signal::mono, ".wav" },
        { "Flac", Signal::dualMono, ".flac" },
        { "Stereo", Signal::stereo, ".wav" },
    };

    static const Signal flacSignals[] = { Signal::dualMono, Signal::stereo, Signal::mono, Signal::oneSidedRight };

    GeneratedFolder result;
    ProjectFolder folder (root);
    // The stamp records the scale to six decimals, so a folder written at another scale is rebuilt
    // rather than reused.
    const juce::String stamp = "benchmark folder v1, scale " + juce::String (durationScale, 6);
    const auto stampFile = root.getChildFile (".benchmark-folder.txt");
    const bool reuse = stampFile.loadFileAsString() == stamp;

    // Removing the stamp before rewriting means a run cut short leaves no stamp, so partly written
    // files are not reused next time.
    if (! reuse)
        stampFile.deleteFile();

    for (int i = 0; i < 40; ++i)
    {
        const auto& entry = round[i % 10];
        AudioFileRecipe recipe;
        // The FLAC slot is index 8 of each round, so files 9, 19, 29 and 39 are dual-mono, stereo,
        // mono and right-sided FLAC.
        recipe.signal = juce::String (entry.extension) == ".flac" ? flacSignals[i / 10] : entry.signal;
        recipe.sampleRate = 48000.0;
        recipe.bitsPerSample = 24;
        recipe.amplitude = 0.4f;
        // Explicit seeds 1000..1039 bypass the folder's counter, keeping the bytes independent of
        // anything added earlier.
        recipe.seed = (juce::uint32) (1000 + i);
        // (i*47) % 181 spans 0..180, so lengths run from 120 to 300 seconds before scaling; i = 3
        // gives 141 and so 261 seconds.
        recipe.seconds = (120.0 + (double) ((i * 47) % 181)) * durationScale;   // 2 to 5 minutes

        // Files 1-16 sit at the root, 17-28 in Drums and 29-40 in Vocals; names are the two-digit
        // number, a space and the round's name, as "09 Flac.flac".
        const juce::String subfolder = i < 16 ? "" : (i < 28 ? "Drums/" : "Vocals/");
        const juce::String relative = subfolder + juce::String (i + 1).paddedLeft ('0', 2) + " "
                                      + entry.name + entry.extension;
        auto target = folder.file (relative);

        // When reusing, only missing files are generated; existing ones are kept as they are.
        if (! reuse || ! target.existsAsFile())
            folder.add (relative, recipe);

        result.files.push_back (target);
        // Sizes are read after writing or reuse, so the total reflects what is on disk.
        result.totalBytes += target.getSize();
    }

    // Written last, once all forty files exist.
    stampFile.replaceWithText (stamp);
    return result;
}

//==============================================================================
std::vector<juce::String> addEveryKindOfSource (ProjectFolder& project)
{
    // Default recipes are mono, 24-bit, 48 kHz and 0.25 s; each variant changes only the named
    // field.
    AudioFileRecipe dual, stereo, slower, sixteen;
    dual.signal = Signal::dualMono;
    stereo.signal = Signal::stereo;
    slower.sampleRate = 44100.0;
    sixteen.bitsPerSample = 16;

    // In a fresh folder, auto seeds 1 to 6 go to these files and 7 and 8 to the pair.
    project.add ("Drums/Kick.wav");
    project.add ("Drums/Snare.aiff", sixteen);
    project.add ("Keys/Organ.flac", sixteen);
    project.add ("Keys/Pad.wav", stereo);
    project.add ("Vox/Lead.wav", dual);
    project.add ("Vox/Slow.wav", slower);
    project.addLRPair ("Gtr/Amp L.wav", "Gtr/Amp R.wav", 4800, 4800);

    // Returned in sorted path order, not in the order added, with both halves of the L/R pair.
    return { "Drums/Kick.wav", "Drums/Snare.aiff", "Gtr/Amp L.wav", "Gtr/Amp R.wav",
             "Keys/Organ.flac", "Keys/Pad.wav", "Vox/Lead.wav", "Vox/Slow.wav" };
}
}   // namespace testsupport
