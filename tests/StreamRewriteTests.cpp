/*
 * Tests streamRewrite, which copies an audio file into a target container with an optional
 * bit-depth change, mono from channel 0, peak normalisation and extra gain, and streamDownmix,
 * which writes one channel taken as left, right or their average. Sources come from stepped
 * signals with exactly representable values or from the synthetic TestSignalFormat, so outputs
 * read back and compare sample for sample against source × expected gain. The cases cover which
 * bit depths are chosen or refused, how the gain is derived, metadata carried into WAV and AIFF,
 * block length, empty sources, and that failures and cancellations leave the folder exactly as it
 * was.
 */
#include "engine/StreamRewrite.h"

#include "engine/LevelConstants.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using Buffer = juce::AudioBuffer<float>;
using testsupport::folderSnapshot;
using testsupport::ScratchFolder;

/** A 32-bit integer PCM WAV, built byte by byte: JUCE's writer makes 32-bit WAV as float only. */
bool writeInt32Wav (const juce::File& file, const Buffer& buffer, int sampleRate)
{
    juce::MemoryOutputStream out;
    const auto channels = (unsigned) buffer.getNumChannels();
    // Bytes of sample data, 4 per sample per channel: 9000 stereo frames make 72000.
    const auto dataBytes = (unsigned) (buffer.getNumSamples() * (int) channels * 4);

    out.write ("RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: 4 for WAVE, 24 for the fmt chunk and
    // 8 for the data header, 36 in all, plus the data.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    // A fmt body of 16 bytes, the plain PCM layout with no extension.
    out.writeInt (16);
    out.writeShort (1);   // integer PCM
    out.writeShort ((short) channels);
    out.writeInt (sampleRate);
    // Byte rate and block align: at 44100 Hz in stereo, 44100 × 2 × 4 = 352800 bytes a second and
    // 8 bytes a frame.
    out.writeInt (sampleRate * (int) channels * 4);
    out.writeShort ((short) (channels * 4));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);

    // Frames are interleaved channel by channel; each float is scaled by 2^31, so 0.5 becomes
    // 1073741824, and JUCE's writeInt is little-endian, as WAV needs.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < (int) channels; ++c)
            out.writeInt ((int) std::lround ((double) buffer.getSample (c, i) * 2147483648.0));

    // The whole image is built in memory first, then written as the file in one call whose result
    // is returned.
    return file.replaceWithData (out.getData(), out.getDataSize());
}

/** Values that every bit depth from 8 up holds exactly, so that outputs compare without tolerance. */
Buffer steppedSignal (int channels, int length, float peak)
{
    return testsupport::makeBuffer (channels, length, [=] (int c, int i)
                                    {
        // With gcd(7, 33) = 1, every step from -16 to 16 appears within 33 samples, so each
        // channel peaks at exactly ±peak; the c * 3 offset keeps the channels apart, and channel 0
        // starts at step -16.
        const int step = ((i * 7 + c * 3) % 33) - 16;   // -16 .. 16
        return peak * (float) step / 16.0f; });
}

using Output = testsupport::AudioReadBack;

Output readBack (const juce::File& file)
{
    return testsupport::readBackAudio (file);
}

/** Every sample of `actual` equals gain x the matching sample of `expected`, with the gain applied
    as a 32-bit float, give or take `tolerance`. */
void expectScaled (const Buffer& actual, const Buffer& expected, double gain, float tolerance = 0.0f)
{
    // Shapes must match before values are compared; ASSERT stops at the first bad sample instead
    // of flooding the log.
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR (actual.getSample (c, i), expected.getSample (c, i) * (float) gain, tolerance)
                << "channel " << c << " sample " << i;
}

// Copies one channel into a new mono buffer, to compare outputs that keep only that channel.
Buffer channelOf (const Buffer& source, int channel)
{
    Buffer one (1, source.getNumSamples());
    one.copyFrom (0, 0, source, channel, 0, source.getNumSamples());
    return one;
}
}   // namespace

