// Showing a folder in the file manager: xdg-open gets the path as one argument, exactly as it
// is, no shell ever sees it, and the child is reaped. A stub xdg-open first on PATH records
// what it was given.

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/platform/DescriptorLimit.h"
#include "tests/support/TestSupport.h"
#include "uikit/RevealInFileManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
bool waitUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (10);
    }
    return true;
}

/** Children of this process that have ended but were not reaped. */
int zombieChildren()
{
    int count = 0;
    for (auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        // /proc/<pid>/stat: pid (comm) state ppid ...; comm may hold blanks, so read after ')'.
        auto stat = entry.getChildFile ("stat").loadFileAsString();
        auto rest = stat.fromLastOccurrenceOf (")", false, false).trim();
        auto fields = juce::StringArray::fromTokens (rest, " ", "");
        if (fields.size() > 1 && fields[0] == "Z" && fields[1].getIntValue() == (int) getpid())
            ++count;
    }
    return count;
}

/** Puts a stub xdg-open first on PATH for the life of the object; it writes its arguments,
    NUL-separated, to `record` (complete once the file exists).
*/
struct StubOpener
{
    explicit StubOpener (const juce::File& folder, int exitCode = 0)
        : record (folder.getChildFile ("record")), oldPath (std::getenv ("PATH"))
    {
        auto bin = folder.getChildFile ("bin");
        bin.createDirectory();
        auto script = bin.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\n"
                                "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '"
                                    + record.getFullPathName() + ".part'\n"
                                                                 "mv '"
                                    + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n"
                                                                                                         "exit "
                                    + juce::String (exitCode) + "\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~StubOpener() { setenv ("PATH", oldPath.toRawUTF8(), 1); }

    juce::StringArray arguments() const
    {
        juce::MemoryBlock bytes;
        record.loadFileAsData (bytes);
        juce::StringArray args;
        auto* p = static_cast<const char*> (bytes.getData());
        for (size_t start = 0, i = 0; i < bytes.getSize(); ++i)
            if (p[i] == 0)
            {
                args.add (juce::String::fromUTF8 (p + start, (int) (i - start)));
                start = i + 1;
            }
        return args;
    }

    juce::File record;
    juce::String oldPath;
};
}   // namespace

TEST (RevealInFileManager, PassesTheFolderVerbatimAndRunsNothingElse)
{
    testsupport::ScratchFolder scratch;
    const auto marker = scratch.path().getChildFile ("marker");

    // A shell would run in the working folder: make that the scratch folder.
    const auto oldWorkingFolder = juce::File::getCurrentWorkingDirectory();
    scratch.path().setAsCurrentWorkingDirectory();

    // Shell syntax, quotes, blanks at both ends and non-ASCII letters: all are just a name.
    const juce::String tricky[] = {
        "a\"$(touch marker)\"b",
        "`touch marker`; echo x",
        " Drum Takes \xc3\xa9t\xc3\xa9 ",
        "-n",
    };

    for (auto& name : tricky)
    {
        SCOPED_TRACE (name);
        testsupport::ScratchFolder stubFolder;
        StubOpener stub (stubFolder.path());

        auto folder = scratch.path().getChildFile (name);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (folder.isDirectory());
        ASSERT_EQ (folder.getFileName(), name);

        ASSERT_TRUE (revealInFileManager (folder));
        ASSERT_TRUE (waitUntil ([&]
                                { return stub.record.existsAsFile(); },
                                30000));
        EXPECT_EQ (stub.arguments(), juce::StringArray (folder.getFullPathName()));
        EXPECT_FALSE (marker.exists());
    }

    oldWorkingFolder.setAsCurrentWorkingDirectory();

    // Every stub has been reaped: none is left as a zombie.
    EXPECT_TRUE (waitUntil ([]
                            { return zombieChildren() == 0; },
                            30000))
        << zombieChildren() << " zombies";
}

