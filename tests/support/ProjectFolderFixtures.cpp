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
    explicit SignalSource (juce::uint32 seed)
        : state (seed * 2654435761u + 0x6d2b79f5u)
    {
        if (state == 0)
            state = 1;

        // Spread the tones over 110..890 Hz so that sources of different seeds differ audibly too.
        const double frequency = 110.0 + 20.0 * (double) (seed % 40u);
        const double step = 2.0 * juce::MathConstants<double>::pi * frequency / 48000.0;
        cosStep = std::cos (step);
        sinStep = std::sin (step);
    }

    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const double noise = (double) state / 2147483647.5 - 1.0;

        const double c = re * cosStep - im * sinStep;
        im = im * cosStep + re * sinStep;
        re = c;

        return (float) (0.6 * im + 0.4 * noise);
    }

private:
    juce::uint32 state;
    double re = 1.0, im = 0.0, cosStep = 1.0, sinStep = 0.0;
};

int channelCountOf (const AudioFileSpec& spec)
{
    if (spec.numChannels > 0)
        return spec.numChannels;

    switch (spec.signal)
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
    BlockGenerator (const AudioFileSpec& s, int channels)
        : spec (s), numChannels (channels)
    {
        for (int c = 0; c < numChannels; ++c)
            sources.emplace_back (spec.seed * 131u + (juce::uint32) c);
    }

    void fill (juce::AudioBuffer<float>& block, int n)
    {
        block.setSize (numChannels, n, false, false, true);
        const float a = spec.amplitude;
        const float quiet = (float) std::pow (10.0, -std::abs (spec.panDb) / 20.0);

        for (int i = 0; i < n; ++i)
        {
            switch (spec.signal)
            {
                case Signal::silent:
                    for (int c = 0; c < numChannels; ++c)
                        block.setSample (c, i, 0.0f);
                    break;

                case Signal::clipped:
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
                    const float v = a * sources[0].next();
                    float left = v, right = v;

                    if (spec.signal == Signal::inverted)
                        right = -v;
                    if (spec.signal == Signal::oneSidedLeft)
                        right = 0.0f;
                    if (spec.signal == Signal::oneSidedRight)
                        left = 0.0f;
                    if (spec.signal == Signal::panned)
                    {
                        if (spec.panDb >= 0.0)
                            right = v * quiet;
                        else
                            left = v * quiet;
                    }

                    for (int c = 0; c < numChannels; ++c)
                        block.setSample (c, i, c == 0 ? left : (c == 1 ? right : 0.0f));
                    break;
                }
            }
        }
    }

private:
    AudioFileSpec spec;
    int numChannels;
    std::vector<SignalSource> sources;
};

constexpr int blockSamples = 65536;

//==============================================================================
// The 32-bit forms JUCE 7 cannot write: integer WAV, and AIFF as integer or AIFC "fl32".

void putBigEndianExtended (juce::OutputStream& out, double rate)
{
    int exponent = 0;
    const double mantissa = std::frexp (rate, &exponent);   // rate = mantissa * 2^exponent
    out.writeShortBigEndian ((short) (16382 + exponent));
    out.writeInt64BigEndian ((juce::int64) (juce::uint64) std::ldexp (mantissa, 64));
}