//==============================================================================
TEST (StreamRewrite, BitDepthAndPreserveRules)
{
    struct Case
    {
        const char* source;   // name, whose extension picks the container
        int sourceBits;       // 32 in a WAV source is float, unless the name says "int"
        int requestedBits;    // 0 = Preserve
        const char* target;
        int expectedBits;   // 0 = refused
        bool expectedFloat;
    };

    // Preserve is refused for a 32-bit integer WAV, for float into AIFF and for 8 bits into FLAC;
    // a requested depth overrides each refusal, 32 bits into WAV gives float, and extensions match
    // in any letter case.
    for (const auto& c : { Case { "int32.wav", 32, 0, "o.wav", 0, false },
                           Case { "int32.wav", 32, 24, "o.wav", 24, false },
                           Case { "float.wav", 32, 0, "o.aiff", 0, false },
                           Case { "float.wav", 32, 0, "o.AIF", 0, false },
                           Case { "float.wav", 32, 0, "o.wav", 32, true },
                           Case { "float.wav", 32, 16, "o.aiff", 16, false },
                           Case { "eight.wav", 8, 0, "o.wav", 8, false },
                           Case { "eight.wav", 8, 0, "o.aiff", 8, false },
                           Case { "eight.wav", 8, 0, "o.flac", 0, false },
                           Case { "eight.wav", 8, 24, "o.flac", 24, false },
                           Case { "sixteen.aiff", 16, 0, "o.flac", 16, false },
                           Case { "sixteen.aiff", 16, 32, "o.WAV", 32, true },
                           Case { "sixteen.aiff", 16, 8, "o.wav", 16, false },   // 8 is no choice: the source's depth
                           Case { "twentyfour.flac", 24, 16, "o.aiff", 16, false } })
    {
        SCOPED_TRACE (juce::String (c.source) + " at " + juce::String (c.requestedBits) + " bits to " + c.target);
        ScratchFolder scratch;
        // Peak 0.5 over 9000 stereo frames; the values are multiples of 1/32, exact at every depth
        // tested.
        const auto signal = steppedSignal (2, 9000, 0.5f);
        const auto source = scratch / ("in/" + juce::String (c.source));

        // JUCE cannot write 32-bit integer WAV, so those sources are built by hand after their in
        // folder is created.
        if (juce::String (c.source).startsWith ("int32"))
            ASSERT_TRUE (source.getParentDirectory().createDirectory().wasOk() && writeInt32Wav (source, signal, 44100));
        else
            ASSERT_TRUE (testsupport::writeAudioFile (source, signal, 44100.0, c.sourceBits));

        const auto target = scratch / ("out/" + juce::String (c.target));
        // No mono, the requested depth, no normalisation, 0.1 s blocks, a 0 dB target and unity
        // gain: only the format should change.
        const bool ok = streamRewrite (testsupport::basicFormats(), source, target, false, c.requestedBits,
                                       false, 0.1, 0.0, 1.0, true);

        if (c.expectedBits == 0)
        {
            EXPECT_FALSE (ok);
            // A refusal must leave no file under out, whether or not the folder was made.
            EXPECT_FALSE ((scratch / "out").exists() && (scratch / "out").getNumberOfChildFiles (juce::File::findFiles) > 0);
            continue;
        }

        ASSERT_TRUE (ok);
        const auto out = readBack (target);
        EXPECT_EQ (out.bitsPerSample, c.expectedBits);
        EXPECT_EQ (out.isFloat, c.expectedFloat);
        EXPECT_EQ (out.sampleRate, 44100.0);
        // Unity gain and exact values, so even the 8-bit outputs compare with no tolerance.
        expectScaled (out.samples, signal, 1.0);
    }
}

TEST (StreamRewrite, ASourceWithoutBitDepthGives24Bits)
{
    ScratchFolder scratch;
    testsupport::TestSignal signal;
    // A source that reports 0 bits per sample.
    signal.bitsPerSample = 0;
    signal.numChannels = 1;
    signal.length = 1000;
    signal.sample = [] (int, juce::int64 i)
    { return (float) (i % 64 - 32) / 64.0f; };

    juce::AudioFormatManager formats;
    // The manager takes ownership of the format object, registered here as the default.
    formats.registerFormat (new testsupport::TestSignalFormat (signal), true);
    // The file holds one character; its samples come from signal.
    ASSERT_TRUE (juce::File (scratch / "in.tst").replaceWithText ("x"));

    // Preserve (0 bits) with no source depth to keep falls back to 24 bits.
    ASSERT_TRUE (streamRewrite (formats, scratch / "in.tst", scratch / "out.wav", false, 0, false, 1.0, 0.0, 1.0, false));
    EXPECT_EQ (readBack (scratch / "out.wav").bitsPerSample, 24);
}