TEST (RevealInFileManager, FailuresDoNothing)
{
    testsupport::ScratchFolder scratch;

    {
        StubOpener stub (scratch.path());

        // Not a folder, or no folder at all: xdg-open is not started.
        auto file = scratch.path().getChildFile ("file.txt");
        file.replaceWithText ("x");
        EXPECT_FALSE (revealInFileManager (file));
        EXPECT_FALSE (revealInFileManager (scratch.path().getChildFile ("gone")));
        EXPECT_FALSE (revealInFileManager (juce::File()));
        juce::Thread::sleep (200);
        EXPECT_FALSE (stub.record.exists());
    }

    // No xdg-open anywhere on PATH.
    const juce::String oldPath (std::getenv ("PATH"));
    setenv ("PATH", scratch.path().getChildFile ("empty").getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (revealInFileManager (scratch.path()));
    setenv ("PATH", oldPath.toRawUTF8(), 1);
}

TEST (RevealInFileManager, AnOpenerThatFailsIsReportedWithItsStatus)
{
    // xdg-open ends with 3 when no file manager is set up; 1 and 4 are its other failures; 0 is
    // success. A killed one failed too. The report comes from the reaping thread.
    struct Case
    {
        const char* name;
        const char* body;
        bool reported;
        int exitStatus;   // when reported and not killed
    };

    const Case cases[] = {
        { "shown", "exit 0", false, 0 },
        { "no method available", "echo 'xdg-open: no method available for opening' >&2; exit 3", true, 3 },
        { "syntax", "exit 1", true, 1 },
        { "action failed", "exit 4", true, 4 },
        { "killed", "kill -9 $$", true, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testsupport::ScratchFolder scratch;
        const auto bin = scratch / "bin";
        ASSERT_TRUE (bin.createDirectory().wasOk());
        const auto script = scratch / "bin/xdg-open";
        const auto ended = scratch / "ended";
        ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\n: > '" + ended.getFullPathName() + "'\n" + c.body + "\n", false, false, "\n"));
        ASSERT_TRUE (script.setExecutePermission (true));

        const juce::String oldPath (std::getenv ("PATH"));
        setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

        std::atomic<int> reports { 0 };
        std::atomic<int> status { 0 };
        const bool started = revealInFileManager (scratch.path(), [&] (int waitStatus)
                                                  {
            status = waitStatus;
            ++reports; });
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        ASSERT_TRUE (started);

        // The child has ended and been reaped once no zombie of it is left.
        ASSERT_TRUE (waitUntil ([&]
                                { return ended.exists() && zombieChildren() == 0 && (! c.reported || reports > 0); },
                                30000));
        juce::Thread::sleep (100);

        EXPECT_EQ (reports.load(), c.reported ? 1 : 0);

        if (c.reported && c.exitStatus >= 0)
        {
            EXPECT_TRUE (WIFEXITED (status.load()));
            EXPECT_EQ (WEXITSTATUS (status.load()), c.exitStatus);
        }
        else if (c.reported)
        {
            EXPECT_TRUE (WIFSIGNALED (status.load()));
        }
    }
}

//==============================================================================
namespace
{
const char* const limitRecordVariable = "TRIMWELL_OPENER_LIMIT_RECORD";

rlimit currentLimit()
{
    rlimit now {};
    ::getrlimit (RLIMIT_NOFILE, &now);
    return now;
}
}   // namespace

// Run by the test below in a process of its own, started with a soft limit of 256 on open files:
// while a run holds the limit raised, the opener is started; its stub writes the limits it got.
TEST (RevealInFileManager, DISABLED_OpenWhileTheLimitIsRaised)
{
    const char* record = std::getenv (limitRecordVariable);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (descriptorLimitAtStartup().rlim_cur, 256u);

    testsupport::ScratchFolder scratch;
    const auto bin = scratch / "bin";
    ASSERT_TRUE (bin.createDirectory().wasOk());
    const auto script = scratch / "bin/xdg-open";
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\necho \"$(ulimit -S -n) $(ulimit -H -n)\" > '" + juce::String (record) + ".part'\nmv '"
                                             + juce::String (record) + ".part' '" + juce::String (record) + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));
    setenv ("PATH", (bin.getFullPathName() + ":" + juce::String (std::getenv ("PATH"))).toRawUTF8(), 1);

    {
        DescriptorLimitRaise raise;
        EXPECT_GT (raise.take(), 256u);
        ASSERT_TRUE (revealInFileManager (scratch.path()));
        ASSERT_TRUE (waitUntil ([&]
                                { return juce::File (record).existsAsFile(); },
                                30000));
    }

    EXPECT_EQ (currentLimit().rlim_cur, 256u);
}

TEST (RevealInFileManager, TheOpenerGetsTheLimitTheProgramStartedWith)
{
    // The program starts with a soft limit of 256; a run raises it for a while (to the hard
    // limit); the file manager started meanwhile must not keep the raise, nor anything it starts.
    const auto hard = currentLimit().rlim_max;

    if (hard != RLIM_INFINITY && hard < 512)
        GTEST_SKIP() << "the hard limit leaves no room to raise a soft one of 256";

    testsupport::ScratchFolder scratch;
    const auto record = scratch / "limits";
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto command = "ulimit -S -n 256 && " + juce::String (limitRecordVariable) + "=" + record.getFullPathName().quoted ('\'')
                         + " " + self.getFullPathName().quoted ('\'')
                         + " --gtest_also_run_disabled_tests --gtest_filter=RevealInFileManager.DISABLED_OpenWhileTheLimitIsRaised"
                         + " > " + (scratch / "child.txt").getFullPathName().quoted ('\'') + " 2>&1";

    ASSERT_EQ (testsupport::runCommand (command), 0) << (scratch / "child.txt").loadFileAsString();
    const auto hardText = hard == RLIM_INFINITY ? juce::String ("unlimited") : juce::String ((juce::uint64) hard);
    EXPECT_EQ (record.loadFileAsString().trim(), "256 " + hardText);
}
