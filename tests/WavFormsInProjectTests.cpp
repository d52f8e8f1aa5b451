// RIFX and BW64 files in a project folder: the preflight and a processing run treat them as the
// RIFF and RF64 files they stand for. Two folders of the same name hold the same recordings, one
// in the rarer forms and one in their twins; what the two runs report and write is compared.

#include "pipeline/FolderScanThread.h"
#include "tests/support/ContainerFixtures.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>

using namespace testsupport;

namespace
{
using Bytes = juce::MemoryBlock;

/** A tone plus noise (its own on every channel unless `sameOnBoth`), as interleaved integers. */
std::vector<std::int32_t> recording (int channels, int frames, int bits, juce::uint32 seed, bool sameOnBoth = false)
{
    const auto noise = makeNoise (channels, frames, 0.2f, seed);
    const auto tone = makeSine (channels, frames, 48000.0, 440.0, 0.4f);
    // Full scale for the integer depth: 8388607 for 24-bit and 32767 for 16-bit.
    const auto top = (double) ((1 << (bits - 1)) - 1);
    std::vector<std::int32_t> out;

    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back ((std::int32_t) std::lround ((tone.getSample (c, i) + noise.getSample (sameOnBoth ? 0 : c, i)) * top));

    return out;
}

Bytes wav (Endian e, int channels, int bits, const std::vector<std::int32_t>& samples, bool withTitle)
{
    // RIFX is the big-endian form, so the same chunk builder serves both forms by passing the
    // endianness through.
    ChunkFile f (e == Endian::big ? "RIFX" : "RIFF", "WAVE", e);
    f.chunk ("fmt ", wavFmt (channels, 48000, bits, false, e)).chunk ("data", pcmBytes (samples, bits, e, true));

    if (withTitle)
        f.chunk ("LIST", ByteWriter().fourcc ("INFO").fourcc ("INAM").u32 (7, e).bytes (Bytes ("take 3\0", 7)).u8 (0).block());

    return f.build();
}

Bytes wide (const char* id, int channels, int bits, const std::vector<std::int32_t>& samples)
{
    auto bytes = makeRf64 (channels, 48000, bits, samples);
    // Overwrites only the four-byte magic, so the BW64 file is otherwise byte-for-byte its RF64
    // twin.
    std::memcpy (bytes.getData(), id, 4);
    return bytes;
}

/** The same recordings in both forms: `rare` picks RIFX and BW64, else RIFF and RF64. */
void writeProject (const juce::File& root, bool rare)
{
    // The seeds 1 to 4 and the sizes are fixed, so both folders hold the same samples and differ
    // only in container form.
    const auto e = rare ? Endian::big : Endian::little;
    ASSERT_TRUE (writeBytes (root.getChildFile ("take stereo.wav"), wav (e, 2, 24, recording (2, 24000, 24, 1), true)));
    ASSERT_TRUE (writeBytes (root.getChildFile ("take dual.wav"), wav (e, 2, 16, recording (2, 12000, 16, 2, true), false)));
    ASSERT_TRUE (writeBytes (root.getChildFile ("Sub/take mono.wav"), wav (e, 1, 16, recording (1, 9000, 16, 3), true)));
    ASSERT_TRUE (writeBytes (root.getChildFile ("take wide.wav"), wide (rare ? "BW64" : "RF64", 2, 24, recording (2, 15000, 24, 4))));
}

struct Preflight
{
    juce::String report;
    PreflightResult result;
};

// The callbacks can run on the worker thread, so each one takes the lock. The report keeps only
// the last text, and finished is counted to confirm that exactly one result arrived.
Preflight runPreflight (const juce::File& root)
{
    Preflight out;
    std::mutex lock;
    int finished = 0;
    FolderScanThread worker (
        root, {}, [] (int, int) {},
        [&] (const juce::String& text)
        {
            const std::lock_guard<std::mutex> g (lock);
            out.report = text;
        },
        [&] (PreflightResult result)
        {
            const std::lock_guard<std::mutex> g (lock);
            out.result = std::move (result);
            ++finished;
        });

    worker.startThread (juce::Thread::Priority::normal);
    // The wait limit is 120000 ms, or two minutes.
    EXPECT_TRUE (worker.waitForThreadToExit (120000)) << "preflight did not end in time";
    EXPECT_EQ (finished, 1);
    return out;
}

// Leaves out the run's log files, named "twl log ...", so the comparison covers only the audio
// outputs.
juce::StringArray withoutLog (const juce::File& outputFolder)
{
    juce::StringArray result;

    for (const auto& path : listFilesBelow (outputFolder))
        if (! path.startsWith ("twl log "))
            result.add (path);

    return result;
}

class WavFormsInProject : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeProject (rare, true);
        writeProject (twin, false);
    }

    ScratchFolder scratch;
    // scratch is declared first, so it exists before these paths are built from it. Both projects
    // share the leaf name "project", so reports match once the root is replaced.
    juce::File rare = scratch / "rare/project";
    juce::File twin = scratch / "twin/project";
};
}   // namespace

