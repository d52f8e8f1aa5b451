/*
 * Tests two checks from the validation engine: validateFileForSettings, which judges one file
 * against the chosen output format, bit depth, target rate and pair membership, and
 * checkRewriteCompatibility, which decides whether a 32-bit file may pass when the run would have
 * to rewrite it at Preserve depth. Fixtures write real WAV, AIFF, AIFC and FLAC files, or sparse
 * WAVs, into a fresh scratch folder for each case. Table-driven runners preset the error string to
 * "stale" and require both the return value and that out-parameter to equal the expected message,
 * with an empty message meaning the file passes. A budget override limits memory for the size
 * cases, and a WAV format subclass makes one chosen reader opening fail so the read-failure paths
 * after validation can be reached.
 */
#include "engine/Validation.h"

#include "engine/BufferOps.h"
#include "pipeline/ScanSettings.h"
#include "tests/support/ContainerFixtures.h"
#include "tests/support/FlacFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using testsupport::Endian;
using testsupport::ScratchFolder;

// The messages are compared verbatim with what the engine returns, so any change to the engine's
// wording must be repeated here.
const juce::String float32NeedsWav = "32-bit float requires WAV output. Turn off Preserve original format, or choose Preserve, 16-bit or 24-bit.";
const juce::String damagedFlac = "Unsupported or damaged FLAC. Supported: 16/24-bit, known length, up to 384 kHz.";
const juce::String cannotOpen = "Could not open audio file.";
const juce::String int32AiffToWav = "32-bit integer AIFF cannot be converted to WAV with Bit depth set to Preserve. Choose 16-bit, 24-bit or 32-bit float.";
const juce::String flacIntegrity = "FLAC integrity check failed or was cancelled.";
const juce::String tooLarge = "File is too large for safe in-memory resampling or L/R joining. Disable that operation or use shorter files.";
const juce::String cannotReadComplete = "Could not read the complete audio file.";
const juce::String cannotReadSamples = "Could not read all audio samples.";
const juce::String float32Refused = "32-bit AIFF cannot be rewritten in its original format. Choose WAV output or explicitly choose 16-bit or 24-bit; unchanged files can still be copied.";
const juce::String int32Refused = "32-bit integer audio cannot be rewritten with Bit depth set to Preserve without losing precision. Choose 16-bit, 24-bit or WAV 32-bit float explicitly; unchanged files can still be copied.";

// Sets the memory budget for one test and gives the machine's own back afterwards.
struct BudgetOverride
{
    explicit BudgetOverride (int mb) { setMemoryBudgetForTests (mb); }
    // Because it is a destructor, it runs when the test's scope ends, even if an assertion failed
    // earlier in the test.
    ~BudgetOverride() { setMemoryBudgetForTests (0); }
};

// 4800 frames is 0.1 s at the 48 kHz that every fixture except the sparse WAVs uses.
constexpr int frames = 4800;

// Interleaved 32-bit integer samples of a two-channel signal given per channel.
std::vector<std::int32_t> int32Samples (int channels, const std::function<double (int channel, int index)>& signal)
{
    std::vector<std::int32_t> out;

    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back ((std::int32_t) std::llround (juce::jlimit (-1.0, 2147483647.0 / 2147483648.0, signal (c, i)) * 2147483648.0));

    return out;
}

// The seed depends on both channel and index, so each sample can be recomputed on its own, and the
// "dualmono" and "panned" signals can reuse channel 0's value exactly. Channel offsets are 100003
// apart, far more than the 4800 indices, so no two channels of a file share a seed.
double noise (int channel, int index)
{
    // Independent noise per channel at about -12 dBFS peak: genuine stereo, never clipped.
    juce::Random random ((juce::int64) (channel + 1) * 100003 + index);
    // nextDouble lies in [0, 1), so the result lies in [-0.25, 0.25).
    return 0.25 * (random.nextDouble() * 2.0 - 1.0);
}

// The 32-bit integer signals whose fate decides the rewrite rule.
const std::map<juce::String, std::function<double (int, int)>> int32Signals {
    { "genuine", noise },
    { "dualmono", [] (int, int i)
      { return noise (0, i); } },
    { "panned", [] (int c, int i)
      { return noise (0, i) * (c == 0 ? 1.0 : 0.5); } },
    { "onesided", [] (int c, int i)
      { return c == 0 ? noise (0, i) : 0.0; } },
    { "silent", [] (int, int)
      { return 0.0; } },
    { "clipped", [] (int c, int i)
      { return i == 100 ? 1.0 : noise (c, i); } },
};