TEST (StreamRewrite, NormalisationAndClipGuardGain)
{
    // A 32-bit float source and output, so that every gain shows exactly as the float it is.
    struct Case
    {
        const char* name;
        float leftPeak, rightPeak;
        bool monoFromChannel0, peakOverTwoChannels, normalise;
        double targetDb, extraGain, expectedGain;
    };

    // -6.0206 dB is a gain of 0.5, so a 0.5 peak already sits at the target and the gain is 1.
    const double minus6 = 20.0 * std::log10 (0.5);

    for (const auto& c : {
             // A 0.5 peak taken to 0 dB needs 2 and the clip guard multiplies that. Measured over
             // channel 0 alone, the 0.25 peak needs 4 and lifts the right channel to 2.0, which
             // float holds. With mono from channel 0 the gain still comes from both channels' 0.5
             // peak. A negative extra gain writes silence, and a 1e-13 peak gets no normalisation,
             // only the extra gain.
             Case { "0.5 peak to 0 dBFS", 0.5f, 0.25f, false, true, true, 0.0, 1.0, 2.0 },
             Case { "the same with the clip guard", 0.5f, 0.25f, false, true, true, 0.0, clipGuardGain, 2.0 * clipGuardGain },
             Case { "to -6.02 dBFS", 0.5f, 0.25f, false, true, true, minus6, 1.0, 1.0 },
             Case { "peak over channel 0 only", 0.25f, 0.5f, false, false, true, 0.0, 1.0, 4.0 },
             Case { "peak over both channels", 0.25f, 0.5f, false, true, true, 0.0, 1.0, 2.0 },
             Case { "dual mono from channel 0", 0.25f, 0.5f, true, true, true, 0.0, 1.0, 2.0 },
             Case { "clip guard alone", 1.0f, 1.0f, false, true, false, 0.0, clipGuardGain, clipGuardGain },
             Case { "negative extra gain counts as 0", 0.5f, 0.5f, false, true, false, 0.0, -3.0, 0.0 },
             Case { "near silence keeps the extra gain", 1.0e-13f, 1.0e-13f, false, true, true, 0.0, 0.5, 0.5 } })
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        auto signal = steppedSignal (2, 7000, 1.0f);
        // steppedSignal reaches ±1 on each channel, so these gains set each channel's peak
        // exactly.
        signal.applyGain (0, 0, 7000, c.leftPeak);
        signal.applyGain (1, 0, 7000, c.rightPeak);
        // 32-bit float in, and Preserve keeps float out.
        ASSERT_TRUE (testsupport::writeAudioFile (scratch / "in.wav", signal, 48000.0, 32));

        ASSERT_TRUE (streamRewrite (testsupport::basicFormats(), scratch / "in.wav", scratch / "out.wav", c.monoFromChannel0, 0,
                                    c.normalise, 0.05, c.targetDb, c.extraGain, c.peakOverTwoChannels));

        const auto out = readBack (scratch / "out.wav");
        const auto expected = c.monoFromChannel0 ? channelOf (signal, 0) : signal;
        // The tolerance scales with the gain; at gain 0 it is 0, so the output must be exact
        // silence.
        expectScaled (out.samples, expected, c.expectedGain, 1.0e-6f * (float) c.expectedGain);
    }
}

TEST (StreamRewrite, GainNeverClips)
{
    ScratchFolder scratch;
    const auto signal = steppedSignal (1, 3000, 0.5f);
    ASSERT_TRUE (testsupport::writeAudioFile (scratch / "in.wav", signal, 48000.0, 32));

    // +12 dBFS asked for: float samples above full scale go out as they are.
    ASSERT_TRUE (streamRewrite (testsupport::basicFormats(), scratch / "in.wav", scratch / "out.wav", false, 32,
                                true, 1.0, 20.0 * std::log10 (4.0), 1.0, false));
    expectScaled (readBack (scratch / "out.wav").samples, signal, 8.0, 1.0e-5f);
}

