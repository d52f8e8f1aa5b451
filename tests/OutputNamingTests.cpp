#include "engine/OutputNaming.h"
#include "engine/platform/OutputLeftovers.h"
#include "tests/support/TestSupport.h"

#include <unistd.h>

using testsupport::ScratchFolder;

TEST (OutputNaming, MirrorsTheSourceTreeBelowTheOutputFolder)
{
    const juce::File target ("/projects/song");
    const juce::File output ("/projects/song/twl/Mono Files");

    EXPECT_EQ (mirrorIntoFolder (target, output, target.getChildFile ("Drums/Kick.wav")),
               output.getChildFile ("Drums/Kick.wav"));
    EXPECT_EQ (mirrorIntoFolder (target, output, target.getChildFile ("Bass.aif")),
               output.getChildFile ("Bass.aif"));
}

TEST (OutputNaming, NumberedNamesAndExtensions)
{
    const juce::File kick ("/out/Drums/Kick.wav");

    struct Case
    {
        int index;
        bool prefix;
        const char* expected;
    };
    for (auto c : { Case { 0, true, "001 Kick.wav" }, Case { 41, true, "042 Kick.wav" },
                    Case { 998, true, "999 Kick.wav" }, Case { 999, true, "1000 Kick.wav" },
                    Case { 5, false, "Kick.wav" } })
    {
        const auto named = makeNumberedName (kick, c.index, c.prefix);
        EXPECT_EQ (named.getFileName(), juce::String (c.expected)) << c.index;
        EXPECT_EQ (named.getParentDirectory(), kick.getParentDirectory());
    }

    EXPECT_EQ (chooseOutputExtension (juce::File ("/a/Take.AIF"), true), ".aif");
    EXPECT_EQ (chooseOutputExtension (juce::File ("/a/Take.AIF"), false), ".wav");
    EXPECT_EQ (chooseOutputExtension (juce::File ("/a/Take.flac"), true), ".flac");
}

TEST (OutputNaming, OutputPathsNeverCollideWithDiskOrEarlierClaims)
{
    ScratchFolder dir;
    std::unordered_set<juce::String> claimed;

    // Names that differ only in letter case collide within one run.
    EXPECT_EQ (makeOutputPath (dir / "a/Kick.wav", false, claimed), dir / "a/Kick.wav");
    EXPECT_EQ (makeOutputPath (dir / "a/kick.WAV", false, claimed), dir / "a/kick_2.wav");
    EXPECT_EQ (makeOutputPath (dir / "a/KICK.wav", false, claimed), dir / "a/KICK_3.wav");

    // Preserving keeps the candidate's extension, lower-cased; converting gives ".wav".
    EXPECT_EQ (makeOutputPath (dir / "Take.AIF", true, claimed), dir / "Take.aif");
    EXPECT_EQ (makeOutputPath (dir / "Take.flac", false, claimed), dir / "Take.wav");

    // A file or a folder on disk takes the name; the numbering skips both.
    ASSERT_TRUE ((dir / "Vox.wav").replaceWithText ("x"));
    ASSERT_TRUE ((dir / "Vox_2.wav").createDirectory());
    EXPECT_EQ (makeOutputPath (dir / "Vox.wav", false, claimed), dir / "Vox_3.wav");

    // A path on disk is never claimed: once it is gone, it can be handed out.
    EXPECT_EQ (claimed.count ((dir / "Vox.wav").getFullPathName().toLowerCase()), 0u);
    ASSERT_TRUE ((dir / "Vox.wav").deleteFile());
    EXPECT_EQ (makeOutputPath (dir / "Vox.wav", false, claimed), dir / "Vox.wav");
    EXPECT_EQ (makeOutputPath (dir / "Vox.wav", false, claimed), dir / "Vox_4.wav");
}

TEST (OutputNaming, UniquePathsLookOnlyAtFilesOnDisk)
{
    ScratchFolder dir;

    // A folder of that name counts as free here (unlike makeOutputPath).
    ASSERT_TRUE ((dir / "Pad.wav").createDirectory());
    EXPECT_EQ (makeUniquePath (dir / "Pad.wav"), dir / "Pad.wav");

    ASSERT_TRUE ((dir / "Bass.wav").replaceWithText ("x"));
    ASSERT_TRUE ((dir / "Bass_2.wav").replaceWithText ("x"));
    EXPECT_EQ (makeUniquePath (dir / "Bass.wav"), dir / "Bass_3.wav");
    EXPECT_EQ (makeUniquePath (dir / "Free.wav"), dir / "Free.wav");
}

