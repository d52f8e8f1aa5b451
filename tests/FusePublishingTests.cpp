// Runs on FUSE mounts that refuse what local disks allow: renameat2's RENAME_NOREPLACE (every
// libfuse 2 file system), inode numbers that stay the same across hard links (libfuse gives each
// name its own unless use_ino is set), and hard links at all. Every output is still published,
// byte for byte as on the local disk, a name taken at the last moment is still never replaced, and
// bytes changed after the checks are never published.

#include "engine/platform/HeldFolder.h"
#include "tests/support/PassthroughMount.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/PublishingFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
struct MountCase
{
    const char* name;
    PassthroughMount::Options options;
};

const MountCase mountCases[] = {
    { "inode numbers per name", { true, true } },
    { "inode numbers per name, no hard links", { true, false } },
    { "the disk's own inode numbers", { false, true } },
};

ScanSettings everyKindSettings()
{
    ScanSettings settings;
    settings.targetSampleRate = 48000;
    settings.joinLRMonoPairs = true;
    return settings;
}

std::vector<juce::File> filesBelow (const juce::File& root, const std::vector<juce::String>& relativePaths)
{
    std::vector<juce::File> files;

    for (const auto& path : relativePaths)
        files.push_back (joinPathLiterally (root, path));

    return files;
}

/** Every output of a run (its log aside) with its bytes, by relative path. */
std::map<juce::String, juce::MemoryBlock> outputsOf (const RunRecord& r)
{
    std::map<juce::String, juce::MemoryBlock> outputs;

    for (const auto& relative : everyFileBelow (r.outputFolder))
        if (joinPathLiterally (r.outputFolder, relative) != r.logFile)
            outputs[relative] = readBytes (joinPathLiterally (r.outputFolder, relative));

    return outputs;
}

/** A mount of a fresh backing folder, or the reason it cannot be had. */
struct MountFixture
{
    explicit MountFixture (const MountCase& c)
        : mount (scratch / "backing", scratch / "mount", c.options)
    {
    }

    juce::File mounted (const juce::String& relative) const { return scratch / ("mount/" + relative); }
    juce::File backing (const juce::String& relative) const { return scratch / ("backing/" + relative); }

    ScratchFolder scratch;
    PassthroughMount mount;
};
}   // namespace

//==============================================================================
TEST (FusePublishing, EveryOutputIsPublishedAsOnTheLocalDisk)
{
    ScratchFolder local;
    ProjectFolder project (local / "Project");
    const auto sources = addEveryKindOfSource (project);
    const auto onDisk = runProcessing (project.root(), filesBelow (project.root(), sources), everyKindSettings());
    ASSERT_TRUE (onDisk.ended);
    ASSERT_EQ (onDisk.summaryCount ("Errors"), 0);
    const auto expected = outputsOf (onDisk);
    ASSERT_EQ ((int) expected.size(), onDisk.outputsWritten);
    ASSERT_EQ (onDisk.outputsWritten, 7) << onDisk.processedLines().joinIntoString ("\n");

    for (const auto& c : mountCases)
    {
        SCOPED_TRACE (c.name);
        MountFixture fixture (c);

        if (! fixture.mount.isMounted())
            GTEST_SKIP() << fixture.mount.whyNot();

        // The same sources, byte for byte, reached through the mount.
        ASSERT_EQ (runCommand ("cp -a --no-target-directory " + project.root().getFullPathName().quoted ('\'') + " "
                               + fixture.backing ("Project").getFullPathName().quoted ('\'')),
                   0);
        fixture.backing ("Project/twl").deleteRecursively();
        const auto root = fixture.mounted ("Project");

        const auto r = runProcessing (root, filesBelow (root, sources), everyKindSettings());

        ASSERT_TRUE (r.ended);
        EXPECT_EQ (r.lineStartingWith ("Error: "), "");
        EXPECT_EQ (r.summaryCount ("Errors"), 0);
        EXPECT_EQ (r.outputsWritten, onDisk.outputsWritten);
        EXPECT_EQ (r.processedLines(), onDisk.processedLines());
        EXPECT_TRUE (outputsOf (r) == expected);
        EXPECT_TRUE (fixture.mount.waitForHiddenFilesToGo());
        EXPECT_EQ (temporaryFilesBelow (r.outputFolder), juce::StringArray());
    }
}

TEST (FusePublishing, ANameTakenAtTheLastMomentIsNeverReplaced)
{
    // Right before each publish another program puts its own file at the output's name. The
    // kernel refuses the rename that never replaces with EEXIST before it asks the file system,
    // and a link fails the same way: the name is left alone.
    for (const auto& c : mountCases)
    {
        SCOPED_TRACE (c.name);
        MountFixture fixture (c);

        if (! fixture.mount.isMounted())
            GTEST_SKIP() << fixture.mount.whyNot();

        ProjectFolder project (fixture.mounted ("Project"));
        AudioFileRecipe dual, sixteen;
        dual.signal = Signal::dualMono;
        sixteen.bitsPerSample = 16;
        const std::vector<juce::File> files { project.add ("a.wav"), project.add ("b.wav", dual), project.add ("c.wav", sixteen) };
        ScanSettings settings;
        settings.targetBitDepth = 24;

        juce::StringArray taken;
        setBeforePublishHook ([&] (const juce::File& folder, const juce::String& name)
                              {
            const auto at = childFileLiterally (folder, name);
            EXPECT_TRUE (at.replaceWithText ("someone else's file"));
            taken.add (at.getFullPathName());
            return 0; });

        const auto r = runProcessing (project.root(), files, settings);
        setBeforePublishHook ({});

        ASSERT_TRUE (r.ended);
        EXPECT_EQ (r.processedLines(), (juce::StringArray { "Processed: 001 a.wav -> Mono -> Copy FAILED",
                                                            "Processed: 002 b.wav -> Dual mono -> Conversion FAILED",
                                                            "Processed: 003 c.wav -> Mono -> Rewrite FAILED" }));
        EXPECT_EQ (r.lineStartingWith ("Error: "), "Error: a file of that name already exists");
        EXPECT_EQ (r.summaryCount ("Errors"), 3);
        ASSERT_EQ (taken.size(), 3);

        for (const auto& path : taken)
            EXPECT_EQ (juce::File (path).loadFileAsString(), "someone else's file") << path;

        EXPECT_TRUE (fixture.mount.waitForHiddenFilesToGo());
        EXPECT_EQ (temporaryFilesBelow (r.outputFolder), juce::StringArray());
    }
}