// The name carries the kind and channel count. at() throws std::out_of_range for a kind that is
// not in int32Signals.
juce::File makeInt32Wav (const ScratchFolder& dir, const juce::String& kind, int channels = 2)
{
    const auto file = dir / ("i32 " + kind + " " + juce::String (channels) + ".wav");
    EXPECT_TRUE (testsupport::writeBytes (file, testsupport::makeWav (channels, 48000, 32, int32Samples (channels, int32Signals.at (kind)))));
    return file;
}

juce::File makeInt32Aiff (const ScratchFolder& dir)
{
    const auto file = dir / "i32.aiff";
    EXPECT_TRUE (testsupport::writeBytes (file, testsupport::makeAiff (2, 48000, 32, int32Samples (2, noise))));
    return file;
}

// Float samples need an AIFC container with the "fl32" compression type in COMM, since plain AIFF
// holds only integers. The values are the integer noise fixture divided by 2^31, so both AIFF
// fixtures carry the same signal.
juce::File makeFloat32Aiff (const ScratchFolder& dir)
{
    std::vector<float> samples;

    for (auto s : int32Samples (2, noise))
        samples.push_back ((float) s / 2147483648.0f);

    const auto file = dir / "f32.aiff";
    EXPECT_TRUE (testsupport::ChunkFile ("FORM", "AIFC", Endian::big)
                     .chunk ("COMM", testsupport::aiffComm (2, (std::uint32_t) frames, 32, 48000, "fl32"))
                     .chunk ("SSND", testsupport::aiffSsnd (testsupport::floatBytes (samples, Endian::big)))
                     .writeTo (file));
    return file;
}

// Stereo noise at 0.25 amplitude, frames long at 48 kHz, written at the requested bit depth.
juce::File makeJuceFile (const ScratchFolder& dir, const juce::String& name, int bits, int channels = 2)
{
    const auto file = dir / name;
    EXPECT_TRUE (testsupport::writeAudioFile (file, testsupport::makeNoise (channels, frames, 0.25f), 48000, bits));
    return file;
}

// The text body sits under an audio file name, so only a check made before the file is opened can
// report anything other than an open or damage failure.
juce::File makeGarbage (const ScratchFolder& dir, const juce::String& name)
{
    const auto file = dir / name;
    EXPECT_TRUE (file.replaceWithText ("this is not audio, whatever its name says"));
    return file;
}

// A 16-bit WAV whose data is a hole in a sparse file: as large as needed, written at once.
juce::File makeSparseWav (const ScratchFolder& dir, const juce::String& name, int channels, int rate, juce::int64 numFrames)
{
    const auto file = dir / name;
    // Data size is frames × channels × 2 bytes. The cast to 64 bits comes before the multiply so
    // large frame counts cannot overflow: 8388608 stereo frames give 33554432 bytes.
    EXPECT_TRUE (testsupport::writeSparseWav (file, channels, rate, (std::uint64_t) numFrames * (std::uint64_t) channels * 2));
    return file;
}

//==================================================================================================
struct FileCase
{
    const char* label;
    std::function<juce::File (const ScratchFolder&)> make;
    // Whether the output keeps the source container; false means conversion to WAV.
    bool preserveOriginalFormat;
    // 0 stands for Preserve, as the "at preserved depth" cases use it.
    int bitsPerSample;
    // 0 means no target rate, so no resampling.
    int sampleRate;
    bool pairMember;
    // Empty when the file must pass, otherwise the exact message expected.
    juce::String expected;
};

void runFileCases (const std::vector<FileCase>& cases)
{
    for (const auto& c : cases)
    {
        // Adds the case label to any failure message from this iteration.
        SCOPED_TRACE (c.label);
        // Each case gets its own scratch folder, so fixture file names never collide between
        // cases.
        ScratchFolder dir;
        const auto file = c.make (dir);
        // A value no case expects, so a passing case also proves the function cleared the error
        // instead of leaving it untouched.
        juce::String error ("stale");
        const auto result = validateFileForSettings (error, testsupport::basicFormats(), file, c.preserveOriginalFormat,
                                                     c.bitsPerSample, c.sampleRate, c.pairMember);
        EXPECT_EQ (result, c.expected);
        EXPECT_EQ (error, c.expected);
    }
}