TEST (OutputNaming, UniquePathFallsBackToItselfWhenEveryNumberIsTaken)
{
    ScratchFolder dir;
    ASSERT_TRUE ((dir / "x.wav").replaceWithText (""));

    for (int i = 2; i <= 99999; ++i)
        ASSERT_TRUE ((dir / ("x_" + juce::String (i) + ".wav")).create().wasOk());

    EXPECT_EQ (makeUniquePath (dir / "x.wav"), dir / "x.wav");
}

TEST (OutputNaming, PannedMonoNames)
{
    ScratchFolder dir;

    EXPECT_EQ (makePannedMonoName (dir / "Vox.wav", true, 25), dir / "Vox_MONO_panL25.wav");
    EXPECT_EQ (makePannedMonoName (dir / "Gtr.aif", false, 100), dir / "Gtr_MONO_panR100.aif");
    EXPECT_EQ (makePannedMonoName (dir / "003 Vox.wav", true, 7), dir / "003 Vox_MONO_panL7.wav");

    ASSERT_TRUE ((dir / "Vox_MONO_panL25.wav").replaceWithText ("x"));
    EXPECT_EQ (makePannedMonoName (dir / "Vox.wav", true, 25), dir / "Vox_MONO_panL25_2.wav");
}

TEST (OutputNaming, RecordsOnlyRealBitDepths)
{
    std::vector<int> depths;
    recordOutputBitDepth (depths, 24);
    recordOutputBitDepth (depths, 0);
    recordOutputBitDepth (depths, -1);
    recordOutputBitDepth (depths, 16);
    EXPECT_EQ (depths, (std::vector<int> { 24, 16 }));
}

TEST (OutputNaming, DuringARunNamesAreJudgedInTheHeldFolderWithoutFollowingLinks)
{
    // A dangling link takes its name as a file does (a publish could never pass it), and a folder
    // swapped for a link to another place is not looked into: no output can be made there, so
    // nothing found through the link takes a name.
    ScratchFolder dir;
    const auto out = dir / "twl";
    const auto at = [&out] (const juce::String& relative)
    { return joinPathLiterally (out, relative); };
    const auto claim = OutputFolderClaim::createNew (out);
    ASSERT_NE (claim, nullptr);
    ASSERT_TRUE (claim->createFolderBelow (at ("Mono")));   // the run's own, as outputs need it
    ASSERT_TRUE ((dir / "Elsewhere/Kick.wav").create());
    ASSERT_EQ (::symlink ((dir / "nowhere").getFullPathName().toRawUTF8(), at ("Mono/Snare.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ((dir / "Elsewhere").getFullPathName().toRawUTF8(), at ("Linked").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (at ("Mono/Pad.wav").createDirectory().wasOk());

    // Without a run, the path is looked at as it stands: the dangling link leads nowhere.
    std::unordered_set<juce::String> unclaimed;
    EXPECT_EQ (makeOutputPath (at ("Mono/Snare.wav"), true, unclaimed), at ("Mono/Snare.wav"));

    const OutputFolderClaim::PublishScope publishing (*claim);
    std::unordered_set<juce::String> claimed;

    EXPECT_EQ (makeOutputPath (at ("Mono/Snare.wav"), true, claimed), at ("Mono/Snare_2.wav"));
    EXPECT_EQ (makeUniquePath (at ("Mono/Snare.wav")), at ("Mono/Snare_2.wav"));
    EXPECT_EQ (makeOutputPath (at ("Mono/Pad.wav"), true, claimed), at ("Mono/Pad_2.wav"));
    EXPECT_EQ (makeUniquePath (at ("Mono/Pad.wav")), at ("Mono/Pad.wav"));
    EXPECT_EQ (makeOutputPath (at ("Linked/Kick.wav"), true, claimed), at ("Linked/Kick.wav"));
    EXPECT_EQ (makeUniquePath (at ("Linked/Kick.wav")), at ("Linked/Kick.wav"));
    EXPECT_EQ (makeOutputPath (at ("New/Kick.wav"), true, claimed), at ("New/Kick.wav"));
    EXPECT_FALSE (at ("New").exists());   // judging a name creates nothing
}