namespace
{
/** The mounts on which a publish comes to its last way: the rename that never replaces is
    refused, and a link of the held file cannot be used (it reads as another file, or there are
    no links), so the name is looked at and the temporary file renamed.
*/
const MountCase lastWayMounts[] = { mountCases[0], mountCases[1] };

/** Three files made each way a run makes outputs: a copy, a conversion and a rewrite. */
struct ThreeFiles
{
    explicit ThreeFiles (const juce::File& root)
        : project (root)
    {
        AudioFileRecipe dual, sixteen;
        dual.signal = Signal::dualMono;
        sixteen.bitsPerSample = 16;
        files = { project.add ("a.wav"), project.add ("b.wav", dual), project.add ("c.wav", sixteen) };
        settings.targetBitDepth = 24;
    }

    void expectEveryFileFailedWith (const RunRecord& r, const juce::String& reason) const
    {
        EXPECT_EQ (r.processedLines(), (juce::StringArray { "Processed: 001 a.wav -> Mono -> Copy FAILED",
                                                            "Processed: 002 b.wav -> Dual mono -> Conversion FAILED",
                                                            "Processed: 003 c.wav -> Mono -> Rewrite FAILED" }));
        EXPECT_EQ (r.lineStartingWith ("Error: "), "Error: " + reason);
        EXPECT_EQ (r.summaryCount ("Errors"), 3);
    }

    ProjectFolder project;
    std::vector<juce::File> files;
    ScanSettings settings;
};
}   // namespace

TEST (FusePublishing, ANameTakenAfterTheRefusedRenameIsNeverReplaced)
{
    // The name is free when the rename that never replaces is refused; another program takes it
    // right after, before the look that the plain rename relies on. The look finds it, and the
    // run leaves it alone.
    for (const auto& c : lastWayMounts)
    {
        SCOPED_TRACE (c.name);
        MountFixture fixture (c);

        if (! fixture.mount.isMounted())
            GTEST_SKIP() << fixture.mount.whyNot();

        ThreeFiles three (fixture.mounted ("Project"));
        juce::StringArray taken;
        setPublishStepHook ([&] (PublishStep step, const juce::File& folder, const juce::String& name)
                            {
            if (step != PublishStep::beforeLastLook)
                return;

            const auto at = childFileLiterally (folder, name);
            EXPECT_TRUE (at.replaceWithText ("someone else's file"));
            taken.add (at.getFullPathName()); });

        const auto r = runProcessing (three.project.root(), three.files, three.settings);
        setPublishStepHook ({});

        ASSERT_TRUE (r.ended);
        three.expectEveryFileFailedWith (r, "a file of that name already exists");
        ASSERT_EQ (taken.size(), 3);

        for (const auto& path : taken)
            EXPECT_EQ (juce::File (path).loadFileAsString(), "someone else's file") << path;

        EXPECT_TRUE (fixture.mount.waitForHiddenFilesToGo());
        EXPECT_EQ (temporaryFilesBelow (r.outputFolder), juce::StringArray());
    }
}

TEST (FusePublishing, ATemporaryTruncatedBeforeItsPublishIsNeverPublished)
{
    // Another program truncates each temporary file by its name right before the publish, or
    // truncates the output right after the rename gave it its name. Every file fails; no output
    // name is left taken, and no temporary file stays. A change before the rename is caught
    // before anything takes the name.
    for (const auto& c : lastWayMounts)
    {
        for (const bool afterTheMove : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (afterTheMove ? ", after the move" : ", before the publish"));
            MountFixture fixture (c);

            if (! fixture.mount.isMounted())
                GTEST_SKIP() << fixture.mount.whyNot();

            ThreeFiles three (fixture.mounted ("Project"));
            int truncated = 0, moves = 0;
            setBeforePublishHook ([&] (const juce::File& folder, const juce::String&)
                                  {
                if (! afterTheMove)
                    truncated += truncateTemporariesIn (folder);

                return 0; });
            setPublishStepHook ([&] (PublishStep step, const juce::File& folder, const juce::String& name)
                                {
                if (step != PublishStep::afterMove)
                    return;

                ++moves;

                if (afterTheMove)
                    truncated += ::truncate (childFileLiterally (folder, name).getFullPathName().toRawUTF8(), 0) == 0 ? 1 : 0; });

            const auto r = runProcessing (three.project.root(), three.files, three.settings);
            setBeforePublishHook ({});
            setPublishStepHook ({});

            ASSERT_TRUE (r.ended);
            three.expectEveryFileFailedWith (r, "the output's temporary file was changed by another program");
            EXPECT_EQ (truncated, 3);
            EXPECT_EQ (moves, afterTheMove ? 3 : 0);
            EXPECT_TRUE (fixture.mount.waitForHiddenFilesToGo());
            EXPECT_EQ (everyFileBelow (r.outputFolder), juce::StringArray (r.logFile.getFileName()));
        }
    }
}
