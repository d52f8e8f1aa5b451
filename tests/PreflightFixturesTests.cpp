/*
 * Checks that the fixture helpers write audio files holding what their signal names promise. Each
 * test builds files in a ScratchFolder through a ProjectFolder, then reads them back with
 * readWithJuce or a reader from basicFormats. The files' content is checked with two buffer
 * helpers: peak per channel and worst left/right mismatch. Later tests cover hand-made 32-bit
 * formats, left/right pairs, symbolic links, sparse files and the generated benchmark folder.
 */
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

#include <cmath>

using namespace testsupport;

namespace
{
// Largest absolute sample of channel c across the whole buffer.
double channelPeak (const juce::AudioBuffer<float>& b, int c)
{
    return b.getMagnitude (c, 0, b.getNumSamples());
}

// Worst absolute difference between left times rightScale and right. A scale of 1 checks identical
// channels, and -1 checks inversion. For example, left 0.5 and right -0.5 with scale -1 gives 0.
// An empty buffer returns 0.
double maxDifference (const juce::AudioBuffer<float>& b, float rightScale)
{
    double worst = 0;

    for (int i = 0; i < b.getNumSamples(); ++i)
        worst = std::max (worst, (double) std::abs (b.getSample (0, i) * rightScale - b.getSample (1, i)));

    return worst;
}
}   // namespace

// The project-folder fixtures are read back by JUCE's own readers, so the pipeline tests that use
// them stand on files known to hold what their names say.
TEST (ProjectFolderFixtures, SignalsReadBackAsDescribed)
{
    ScratchFolder dir;
    ProjectFolder folder (dir.path());

    // Uses EXPECT, not ASSERT, so the lambda still returns the buffer, and it tags a failure with
    // the file name.
    auto read = [] (const juce::File& f)
    {
        int bits = 0;
        auto b = readWithJuce (f, nullptr, &bits);
        EXPECT_GT (b.getNumSamples(), 0) << f.getFileName();
        return b;
    };

    const auto dual = read (folder.add ("dual.wav", { Signal::dualMono }));
    ASSERT_EQ (dual.getNumChannels(), 2);
    // Exact zero: dual mono must carry bit-identical channels.
    EXPECT_EQ (maxDifference (dual, 1.0f), 0.0);
    EXPECT_GT (channelPeak (dual, 0), 0.1);

    // The writers may round a value and its negative one step apart.
    const auto inverted = read (folder.add ("inv.aiff", { Signal::inverted }));
    EXPECT_LT (maxDifference (inverted, -1.0f), 2.0e-7);

    const auto left = read (folder.add ("left.flac", { Signal::oneSidedLeft }));
    EXPECT_GT (channelPeak (left, 0), 0.1);
    EXPECT_EQ (channelPeak (left, 1), 0.0);

    const auto right = read (folder.add ("right.wav", { Signal::oneSidedRight }));
    EXPECT_EQ (channelPeak (right, 0), 0.0);
    EXPECT_GT (channelPeak (right, 1), 0.1);

    AudioFileRecipe pannedRecipe { Signal::panned };
    pannedRecipe.bitsPerSample = 32;
    const auto panned = read (folder.add ("pan.wav", pannedRecipe));
    // The left peak must sit 6 dB above the right. A peak ratio of 1.995 gives 20·log10 ≈ 6.00,
    // within the 0.01 tolerance.
    EXPECT_NEAR (20.0 * std::log10 (channelPeak (panned, 0) / channelPeak (panned, 1)), 6.0, 0.01);

    const auto stereo = read (folder.add ("st.wav", { Signal::stereo }));
    // Real stereo must differ between channels by more than 0.1 somewhere.
    EXPECT_GT (maxDifference (stereo, 1.0f), 0.1);

    const auto clipped = read (folder.add ("clip.wav", { Signal::clipped }));
    EXPECT_EQ (clipped.getNumChannels(), 1);
    // Clipped output reaches full scale, at least 0.9999.
    EXPECT_GT (channelPeak (clipped, 0), 0.9999);

    const auto silent = read (folder.add ("silent.wav", { Signal::silent }));
    EXPECT_EQ (channelPeak (silent, 0), 0.0);

    const auto multi = read (folder.add ("multi.wav", { Signal::multiChannel }));
    EXPECT_EQ (multi.getNumChannels(), 4);

    // Different seeds give different bytes; a copy gives the same bytes.
    folder.add ("m1.wav");
    folder.add ("m2.wav");
    EXPECT_NE (readBytes (folder.file ("m1.wav")), readBytes (folder.file ("m2.wav")));
    EXPECT_EQ (readBytes (folder.addCopy ("m1.wav", "sub/m1 copy.wav")), readBytes (folder.file ("m1.wav")));
}

