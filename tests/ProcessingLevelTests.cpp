// Output levels of every path that changes the sample rate: a normalised output reaches its target
// peak and never passes it, and a clipped file's output stays below full scale, whatever the
// resampler's overshoot does to the peak. The sources have flat tops (a tone and noise driven into
// a limit), whose steep edges make both resamplers overshoot the source's peak.

#include "engine/LevelConstants.h"
#include "engine/Resampler.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <tuple>

using namespace testsupport;

namespace
{
enum class Path
{
    mono,
    stereo,
    dualMono,
    oneSided,
    panned,
    joinedPair
};

enum class Level
{
    normalised,   // -1 dBFS at 16 bits, from a source peaking at 0.9 (not clipped)
    clipGuarded   // no normalising, 24 bits, from a source clipped at full scale
};

struct Direction
{
    int from, to;
};

const char* pathName (Path p)
{
    switch (p)
    {
        case Path::mono: return "Mono";
        case Path::stereo: return "Stereo";
        case Path::dualMono: return "DualMono";
        case Path::oneSided: return "OneSided";
        case Path::panned: return "Panned";
        case Path::joinedPair: return "JoinedPair";
    }

    return "";
}

/** A tone plus noise driven 1.6 times past `limit` and cut there: flat tops at +-limit. */
juce::AudioBuffer<float> flatTopped (int numSamples, double rate, float limit, juce::uint32 seed)
{
    const auto noise = makeNoise (1, numSamples, 1.0f, seed);
    const double frequency = 300.0 + 70.0 * seed;

    return makeBuffer (1, numSamples, [&] (int, int i)
                       {
        const double tone = std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);
        const double v = 1.6 * limit * (0.6 * tone + 0.4 * noise.getSample (0, i));
        return (float) juce::jlimit (-(double) limit, (double) limit, v); });
}

/** Two channels from two signals: left = a, right = b * rightGain. */
juce::AudioBuffer<float> stereoOf (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float rightGain)
{
    juce::AudioBuffer<float> out (2, a.getNumSamples());
    out.copyFrom (0, 0, a, 0, 0, a.getNumSamples());
    out.copyFrom (1, 0, b, 0, 0, a.getNumSamples());
    out.applyGain (1, 0, a.getNumSamples(), rightGain);
    return out;
}

double peakOf (const juce::AudioBuffer<float>& b)
{
    double peak = 0.0;

    for (int c = 0; c < b.getNumChannels(); ++c)
        peak = std::max (peak, (double) b.getMagnitude (c, 0, b.getNumSamples()));

    return peak;
}

int samplesAtFullScale (const juce::AudioBuffer<float>& b)
{
    int count = 0;

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            count += std::abs (b.getSample (c, i)) >= 1.0f - 1.0f / (1 << 23) ? 1 : 0;

    return count;
}

// Names the parameters in failure messages, in place of a dump of their bytes.
void PrintTo (Path p, std::ostream* os)
{
    *os << pathName (p);
}

void PrintTo (const Direction& d, std::ostream* os)
{
    *os << d.from << " Hz -> " << d.to << " Hz";
}

void PrintTo (Level level, std::ostream* os)
{
    *os << (level == Level::normalised ? "normalised" : "clip-guarded");
}

class ProcessingLevel : public ::testing::TestWithParam<std::tuple<Path, Direction, Level>>
{
protected:
    ScratchFolder scratch;
};

std::string caseName (const ::testing::TestParamInfo<std::tuple<Path, Direction, Level>>& info)
{
    const auto [path, direction, level] = info.param;
    return std::string (pathName (path)) + "_" + std::to_string (direction.from) + "to" + std::to_string (direction.to)
           + (level == Level::normalised ? "_Normalised" : "_ClipGuarded");
}
}   // namespace

