/*
 * Tests for findLRPairs, which takes a list of audio files and a root folder and returns a scan of
 * left/right mono pairs plus warnings for pairs it skipped. Each test writes sine-wave fixtures
 * into a fresh ScratchFolder, runs the finder and compares the result as text. Table-driven cases
 * cover naming and file contents. Single tests cover truncated files, missing files, files outside
 * the root and a stop request on the calling thread.
 */
#include "engine/LRPairFinder.h"

#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using testsupport::ScratchFolder;

// One audio file of a fixture folder.
struct FixtureFile
{
    // May hold subfolders, such as "Drums/Kick L.wav". The defaults give a mono 16-bit file of
    // 4800 samples, which is 100 ms at 48000 Hz, so a brace list that names only a path gets this
    // file.
    const char* path;   // relative to the folder
    int channels = 1;
    int sampleRate = 48000;
    int bits = 16;
    int length = 4800;
};

// Writes each recipe as a 440 Hz sine at amplitude 0.5. A failed write is only a non-fatal
// expectation tagged with the path, and the file is still pushed, so the result stays
// index-aligned with the recipes.
std::vector<juce::File> writeFiles (const ScratchFolder& dir, const std::vector<FixtureFile>& recipes)
{
    std::vector<juce::File> files;

    for (const auto& recipe : recipes)
    {
        const auto file = dir / recipe.path;
        const auto signal = testsupport::makeSine (recipe.channels, recipe.length, recipe.sampleRate, 440.0, 0.5f);
        EXPECT_TRUE (testsupport::writeAudioFile (file, signal, recipe.sampleRate, recipe.bits)) << recipe.path;
        files.push_back (file);
    }

    return files;
}

// Builds one "left + right = base @index" line per pair, with both paths made relative to root,
// joined by newlines. An empty scan gives an empty string, which is what the "" entries in the
// naming table expect.
juce::String describePairs (const LRPairScan& scan, const juce::File& root)
{
    juce::StringArray lines;

    for (const auto& pair : scan.pairs)
        lines.add (pair.left.getRelativePathFrom (root) + " + " + pair.right.getRelativePathFrom (root)
                   + " = " + pair.baseName + " @" + juce::String (pair.fileIndex));

    return lines.joinIntoString ("\n");
}

//==================================================================================================
// Which names pair: markers, letter case, folders, extensions, bare markers, ambiguity. The files
// are identical mono files, so only the names decide.
struct NamingCase
{
    const char* label;
    // Listed order matters, because the @index values and the ordering case depend on where each
    // file sits in this list.
    std::vector<const char*> files;   // in list order
    // In the cases below, @index is the left member's position in the list. "Organ L.wav" sits
    // second, so it gives @1, and "Alpha L.wav" sits fifth, so it gives @4.
    const char* pairs;                // "left + right = base @index" lines
    // Expected warnings in order. The last case shows that B sorts before Y even though Y comes
    // first in the list.
    std::vector<const char*> warnings;
};

