// A chooser whose helper threads cannot start: memory that runs out at any allocation of a start
// (this program takes in the replaced operator new, so that the k-th allocation of the test's own
// thread fails from an armed point), and a thread the system will not give (no address space left
// for its stack). Nothing throws out of the chooser, no callback comes from what did not start, and
// the chooser says in its window why it cannot read the folder.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/gui/support/Artefacts.h"
#include "tests/gui/support/MouseDriving.h"
#include "tests/support/TestSupport.h"
#include "tests/support/alloc/FailingAllocations.h"
#include "uikit/ChooserAsker.h"
#include "uikit/ChooserFolderReader.h"
#include "uikit/LiteralChooserDialog.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <new>

namespace
{
const bool standalone = mouseDriving::runAsStandaloneApplication();

using mouseDriving::pumpUntil;

/** Runs `body` with the k-th allocation of this thread failing; true when that allocation came. */
template <typename Body>
bool withKthAllocationFailing (long long k, Body&& body)
{
    testsupport::armFailureOnThisThread (k);
    body();
    return testsupport::disarmFailureOnThisThread();
}

/** No thread can be started while it lives: every new thread asks for a stack larger than any
    the C library keeps from ended threads, and the address space left is too small for it.
*/
struct NoRoomForAThread
{
    NoRoomForAThread()
    {
        pthread_getattr_default_np (&attrBefore);
        pthread_attr_t huge;
        pthread_attr_init (&huge);
        pthread_attr_setstacksize (&huge, (size_t) 1 << 30);
        pthread_setattr_default_np (&huge);
        pthread_attr_destroy (&huge);

        getrlimit (RLIMIT_AS, &before);
        long pages = 0;
        std::ifstream ("/proc/self/statm") >> pages;
        const auto used = (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE);
        rlimit tight = before;
        // Room for small allocations from memory already mapped, none for an 8 MiB stack.
        tight.rlim_cur = used + 2 * 1024 * 1024;
        active = setrlimit (RLIMIT_AS, &tight) == 0;
    }
    ~NoRoomForAThread()
    {
        setrlimit (RLIMIT_AS, &before);
        pthread_setattr_default_np (&attrBefore);
        pthread_attr_destroy (&attrBefore);
    }

    pthread_attr_t attrBefore {};
    rlimit before {};
    bool active = false;
};

bool waitForThreadsToEnd()
{
    return pumpUntil ([]
                      { return ChooserFolderReader::threadsRunning() == 0 && ChooserAsker::threadsRunning() == 0; },
                      20000);
}
}   // namespace