TEST_F (WavFormsInProject, PreflightRowsAreThoseOfTheTwins)
{
    const auto rareRun = runPreflight (rare);
    const auto twinRun = runPreflight (twin);

    EXPECT_FALSE (rareRun.result.startBlocked);
    EXPECT_EQ (rareRun.result.files.size(), 4u);
    EXPECT_FALSE (rareRun.report.contains ("failed")) << rareRun.report;
    EXPECT_TRUE (rareRun.report.contains ("take wide.wav")) << rareRun.report;
    // Replacing each root with "<root>" leaves only the differences that come from the file
    // contents.
    EXPECT_EQ (rareRun.report.replace (rare.getFullPathName(), "<root>"),
               twinRun.report.replace (twin.getFullPathName(), "<root>"));
}

TEST_F (WavFormsInProject, CopiesKeepTheirBytesAndConversionsMatchTheTwins)
{
    const auto rareFiles = runPreflight (rare).result.files;
    const auto twinFiles = runPreflight (twin).result.files;
    ASSERT_EQ (rareFiles.size(), 4u);

    // Preserved formats: the dual-mono file becomes mono, the others are copied whole.
    auto rareRun = runProcessingKeepingSources (rare, rareFiles, {});
    auto twinRun = runProcessingKeepingSources (twin, twinFiles, {});
    ASSERT_EQ (rareRun.finishedCalls, 1);
    ASSERT_EQ (twinRun.finishedCalls, 1);
    EXPECT_EQ (rareRun.processedLines(), twinRun.processedLines());
    EXPECT_EQ (rareRun.summaryCount ("Errors"), 0);
    EXPECT_EQ (rareRun.summaryCount ("File converted to mono"), 1);

    // The copies keep their RIFX and BW64 bytes exactly, rather than being written again as RIFF
    // or RF64.
    for (const auto& [output, source] : { std::pair { "Stereo Files/take stereo.wav", "take stereo.wav" },
                                          std::pair { "Stereo Files/take wide.wav", "take wide.wav" },
                                          std::pair { "Mono Files/Sub/take mono.wav", "Sub/take mono.wav" } })
        EXPECT_EQ (readBytes (rareRun.outputFolder.getChildFile (output)), readBytes (rare.getChildFile (source))) << output;

    // The dual-mono file is rewritten as mono, and the rewrite is identical for both forms.
    EXPECT_EQ (readBytes (rareRun.outputFolder.getChildFile ("Mono Files/take dual.wav")),
               readBytes (twinRun.outputFolder.getChildFile ("Mono Files/take dual.wav")));

    // A new sample rate rewrites every file; each output equals its twin's, the title included.
    ScanSettings resampled;
    // Resampling to 44.1 kHz from the fixtures' 48 kHz forces all four files to be written again.
    resampled.targetSampleRate = 44100;
    rareRun = runProcessingKeepingSources (rare, rareFiles, resampled);
    twinRun = runProcessingKeepingSources (twin, twinFiles, resampled);
    EXPECT_EQ (rareRun.processedLines(), twinRun.processedLines());
    EXPECT_EQ (rareRun.summaryCount ("Errors"), 0);

    const auto outputs = withoutLog (rareRun.outputFolder);
    EXPECT_EQ (outputs.size(), 4);
    EXPECT_EQ (outputs, withoutLog (twinRun.outputFolder));

    for (const auto& path : outputs)
        EXPECT_EQ (readBytes (rareRun.outputFolder.getChildFile (path)), readBytes (twinRun.outputFolder.getChildFile (path))) << path;

    // Reads the rewritten stereo file back to check that the INAM title from the big-endian LIST
    // chunk survived the rewrite.
    std::unique_ptr<juce::AudioFormatReader> titled (basicFormats().createReaderFor (rareRun.outputFolder.getChildFile ("Stereo Files/take stereo.wav")));
    ASSERT_NE (titled, nullptr);
    EXPECT_EQ (titled->metadataValues[juce::WavAudioFormat::riffInfoTitle], "take 3");
}
