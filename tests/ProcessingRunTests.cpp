// Whole processing runs over generated project folders: the output tree, the run log, the
// callbacks and the counters, for each kind of file and each setting that changes the outcome.

#include "engine/LevelConstants.h"
#include "engine/Resampler.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <ostream>

using namespace testsupport;

namespace
{
// Labels of the summary counters that every case checks. A label missing from a case's counts must
// read 0, and the labels that contain "copied" also feed the expected number of outputs written.
const juce::StringArray counterLabels {
    "File converted to mono",
    "L/R mono pairs joined",
    "Silent-side stereo converted",
    "Panned-mono stereo converted",
    "Files rewritten",
    "Mono files copied",
    "Stereo files copied",
    "Empty files skipped",
    "Duplicate files skipped",
    "Multi-channel skipped",
    "Errors",
};

// Takes the largest absolute sample over all channels, one getMagnitude call per channel. A buffer
// with no channels or no samples gives 0.0.
double peakOf (const juce::AudioBuffer<float>& b)
{
    double peak = 0.0;

    for (int c = 0; c < b.getNumChannels(); ++c)
        peak = std::max (peak, (double) b.getMagnitude (c, 0, b.getNumSamples()));

    return peak;
}

// Largest difference between a channel of a and a channel of b (of equal length).
double maxDifference (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB)
{
    // EXPECT rather than ASSERT, so a length mismatch is reported and the overlapping samples are
    // still compared.
    EXPECT_EQ (a.getNumSamples(), b.getNumSamples());
    double diff = 0.0;

    // Bounded by the shorter buffer, so unequal lengths never read past the end of either one.
    for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
        diff = std::max (diff, (double) std::abs (a.getSample (channelA, i) - b.getSample (channelB, i)));

    return diff;
}

// Gives the paths below the output folder, relative to it, and drops the run log whose name starts
// with "twl log ". The cases can then list only audio outputs. They list them in the order
// listFilesBelow yields, because the comparison is an ordered StringArray equality.
juce::StringArray outputsWithoutLog (const juce::File& outputFolder)
{
    juce::StringArray result;

    for (const auto& path : listFilesBelow (outputFolder))
        if (! path.startsWith ("twl log "))
            result.add (path);

    return result;
}

/** Each test gets its own project folder; the sources are checked byte for byte after every run. */
class ProcessingRun : public ::testing::Test
{
protected:
    // Runs the harness over the given sources with the given settings and hooks, and returns the
    // record of callbacks and lines. It also checks the log against the window's lines.
    RunRecord process (const std::vector<juce::File>& files, const ScanSettings& settings, const RunHooks& hooks = {})
    {
        auto record = runProcessingKeepingSources (scratch.path(), files, settings, hooks);

        // The log file holds exactly the lines the window was sent, when it could be written.
        if (record.finishedCalls == 1 && record.logFile.existsAsFile())
        {
            // Lines {"A", "B"} must give a log of exactly "A\nB\n": one newline after each line,
            // including the last.
            EXPECT_EQ (record.logFile.loadFileAsString(), record.lines.joinIntoString ("\n") + "\n");
        }

        return record;
    }