//==================================================================================================
TEST (ChooserStartFailure, EveryAllocationOfAStartThatFailsLeavesAWordAndNoCallback)
{
    testsupport::ScratchFolder scratch;
    ASSERT_TRUE (childFileLiterally (scratch.path(), "Drums").createDirectory());

    // The reader and the asker alone: each allocation of their start fails in turn, until a start
    // needs no more. A failed start says so, and nothing ever calls back.
    int readerFailures = 0, askerFailures = 0;
    for (long long k = 1;; ++k)
    {
        int calls = 0;
        std::unique_ptr<ChooserFolderReader> reader;
        const bool failed = withKthAllocationFailing (k, [&]
                                                      {
            try
            {
                reader = std::make_unique<ChooserFolderReader> (
                    scratch.path(), ChooserListingRules {}, [&] (std::vector<ChooserEntry>, std::vector<size_t>) { ++calls; },
                    [&] (int) { ++calls; });
            }
            catch (const std::bad_alloc&)
            {
                // Only the object itself, or its callbacks' copies, may be refused before it exists.
                reader.reset();
            } });
        if (! failed)
        {
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->startError(), 0);
            EXPECT_TRUE (pumpUntil ([&]
                                    { return calls == 2; }))
                << "a start that did not fail reads the folder";
            break;
        }
        if (reader != nullptr && reader->startError() != 0)
        {
            ++readerFailures;
            EXPECT_EQ (reader->startError(), ENOMEM) << "allocation " << k;
        }
        ASSERT_TRUE (waitForThreadsToEnd());
        mouseDriving::handlePostedMessages();
        EXPECT_EQ (calls, 0) << "allocation " << k;
        ASSERT_LT (k, 1000);
    }
    for (long long k = 1;; ++k)
    {
        std::unique_ptr<ChooserAsker> asker;
        const bool failed = withKthAllocationFailing (k, [&]
                                                      {
            try
            {
                asker = std::make_unique<ChooserAsker>();
            }
            catch (const std::bad_alloc&)
            {
                asker.reset();
            } });
        if (! failed)
            break;
        if (asker != nullptr)
        {
            ++askerFailures;
            EXPECT_EQ (asker->startError(), ENOMEM);
            EXPECT_FALSE (asker->isBusy());
        }
        ASSERT_LT (k, 1000);
    }
    EXPECT_GE (readerFailures, 1) << "a failure inside the start was met";
    EXPECT_GE (askerFailures, 1);
    EXPECT_TRUE (waitForThreadsToEnd());

    // In a chooser: a read again whose start runs out of memory says so in the window, and the
    // chooser reads the folder when asked again.
    using Flags = juce::FileBrowserComponent;
    LiteralChooserDialog dialog ("Choose project root", Flags::openMode | Flags::canSelectDirectories, scratch.path(), "*", false);
    dialog.centreWithDefaultSize();
    dialog.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! dialog.isBusy(); }));
    int said = 0;
    for (long long k = 1; k < 1000; ++k)
    {
        const bool failed = withKthAllocationFailing (k, [&]
                                                      { dialog.getBrowser().refresh(); });
        if (! failed)
            break;
        if (auto* notice = dialog.getNotice())
        {
            ++said;
            EXPECT_EQ (notice->getTitle(), "Cannot open this folder");
            EXPECT_EQ (notice->getMessage(), "The chooser could not start reading the folder \"" + scratch.path().getFileName()
                                                 + "\": there is not enough memory. Close it and try again.");
            if (said == 1)
            {
                EXPECT_TRUE (testsupport::saveArtefact (dialog.createComponentSnapshot (dialog.getLocalBounds()), "chooser-cannot-start.png"));
            }
            notice->getButton (0).triggerClick();
            ASSERT_TRUE (pumpUntil ([&]
                                    { return dialog.getNotice() == nullptr; }));
        }
        ASSERT_TRUE (pumpUntil ([&]
                                { return ! dialog.isBusy(); }));
    }
    EXPECT_GE (said, 1);
    dialog.getBrowser().refresh();
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! dialog.isBusy(); }));
    EXPECT_EQ (dialog.getBrowser().getFileList().getEntries().size(), 1u);
}

TEST (ChooserStartFailure, AThreadTheSystemWillNotGiveIsSaidAndCallsNothingBack)
{
    testsupport::ScratchFolder scratch;
    int calls = 0;
    std::unique_ptr<ChooserFolderReader> reader;
    std::unique_ptr<ChooserAsker> asker;
    {
        NoRoomForAThread noRoom;
        if (! noRoom.active)
            GTEST_SKIP() << "the address space cannot be limited here";
        reader = std::make_unique<ChooserFolderReader> (
            scratch.path(), ChooserListingRules {}, [&] (std::vector<ChooserEntry>, std::vector<size_t>)
            { ++calls; },
            [&] (int)
            { ++calls; });
        asker = std::make_unique<ChooserAsker>();
    }
    EXPECT_NE (reader->startError(), 0);
    EXPECT_NE (asker->startError(), 0);
    asker->ask<int> (
        "", []
        { return 1; },
        [&] (std::optional<int>)
        { ++calls; });
    mouseDriving::handlePostedMessages();
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (ChooserFolderReader::threadsRunning(), 0);
    EXPECT_EQ (ChooserAsker::threadsRunning(), 0);
}