TEST (ProjectFolderFixtures, HandMade32BitFormatsReadBackWithTheirSampleFormat)
{
    ScratchFolder dir;
    ProjectFolder folder (dir.path());

    struct Case
    {
        const char* name;
        bool floatingPoint;
    };

    // Integer WAV, integer AIFF and floating-point AIFF, all 32-bit, so each sample format is
    // checked against its reader flags.
    for (auto c : { Case { "int.wav", false }, Case { "int.aiff", false }, Case { "float.aif", true } })
    {
        AudioFileRecipe recipe { Signal::dualMono };
        recipe.bitsPerSample = 32;
        recipe.floatingPoint = c.floatingPoint;
        recipe.numSamples = 1000;
        recipe.sampleRate = 44100.0;
        const auto file = folder.add (c.name, recipe);

        std::unique_ptr<juce::AudioFormatReader> reader (basicFormats().createReaderFor (file));
        ASSERT_NE (reader, nullptr) << c.name;
        EXPECT_EQ (reader->bitsPerSample, 32u) << c.name;
        EXPECT_EQ (reader->usesFloatingPointData, c.floatingPoint) << c.name;
        EXPECT_EQ (reader->numChannels, 2u) << c.name;
        EXPECT_EQ (reader->lengthInSamples, 1000) << c.name;
        EXPECT_EQ (reader->sampleRate, 44100.0) << c.name;

        juce::AudioBuffer<float> b (2, 1000);
        // Reads 1000 samples from file position 0 into buffer offset 0, filling both left and
        // right.
        ASSERT_TRUE (reader->read (&b, 0, 1000, 0, true, true));
        EXPECT_GT (channelPeak (b, 0), 0.1) << c.name;
        EXPECT_LT (maxDifference (b, 1.0f), 1.0e-6) << c.name;
    }
}

TEST (ProjectFolderFixtures, LinksPairsSparseFilesAndTheBenchmarkFolder)
{
    ScratchFolder dir;
    ProjectFolder folder (dir.path());

    // The two halves get different lengths, 1000 and 1010, so each file's length is checked
    // separately; the right file must be mono.
    const auto pair = folder.addLRPair ("Piano L.wav", "Piano R.wav", 1000, 1010);
    EXPECT_EQ (readWithJuce (pair.first).getNumSamples(), 1000);
    EXPECT_EQ (readWithJuce (pair.second).getNumSamples(), 1010);
    EXPECT_EQ (readWithJuce (pair.second).getNumChannels(), 1);

    // The link points back at the scratch folder itself, so it forms a directory loop.
    const auto link = folder.addLink ("loop", dir.path());
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (link.isDirectory());

    const auto big = folder.addSparseWav ("big.wav", 600 * 1024 * 1024 + 1);
    EXPECT_EQ (big.getSize(), (juce::int64) 600 * 1024 * 1024 + 2);
    std::unique_ptr<juce::AudioFormatReader> reader (basicFormats().createReaderFor (big));
    ASSERT_NE (reader, nullptr);
    // Treats the file as a 44-byte header plus 2-byte samples. For example, (629145602 − 44) / 2 =
    // 314572779.
    EXPECT_EQ (reader->lengthInSamples, (big.getSize() - 44) / 2);

    const auto bench = writeBenchmarkProjectFolder (dir / "bench", 0.002);
    // The benchmark folder must hold exactly 40 files, 4 of them FLAC, each readable and
    // non-empty.
    ASSERT_EQ (bench.files.size(), 40u);
    juce::int64 total = 0;
    int flac = 0;

    for (auto& f : bench.files)
    {
        total += f.getSize();
        flac += f.hasFileExtension ("flac") ? 1 : 0;
        EXPECT_GT (readWithJuce (f).getNumSamples(), 0) << f.getFullPathName();
    }

    // The reported totalBytes must equal the sum of the listed files' sizes.
    EXPECT_EQ (total, bench.totalBytes);
    EXPECT_EQ (flac, 4);

    // The same arguments give the same bytes.
    const auto again = writeBenchmarkProjectFolder (dir / "bench2", 0.002);
    // File 8 of each run is compared byte for byte.
    EXPECT_EQ (readBytes (again.files[8]), readBytes (bench.files[8]));
}