TEST (StreamDownmix, ModesNormalisationAndSilence)
{
    struct Case
    {
        const char* name;
        int channels;
        DownmixMode mode;
        bool normalise;
        double extraGain;
        std::function<float (const Buffer&, int)> expected;   // before the gain
        double expectedGain;
    };

    auto left = [] (const Buffer& s, int i)
    { return s.getSample (0, i); };
    auto right = [] (const Buffer& s, int i)
    { return s.getSample (1, i); };
    auto average = [] (const Buffer& s, int i)
    { return (s.getSample (0, i) + s.getSample (1, i)) * 0.5f; };

    // Without normalisation the gain is just the extra gain. Normalised to 0 dBFS, right peaks at
    // 0.25 and needs 4; the average peaks at 0.375 where L = 0.5 meets R = 0.25, so it needs
    // 0.5/0.1875 ≈ 2.67, and times the 0.9 extra gain that is 2.4; a mono source asked for right
    // gives its only channel at 2.
    for (const auto& c : { Case { "left", 2, downmixLeft, false, 1.0, left, 1.0 },
                           Case { "right", 2, downmixRight, false, 1.0, right, 1.0 },
                           Case { "average", 2, downmixAverage, false, 1.0, average, 1.0 },
                           Case { "average, clip guard", 2, downmixAverage, false, clipGuardGain, average, clipGuardGain },
                           // L peaks at 0.5 and R at 0.25: the downmixed peak decides the gain.
                           Case { "right normalised", 2, downmixRight, true, 1.0, right, 4.0 },
                           Case { "average normalised", 2, downmixAverage, true, 0.9, average, 0.9 * 0.5 / 0.1875 },
                           Case { "mono source, right asked", 1, downmixRight, true, 1.0, left, 2.0 } })
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        // Left: -0.5 .. 0.5 in steps; right: half of it, shifted so that the two differ.
        const auto signal = testsupport::makeBuffer (c.channels, 5000, [] (int ch, int i)
                                                     {
            // The two channels repeat every 33 and every 17 samples, coprime periods, so every
            // pairing occurs within 561 samples, L = 0.5 with R = 0.25 among them.
            const float step = (float) ((i * 7) % 33 - 16) / 32.0f;
            return ch == 0 ? step : (float) ((i * 5) % 17 - 8) / 32.0f; });
        ASSERT_TRUE (testsupport::writeAudioFile (scratch / "in.wav", signal, 44100.0, 32));

        // 24-bit AIFF from 0.03 s blocks with a 0 dB target.
        ASSERT_TRUE (streamDownmix (testsupport::basicFormats(), scratch / "in.wav", scratch / "out.aiff", c.mode, 24,
                                    c.normalise, 0.03, 0.0, c.extraGain));

        const auto out = readBack (scratch / "out.aiff");
        ASSERT_EQ (out.samples.getNumChannels(), 1);
        ASSERT_EQ (out.samples.getNumSamples(), 5000);
        EXPECT_EQ (out.bitsPerSample, 24);

        for (int i = 0; i < 5000; ++i)
            ASSERT_NEAR (out.samples.getSample (0, i), c.expected (signal, i) * (float) c.expectedGain, 1.0e-6) << "sample " << i;
    }

    // Opposite channels average to silence: normalisation keeps the extra gain, nothing blows up.
    ScratchFolder scratch;
    // L = 1 and R = -1 throughout: the average is exactly 0, with no peak to normalise to.
    const auto opposite = testsupport::makeBuffer (2, 3000, [] (int ch, int)
                                                   { return ch == 0 ? 1.0f : -1.0f; });
    ASSERT_TRUE (testsupport::writeAudioFile (scratch / "in.wav", opposite, 44100.0, 32));
    ASSERT_TRUE (streamDownmix (testsupport::basicFormats(), scratch / "in.wav", scratch / "out.wav", downmixAverage, 24,
                                true, 1.0, 0.0, clipGuardGain));
    const auto out = readBack (scratch / "out.wav");
    ASSERT_EQ (out.samples.getNumSamples(), 3000);
    EXPECT_EQ (out.bitsPerSample, 24);
    EXPECT_EQ (out.samples.getMagnitude (0, 0, 3000), 0.0f);
}