TEST (ValidateFileForSettings, ContainerDepthAndDamage)
{
    // XOR with 0x5a changes every MD5 byte, so the stored checksum no longer matches the audio
    // while the STREAMINFO block itself stays well formed.
    auto flacWithWrongMd5 = [] (const ScratchFolder& dir)
    {
        const auto file = makeJuceFile (dir, "md5.flac", 16);
        testsupport::StreamInfo info;
        EXPECT_TRUE (testsupport::readStreamInfo (file, info));

        for (auto& b : info.md5)
            b ^= 0x5a;

        EXPECT_TRUE (testsupport::writeStreamInfo (file, info));
        return file;
    };

    auto truncatedWav = [] (const ScratchFolder& dir)
    {
        const auto file = makeJuceFile (dir, "cut.wav", 16);
        // Removing the last 100 bytes leaves the data chunk declaring more bytes than the file
        // holds.
        EXPECT_TRUE (testsupport::truncateFile (file, file.getSize() - 100));
        return file;
    };

    // The kept-AIFF and kept-FLAC float cases fail whether or not the file can be read, while the
    // kept WAV and the AIFF converted to WAV pass, so the float rule depends only on the output
    // container. A 32-bit integer AIFF fails only when converted to WAV at preserved depth.
    runFileCases ({
        // The 32-bit float test comes before the file is opened, so even garbage gets it.
        { "32-bit float into a kept AIFF", [] (auto& d)
          { return makeJuceFile (d, "a.aiff", 24); },
          true, 32, 0, false, float32NeedsWav },
        { "32-bit float into a kept AIFF, unreadable", [] (auto& d)
          { return makeGarbage (d, "a.AIF"); },
          true, 32, 0, false, float32NeedsWav },
        { "32-bit float into a kept FLAC, unreadable", [] (auto& d)
          { return makeGarbage (d, "a.flac"); },
          true, 32, 0, false, float32NeedsWav },
        { "32-bit float into a kept WAV", [] (auto& d)
          { return makeJuceFile (d, "a.wav", 24); },
          true, 32, 0, false, "" },
        { "32-bit float, AIFF converted to WAV", [] (auto& d)
          { return makeJuceFile (d, "a.aiff", 24); },
          false, 32, 0, false, "" },
        { "damaged FLAC", [] (auto& d)
          { return makeGarbage (d, "a.FLAC"); },
          true, 0, 0, false, damagedFlac },
        { "truncated WAV", truncatedWav, true, 0, 0, false, cannotOpen },
        { "unreadable AIFF", [] (auto& d)
          { return makeGarbage (d, "a.aiff"); },
          false, 24, 0, false, cannotOpen },
        { "32-bit integer AIFF to WAV at preserved depth", makeInt32Aiff, false, 0, 0, false, int32AiffToWav },
        { "32-bit integer AIFF kept as AIFF", makeInt32Aiff, true, 0, 0, false, "" },
        { "32-bit integer AIFF to 24-bit WAV", makeInt32Aiff, false, 24, 0, false, "" },
        { "32-bit float AIFF to WAV at preserved depth", makeFloat32Aiff, false, 0, 0, false, "" },
        { "FLAC whose audio does not match its MD5", flacWithWrongMd5, true, 0, 0, false, flacIntegrity },
        { "sound FLAC", [] (auto& d)
          { return makeJuceFile (d, "a.flac", 24); },
          true, 0, 0, false, "" },
        { "sound 16-bit WAV", [] (auto& d)
          { return makeJuceFile (d, "a.wav", 16); },
          false, 16, 44100, true, "" },
    });
}

