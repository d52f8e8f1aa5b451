#pragma once

// FUSE file systems written as python3-fusepy scripts, run in a child process of their own: the
// pieces every such mount of the tests and the benchmarks needs, and a mount that is nothing more.

#include <spawn.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport
{
/** Debian's own interpreter: python3-fusepy is installed for it, not for any other on the PATH. */
extern const char* const fusePython;

/** The requests a folder chooser makes, passed through to the folder at `self.backing`: method
    definitions for the body of a fusepy Operations class (indented for it). A script adds how each
    request waits (its __call__) and mounts the class. */
extern const char* const fuseChooserRequests;

/** Why no FUSE script can be mounted here (not root, no /dev/fuse, no python3-fusepy); empty when
    one can. */
std::string whyNoFuseScript();

/** Starts fusePython with `args` (the script first), its input from /dev/null; `redirect` may add
    more file actions (where its output goes). -1 when it cannot be started. */
pid_t spawnFusePython (std::vector<std::string> args, const std::function<void (posix_spawn_file_actions_t&)>& redirect = {});

/** Waits until `child` has ended, up to 30 s after which it is killed: an unmounted file system's
    loop ends by itself. */
void reapFuseChild (pid_t child);

/** True when `path` stands in the kernel's mount table (asking the mount itself could wait on it). */
bool isMountPoint (const std::string& path);

/** A FUSE script started by start(), mounted at its mount point until the object goes: then it is
    unmounted (lazily) and its child waited for. */
class ScriptedFuseMount
{
public:
    ScriptedFuseMount() = default;
    ~ScriptedFuseMount();

    /** Runs the script (`args`: the script and its arguments) and waits up to 30 s for
        `mountPoint` to be mounted; output to /dev/null when `discardOutput`. False, with
        whyNot(), when it does not come up. */
    bool start (std::vector<std::string> args, const std::string& mountPoint, bool discardOutput);

    bool isMounted() const noexcept { return mounted; }
    const std::string& whyNot() const noexcept { return reason; }

private:
    std::string at, reason;
    pid_t child = -1;
    bool mounted = false;

    ScriptedFuseMount (const ScriptedFuseMount&) = delete;
    ScriptedFuseMount& operator= (const ScriptedFuseMount&) = delete;
};
}   // namespace testsupport