TEST (StreamRewrite, MetadataReachesWavAndAiffOutputs)
{
    ScratchFolder scratch;
    const auto signal = steppedSignal (2, 4000, 0.5f);

    // BWAV fields on a 24-bit WAV and cue markers on a 24-bit AIFF, each sent through a different
    // path.
    auto bext = juce::WavAudioFormat::createBWAVMetadata ("take 3, room mic", "trimwell tests", "ref-42",
                                                          juce::Time (2024, 4, 5, 10, 30), 123456, "A=PCM");
    ASSERT_TRUE (testsupport::writeAudioFile (scratch / "in.wav", signal, 48000.0, 24, bext));

    // Cue points use JUCE's flat metadata keys: one cue at sample 1200 and one label, verse, tied
    // to it by identifier 1.
    juce::StringPairArray markers;
    markers.set ("NumCuePoints", "1");
    markers.set ("Cue0Identifier", "1");
    markers.set ("Cue0Offset", "1200");
    markers.set ("NumCueLabels", "1");
    markers.set ("CueLabel0Identifier", "1");
    markers.set ("CueLabel0Text", "verse");
    ASSERT_TRUE (testsupport::writeAudioFile (scratch / "in.aiff", signal, 48000.0, 24, markers));

    // A rewrite to mono from channel 0 at 16 bits, and a downmix with Preserve: the metadata must
    // survive a changed channel count and a changed depth.
    ASSERT_TRUE (streamRewrite (testsupport::basicFormats(), scratch / "in.wav", scratch / "out.wav", true, 16, false, 1.0, 0.0, 1.0, true));
    ASSERT_TRUE (streamDownmix (testsupport::basicFormats(), scratch / "in.aiff", scratch / "out.aiff", downmixAverage, 0, false, 1.0, 0.0, 1.0));

    const auto wav = readBack (scratch / "out.wav").metadata;
    EXPECT_EQ (wav[juce::WavAudioFormat::bwavDescription], "take 3, room mic");
    EXPECT_EQ (wav[juce::WavAudioFormat::bwavOriginator], "trimwell tests");
    // The time reference comes back as the decimal string of the sample count given above.
    EXPECT_EQ (wav[juce::WavAudioFormat::bwavTimeReference], "123456");

    const auto aiff = readBack (scratch / "out.aiff").metadata;
    EXPECT_EQ (aiff["Cue0Offset"], "1200");
    EXPECT_EQ (aiff["CueLabel0Text"], "verse");
}

TEST (StreamRewrite, BlockLengthIsBoundedAndDoesNotChangeTheResult)
{
    // One-sample blocks, blocks far longer than the file (an absurd chunk length, as a damaged
    // setting or header could produce) and a non-number all give the same output.
    ScratchFolder scratch;
    const auto signal = steppedSignal (2, 2500, 0.5f);
    ASSERT_TRUE (testsupport::writeAudioFile (scratch / "in.wav", signal, 44100.0, 16));

    // 0 and 1e-9 s are under one sample at 44.1 kHz; 0.013 s is about 573 samples, which does not
    // divide 2500; 1e12 s and infinity dwarf the file.
    for (const double seconds : { 0.0, 1.0e-9, 0.013, 1.0e12, std::numeric_limits<double>::infinity(), std::nan ("") })
    {
        SCOPED_TRACE (seconds);
        const auto target = scratch / "out.wav";
        target.deleteFile();   // a finished output never replaces a file
        ASSERT_TRUE (streamRewrite (testsupport::basicFormats(), scratch / "in.wav", target, false, 0, true, seconds, 0.0, 1.0, true));
        // Normalised to 0 dBFS from a 0.5 peak, so the gain is 2, within 1.5 steps of the 16-bit
        // output that Preserve keeps.
        expectScaled (readBack (target).samples, signal, 2.0, 1.5f / 32768.0f);
        ASSERT_TRUE (target.deleteFile());
        ASSERT_TRUE (streamDownmix (testsupport::basicFormats(), scratch / "in.wav", target, downmixLeft, 0, false, seconds, 0.0, 1.0));
        // A left downmix at unity gain equals channel 0, up to 16-bit rounding.
        expectScaled (readBack (target).samples, channelOf (signal, 0), 1.0, 1.5f / 32768.0f);
    }
}

TEST (StreamRewrite, EmptySourceGivesAnEmptyOutput)
{
    ScratchFolder scratch;
    // A 24-bit stereo WAV with no samples at all.
    ASSERT_TRUE (testsupport::writeAudioFile (scratch / "in.wav", Buffer (2, 0), 44100.0, 24));

    // Normalisation is on for both, with no peak to measure.
    ASSERT_TRUE (streamRewrite (testsupport::basicFormats(), scratch / "in.wav", scratch / "out.wav", false, 0, true, 1.0, 0.0, 1.0, true));
    ASSERT_TRUE (streamDownmix (testsupport::basicFormats(), scratch / "in.wav", scratch / "mono.wav", downmixAverage, 16, true, 1.0, 0.0, 1.0));

    const auto out = readBack (scratch / "out.wav");
    // Rewriting keeps both channels; the downmix still writes one.
    EXPECT_EQ (out.samples.getNumChannels(), 2);
    EXPECT_EQ (out.samples.getNumSamples(), 0);
    EXPECT_EQ (readBack (scratch / "mono.wav").samples.getNumChannels(), 1);
}

