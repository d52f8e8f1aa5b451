// The folders a run makes, and the process's limit on open files: a folder removed and made anew
// in the place of one of the run's receives nothing, whether the run still holds it open or knows
// it by its birth marks, and where it could know it by neither the run makes no folder at all; the
// soft limit is raised only while a run needs more than it allows and given back after, also when
// two runs share the raise.

#include "engine/platform/DescriptorLimit.h"
#include "engine/platform/MadeFolders.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/ProjectFolderFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

using namespace testsupport;

namespace
{
const juce::String subfolderLost = "Error: a folder in the output folder was moved, deleted or replaced during the run";

rlim_t softLimit()
{
    rlimit now {};
    ::getrlimit (RLIMIT_NOFILE, &now);
    return now.rlim_cur;
}

/** Sets the soft limit to `soft` for the life of the object (false from `applied` when the hard
    limit does not leave room above it to raise into), then puts back what was there.
*/
struct SoftLimitForTest
{
    explicit SoftLimitForTest (rlim_t soft)
    {
        ::getrlimit (RLIMIT_NOFILE, &before);
        auto low = before;
        low.rlim_cur = soft;
        applied = before.rlim_max >= 2 * soft && ::setrlimit (RLIMIT_NOFILE, &low) == 0;
    }

    ~SoftLimitForTest() { ::setrlimit (RLIMIT_NOFILE, &before); }

    rlimit before {};
    bool applied = false;
};

ino_t inodeOf (const juce::File& f)
{
    struct stat info
    {
    };
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}

/** The test hooks of MadeFolders, set for the life of the object. */
struct MadeFoldersHooks
{
    MadeFoldersHooks (int heldOpenLimit, bool marksIgnored)
    {
        MadeFolders::setHeldOpenLimitForTests (heldOpenLimit);
        MadeFolders::setBirthMarksIgnoredForTests (marksIgnored);
    }

    ~MadeFoldersHooks()
    {
        MadeFolders::setHeldOpenLimitForTests (-1);
        MadeFolders::setBirthMarksIgnoredForTests (false);
    }
};
}   // namespace