bool writeHandMade32Bit (const juce::File& file, const AudioFileSpec& spec, int channels)
{
    const bool aiff = file.hasFileExtension ("aif;aiff");
    const juce::int64 frames = specLength (spec);
    const juce::int64 dataBytes = frames * channels * 4;

    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    if (! aiff)
    {
        out.write ("RIFF", 4);
        out.writeInt ((int) (4 + 24 + 8 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (spec.floatingPoint ? 3 : 1);
        out.writeShort ((short) channels);
        out.writeInt ((int) spec.sampleRate);
        out.writeInt ((int) spec.sampleRate * channels * 4);
        out.writeShort ((short) (channels * 4));
        out.writeShort (32);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
    }
    else
    {
        const bool aifc = spec.floatingPoint;
        const int commSize = aifc ? 24 : 18;
        out.write ("FORM", 4);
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
        putBigEndianExtended (out, spec.sampleRate);

        if (aifc)
        {
            out.write ("fl32", 4);
            out.writeShort (0);   // empty compression name and its pad byte
        }

        out.write ("SSND", 4);
        out.writeIntBigEndian ((int) (8 + dataBytes));
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
    }

    BlockGenerator generator (spec, channels);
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

                if (spec.floatingPoint)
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

    out.flush();
    return out.getStatus().wasOk();
}

bool writeThroughJuce (const juce::File& file, const AudioFileSpec& spec, int channels)
{
    juce::String error;
    auto writer = createJuceWriter (file, spec.sampleRate, channels, spec.bitsPerSample, {}, error);

    if (writer == nullptr)
        return false;

    BlockGenerator generator (spec, channels);
    juce::AudioBuffer<float> block;
    const juce::int64 frames = specLength (spec);

    for (juce::int64 done = 0; done < frames;)
    {
        const int n = (int) std::min<juce::int64> (blockSamples, frames - done);
        generator.fill (block, n);

        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;

        done += n;
    }

    writer.reset();
    return true;
}
}   // namespace

//==============================================================================
juce::int64 specLength (const AudioFileSpec& spec)
{
    if (spec.numSamples >= 0)
        return spec.numSamples;

    return (juce::int64) std::llround (spec.seconds * spec.sampleRate);
}

bool writeSignalFile (const juce::File& file, const AudioFileSpec& spec)
{
    const int channels = channelCountOf (spec);
    file.getParentDirectory().createDirectory();

    const bool handMade = spec.bitsPerSample == 32
                          && (file.hasFileExtension ("aif;aiff") || ! spec.floatingPoint);

    const bool ok = handMade ? writeHandMade32Bit (file, spec, channels)
                             : writeThroughJuce (file, spec, channels);

    if (! ok)
        ADD_FAILURE() << "could not write " << file.getFullPathName() << " (" << spec.bitsPerSample << " bits, "
                      << channels << " channels)";

    return ok;
}

//==============================================================================
ProjectFolder::ProjectFolder (const juce::File& root)
    : rootFolder (root)
{
    rootFolder.createDirectory();
}

juce::File ProjectFolder::add (const juce::String& relativePath, AudioFileSpec spec)
{
    if (spec.seed == 0)
        spec.seed = nextSeed++;

    auto target = file (relativePath);
    writeSignalFile (target, spec);
    return target;
}

std::pair<juce::File, juce::File> ProjectFolder::addLRPair (const juce::String& leftRelativePath,
                                                            const juce::String& rightRelativePath,
                                                            juce::int64 leftSamples, juce::int64 rightSamples,
                                                            AudioFileSpec spec)
{
    spec.signal = Signal::mono;
    spec.numChannels = 1;

    spec.seed = 0;
    spec.numSamples = leftSamples;
    auto left = add (leftRelativePath, spec);

    spec.seed = 0;
    spec.numSamples = rightSamples;
    auto right = add (rightRelativePath, spec);

    return { left, right };
}

juce::File ProjectFolder::addCopy (const juce::String& fromRelativePath, const juce::String& toRelativePath)
{
    auto target = file (toRelativePath);
    target.getParentDirectory().createDirectory();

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
    return addBytes (relativePath, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

juce::File ProjectFolder::addFolder (const juce::String& relativePath)
{
    auto target = file (relativePath);

    if (! target.createDirectory())
        ADD_FAILURE() << "could not create folder " << relativePath;

    return target;
}

juce::File ProjectFolder::addLink (const juce::String& relativePath, const juce::File& target)
{
    auto link = file (relativePath);
    link.getParentDirectory().createDirectory();

    if (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) != 0)
        ADD_FAILURE() << "could not link " << relativePath;

    return link;
}

juce::File ProjectFolder::addSparseWav (const juce::String& relativePath, juce::int64 totalBytes)
{
    totalBytes += totalBytes & 1;
    auto target = file (relativePath);

    if (! writeSparseWav (target, 1, 48000, (std::uint64_t) (totalBytes - 44)))
        ADD_FAILURE() << "could not write " << relativePath;

    return target;
}

//==============================================================================
GeneratedFolder writeBenchmarkProjectFolder (const juce::File& root, double durationScale)
{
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
    const juce::String stamp = "benchmark folder v1, scale " + juce::String (durationScale, 6);
    const auto stampFile = root.getChildFile (".benchmark-folder.txt");
    const bool reuse = stampFile.loadFileAsString() == stamp;

    if (! reuse)
        stampFile.deleteFile();

    for (int i = 0; i < 40; ++i)
    {
        const auto& entry = round[i % 10];
        AudioFileSpec spec;
        spec.signal = juce::String (entry.extension) == ".flac" ? flacSignals[i / 10] : entry.signal;
        spec.sampleRate = 48000.0;
        spec.bitsPerSample = 24;
        spec.amplitude = 0.4f;
        spec.seed = (juce::uint32) (1000 + i);
        spec.seconds = (120.0 + (double) ((i * 47) % 181)) * durationScale;   // 2 to 5 minutes

        const juce::String subfolder = i < 16 ? "" : (i < 28 ? "Drums/" : "Vocals/");
        const juce::String relative = subfolder + juce::String (i + 1).paddedLeft ('0', 2) + " "
                                      + entry.name + entry.extension;
        auto target = folder.file (relative);

        if (! reuse || ! target.existsAsFile())
            folder.add (relative, spec);

        result.files.push_back (target);
        result.totalBytes += target.getSize();
    }

    stampFile.replaceWithText (stamp);
    return result;
}
}   // namespace testsupport