const NamingCase namingCases[] = {
    { "space marker", { "Piano L.wav", "Piano R.wav" }, "Piano L.wav + Piano R.wav = Piano @0", {} },
    { "underscore marker", { "Bass_L.wav", "Bass_R.wav" }, "Bass_L.wav + Bass_R.wav = Bass @0", {} },
    { "hyphen marker", { "Keys-L.wav", "Keys-R.wav" }, "Keys-L.wav + Keys-R.wav = Keys @0", {} },
    { "dot marker", { "Pad.L.wav", "Pad.R.wav" }, "Pad.L.wav + Pad.R.wav = Pad @0", {} },
    { "bare markers on both sides", { "GuitarL.wav", "GuitarR.wav" }, "GuitarL.wav + GuitarR.wav = Guitar @0", {} },
    { "right listed first", { "Organ R.wav", "Organ L.wav" }, "Organ L.wav + Organ R.wav = Organ @1", {} },
    { "white space around the base is trimmed", { " Choir  L .wav", "Choir R.wav" }, " Choir  L .wav + Choir R.wav = Choir @0", {} },
    { "case ignored; base keeps the last member's case", { "Piano_l.wav", "piano_R.WAV" }, "Piano_l.wav + piano_R.WAV = piano @0", {} },
    { "different separators still pair", { "Sax L.wav", "Sax_R.wav" }, "Sax L.wav + Sax_R.wav = Sax @0", {} },
    { "different extensions do not pair", { "Piano L.wav", "Piano R.aif" }, "", {} },
    { "same names in two folders do not pair", { "A/Piano L.wav", "B/Piano R.wav" }, "", {} },
    { "a name that is only the marker", { "L.wav", "R.wav" }, "", {} },
    { "a left file alone", { "Solo L.wav", "Solo.wav" }, "", {} },
    { "bare marker on one side only", { "GuitarL.wav", "Guitar R.wav" }, "", { "L/R pair skipped, bare L/R suffix must be used on both sides: GuitarL.wav + Guitar R.wav" } },
    { "two left files for one base", { "Vox L.wav", "Vox R.wav", "Vox_L.wav" }, "", { "L/R pair skipped, ambiguous duplicate side: Vox L.wav + Vox R.wav" } },
    { "two right files for one base", { "Vox L.wav", "Vox R.wav", "Vox-R.wav" }, "", { "L/R pair skipped, ambiguous duplicate side: Vox L.wav + Vox R.wav" } },
    { "pairs ordered by list index, warnings by folder and base",
      { "Zed L.wav", "Zed R.wav", "YL.wav", "Y R.wav", "Alpha L.wav", "Alpha R.wav", "BL.wav", "B R.wav" },
      "Zed L.wav + Zed R.wav = Zed @0\nAlpha L.wav + Alpha R.wav = Alpha @4",
      { "L/R pair skipped, bare L/R suffix must be used on both sides: BL.wav + B R.wav",
        "L/R pair skipped, bare L/R suffix must be used on both sides: YL.wav + Y R.wav" } },
};

// Every case gets its own folder, so no files leak between cases. The final false makes warnings
// name bare file names rather than root-relative paths, as the unreadable-member test shows.
TEST (LRPairFinder, NamesDecideWhichFilesFormAPair)
{
    for (const auto& c : namingCases)
    {
        SCOPED_TRACE (c.label);
        ScratchFolder dir;
        std::vector<FixtureFile> recipes;

        for (auto* path : c.files)
            recipes.push_back ({ path });

        const auto files = writeFiles (dir, recipes);
        const auto scan = findLRPairs (testsupport::basicFormats(), files, dir.path(), false);

        EXPECT_EQ (describePairs (scan, dir.path()), juce::String (c.pairs));
        // ASSERT returns from the whole test on a size mismatch, so the indexed loop below never
        // reads past either vector and the remaining cases are skipped.
        ASSERT_EQ (scan.warnings.size(), c.warnings.size());

        for (size_t i = 0; i < c.warnings.size(); ++i)
            EXPECT_EQ (scan.warnings[i], juce::String (c.warnings[i]));
    }
}

TEST (LRPairFinder, EmptyListGivesEmptyScan)
{
    // An empty list with a default root must yield nothing, even with relative naming switched on.
    const auto scan = findLRPairs (testsupport::basicFormats(), {}, juce::File(), true);
    EXPECT_TRUE (scan.pairs.empty());
    EXPECT_TRUE (scan.warnings.empty());
}

//==================================================================================================
// What the two files hold: channels, rates, FLAC depths, lengths.
struct ContentCase
{
    const char* label;
    // Positional brace initialisation fills path, channels, sampleRate, bits and length in that
    // order, so { "K L.wav", 2 } is a stereo file.
    FixtureFile left, right;
    const char* warning;   // "" when the files pair
};