//==============================================================================
TEST (MadeFolders, AFolderRemovedOrMadeAnewMidRunReceivesNothing)
{
    // Three takes go to twl/A. Before the second one's turn another program removes the first
    // output and the folder, and (but in the first case) makes a folder of its own at that place
    // with a file in it, at the removed folder's inode number where the file system gives it out
    // again (ext4 does, at once). With one folder held open (the output folder), A is known by its
    // birth marks; ignoring them, by nothing, and then it is never made.
    struct Case
    {
        const char* name;
        int heldOpenLimit;   // -1: as the run chooses
        bool marksIgnored;
        bool madeAnew;
        juce::StringArray decisions;
        juce::String error;
        juce::StringArray left;   // what twl/A holds afterwards (nothing: it does not exist)
    };

    const juce::StringArray firstOnly { "Copied", "Copy FAILED", "Copy FAILED" };
    const juce::StringArray none { "Copy FAILED", "Copy FAILED", "Copy FAILED" };
    const Case cases[] = {
        { "removed", -1, false, false, firstOnly, subfolderLost, {} },
        { "made anew, held open", -1, true, true, firstOnly, subfolderLost, { "theirs.txt" } },
        { "made anew, known by birth marks", 1, false, true, firstOnly, subfolderLost, { "theirs.txt" } },
        { "never made without birth marks", 1, true, true, none, "Error: " + MadeFolders::cannotTellReason(), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const MadeFoldersHooks hooks (c.heldOpenLimit, c.marksIgnored);
        ScratchFolder scratch;
        ProjectFolder project (scratch / "Target");
        const std::vector<juce::File> sources { project.add ("A/1.wav"), project.add ("A/2.wav"), project.add ("A/3.wav") };
        const auto folder = project.file ("twl/A");
        bool sameNumber = false;

        RunHooks runHooks;
        runHooks.onProgress = [&] (ScanThread&, int done)
        {
            if (done != 2 || ! folder.isDirectory())
                return;

            const auto number = inodeOf (folder);
            ASSERT_TRUE (folder.getChildFile ("1.wav").deleteFile());
            ASSERT_EQ (::rmdir (folder.getFullPathName().toRawUTF8()), 0);

            if (! c.madeAnew)
                return;

            // A few tries for the old number: a file system may give out another first.
            for (int i = 0; i < 20 && ! sameNumber; ++i)
            {
                ASSERT_EQ (::mkdir (folder.getFullPathName().toRawUTF8(), 0777), 0);
                sameNumber = inodeOf (folder) == number;

                if (! sameNumber)
                {
                    ASSERT_EQ (::rmdir (folder.getFullPathName().toRawUTF8()), 0);
                }
            }

            if (! sameNumber)
            {
                ASSERT_EQ (::mkdir (folder.getFullPathName().toRawUTF8(), 0777), 0);
            }

            ASSERT_TRUE (folder.getChildFile ("theirs.txt").replaceWithText ("another program's"));
        };

        ScanSettings settings;
        settings.keepSameFolder = true;
        settings.detectDupEmpty = false;
        const auto r = runProcessing (project.root(), sources, settings, runHooks);
        ASSERT_TRUE (r.ended);

        juce::StringArray expected;
        for (int i = 0; i < 3; ++i)
            expected.add ("Processed: 00" + juce::String (i + 1) + " " + juce::String (i + 1) + ".wav -> Mono -> " + c.decisions[i]);

        EXPECT_EQ (r.processedLines(), expected);
        EXPECT_EQ (r.lineStartingWith ("Error: "), c.error);
        EXPECT_EQ (folder.isDirectory() ? listFilesBelow (folder) : juce::StringArray(), c.left);

        if (c.madeAnew && c.decisions[0] == "Copied" && ! sameNumber)
            std::cout << "note: this file system gave the folder made anew another number\n";
    }
}

TEST (MadeFolders, TheLimitIsRaisedOnlyWhileARunNeedsItAndGivenBackAfter)
{
    // Under a soft limit of 128 a run may hold 64 folders open. A tree of three folders needs no
    // raise; one of a hundred does, while it runs. Either way the limit is 128 again afterwards,
    // and every output is published.
    struct Case
    {
        int folders;
        bool raised;
    };

    for (const auto& c : { Case { 3, false }, Case { 100, true } })
    {
        SCOPED_TRACE (juce::String (c.folders) + " folders");
        const SoftLimitForTest limit (128);

        if (! limit.applied)
            GTEST_SKIP() << "the hard limit leaves no room to raise the soft one";

        ScratchFolder scratch;
        ProjectFolder project (scratch.path());
        std::vector<juce::File> sources;
        AudioFileRecipe tiny;
        tiny.seconds = 0.001;

        for (int i = 0; i < c.folders; ++i)
            sources.push_back (project.add ("F" + juce::String (i).paddedLeft ('0', 3) + "/t.wav", tiny));

        std::optional<rlim_t> duringTheRun;
        RunHooks hooks;
        hooks.onProgress = [&] (ScanThread&, int done)
        {
            if (done == c.folders)
                duringTheRun = softLimit();
        };

        ScanSettings settings;
        settings.detectDupEmpty = false;
        const auto r = runProcessing (scratch.path(), sources, settings, hooks);
        ASSERT_TRUE (r.ended);
        EXPECT_EQ (r.summaryCount ("Errors"), 0);
        EXPECT_EQ (r.outputsWritten, c.folders);

        ASSERT_TRUE (duringTheRun.has_value());
        EXPECT_EQ (*duringTheRun > 128, c.raised) << *duringTheRun;
        EXPECT_EQ (softLimit(), 128u);
    }
}

TEST (DescriptorLimit, ARaiseSharedByTwoRunsIsGivenBackWhenTheLastEnds)
{
    const SoftLimitForTest limit (128);

    if (! limit.applied)
        GTEST_SKIP() << "the hard limit leaves no room to raise the soft one";

    {
        auto first = std::make_unique<DescriptorLimitRaise>();
        DescriptorLimitRaise second;

        EXPECT_GT (first->take(), 128u);
        EXPECT_GT (softLimit(), 128u);
        EXPECT_EQ (unraisedDescriptorLimit(), 128u);   // what a run that starts now budgets by

        second.take();
        first.reset();
        EXPECT_GT (softLimit(), 128u) << "given back while a run still needs it";
    }

    EXPECT_EQ (softLimit(), 128u);
    EXPECT_EQ (unraisedDescriptorLimit(), 128u);

    // A limit that something else changed meanwhile is not ours to set back.
    {
        DescriptorLimitRaise raise;
        raise.take();
        rlimit other {};
        ::getrlimit (RLIMIT_NOFILE, &other);
        other.rlim_cur = 200;
        ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &other), 0);
    }

    EXPECT_EQ (softLimit(), 200u);
}