    // Declared before project on purpose: members are built in declaration order, and project is
    // built from scratch.path().
    ScratchFolder scratch;
    // The folder fixture the cases add their sources to, rooted at the scratch folder. Outputs
    // then land in its "twl" child.
    ProjectFolder project { scratch.path() };
};

//==============================================================================
struct OutcomeCase
{
    // Printed in listings by PrintTo. caseName also turns it into the GoogleTest name, keeping
    // only letters, digits and spaces.
    const char* name;
    // Creates the sources in the project folder. The returned order is the order handed to the
    // run, so progress calls and the 001/002 numbering follow it.
    std::function<std::vector<juce::File> (ProjectFolder&)> makeFiles;
    // Changes a default-constructed ScanSettings. An empty lambda runs the defaults.
    std::function<void (ScanSettings&)> configure;
    juce::StringArray processed;          // the "Processed: " lines, in order
    juce::StringArray outputs;            // files below the output folder, the log aside
    std::map<juce::String, int> counts;   // summary counters; all others must be 0
    juce::String bitDepthText;            // the summary's "Output bitrate: "
    // Extra checks for a case, given the project root, the output folder and the record. nullptr
    // means the shared checks are enough.
    std::function<void (const juce::File& root, const juce::File& outputFolder, const RunRecord&)> check;
};

// Names the case in test listings, in place of a dump of the object's bytes.
void PrintTo (const OutcomeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Defaults to 24-bit at 48 kHz. The sample count is left at the recipe's own default.
AudioFileRecipe recipe (Signal signal, int bits = 24, double rate = 48000.0)
{
    AudioFileRecipe s;
    s.signal = signal;
    s.bitsPerSample = bits;
    s.sampleRate = rate;
    return s;
}

// Same recipe with zero sample frames, for the cases that resample or copy an empty file.
AudioFileRecipe withoutFrames (Signal signal)
{
    auto s = recipe (signal);
    s.numSamples = 0;
    return s;
}

// A valid output of no sample frames with this rate and channel count, as JUCE's reader sees it.
void expectNoFrames (const juce::File& output, double rate, int channels)
{
    // The reader is owned by the unique_ptr and released when the function returns.
    std::unique_ptr<juce::AudioFormatReader> reader (basicFormats().createReaderFor (output));
    // ASSERT returns from this void helper on a null reader, so the lines below never dereference
    // it.
    ASSERT_NE (reader, nullptr) << output.getFullPathName();
    EXPECT_EQ (reader->sampleRate, rate);
    EXPECT_EQ ((int) reader->numChannels, channels);
    EXPECT_EQ (reader->lengthInSamples, 0);
}

// One entry per parameterised test, instantiated at the end of the file. The Processed lines must
// match in order, and every counter not named must be 0.
const OutcomeCase outcomeCases[] = {
    { "mono copy is byte-identical",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("a.wav", recipe (Signal::mono, 16)) }; },
      [] (ScanSettings&) {},
      { "Processed: 001 a.wav -> Mono -> Copied" },
      { "Mono Files/a.wav" },
      { { "Mono files copied", 1 } },
      "16bit",
      [] (const juce::File& root, const juce::File& out, const RunRecord& r)
      {
          // A plain copy must keep every byte, header included.
          EXPECT_EQ (readBytes (out.getChildFile ("Mono Files/a.wav")), readBytes (root.getChildFile ("a.wav")));
          // The log gives output paths from the project folder's name down, with the output folder
          // "twl" inside it.
          EXPECT_EQ (r.lineStartingWith ("Output (Mono): "), "Output (Mono): /" + root.getFileName() + "/twl/Mono Files/a.wav");
          // The block reports the source's own format, 16-bit mono at 48 kHz here.
          EXPECT_EQ (r.lineStartingWith ("Sample Rate: "), "Sample Rate: 48000 | Bit Depth: 16 | Channels: 1 | Duration: 0s");
          // Mono sources get no channel analysis.
          EXPECT_EQ (r.lineStartingWith ("Analysis: "), "Analysis: n/a");
      } },