// The tolerance is 10 ms of samples at the shared rate. At 48000 Hz that is 480 samples, so 48480
// against 48000 pairs while 48481 is rejected. At 44100 Hz it is 441 samples, and 44542 - 44100 =
// 442 is rejected. Two empty members are rejected with the length warning even though their
// lengths are equal. Bit depths must match only for FLAC.
const ContentCase contentCases[] = {
    { "stereo left member", { "K L.wav", 2 }, { "K R.wav" }, "L/R pair skipped, both files must be mono: K L.wav + K R.wav" },
    { "stereo right member", { "K L.wav" }, { "K R.wav", 2 }, "L/R pair skipped, both files must be mono: K L.wav + K R.wav" },
    { "44.1 kHz against 48 kHz", { "K L.wav", 1, 44100 }, { "K R.wav", 1, 48000 }, "L/R pair skipped, sample rates do not match: K L.wav + K R.wav" },
    { "16-bit FLAC with 24-bit FLAC", { "K L.flac", 1, 48000, 16 }, { "K R.flac", 1, 48000, 24 }, "L/R pair skipped, FLAC bit depths do not match: K L.flac + K R.flac" },
    { "16-bit WAV with 24-bit WAV", { "K L.wav", 1, 48000, 16 }, { "K R.wav", 1, 48000, 24 }, "" },
    { "same FLAC depths", { "K L.flac", 1, 48000, 24 }, { "K R.flac", 1, 48000, 24 }, "" },
    { "right longer by 10 ms", { "K L.wav", 1, 48000, 16, 48000 }, { "K R.wav", 1, 48000, 16, 48480 }, "" },
    { "left longer by 10 ms", { "K L.wav", 1, 48000, 16, 48480 }, { "K R.wav", 1, 48000, 16, 48000 }, "" },
    { "right longer by 10 ms and one sample", { "K L.wav", 1, 48000, 16, 48000 }, { "K R.wav", 1, 48000, 16, 48481 }, "L/R pair skipped, lengths differ by more than 10 ms: K L.wav + K R.wav" },
    { "44.1 kHz tolerance is 441 samples", { "K L.wav", 1, 44100, 16, 44100 }, { "K R.wav", 1, 44100, 16, 44542 }, "L/R pair skipped, lengths differ by more than 10 ms: K L.wav + K R.wav" },
    { "empty members", { "K L.wav", 1, 48000, 16, 0 }, { "K R.wav", 1, 48000, 16, 0 }, "L/R pair skipped, lengths differ by more than 10 ms: K L.wav + K R.wav" },
};

TEST (LRPairFinder, MembersMustBeMonoAtOneRateAndNearlyOneLength)
{
    for (const auto& c : contentCases)
    {
        SCOPED_TRACE (c.label);
        ScratchFolder dir;
        const auto files = writeFiles (dir, { c.left, c.right });
        const auto scan = findLRPairs (testsupport::basicFormats(), files, dir.path(), false);

        // A non-empty warning means exactly one warning and no pair. Otherwise the single pair's
        // fields are checked.
        if (juce::String (c.warning).isNotEmpty())
        {
            EXPECT_TRUE (scan.pairs.empty());
            ASSERT_EQ (scan.warnings.size(), 1u);
            EXPECT_EQ (scan.warnings[0], juce::String (c.warning));
            continue;
        }

        EXPECT_TRUE (scan.warnings.empty());
        ASSERT_EQ (scan.pairs.size(), 1u);
        const auto& pair = scan.pairs[0];
        EXPECT_EQ (pair.left, files[0]);
        EXPECT_EQ (pair.right, files[1]);
        EXPECT_EQ (pair.baseName, "K");
        EXPECT_EQ (pair.fileIndex, 0);
        EXPECT_EQ (pair.sampleRate, c.left.sampleRate);
        // In the mixed 16/24-bit WAV case this expects the left member's depth, 16.
        EXPECT_EQ (pair.bitsPerSample, c.left.bits);
        // The pair reports the longer length and the absolute difference. In the 48480 against
        // 48000 case these are 48480 and 480, with lengthsDiffer true.
        EXPECT_EQ (pair.length, std::max (c.left.length, c.right.length));
        EXPECT_EQ (pair.lengthDifference, std::abs (c.left.length - c.right.length));
        EXPECT_EQ (pair.lengthsDiffer, c.left.length != c.right.length);
    }
}

TEST (LRPairFinder, UnreadableMemberRejectsThePair)
{
    ScratchFolder dir;
    auto files = writeFiles (dir, { { "Drums/Kick L.wav" }, { "Drums/Kick R.wav" } });

    // Cut into the audio data: the header now promises more than the file holds.
    ASSERT_TRUE (files[1].replaceWithData (testsupport::readBytes (files[1]).getData(), (size_t) (files[1].getSize() - 100)));

    // Run with true, the warning names root-relative paths. The same files run with false give
    // bare names.
    const auto relative = findLRPairs (testsupport::basicFormats(), files, dir.path(), true);
    EXPECT_TRUE (relative.pairs.empty());
    ASSERT_EQ (relative.warnings.size(), 1u);
    EXPECT_EQ (relative.warnings[0], "L/R pair skipped, could not read both files: Drums/Kick L.wav + Drums/Kick R.wav");

    const auto bare = findLRPairs (testsupport::basicFormats(), files, dir.path(), false);
    ASSERT_EQ (bare.warnings.size(), 1u);
    EXPECT_EQ (bare.warnings[0], "L/R pair skipped, could not read both files: Kick L.wav + Kick R.wav");
}