// With a 256 MiB budget a file may take 64 MiB as floats, and with the resampled copy and the
// work buffers (4 x ratio + 4 times its size) no more than the whole budget.
TEST (ValidateFileForSettings, InMemoryWorkMustFitTheBudget)
{
    // 256 MiB budget; the object ends the override when the test ends.
    const BudgetOverride budget (256);
    // 8388608 is 2^23. As 4-byte floats, 2^23 stereo frames take 64 MiB, a quarter of 256 MiB, and
    // 2^23 mono frames take 32 MiB.
    constexpr juce::int64 quarter = 8388608;   // stereo frames, or mono frames of a pair member, at the edge

    // Returns a maker that captures its arguments by value, so it can be stored in the case table.
    auto sparse = [] (int channels, int rate, juce::int64 numFrames)
    {
        return [=] (const ScratchFolder& d)
        { return makeSparseWav (d, "big.wav", channels, rate, numFrames); };
    };

    runFileCases ({
        { "stereo 44.1 kHz resampled to 48 kHz: 64 MiB x 8.35 > 256 MiB", sparse (2, 44100, quarter), true, 0, 48000, false, tooLarge },
        { "the same at the file's own rate is not in memory", sparse (2, 44100, quarter), true, 0, 44100, false, "" },
        { "the same without a target rate", sparse (2, 44100, quarter), true, 0, 0, false, "" },
        { "mono pair member of 32 MiB: 32 MiB x 8 = 256 MiB fits", sparse (1, 48000, quarter), true, 0, 0, true, "" },
        { "mono pair member one sample longer", sparse (1, 48000, quarter + 1), true, 0, 0, true, tooLarge },
        { "mono pair member downsampled 48 to 24 kHz", sparse (1, 48000, quarter + 1), true, 0, 24000, true, "" },
        { "stereo pair member over a quarter of the budget", sparse (2, 48000, quarter + 1), true, 0, 0, true, tooLarge },
        { "three channels are never read whole", sparse (3, 48000, quarter * 2), true, 0, 0, true, "" },
    });

    // Raised directly rather than with a second override; the existing object still resets the
    // budget when the test ends. 64 MiB × 8.35 ≈ 535 MiB fits within 1024 MiB.
    setMemoryBudgetForTests (1024);
    runFileCases ({
        { "stereo 44.1 kHz to 48 kHz within a 1 GiB budget", sparse (2, 44100, quarter), true, 0, 48000, false, "" },
    });
}

//==================================================================================================
// The 32-bit rule, for a bit depth of Preserve unless a case says otherwise.
struct RewriteCase
{
    const char* label;
    std::function<juce::File (const ScratchFolder&)> make;
    // Adjusts copyOnlySettings for the case; an empty function keeps the baseline.
    std::function<void (ScanSettings&)> set;
    bool pairMember;
    juce::String expected;
};

std::function<juce::File (const ScratchFolder&)> int32Wav (const char* kind, int channels = 2)
{
    // Captures the pointer to the kind; the string literals it is given live for the whole
    // program.
    return [=] (const ScratchFolder& d)
    { return makeInt32Wav (d, kind, channels); };
}

std::function<juce::File (const ScratchFolder&)> float32Wav()
{
    // A 32-bit WAV written through makeJuceFile, which these cases label as float.
    return [] (const ScratchFolder& d)
    { return makeJuceFile (d, "f32.wav", 32); };
}

// Everything that could make the run rewrite a file, switched off.
ScanSettings copyOnlySettings()
{
    ScanSettings s;
    // 0 is Preserve; the rule under test applies only at that depth.
    s.targetBitDepth = 0;
    s.targetSampleRate = 0;
    s.preserveOriginalFormat = true;
    s.normaliseOn = false;
    s.detectDupEmpty = false;
    s.skipEmptyAndDup = false;
    s.detectClipped = false;
    s.stripSilentStereoSide = false;
    // 0 turns panned-mono detection off; the cases switch it on with 12 dB.
    s.pannedMonoMaxDiffDb = 0.0;
    return s;
}

// Takes the format manager as a parameter so a test can substitute a format that fails on purpose.
void runRewriteCases (const std::vector<RewriteCase>& cases, juce::AudioFormatManager& formats)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ScratchFolder dir;
        const auto file = c.make (dir);
        auto settings = copyOnlySettings();

        if (c.set)
            c.set (settings);

        juce::String error ("stale");
        const auto result = checkRewriteCompatibility (error, formats, file, settings, c.pairMember);
        EXPECT_EQ (result, c.expected);
        EXPECT_EQ (error, c.expected);
    }
}