    { "stereo copy keeps its subfolder",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("Band/b.wav", recipe (Signal::stereo)) }; },
      [] (ScanSettings&) {},
      { "Processed: 001 b.wav -> Stereo -> Copied" },
      { "Stereo Files/Band/b.wav" },
      { { "Stereo files copied", 1 } },
      "24bit",
      [] (const juce::File& root, const juce::File& out, const RunRecord& r)
      {
          // The source's subfolder "Band" is mirrored under "Stereo Files".
          EXPECT_EQ (readBytes (out.getChildFile ("Stereo Files/Band/b.wav")), readBytes (root.getChildFile ("Band/b.wav")));
          EXPECT_EQ (r.lineStartingWith ("Path: "), "Path: /" + root.getFileName() + "/Band/b.wav");
          // A file this short is analysed as a single chunk.
          EXPECT_TRUE (r.lineStartingWith ("Measured correlation: ").contains (" | Total chunks: 1"));
      } },

    { "AIFF becomes WAV when the container is not preserved",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("c.aif", recipe (Signal::mono)) }; },
      [] (ScanSettings& s)
      { s.preserveOriginalFormat = false; },
      { "Processed: 001 c.aif -> Mono -> Rewritten" },
      { "Mono Files/c.wav" },
      { { "Files rewritten", 1 } },
      "24bit",
      [] (const juce::File& root, const juce::File& out, const RunRecord&)
      {
          // With preserveOriginalFormat off, the AIFF is written as WAV but keeps its 24 bits.
          int bits = 0;
          const auto written = readWithJuce (out.getChildFile ("Mono Files/c.wav"), nullptr, &bits);
          EXPECT_EQ (bits, 24);
          // Changing the container alone must not alter any sample.
          EXPECT_EQ (maxDifference (written, 0, readWithJuce (root.getChildFile ("c.aif")), 0), 0.0);
      } },

    { "FLAC resampled keeps its bit depth",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("d.flac", recipe (Signal::mono, 16, 44100.0)) }; },
      [] (ScanSettings& s)
      { s.targetSampleRate = 48000; },
      { "Processed: 001 d.flac -> Mono -> Resampled/Rewritten" },
      { "Mono Files/d.flac" },
      { { "Files rewritten", 1 } },
      "16bit",
      [] (const juce::File&, const juce::File& out, const RunRecord& r)
      {
          // The source is 16-bit at 44.1 kHz, so both the rate and the depth are checked on the
          // output.
          double rate = 0.0;
          int bits = 0;
          const auto written = readWithJuce (out.getChildFile ("Mono Files/d.flac"), &rate, &bits);
          EXPECT_EQ (rate, 48000.0);
          EXPECT_EQ (bits, 16);
          // 11025 × 48000 / 44100 = 12000 frames.
          EXPECT_EQ (written.getNumSamples(), 12000);   // 11025 samples at 44.1 kHz
          // The summary's rate line uses the short form "48k".
          EXPECT_EQ (r.lineStartingWith ("  Output sample rate: "), "  Output sample rate: 48k");
      } },

    { "clipped file is lowered by the clip guard",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("e.wav", recipe (Signal::clipped)) }; },
      [] (ScanSettings&) {},
      { "Processed: 001 e.wav -> Mono -> Rewritten" },
      { "Mono Files/e.wav" },
      { { "Files rewritten", 1 } },
      "24bit",
      [] (const juce::File& root, const juce::File& out, const RunRecord&)
      {
          // Signal::clipped reaches full scale, so the source peak is 1.0 within 1e-6.
          const auto source = readWithJuce (root.getChildFile ("e.wav"));
          const auto written = readWithJuce (out.getChildFile ("Mono Files/e.wav"));
          EXPECT_NEAR (peakOf (source), 1.0, 1e-6);
          // The guard scales the output to clipGuardGain. The 5e-7 tolerance covers 24-bit
          // quantisation of the written peak.
          EXPECT_NEAR (peakOf (written), clipGuardGain, 5e-7);
      } },

    { "normalised to the target peak",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("f.wav", recipe (Signal::mono)) }; },
      [] (ScanSettings& s)
      { s.normaliseOn = true; s.normaliseTargetDb = -6.0; },
      { "Processed: 001 f.wav -> Mono -> Rewritten" },
      { "Mono Files/f.wav" },
      { { "Files rewritten", 1 } },
      "24bit",
      [] (const juce::File&, const juce::File& out, const RunRecord&)
      {
          // A target of -6 dB gives a peak of 10^(-6/20), about 0.501.
          EXPECT_NEAR (peakOf (readWithJuce (out.getChildFile ("Mono Files/f.wav"))), std::pow (10.0, -6.0 / 20.0), 1e-6);
      } },

    { "dual mono becomes mono",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("g.wav", recipe (Signal::dualMono)) }; },
      [] (ScanSettings&) {},
      { "Processed: 001 g.wav -> Dual mono -> Converted to mono" },
      { "Mono Files/g.wav" },
      { { "File converted to mono", 1 }, { "Files rewritten", 1 } },
      "24bit",
      [] (const juce::File& root, const juce::File& out, const RunRecord& r)
      {
          // Conversion to mono must leave one channel only.
          const auto written = readWithJuce (out.getChildFile ("Mono Files/g.wav"));
          ASSERT_EQ (written.getNumChannels(), 1);
          // The mono output must equal the source's left channel exactly.
          EXPECT_EQ (maxDifference (written, 0, readWithJuce (root.getChildFile ("g.wav")), 0), 0.0);
          // Identical channels give a correlation of exactly 1.0000.
          EXPECT_TRUE (r.lineStartingWith ("Measured correlation: ").startsWith ("Measured correlation: 1.0000 | Median Side/Mid: "));
      } },

    { "dual mono with _MONO appended",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("g.wav", recipe (Signal::dualMono)) }; },
      [] (ScanSettings& s)
      { s.appendMono = true; },
      { "Processed: 001 g.wav -> Dual mono -> Converted to mono" },
      { "Mono Files/g_MONO.wav" },
      { { "File converted to mono", 1 }, { "Files rewritten", 1 } },
      "24bit",
      nullptr },

    { "one-sided stereo from the left",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("h.wav", recipe (Signal::oneSidedLeft)) }; },
      [] (ScanSettings& s)
      { s.stripSilentStereoSide = true; s.appendMono = true; },
      { "Processed: 001 h.wav -> One-sided stereo -> Converted to mono from LEFT" },
      { "Mono Files/h_MONO.wav" },
      { { "Silent-side stereo converted", 1 }, { "Files rewritten", 1 } },
      "24bit",
      [] (const juce::File& root, const juce::File& out, const RunRecord& r)
      {
          // Stripping from the left keeps channel 0 sample for sample.
          EXPECT_EQ (maxDifference (readWithJuce (out.getChildFile ("Mono Files/h_MONO.wav")), 0,
                                    readWithJuce (root.getChildFile ("h.wav")), 0),
                     0.0);
          // Here the block shows no analysis, and it still reports the source's two channels.
          EXPECT_EQ (r.lineStartingWith ("Analysis: "), "Analysis: n/a");
          EXPECT_TRUE (r.lineStartingWith ("Sample Rate: ").contains ("| Channels: 2 |"));
      } },

    { "one-sided stereo from the right",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("h.wav", recipe (Signal::oneSidedRight)) }; },
      [] (ScanSettings& s)
      { s.stripSilentStereoSide = true; },
      { "Processed: 001 h.wav -> One-sided stereo -> Converted to mono from RIGHT" },
      { "Mono Files/h.wav" },
      { { "Silent-side stereo converted", 1 }, { "Files rewritten", 1 } },
      "24bit",
      [] (const juce::File& root, const juce::File& out, const RunRecord&)
      {
          // From the right, the output must match source channel 1, not channel 0.
          EXPECT_EQ (maxDifference (readWithJuce (out.getChildFile ("Mono Files/h.wav")), 0,
                                    readWithJuce (root.getChildFile ("h.wav")), 1),
                     0.0);
      } },

    { "one-sided stereo stays stereo while stripping is off",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("h.wav", recipe (Signal::oneSidedRight)) }; },
      [] (ScanSettings&) {},
      { "Processed: 001 h.wav -> Stereo -> Copied" },
      { "Stereo Files/h.wav" },
      { { "Stereo files copied", 1 } },
      "24bit",
      nullptr },

    { "panned mono gets its pan in the name",
      [] (ProjectFolder& p)
      {
          // panDb 6.0 makes the left side louder. Paired with the -6.0 case below, it yields L25
          // here and R25 there.
          auto s = recipe (Signal::panned);
          // The limit of 10 dB lets a 6 dB difference count as panned mono.
          s.panDb = 6.0;
          // With appendMono on, the name gets "_MONO" and then the pan tag, "_panL25".
          return std::vector<juce::File> { p.add ("i.wav", s) };
      },
      [] (ScanSettings& s)
      { s.pannedMonoMaxDiffDb = 10.0; s.appendMono = true; },
      { "Processed: 001 i.wav -> Panned mono stereo -> Converted to mono, estimated pan L25, L/R diff 6.0 dB" },
      { "Mono Files/i_MONO_panL25.wav" },
      { { "Panned-mono stereo converted", 1 }, { "Files rewritten", 1 } },
      "24bit",
      [] (const juce::File& root, const juce::File& out, const RunRecord&)
      {
          // Panned mono is reduced to the mean of both channels, not to the louder side.
          const auto source = readWithJuce (root.getChildFile ("i.wav"));
          const auto written = readWithJuce (out.getChildFile ("Mono Files/i_MONO_panL25.wav"));
          ASSERT_EQ (written.getNumChannels(), 1);
          ASSERT_EQ (written.getNumSamples(), source.getNumSamples());

          // ASSERT stops at the first bad frame, and the index is streamed into the message. The
          // tolerance is one 24-bit step, 1/2^23.
          for (int i = 0; i < source.getNumSamples(); ++i)
              ASSERT_NEAR (written.getSample (0, i), (source.getSample (0, i) + source.getSample (1, i)) * 0.5f, 1.0 / (1 << 23)) << i;
      } },

    { "L/R pair joined with the shorter side padded",
      [] (ProjectFolder& p)
      {
          // Left has 12000 frames and right 11800. The join is named after the shared stem with
          // "_ST" and stays in the "Keys" subfolder.
          const auto pair = p.addLRPair ("Keys/Piano L.wav", "Keys/Piano R.wav", 12000, 11800, recipe (Signal::mono));
          return std::vector<juce::File> { pair.first, pair.second };
      },
      [] (ScanSettings& s)
      { s.joinLRMonoPairs = true; },
      { "Processed: 001 Piano L.wav -> L/R mono pair -> Joined to stereo (shorter side padded)" },
      { "Stereo Files/Keys/Piano_ST.wav" },
      { { "L/R mono pairs joined", 1 }, { "Files rewritten", 1 } },
      "24bit",
      [] (const juce::File& root, const juce::File& out, const RunRecord& r)
      {
          const auto left = readWithJuce (root.getChildFile ("Keys/Piano L.wav"));
          const auto right = readWithJuce (root.getChildFile ("Keys/Piano R.wav"));
          const auto joined = readWithJuce (out.getChildFile ("Stereo Files/Keys/Piano_ST.wav"));
          // The joined file takes the longer length, 12000 frames.
          ASSERT_EQ (joined.getNumChannels(), 2);
          ASSERT_EQ (joined.getNumSamples(), 12000);

          // Left is copied as is. Right is copied for frames 0 to 11799 and is zero from frame
          // 11800 to 11999.
          for (int i = 0; i < 12000; ++i)
          {
              ASSERT_EQ (joined.getSample (0, i), left.getSample (0, i)) << i;
              ASSERT_EQ (joined.getSample (1, i), i < 11800 ? right.getSample (0, i) : 0.0f) << i;
          }

          EXPECT_TRUE (r.lineStartingWith ("Sample Rate: ").contains ("| Channels: 2 |"));
          // The joined output is reported under "Stereo Files", with its subfolder kept.
          EXPECT_EQ (r.lineStartingWith ("Output (Stereo): "), "Output (Stereo): /" + root.getFileName() + "/twl/Stereo Files/Keys/Piano_ST.wav");
          // The right member gets its progress call but no block of its own.
          ASSERT_EQ (r.progress.size(), 2u);
          // The second progress call is for the right member.
          EXPECT_EQ (r.progress[1].fileName, "Piano R.wav");
      } },

    { "mono without sample frames resampled to a file without frames",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("z.wav", withoutFrames (Signal::mono)) }; },
      [] (ScanSettings& s)
      { s.targetSampleRate = 44100; },
      { "Processed: 001 z.wav -> Mono -> Resampled/Rewritten" },
      { "Mono Files/z.wav" },
      { { "Files rewritten", 1 } },
      "24bit",
      [] (const juce::File&, const juce::File& out, const RunRecord&)
      { expectNoFrames (out.getChildFile ("Mono Files/z.wav"), 44100.0, 1); } },

    { "stereo without sample frames resampled to a file without frames",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("z.aif", withoutFrames (Signal::stereo)) }; },
      [] (ScanSettings& s)
      { s.targetSampleRate = 96000; },
      { "Processed: 001 z.aif -> Stereo -> Resampled/Rewritten" },
      { "Stereo Files/z.aif" },
      { { "Files rewritten", 1 } },
      "24bit",
      [] (const juce::File&, const juce::File& out, const RunRecord&)
      { expectNoFrames (out.getChildFile ("Stereo Files/z.aif"), 96000.0, 2); } },

    { "stereo without sample frames at its own rate is copied",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("z.wav", withoutFrames (Signal::stereo)) }; },
      [] (ScanSettings&) {},
      { "Processed: 001 z.wav -> Stereo -> Copied" },
      { "Stereo Files/z.wav" },
      { { "Stereo files copied", 1 } },
      "24bit",
      [] (const juce::File& root, const juce::File& out, const RunRecord&)
      { EXPECT_EQ (readBytes (out.getChildFile ("Stereo Files/z.wav")), readBytes (root.getChildFile ("z.wav"))); } },

    { "stereo at its own rate is copied, not resampled",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("s.wav", recipe (Signal::stereo)) }; },
      [] (ScanSettings& s)
      { s.targetSampleRate = 48000; },
      { "Processed: 001 s.wav -> Stereo -> Copied" },
      { "Stereo Files/s.wav" },
      { { "Stereo files copied", 1 } },
      "24bit",
      nullptr },

    { "stereo resampled in memory",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("s.wav", recipe (Signal::stereo)) }; },
      [] (ScanSettings& s)
      { s.targetSampleRate = 44100; },
      { "Processed: 001 s.wav -> Stereo -> Resampled/Rewritten" },
      { "Stereo Files/s.wav" },
      { { "Files rewritten", 1 } },
      "24bit",
      [] (const juce::File&, const juce::File& out, const RunRecord& r)
      {
          // 12000 × 44100 / 48000 = 11025 frames.
          double rate = 0.0;
          const auto written = readWithJuce (out.getChildFile ("Stereo Files/s.wav"), &rate);
          EXPECT_EQ (rate, 44100.0);
          EXPECT_EQ (written.getNumChannels(), 2);
          EXPECT_EQ (written.getNumSamples(), 11025);   // 12000 samples at 48 kHz
          // The settings line gives the target in Hz. The output line uses the short form "44.1k".
          EXPECT_EQ (r.lineStartingWith ("Target sample rate: "), "Target sample rate: 44100Hz");
          EXPECT_EQ (r.lineStartingWith ("  Output sample rate: "), "  Output sample rate: 44.1k");
      } },

    { "dual mono resampled and normalised by the resampled peak",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("g.wav", recipe (Signal::dualMono)) }; },
      [] (ScanSettings& s)
      { s.targetSampleRate = 44100; s.normaliseOn = true; s.normaliseTargetDb = -6.0; },
      { "Processed: 001 g.wav -> Dual mono -> Converted/Resampled" },
      { "Mono Files/g.wav" },
      { { "File converted to mono", 1 }, { "Files rewritten", 1 } },
      "24bit",
      [] (const juce::File& root, const juce::File& out, const RunRecord&)
      {
          // Dual mono is converted, resampled and normalised in a single rewrite.
          double rate = 0.0;
          const auto written = readWithJuce (out.getChildFile ("Mono Files/g.wav"), &rate);
          EXPECT_EQ (rate, 44100.0);
          ASSERT_EQ (written.getNumChannels(), 1);
          // The gain comes from the resampled signal's peak, as for every other path: the
          // resampler's overshoot is measured, not added on top of the target.
          const auto source = readWithJuce (root.getChildFile ("g.wav"));
          // The expected signal is built the same way: take the left channel, resample 48 kHz to
          // 44.1 kHz with resampleBuffer, then scale to 10^(-6/20) divided by the resampled peak.
          juce::AudioBuffer<float> left (1, source.getNumSamples());
          left.copyFrom (0, 0, source, 0, 0, source.getNumSamples());
          auto expected = resampleBuffer (left, 48000, 44100);
          expected.applyGain ((float) (std::pow (10.0, -6.0 / 20.0) / peakOf (expected)));
          // Up to two 24-bit steps of difference allow for rounding on write.
          EXPECT_LT (maxDifference (written, 0, expected, 0), 2.0 / (1 << 23));
          // The written peak lands on the target within one 24-bit step.
          EXPECT_NEAR (peakOf (written), std::pow (10.0, -6.0 / 20.0), 1.0 / (1 << 23));
      } },

    { "one-sided stereo resampled from the right",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("h.wav", recipe (Signal::oneSidedRight)) }; },
      [] (ScanSettings& s)
      { s.stripSilentStereoSide = true; s.targetSampleRate = 96000; },
      { "Processed: 001 h.wav -> One-sided stereo -> Converted to mono from RIGHT" },
      { "Mono Files/h.wav" },
      { { "Silent-side stereo converted", 1 }, { "Files rewritten", 1 } },
      "24bit",
      [] (const juce::File&, const juce::File& out, const RunRecord&)
      {
          // The kept right side is resampled from 48 kHz to 96 kHz.
          double rate = 0.0;
          const auto written = readWithJuce (out.getChildFile ("Mono Files/h.wav"), &rate);
          EXPECT_EQ (rate, 96000.0);
          // 12000 × 96000 / 48000 = 24000 frames.
          EXPECT_EQ (written.getNumSamples(), 24000);
          // A silent left side would give a peak near 0, so any peak above 0.3 shows the right
          // side was kept.
          EXPECT_GT (peakOf (written), 0.3);   // the right side's signal, not the silent left
      } },

    { "panned mono resampled",
      [] (ProjectFolder& p)
      {
          auto s = recipe (Signal::panned);
          // The negative difference makes the right side louder, which gives R25 and "_panR25".
          s.panDb = -6.0;
          return std::vector<juce::File> { p.add ("i.wav", s) };
      },
      [] (ScanSettings& s)
      { s.pannedMonoMaxDiffDb = 10.0; s.targetSampleRate = 44100; },
      { "Processed: 001 i.wav -> Panned mono stereo -> Converted to mono, estimated pan R25, L/R diff 6.0 dB" },
      { "Mono Files/i_MONO_panR25.wav" },
      { { "Panned-mono stereo converted", 1 }, { "Files rewritten", 1 } },
      "24bit",
      nullptr },

    { "L/R pair joined at a new rate and depth",
      [] (ProjectFolder& p)
      {
          // Both members have 12000 frames, so no padding is needed. Other.wav is added with the
          // fixture's default recipe.
          const auto pair = p.addLRPair ("Gtr_L.wav", "Gtr_R.wav", 12000, 12000, recipe (Signal::mono));
          // The two pair members take numbers 001 and 002, so Other.wav is 003. This shows the
          // prefix follows each source's position, not the count of outputs.
          return std::vector<juce::File> { pair.first, pair.second, p.add ("Other.wav") };
      },
      [] (ScanSettings& s)
      { s.joinLRMonoPairs = true; s.targetSampleRate = 44100; s.targetBitDepth = 16; s.prefixSequential = true; },
      { "Processed: 001 Gtr_L.wav -> L/R mono pair -> Joined to stereo", "Processed: 003 Other.wav -> Mono -> Resampled/Rewritten" },
      { "Mono Files/003 Other.wav", "Stereo Files/001 Gtr_ST.wav" },
      { { "L/R mono pairs joined", 1 }, { "Files rewritten", 2 } },
      "16bit",
      [] (const juce::File&, const juce::File& out, const RunRecord& r)
      {
          double rate = 0.0;
          int bits = 0;
          const auto joined = readWithJuce (out.getChildFile ("Stereo Files/001 Gtr_ST.wav"), &rate, &bits);
          EXPECT_EQ (rate, 44100.0);
          EXPECT_EQ (bits, 16);
          EXPECT_EQ (joined.getNumChannels(), 2);
          // Each side is resampled from 12000 to 11025 frames.
          EXPECT_EQ (joined.getNumSamples(), 11025);
          // The block reports the left member's own rate and depth.
          EXPECT_EQ (r.lineStartingWith ("Sample Rate: "), "Sample Rate: 48000 | Bit Depth: 24 | Channels: 2 | Duration: 0s");
      } },

    { "bit depth changes are rewrites",
      [] (ProjectFolder& p)
      {
          // Both sources start at 24 bits, so a 16-bit target forces a rewrite even with no other
          // change.
          return std::vector<juce::File> { p.add ("f24.flac", recipe (Signal::mono, 24)), p.add ("w24.wav", recipe (Signal::stereo, 24)) };
      },
      [] (ScanSettings& s)
      { s.targetBitDepth = 16; },
      { "Processed: 001 f24.flac -> Mono -> Rewritten", "Processed: 002 w24.wav -> Stereo -> Rewritten" },
      { "Mono Files/f24.flac", "Stereo Files/w24.wav" },
      { { "Files rewritten", 2 } },
      "16bit",
      [] (const juce::File&, const juce::File& out, const RunRecord& r)
      {
          int bits = 0;
          // Only the bit depth is read back; the returned samples are not needed.
          readWithJuce (out.getChildFile ("Mono Files/f24.flac"), nullptr, &bits);
          EXPECT_EQ (bits, 16);
          readWithJuce (out.getChildFile ("Stereo Files/w24.wav"), nullptr, &bits);
          EXPECT_EQ (bits, 16);
          // The settings line states the target depth with "-bit".
          EXPECT_EQ (r.lineStartingWith ("Target bit depth: "), "Target bit depth: 16-bit");
      } },

    { "32-bit float output",
      [] (ProjectFolder& p)
      { return std::vector<juce::File> { p.add ("a.wav", recipe (Signal::mono, 24)) }; },
      [] (ScanSettings& s)
      { s.targetBitDepth = 32; },
      { "Processed: 001 a.wav -> Mono -> Rewritten" },
      { "Mono Files/a.wav" },
      { { "Files rewritten", 1 } },
      "32bit",
      [] (const juce::File& root, const juce::File& out, const RunRecord&)
      {
          // A 32-bit target is checked with a raw reader, since readWithJuce alone does not show
          // whether the data is float.
          std::unique_ptr<juce::AudioFormatReader> reader (basicFormats().createReaderFor (out.getChildFile ("Mono Files/a.wav")));
          ASSERT_NE (reader, nullptr);
          EXPECT_EQ (reader->bitsPerSample, 32u);
          EXPECT_TRUE (reader->usesFloatingPointData);
          // Float output must keep the 24-bit samples to within 1e-7, below one 24-bit step (about
          // 1.19e-7).
          EXPECT_LT (maxDifference (readWithJuce (out.getChildFile ("Mono Files/a.wav")), 0, readWithJuce (root.getChildFile ("a.wav")), 0), 1e-7);
      } },

    { "six-channel file is skipped",
      [] (ProjectFolder& p)
      {
          // Six channels count as multi-channel, so no output is written and no bit depth is
          // reported ("n/a").
          auto s = recipe (Signal::multiChannel);
          s.numChannels = 6;
          return std::vector<juce::File> { p.add ("j.wav", s) };
      },
      [] (ScanSettings&) {},
      { "Processed: 001 j.wav -> Multi-channel (6) -> Skipped" },
      {},
      { { "Multi-channel skipped", 1 } },
      "n/a",
      [] (const juce::File&, const juce::File&, const RunRecord& r)
      {
          EXPECT_TRUE (r.lineStartingWith ("Sample Rate: ").contains ("| Channels: 6 |"));
          // With no output, lineStartingWith finds no "Output (" line and returns an empty string.
          EXPECT_EQ (r.lineStartingWith ("Output ("), "");
      } },

    { "empty and duplicate files are skipped",
      [] (ProjectFolder& p)
      {
          // k.wav is silent, and m.wav is a byte copy of l.wav. Skipped files still take their
          // number in the sequence.
          return std::vector<juce::File> { p.add ("k.wav", recipe (Signal::silent)), p.add ("l.wav", recipe (Signal::mono)),
                                           p.addCopy ("l.wav", "m.wav") };
      },
      [] (ScanSettings& s)
      { s.skipEmptyAndDup = true; },
      { "Processed: 001 k.wav -> Skipped (empty file, peak <= -90.0 dBFS)", "Processed: 002 l.wav -> Mono -> Copied",
        "Processed: 003 m.wav -> Skipped (duplicate of an already processed file)" },
      { "Mono Files/l.wav" },
      { { "Empty files skipped", 1 }, { "Mono files copied", 1 }, { "Duplicate files skipped", 1 } },
      "24bit",
      nullptr },

    { "empty and duplicate files are copied while skipping is off",
      [] (ProjectFolder& p)
      {
          // With skipping off, the silent file is classed as plain mono, and the duplicate is
          // copied under its own name.
          return std::vector<juce::File> { p.add ("k.wav", recipe (Signal::silent)), p.add ("l.wav", recipe (Signal::mono)),
                                           p.addCopy ("l.wav", "m.wav") };
      },
      [] (ScanSettings&) {},
      { "Processed: 001 k.wav -> Mono -> Copied", "Processed: 002 l.wav -> Mono -> Copied", "Processed: 003 m.wav -> Mono -> Copied" },
      { "Mono Files/k.wav", "Mono Files/l.wav", "Mono Files/m.wav" },
      { { "Mono files copied", 3 } },
      "24bit",
      nullptr },

    { "numbering prefixes in one shared folder",
      [] (ProjectFolder& p)
      {
          // With keepSameFolder, outputs go straight under the output folder with their subfolders
          // mirrored. Numbering runs across all three files.
          return std::vector<juce::File> { p.add ("a.wav", recipe (Signal::mono)), p.add ("Sub/b.wav", recipe (Signal::stereo)),
                                           p.add ("Sub/c.wav", recipe (Signal::dualMono)) };
      },
      [] (ScanSettings& s)
      { s.prefixSequential = true; s.keepSameFolder = true; },
      { "Processed: 001 a.wav -> Mono -> Copied", "Processed: 002 b.wav -> Stereo -> Copied",
        "Processed: 003 c.wav -> Dual mono -> Converted to mono" },
      { "001 a.wav", "Sub/002 b.wav", "Sub/003 c.wav" },
      { { "Mono files copied", 1 }, { "Stereo files copied", 1 }, { "File converted to mono", 1 }, { "Files rewritten", 1 } },
      "24bit",
      [] (const juce::File&, const juce::File& out, const RunRecord&)
      {
          // Neither class folder may be created in this mode.
          EXPECT_FALSE (out.getChildFile ("Mono Files").exists());
          EXPECT_FALSE (out.getChildFile ("Stereo Files").exists());
      } },

    { "a taken name gets _2",
      [] (ProjectFolder& p)
      {
          // Kick.aif is rewritten as Kick.wav first, so the later copy of Kick.wav finds the name
          // taken and becomes Kick_2.wav. Its outputs are 16- and 24-bit, so the summary reads
          // "mixed".
          return std::vector<juce::File> { p.add ("Kick.aif", recipe (Signal::mono, 16)), p.add ("Kick.wav", recipe (Signal::mono)) };
      },
      [] (ScanSettings& s)
      { s.preserveOriginalFormat = false; },
      { "Processed: 001 Kick.aif -> Mono -> Rewritten", "Processed: 002 Kick.wav -> Mono -> Copied" },
      { "Mono Files/Kick.wav", "Mono Files/Kick_2.wav" },
      { { "Files rewritten", 1 }, { "Mono files copied", 1 } },
      "mixed",
      [] (const juce::File& root, const juce::File& out, const RunRecord&)
      {
          // The renamed output is still a byte-identical copy of the source.
          EXPECT_EQ (readBytes (out.getChildFile ("Mono Files/Kick_2.wav")), readBytes (root.getChildFile ("Kick.wav")));
      } },
};