TEST (StreamRewrite, FailuresAndCancelsPublishNothing)
{
    // The synthetic source fails a read or raises the exit flag at the start of its second block
    // (blocks of 0.1 s = 4800 samples), in the measuring pass or in the writing pass.
    struct Case
    {
        const char* name;
        bool cancel;
        int failingPass;
        bool normalise;
        bool downmix;
    };

    // Passes are counted from 0: with normalisation on, pass 0 measures and pass 1 writes.
    for (const auto& c : { Case { "read failure in the second block", false, 0, false, false },
                           Case { "cancel in the second block", true, 0, false, false },
                           Case { "cancel in the second block, downmix", true, 0, false, true },
                           Case { "cancel in the second written block after measuring", true, 1, true, false },
                           Case { "read failure in the second written block after measuring", false, 1, true, true },
                           Case { "cancel in the downmix's measuring pass", true, 0, true, true },
                           Case { "read failure in the peak measurement", false, 0, true, false } })
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        ASSERT_TRUE (juce::File (scratch / "in.tst").replaceWithText ("x"));
        // An existing output that a failed run must leave untouched.
        ASSERT_TRUE (juce::File (scratch / "out.wav").replaceWithText ("an older output, kept"));
        // Snapshot of the folder before the run, compared after it.
        const auto before = folderSnapshot (scratch.path());

        // Each read from sample 0 starts a new pass, so pass - 1 is the zero-based pass index.
        int pass = 0;
        testsupport::TestSignal signal;
        signal.length = 48000;
        signal.sample = [] (int ch, juce::int64 i)
        { return (float) ((i + ch) % 100) / 200.0f; };
        signal.beforeRead = [&] (juce::int64 start)
        {
            if (start == 0)
                ++pass;

            // The first 4800-sample block of each pass reads normally, and so does every pass
            // other than the chosen one.
            if (pass - 1 != c.failingPass || start < 4800)
                return true;

            // Returning false is the read failure of the rows without cancel.
            if (! c.cancel)
                return false;

            // Raises the exit flag on the running thread but lets this read succeed, so the code
            // under test must notice the flag itself.
            juce::Thread::getCurrentThread()->signalThreadShouldExit();
            return true;
        };

        juce::AudioFormatManager formats;
        formats.registerFormat (new testsupport::TestSignalFormat (signal), true);
        bool ok = true;

        // juce::Thread::getCurrentThread() is null outside a JUCE thread, so the work runs on one
        // for the exit flag to reach it.
        ASSERT_TRUE (testsupport::runOnThread ([&]
                                               { ok = c.downmix ? streamDownmix (formats, scratch / "in.tst", scratch / "out.wav", downmixAverage, 24, c.normalise, 0.1, 0.0, 1.0)
                                                                : streamRewrite (formats, scratch / "in.tst", scratch / "out.wav", false, 24, c.normalise, 0.1, 0.0, 1.0, true); }));

        EXPECT_FALSE (ok);
        // The chosen pass must actually have been reached.
        EXPECT_GE (pass, c.failingPass + 1);
        // No temporary or partial output remains, and the older out.wav is unchanged.
        EXPECT_EQ (folderSnapshot (scratch.path()), before);
    }

    // A source that cannot be opened at all.
    ScratchFolder scratch;
    ASSERT_TRUE (juce::File (scratch / "in.wav").replaceWithText ("not a wav file"));
    EXPECT_FALSE (streamRewrite (testsupport::basicFormats(), scratch / "in.wav", scratch / "out.wav", false, 0, false, 1.0, 0.0, 1.0, true));
    EXPECT_FALSE (streamDownmix (testsupport::basicFormats(), scratch / "missing.wav", scratch / "out.wav", downmixLeft, 0, false, 1.0, 0.0, 1.0));
    // Only in.wav is left: neither the unreadable source nor the missing one leaves an output
    // behind.
    EXPECT_EQ (folderSnapshot (scratch.path()).size(), 1);
}
