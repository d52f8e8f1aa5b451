/*
 * Support for FUSE file systems written as python3-fusepy scripts. whyNoFuseScript checks that a
 * mount is possible at all, and spawnFusePython starts the interpreter through posix_spawn.
 * ScriptedFuseMount::start records the mount point, spawns the script, then polls
 * /proc/self/mountinfo through isMountPoint until the mount appears, the child exits or 30 s pass.
 * The destructor lazily unmounts and then calls reapFuseChild, which waits for the script's loop
 * to end once its mount is gone. fuseChooserRequests is Python source that scripts splice into
 * their Operations class.
 */
#include "tests/support/ScriptedFuseMount.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport
{
const char* const fusePython = "/usr/bin/python3";

// Each FUSE path is mapped onto the bytes of `self.backing` through latin-1, so any byte in a name
// survives the round trip. Directory listings are decoded the same way.
const char* const fuseChooserRequests = R"PY(    def _full(self, path):
        return self.backing + path.encode("latin-1")
    def access(self, path, amode):
        if not os.access(self._full(path), amode):
            raise FuseOSError(errno.EACCES)
    def getattr(self, path, fh=None):
        st = os.lstat(self._full(path))
        keys = ("st_mode", "st_nlink", "st_size", "st_uid", "st_gid", "st_atime", "st_mtime", "st_ctime")
        return {k: getattr(st, k) for k in keys}
    def readdir(self, path, fh):
        return [".", ".."] + [n.decode("latin-1") for n in os.listdir(self._full(path))]
    def mkdir(self, path, mode):
        os.mkdir(self._full(path), mode)
)PY";

std::string whyNoFuseScript()
{
    if (::geteuid() != 0)
        return "FUSE mounts are made as root here";

    if (::access ("/dev/fuse", R_OK | W_OK) != 0)
        return "/dev/fuse is not available";

    // std::system returns nonzero when the import fails; its error output is sent to /dev/null.
    if (::access (fusePython, X_OK) != 0 || std::system ((std::string (fusePython) + " -c 'import fusepy' 2>/dev/null").c_str()) != 0)
        return "python3-fusepy is not installed";

    return {};
}

pid_t spawnFusePython (std::vector<std::string> args, const std::function<void (posix_spawn_file_actions_t&)>& redirect)
{
    // The interpreter path becomes argv[0]. The char pointers below point into `args`, which stays
    // alive until posix_spawn has returned.
    args.insert (args.begin(), fusePython);
    std::vector<char*> argv;

    for (auto& a : args)
        argv.push_back (a.data());

    // posix_spawn needs argv to end with a null pointer.
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);

    // File actions run in the order they were added, so the caller's redirections come before
    // stdin is set to /dev/null.
    if (redirect)
        redirect (actions);

    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = -1;

    // posix_spawn reports failure as a returned error number, not as -1, so any nonzero result
    // counts as no child.
    if (::posix_spawn (&child, fusePython, &actions, nullptr, argv.data(), environ) != 0)
        child = -1;

    posix_spawn_file_actions_destroy (&actions);
    return child;
}

void reapFuseChild (pid_t child)
{
    if (child <= 0)
        return;

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    // Polls every 10 ms rather than blocking, so a script that never ends cannot hang the test.
    while (::waitpid (child, &status, WNOHANG) != child)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            // After SIGKILL, the blocking waitpid collects the killed child so that no zombie is
            // left.
            return;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

bool isMountPoint (const std::string& path)
{
    // The kernel's table writes a space, tab, line break or backslash in a path as an octal escape
    // ("\040"); a folder with a space in its name is otherwise never found mounted.
    std::string escaped;

    for (const char c : path)
    {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
        {
            char code[5];
            // Example: a space (32) becomes "\040". The buffer holds the backslash, three octal
            // digits and the terminating zero.
            std::snprintf (code, sizeof (code), "\\%03o", (unsigned) (unsigned char) c);
            escaped += code;
        }
        else
        {
            escaped += c;
        }
    }

    std::ifstream table ("/proc/self/mountinfo");
    std::string line;

    while (std::getline (table, line))
    {
        // The fifth field is the mount point.
        std::istringstream fields (line);
        std::string field;

        // A mountinfo line starts with the mount ID, the parent ID, major:minor, the root and then
        // the mount point, so the loop stops with the fifth field in `field`.
        for (int i = 0; i < 5 && fields >> field; ++i)
        {
        }

        if (field == escaped)
            return true;
    }

    return false;
}

ScriptedFuseMount::~ScriptedFuseMount()
{
    // A mount that came up after the wait gave up is taken down too, so none is left behind with
    // its file system gone.
    if (mounted || (child > 0 && isMountPoint (at)))
        ::umount2 (at.c_str(), MNT_DETACH);

    reapFuseChild (child);
}

bool ScriptedFuseMount::start (std::vector<std::string> args, const std::string& mountPoint, bool discardOutput)
{
    // Stored before the check below so whyNot() and the destructor refer to this path. When the
    // folder is already mounted, child stays -1 and mounted stays false, so the destructor neither
    // unmounts nor reaps.
    at = mountPoint;

    // Something already mounted there is not this mount's to wait for or to take down.
    if (isMountPoint (at))
    {
        reason = "the folder is already a mount point";
        return false;
    }

    child = spawnFusePython (std::move (args),
                             [discardOutput] (posix_spawn_file_actions_t& actions)
                             {
                                 if (discardOutput)
                                     posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
                             });

    // When the spawn fails, the loop below does not run and this reason is kept.
    if (child <= 0)
        reason = "the FUSE file system could not be started";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (child > 0 && ! isMountPoint (at) && std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;

        if (::waitpid (child, &status, WNOHANG) == child)
        {
            // Setting child to -1 ends the loop and tells the destructor there is no child left to
            // reap.
            child = -1;
            reason = "the FUSE file system ended at once";
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // Checked once more after the loop, so a mount that appears just as the deadline passes still
    // counts.
    mounted = isMountPoint (at);

    // A reason set earlier (no start, early exit) is kept over this general one.
    if (! mounted && reason.empty())
        reason = "the FUSE mount did not come up";

    return mounted;
}
}   // namespace testsupport