// Joins the per-test project folder with a case parameter. Each case runs in a fresh scratch
// folder.
class ProcessingOutcome : public ProcessingRun, public ::testing::WithParamInterface<OutcomeCase>
{
};
}   // namespace

// Checks the parts that are shared across every case, then runs the case's own check.
TEST_P (ProcessingOutcome, OutputTreeLogAndCounters)
{
    const auto& c = GetParam();
    const auto files = c.makeFiles (project);
    ScanSettings settings;
    c.configure (settings);

    // Goes through the fixture's process, so the log is also compared with the window's lines.
    const auto r = process (files, settings);
    // ASSERT, because the checks below read a record that only a run that ended fills in.
    ASSERT_TRUE (r.ended);
    EXPECT_EQ (r.errorCalls, 0) << r.errorMessage;
    // Exactly one finished call is required before the log, summary and progress are read.
    ASSERT_EQ (r.finishedCalls, 1);
    EXPECT_EQ (r.outputReadyCalls, 1);
    // The output folder is always the scratch folder's "twl" child.
    EXPECT_EQ (r.outputFolder, scratch.path().getChildFile ("twl"));
    EXPECT_TRUE (r.logFile.existsAsFile());
    EXPECT_EQ (r.sourceFiles, (int) files.size());

    EXPECT_EQ (r.processedLines(), c.processed);
    EXPECT_EQ (outputsWithoutLog (r.outputFolder), c.outputs);

    // Outputs written must equal the copied counters plus "Files rewritten". Skips and conversions
    // write no extra file. In the shared-folder case, 1 mono copy + 1 stereo copy + 1 rewrite
    // gives 3.
    int expectedOutputs = 0;

    for (const auto& label : counterLabels)
    {
        const auto found = c.counts.find (label);
        // A counter the case leaves out is expected to be 0.
        const int expected = found != c.counts.end() ? found->second : 0;
        EXPECT_EQ (r.summaryCount (label), expected) << label;

        // Only "Mono files copied" and "Stereo files copied" contain "copied" in lower case, so
        // only those two are added here.
        if (label != "Files rewritten" && label.contains ("copied"))
            expectedOutputs += expected;
    }

    const auto rewritten = c.counts.find ("Files rewritten");
    // Rewrites are added once, after the loop.
    expectedOutputs += rewritten != c.counts.end() ? rewritten->second : 0;
    EXPECT_EQ (r.outputsWritten, expectedOutputs);
    // The summary line is indented by two spaces, and every case states the expected text.
    EXPECT_EQ (r.lineStartingWith ("  Output bitrate: "), "  Output bitrate: " + c.bitDepthText);

    // The end tells the window exactly the failures the summary counts, and nothing else.
    EXPECT_EQ (r.outcome.errors, r.summaryCount ("Errors"));
    EXPECT_FALSE (r.outcome.outputFolderLost);
    EXPECT_FALSE (r.outcome.logIncomplete);

    // Progress at the start of every file's turn.
    ASSERT_EQ (r.progress.size(), files.size());

    for (size_t i = 0; i < files.size(); ++i)
    {
        // done is 1-based: the third of three files reports done 3 and total 3.
        EXPECT_EQ (r.progress[i].done, (int) i + 1);
        EXPECT_EQ (r.progress[i].total, (int) files.size());
        EXPECT_EQ (r.progress[i].fileName, files[i].getFileName());
    }

    // Cases with a null check end after the shared checks.
    if (c.check)
        c.check (scratch.path(), r.outputFolder, r);
}

namespace
{
// GoogleTest parameter names may hold only letters, digits and underscores, and must be unique.
// Other characters are dropped, then spaces become underscores. For example, "a taken name gets
// _2" loses its "_" and becomes "a_taken_name_gets_2", and "L/R pair joined…" starts
// "LR_pair_joined".
std::string caseName (const ::testing::TestParamInfo<OutcomeCase>& param)
{
    const auto name = juce::String (param.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
    return name.replaceCharacter (' ', '_').toStdString();
}
}   // namespace

// Creates one ProcessingOutcome test per entry of outcomeCases, named by caseName.
INSTANTIATE_TEST_SUITE_P (Cases, ProcessingOutcome, ::testing::ValuesIn (outcomeCases), caseName);
