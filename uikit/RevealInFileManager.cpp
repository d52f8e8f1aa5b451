#include "uikit/RevealInFileManager.h"

#include "engine/platform/DescriptorLimit.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
/** Where a program of this name may be, in the order execvp would try them: each folder of PATH
    (an empty entry is the working folder), or the system's default path when PATH is unset.
*/
std::vector<std::string> candidatesOnPath (const std::string& program)
{
    const char* path = std::getenv ("PATH");
    const std::string folders = path != nullptr ? path : "/bin:/usr/bin";
    std::vector<std::string> candidates;
    size_t from = 0;

    for (;;)
    {
        const auto colon = folders.find (':', from);
        auto folder = folders.substr (from, colon == std::string::npos ? std::string::npos : colon - from);
        candidates.push_back ((folder.empty() ? std::string (".") : folder) + "/" + program);

        if (colon == std::string::npos)
            return candidates;

        from = colon + 1;
    }
}

bool isExecutableFile (const std::string& path)
{
    struct stat info
    {
    };

    return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (path.c_str(), X_OK) == 0;
}

/** Starts the first of `candidates` that can be run, with `argv`, under the limit on open files
    that this process started with (a run may have raised the process's own for a while; no child
    is to keep that). Returns the child's id, or -1 when none could be started.
*/
pid_t startWithStartupLimit (const std::vector<std::string>& candidates, char* const argv[])
{
    // Everything the child needs is made here: between fork and exec only async-signal-safe calls.
    auto limit = descriptorLimitAtStartup();
    rlimit now {};

    if (::getrlimit (RLIMIT_NOFILE, &now) == 0 && (limit.rlim_max > now.rlim_max || limit.rlim_cur > now.rlim_max))
    {
        limit.rlim_max = now.rlim_max;
        limit.rlim_cur = std::min (limit.rlim_cur, now.rlim_max);
    }

    // The child writes its errno here when no exec succeeds; a successful exec closes it unwritten.
    int report[2];

    if (::pipe2 (report, O_CLOEXEC) != 0)
        return -1;

    const pid_t pid = ::fork();

    if (pid == 0)
    {
        ::close (report[0]);
        ::setrlimit (RLIMIT_NOFILE, &limit);
        int error = ENOENT;

        for (const auto& candidate : candidates)
        {
            ::execve (candidate.c_str(), argv, environ);

            // As execvp: a candidate that is missing or may not be run gives way to the next.
            if (errno != ENOENT && errno != EACCES && errno != ENOTDIR)
            {
                error = errno;
                break;
            }

            error = errno;
        }

        [[maybe_unused]] const auto written = ::write (report[1], &error, sizeof (error));
        ::_exit (127);
    }

    ::close (report[1]);

    if (pid < 0)
    {
        ::close (report[0]);
        return -1;
    }

    int childError = 0;
    ssize_t got = 0;

    while ((got = ::read (report[0], &childError, sizeof (childError))) < 0 && errno == EINTR)
    {
    }

    ::close (report[0]);

    if (got == 0)
        return pid;

    // Nothing was started: the child is reaped here, at once.
    while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
    {
    }

    return -1;
}
}   // namespace

bool revealInFileManager (const juce::File& folder, std::function<void (int waitStatus)> onOpenerFailed)
{
    if (! folder.isDirectory())
        return false;

    // An absolute path starts with "/", so xdg-open never takes it for an option.
    const std::string path = folder.getFullPathName().toStdString();
    std::string program = "xdg-open";
    char* argv[] = { program.data(), const_cast<char*> (path.c_str()), nullptr };

    std::vector<std::string> candidates;

    for (auto& candidate : candidatesOnPath (program))
        if (isExecutableFile (candidate))
            candidates.push_back (std::move (candidate));

    if (candidates.empty())
        return false;

    const pid_t pid = startWithStartupLimit (candidates, argv);

    if (pid < 0)
        return false;

    // xdg-open may wait for the file manager; the caller must not.
    std::thread ([pid, onFailed = std::move (onOpenerFailed)]
                 {
                     int status = 0;
                     pid_t reaped = -1;
                     while ((reaped = waitpid (pid, &status, 0)) < 0 && errno == EINTR)
                     {
                     }

                     // Nothing is known of a child reaped elsewhere: say nothing then.
                     const bool failed = reaped == pid && ! (WIFEXITED (status) && WEXITSTATUS (status) == 0);
                     if (failed && onFailed != nullptr)
                         onFailed (status); })
        .detach();
    return true;
}