TEST (CheckRewriteCompatibility, ThirtyTwoBitFilesMayOnlyBeCopied)
{
    // An empty function, so runRewriteCases leaves the baseline settings as they are.
    auto none = std::function<void (ScanSettings&)>();

    // Dual mono is refused even with nothing set, and silence is refused when empty files are
    // detected but not skipped. Meanwhile, an explicit 24-bit depth lets a dual-mono pair member
    // pass with normalising on. The last three cases expect validateFileForSettings' messages, so
    // that check runs before the rewrite rule.
    runRewriteCases ({
                         // Copied unchanged.
                         { "genuine stereo", int32Wav ("genuine"), none, false, "" },
                         { "genuine stereo with every check on", int32Wav ("genuine"), [] (auto& s)
                           { s.detectDupEmpty = s.skipEmptyAndDup = s.detectClipped = s.stripSilentStereoSide = true; s.pannedMonoMaxDiffDb = 12.0; s.targetSampleRate = 48000; },
                           false, "" },
                         { "mono", int32Wav ("genuine", 1), none, false, "" },
                         { "one-sided, not stripped", int32Wav ("onesided"), none, false, "" },
                         { "panned, panned detection off", int32Wav ("panned"), none, false, "" },
                         { "clipped, clip guard off", int32Wav ("clipped"), none, false, "" },
                         { "silent, skipped as empty even when normalising", int32Wav ("silent"), [] (auto& s)
                           { s.detectDupEmpty = s.skipEmptyAndDup = s.normaliseOn = true; },
                           false, "" },
                         { "32-bit integer AIFF kept as AIFF", makeInt32Aiff, none, false, "" },
                         { "16-bit WAV normalised", [] (auto& d)
                           { return makeJuceFile (d, "a.wav", 16); },
                           [] (auto& s)
                           { s.normaliseOn = true; },
                           true, "" },
                         { "float WAV, whatever else is set", float32Wav(), [] (auto& s)
                           { s.normaliseOn = s.detectClipped = s.stripSilentStereoSide = true; s.targetSampleRate = 44100; },
                           true, "" },
                         { "float AIFF converted to WAV", makeFloat32Aiff, [] (auto& s)
                           { s.preserveOriginalFormat = false; s.normaliseOn = true; },
                           false, "" },
                         { "an explicit bit depth lifts the rule", int32Wav ("dualmono"), [] (auto& s)
                           { s.targetBitDepth = 24; s.normaliseOn = true; },
                           true, "" },

                         // Rewritten, so refused.
                         { "pair member", int32Wav ("genuine", 1), none, true, int32Refused },
                         { "normalised", int32Wav ("genuine"), [] (auto& s)
                           { s.normaliseOn = true; },
                           false, int32Refused },
                         { "silent but empty files are not skipped", int32Wav ("silent"), [] (auto& s)
                           { s.detectDupEmpty = true; s.normaliseOn = true; },
                           false, int32Refused },
                         { "resampled", int32Wav ("genuine"), [] (auto& s)
                           { s.targetSampleRate = 44100; },
                           false, int32Refused },
                         { "clipped, clip guard on", int32Wav ("clipped"), [] (auto& s)
                           { s.detectClipped = true; },
                           false, int32Refused },
                         { "one-sided, stripped", int32Wav ("onesided"), [] (auto& s)
                           { s.stripSilentStereoSide = true; },
                           false, int32Refused },
                         { "dual mono", int32Wav ("dualmono"), none, false, int32Refused },
                         { "panned, panned detection on", int32Wav ("panned"), [] (auto& s)
                           { s.pannedMonoMaxDiffDb = 12.0; },
                           false, int32Refused },
                         { "float AIFF kept and resampled", makeFloat32Aiff, [] (auto& s)
                           { s.targetSampleRate = 44100; },
                           false, float32Refused },
                         { "float AIFF kept as a pair member", makeFloat32Aiff, none, true, float32Refused },

                         // The per-file validation speaks first.
                         { "32-bit integer AIFF converted to WAV", makeInt32Aiff, [] (auto& s)
                           { s.preserveOriginalFormat = false; },
                           false, int32AiffToWav },
                         { "32-bit float target into a kept AIFF", makeInt32Aiff, [] (auto& s)
                           { s.targetBitDepth = 32; },
                           false, float32NeedsWav },
                         { "unreadable file", [] (auto& d)
                           { return makeGarbage (d, "a.wav"); },
                           none, false, cannotOpen },
                     },
                     testsupport::basicFormats());
}

