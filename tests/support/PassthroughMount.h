#pragma once

// A FUSE file system over a folder, for the tests of publishing on mounts that refuse what local
// disks allow.

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace testsupport
{
/** Mounts tests/support/passthrough-mount.py (libfuse 2 through python3-fusepy) over `backing`
    at `mountPoint` for as long as the object lives; the file system runs in a child process of
    its own, in the foreground, so its threads never wait on the test's. The mount refuses
    renameat2's RENAME_NOREPLACE, as every libfuse 2 file system does.

    Needs root and /dev/fuse: where either is missing, or the mount does not come up, isMounted()
    is false and whyNot() says why (for GTEST_SKIP). The destructor unmounts (lazily, so a test
    that failed with files still open cannot keep it) and waits for the child.
*/
class PassthroughMount
{
public:
    struct Options
    {
        bool inodeNumbersPerName = true;   ///< libfuse's default; false passes use_ino
        bool hardLinks = true;             ///< false: link() fails with EPERM
    };

    PassthroughMount (const juce::File& backing, const juce::File& mountPoint, Options options);
    ~PassthroughMount();

    bool isMounted() const noexcept { return mounted; }
    const juce::String& whyNot() const noexcept { return reason; }

    /** Waits (at most 30 s) until no file that libfuse hides while it is still open
        (".fuse_hidden" + digits) is left below the mount point; such a file goes once the kernel
        has told the file system that the last descriptor was closed, which comes after close()
        has returned. False when one is still there at the deadline.
    */
    bool waitForHiddenFilesToGo() const;

private:
    bool waitForMount();
    void unmount();

    juce::File mountPoint;
    juce::File logFile;
    pid_t child = -1;
    bool mounted = false;
    juce::String reason;

    JUCE_DECLARE_NON_COPYABLE (PassthroughMount)
};
}   // namespace testsupport