TEST (LRPairFinder, MissingListedFileLeavesTheGroupOneSided)
{
    ScratchFolder dir;
    auto files = writeFiles (dir, { { "Kick L.wav" } });
    // The name match finds only one readable side, so the group is dropped silently rather than
    // warned about.
    files.push_back (dir / "Kick R.wav");   // listed, but not on disk

    const auto scan = findLRPairs (testsupport::basicFormats(), files, dir.path(), false);
    EXPECT_TRUE (scan.pairs.empty());
    EXPECT_TRUE (scan.warnings.empty());
}

TEST (LRPairFinder, FilesOutsideTheRootAreNeverOpened)
{
    // A good pair, but listed with a root they do not lie below: no pair and no warning, since
    // neither file may be read. Names that getChildFile would have read as paths pair as names.
    ScratchFolder dir;
    const auto outside = writeFiles (dir, { { "elsewhere/Kick L.wav" }, { "elsewhere/Kick R.wav" } });
    // The root is a sibling of "elsewhere", so neither file lies below it.
    const auto scan = findLRPairs (testsupport::basicFormats(), outside, dir / "song", true);
    EXPECT_TRUE (scan.pairs.empty());
    EXPECT_TRUE (scan.warnings.empty());

    // The "~" pair is good and must pair by name. The "a\b" right member is stereo, so the mono
    // warning proves both of those files were opened and read.
    const auto odd = writeFiles (dir, { { "song/~/~ L.wav" }, { "song/~/~ R.wav" }, { "song/a\\b L.wav" }, { "song/a\\b R.wav", 2 } });
    const auto found = findLRPairs (testsupport::basicFormats(), odd, dir / "song", true);
    ASSERT_EQ (found.pairs.size(), 1u);
    EXPECT_EQ (found.pairs[0].left, odd[0]);
    EXPECT_EQ (found.pairs[0].baseName, "~");
    ASSERT_EQ (found.warnings.size(), 1u);
    EXPECT_EQ (found.warnings[0], "L/R pair skipped, both files must be mono: a\\b L.wav + a\\b R.wav");
}

// A stop request on the calling thread makes the readers fail; that shows as a rejected pair.
TEST (LRPairFinder, CancelShowsAsUnreadablePair)
{
    ScratchFolder dir;
    const auto files = writeFiles (dir, { { "Kick L.wav" }, { "Kick R.wav" } });

    // Runs the finder on its own thread so that a stop request can be raised on that thread before
    // the scan starts.
    struct Finder : juce::Thread
    {
        Finder (const std::vector<juce::File>& f, const juce::File& r)
            : juce::Thread ("pair finder test"), files (f), root (r) {}

        void run() override
        {
            // Raised before the call, so the readers see the request from their first read, and
            // every read of both files fails.
            signalThreadShouldExit();
            scan = findLRPairs (testsupport::basicFormats(), files, root, false);
            done = true;
        }

        std::vector<juce::File> files;
        juce::File root;
        LRPairScan scan;
        // Atomic because it is written on the finder thread and read here after the join.
        std::atomic<bool> done { false };
    };

    Finder finder (files, dir.path());
    ASSERT_TRUE (finder.startThread());
    // The 30-second limit keeps a hung scan from blocking the test run forever. A timeout fails
    // the test before the scan is inspected.
    ASSERT_TRUE (finder.waitForThreadToExit (30000));
    ASSERT_TRUE (finder.done);
    EXPECT_TRUE (finder.scan.pairs.empty());
    ASSERT_EQ (finder.scan.warnings.size(), 1u);
    EXPECT_EQ (finder.scan.warnings[0], "L/R pair skipped, could not read both files: Kick L.wav + Kick R.wav");
}
}   // namespace
