/*
 * Starts a Python FUSE pass-through file system as a child process, waits for the mount to appear,
 * and removes both when the object is destroyed. The constructor records a reason and returns at
 * the first obstacle, so isMounted stays false and no child is started. Otherwise waitForMount
 * sets mounted and reports any failure. unmount detaches the mount first and only then reaps the
 * child.
 */
#include "tests/support/PassthroughMount.h"

#include "tests/support/ProcessingHarness.h"
#include "tests/support/ScriptedFuseMount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace testsupport
{
namespace
{
// This value is compared with statfs's f_type to tell the mounted file system from the plain
// folder beneath it.
constexpr long fuseSuperMagic = 0x65735546;

bool isFuseMount (const juce::File& folder)
{
    struct statfs info
    {
    };
    // The struct is zero-initialised, and a failing statfs counts as not mounted.
    return ::statfs (folder.getFullPathName().toRawUTF8(), &info) == 0 && info.f_type == fuseSuperMagic;
}

/** Asks `ready` every few milliseconds until it says yes or `seconds` have passed. */
template <typename Ready>
bool waitUntil (Ready&& ready, int seconds)
{
    // A steady clock is used so that wall-clock changes cannot move the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);

    while (! ready())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return true;
}
}   // namespace

PassthroughMount::PassthroughMount (const juce::File& backing, const juce::File& mountAt, Options options)
    : mountPoint (mountAt), logFile (mountAt.getSiblingFile (mountAt.getFileName() + ".log"))
{
    const juce::File script (juce::String (TRIMWELL_TEST_SUPPORT_DIR) + "/passthrough-mount.py");

    reason = whyNoFuseScript();

    // The folders are created only when no earlier reason was found. A failure to create either
    // one stops the mount.
    if (reason.isEmpty() && (! backing.createDirectory().wasOk() || ! mountPoint.createDirectory().wasOk()))
        reason = "the folders for the mount cannot be made";

    if (reason.isNotEmpty())
        return;

    std::vector<std::string> args { script.getFullPathName().toStdString(), backing.getFullPathName().toStdString(),
                                    mountPoint.getFullPathName().toStdString() };

    if (! options.inodeNumbersPerName)
        args.push_back ("--use-ino");

    if (! options.hardLinks)
        args.push_back ("--no-links");

    child = spawnFusePython (args,
                             [this] (posix_spawn_file_actions_t& actions)
                             {
                                 // In the child, stdout is opened on the log (truncated on each
                                 // run) and stderr is duplicated onto it. This lets waitForMount
                                 // quote the file system's own messages.
                                 posix_spawn_file_actions_addopen (&actions, 1, logFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC,
                                                                   0644);
                                 posix_spawn_file_actions_adddup2 (&actions, 1, 2);
                             });

    if (child > 0)
        mounted = waitForMount();
    else
        reason = "the FUSE file system could not be started";
}

PassthroughMount::~PassthroughMount()
{
    unmount();
}

bool PassthroughMount::waitForMount()
{
    int status = 0;
    bool exited = false;
    const bool up = waitUntil ([&]
                               {
        // WNOHANG polls without blocking. A child that exits before the mount appears ends the
        // wait at once instead of after 30 s.
        exited = ::waitpid (child, &status, WNOHANG) == child;
        return exited || isFuseMount (mountPoint); },
                               30);

    if (up && ! exited)
        return true;

    // An exited child was already reaped by waitpid, so child is cleared to keep unmount from
    // waiting on it again.
    if (exited)
        child = -1;

    reason = "the FUSE mount did not come up: " + logFile.loadFileAsString().trim();
    return false;
}

void PassthroughMount::unmount()
{
    if (mounted)
        ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);

    // mounted is cleared whatever umount2 returned, so a second call leaves the mount alone.
    mounted = false;

    if (child <= 0)
        return;

    // Unmounted, the file system's loop ends and the child exits by itself; one that does not is
    // ended.
    reapFuseChild (child);
    child = -1;
}

bool PassthroughMount::waitForHiddenFilesToGo() const
{
    return waitUntil ([this]
                      {
        // Only the last path component is tested. everyFileBelow includes hidden files, which is
        // where these names stand.
        for (const auto& path : everyFileBelow (mountPoint))
            if (path.fromLastOccurrenceOf ("/", false, false).startsWith (".fuse_hidden"))
                return false;

        return true; },
                      30);
}
}   // namespace testsupport