TEST_P (ProcessingLevel, PeakAfterTheRateChange)
{
    const auto [path, direction, level] = GetParam();
    const float limit = level == Level::normalised ? 0.9f : 1.0f;
    const int length = direction.from / 2;   // half a second
    const auto a = flatTopped (length, direction.from, limit, 1);
    const auto b = flatTopped (length, direction.from, limit, 2);

    // The fixture does what it is for: resampled, its peak passes the source's.
    EXPECT_GT (peakOf (resampleBuffer (a, direction.from, direction.to)), limit * 1.01);

    ScanSettings settings;
    settings.targetSampleRate = direction.to;
    std::vector<juce::File> files;
    const auto add = [&] (const juce::String& name, const juce::AudioBuffer<float>& buffer)
    {
        files.push_back (scratch / name);
        ASSERT_TRUE (writeAudioFile (files.back(), buffer, direction.from, 24));
    };

    switch (path)
    {
        case Path::mono: add ("take.wav", a); break;
        case Path::stereo: add ("take.wav", stereoOf (a, b, 1.0f)); break;
        case Path::dualMono: add ("take.wav", stereoOf (a, a, 1.0f)); break;
        case Path::oneSided:
            add ("take.wav", stereoOf (a, a, 0.0f));
            settings.stripSilentStereoSide = true;
            break;
        case Path::panned:
            add ("take.wav", stereoOf (a, a, 0.5f));
            settings.pannedMonoMaxDiffDb = 10.0;
            break;
        case Path::joinedPair:
            add ("take_L.wav", a);
            add ("take_R.wav", b);
            settings.joinLRMonoPairs = true;
            break;
    }

    if (level == Level::normalised)
    {
        settings.normaliseOn = true;
        settings.normaliseTargetDb = -1.0;
        settings.targetBitDepth = 16;
    }

    const auto r = runProcessingKeepingSources (scratch.path(), files, settings);
    ASSERT_TRUE (r.ended);
    ASSERT_EQ (r.finishedCalls, 1);
    ASSERT_EQ (r.outputsWritten, 1) << r.lines.joinIntoString ("\n");
    EXPECT_EQ (r.summaryCount ("Errors"), 0);

    juce::File output;

    for (const auto& entry : juce::RangedDirectoryIterator (r.outputFolder, true, "*.wav"))
        output = entry.getFile();

    double rate = 0.0;
    const auto written = readWithJuce (output, &rate);
    ASSERT_GT (written.getNumSamples(), 0);
    EXPECT_EQ (rate, (double) direction.to);
    EXPECT_EQ (written.getNumChannels(), path == Path::stereo || path == Path::joinedPair ? 2 : 1);

    if (level == Level::normalised)
    {
        // At the target, to within one step of the 16-bit output.
        const double target = std::pow (10.0, -1.0 / 20.0);
        EXPECT_LE (peakOf (written), target + 1.0 / 32768.0);
        EXPECT_GE (peakOf (written), target - 1.0 / 32768.0);
    }
    else
    {
        EXPECT_LE (peakOf (written), clipGuardGain + 1.0 / (1 << 23));
        EXPECT_EQ (samplesAtFullScale (written), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (EveryRateChangingPath, ProcessingLevel,
                          ::testing::Combine (::testing::Values (Path::mono, Path::stereo, Path::dualMono, Path::oneSided,
                                                                 Path::panned, Path::joinedPair),
                                              ::testing::Values (Direction { 44100, 48000 }, Direction { 48000, 44100 }),
                                              ::testing::Values (Level::normalised, Level::clipGuarded)),
                          caseName);

//==============================================================================
// The clip guard of a file that peaks at or above full scale, with and without a rate change. A
// float file carries its overs: without a rate change the guard lowers them by its factor only,
// and a rate change must not take more off than the resampler added. An integer output cannot
// hold overs, so it still comes out just below full scale.
namespace
{
struct GuardCase
{
    const char* name;
    Path path;         // mono, dualMono or joinedPair
    float limit;       // the source's flat tops
    int sourceBits;    // 32 is float
    int targetBits;    // 0 keeps the source's depth
    Direction rates;   // equal rates: no rate change
    double expectedPeak;
};

const GuardCase guardCases[] = {
    { "float overs, no rate change", Path::mono, 2.0f, 32, 0, { 44100, 44100 }, 2.0 * clipGuardGain },
    { "float overs, 44.1k to 48k", Path::mono, 2.0f, 32, 0, { 44100, 48000 }, 2.0 * clipGuardGain },
    { "float overs, 48k to 44.1k", Path::mono, 2.0f, 32, 32, { 48000, 44100 }, 2.0 * clipGuardGain },
    { "float overs, dual mono, 44.1k to 48k", Path::dualMono, 2.0f, 32, 0, { 44100, 48000 }, 2.0 * clipGuardGain },
    { "float overs, joined pair, 44.1k to 48k", Path::joinedPair, 2.0f, 32, 0, { 44100, 48000 }, 2.0 * clipGuardGain },
    { "float overs to 24-bit, 44.1k to 48k", Path::mono, 2.0f, 32, 24, { 44100, 48000 }, clipGuardGain },
    { "float at full scale, 44.1k to 48k", Path::mono, 1.0f, 32, 0, { 44100, 48000 }, clipGuardGain },
    { "24-bit at full scale, no rate change", Path::mono, 1.0f, 24, 0, { 44100, 44100 }, clipGuardGain },
    { "24-bit at full scale, 44.1k to 48k", Path::mono, 1.0f, 24, 0, { 44100, 48000 }, clipGuardGain },
};
}   // namespace

TEST (ProcessingClipGuard, TakesOffOnlyWhatTheRateChangeAdds)
{
    for (const auto& c : guardCases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        const int length = c.rates.from / 2;   // half a second
        const auto a = flatTopped (length, c.rates.from, c.limit, 1);
        const auto b = flatTopped (length, c.rates.from, c.limit, 2);

        ScanSettings settings;
        settings.targetSampleRate = c.rates.to == c.rates.from ? 0 : c.rates.to;
        settings.targetBitDepth = c.targetBits;
        std::vector<juce::File> files;
        const auto add = [&] (const juce::String& name, const juce::AudioBuffer<float>& buffer)
        {
            files.push_back (scratch / name);
            ASSERT_TRUE (writeAudioFile (files.back(), buffer, c.rates.from, c.sourceBits));
        };

        if (c.path == Path::dualMono)
        {
            add ("take.wav", stereoOf (a, a, 1.0f));
        }
        else if (c.path == Path::joinedPair)
        {
            add ("take_L.wav", a);
            add ("take_R.wav", b);
            settings.joinLRMonoPairs = true;
        }
        else
        {
            add ("take.wav", a);
        }

        const auto r = runProcessingKeepingSources (scratch.path(), files, settings);
        ASSERT_TRUE (r.ended);
        ASSERT_EQ (r.outputsWritten, 1) << r.lines.joinIntoString ("\n");

        juce::File output;

        for (const auto& entry : juce::RangedDirectoryIterator (r.outputFolder, true, "*.wav"))
            output = entry.getFile();

        double rate = 0.0;
        int bits = 0;
        const auto written = readWithJuce (output, &rate, &bits);
        ASSERT_GT (written.getNumSamples(), 0);
        EXPECT_EQ (rate, (double) c.rates.to);
        EXPECT_EQ (bits, c.targetBits != 0 ? c.targetBits : c.sourceBits);

        // Float outputs to float precision, integer ones to one step of 24 bits.
        EXPECT_NEAR (peakOf (written), c.expectedPeak, bits == 32 ? 4.0e-7 : 1.0 / (1 << 23));

        if (bits != 32)
        {
            EXPECT_EQ (samplesAtFullScale (written), 0);
        }
    }
}