//==================================================================================================
// A WAV format whose n-th opening fails, either at once or on every sample read, to reach the
// read failures that follow a successful validation (the same path a stop request takes).
class FailingWavFormat : public juce::WavAudioFormat
{
public:
    FailingWavFormat (int failingOpen, bool refuseOpen)
        : failAt (failingOpen), refuse (refuseOpen) {}

    // Counts every opening made through this format object. Only the failAt-th opening is altered;
    // every other one behaves like the base format.
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        if (++opens != failAt)
            return juce::WavAudioFormat::createReaderFor (stream, deleteStreamIfOpeningFails);

        if (refuse)
        {
            // Deleting the stream here matches what the base does when opening fails and the
            // caller passed true; otherwise the caller keeps ownership.
            if (deleteStreamIfOpeningFails)
                delete stream;

            return nullptr;
        }

        auto* inner = juce::WavAudioFormat::createReaderFor (stream, deleteStreamIfOpeningFails);
        // The real reader is kept so that the wrapper can report its true format, rate, depth,
        // length and channel count.
        return inner == nullptr ? nullptr : new FailingReader (inner);
    }

private:
    struct FailingReader : juce::AudioFormatReader
    {
        // The base receives no stream of its own; the wrapped reader owns the real one.
        explicit FailingReader (juce::AudioFormatReader* r)
            : juce::AudioFormatReader (nullptr, r->getFormatName()), inner (r)
        {
            // Copying the properties lets length and format checks see a valid file, so the
            // failure first appears at the sample read.
            sampleRate = r->sampleRate;
            bitsPerSample = r->bitsPerSample;
            lengthInSamples = r->lengthInSamples;
            numChannels = r->numChannels;
            usesFloatingPointData = r->usesFloatingPointData;
        }

        // Every read fails, regardless of channel, position or count.
        bool readSamples (int* const*, int, int, juce::int64, int) override { return false; }

        // Keeps the wrapped reader, and through it the stream, alive until the wrapper is
        // destroyed.
        std::unique_ptr<juce::AudioFormatReader> inner;
    };

    // Incremented before the comparison, so the first opening counts as 1.
    int opens = 0;
    const int failAt;
    const bool refuse;
};

TEST (CheckRewriteCompatibility, ReadFailuresAfterValidationAreReported)
{
    struct FailureCase
    {
        const char* label;
        int failingOpen;   // 1 validation, 2 the 32-bit rule's reader, 3 and 4 the stereo passes
        bool refuseOpen;
        std::function<void (ScanSettings&)> set;
        juce::String expected;
    };

    // A refused second opening is reported as an incomplete read, while a reader that opens but
    // cannot read yields the samples message at whichever pass reaches it. With
    // stripSilentStereoSide on, the one-sided pass takes the third opening and stereo analysis the
    // fourth.
    const FailureCase cases[] = {
        { "reader refused on the second opening", 2, true, nullptr, cannotReadComplete },
        { "empty-file peak", 2, false, [] (auto& s)
          { s.detectDupEmpty = s.skipEmptyAndDup = true; },
          cannotReadSamples },
        { "clip peak", 2, false, [] (auto& s)
          { s.detectClipped = true; },
          cannotReadSamples },
        { "one-sided pass", 3, false, [] (auto& s)
          { s.stripSilentStereoSide = true; },
          cannotReadSamples },
        { "stereo analysis", 3, false, nullptr, cannotReadSamples },
        { "stereo analysis after the one-sided pass", 4, false, [] (auto& s)
          { s.stripSilentStereoSide = true; },
          cannotReadSamples },
    };

    for (const auto& c : cases)
    {
        // A new manager and format for each case, so the opening counter starts again from 0.
        juce::AudioFormatManager formats;
        // The manager takes ownership of the format object, and true makes it the default format.
        formats.registerFormat (new FailingWavFormat (c.failingOpen, c.refuseOpen), true);
        // Genuine int32 stereo with an otherwise copy-only setup, so the case reaches every pass
        // listed for failingOpen.
        runRewriteCases ({ { c.label, int32Wav ("genuine"), c.set, false, c.expected } }, formats);
    }
}
}   // namespace
