#include "uikit/RevealInFileManager.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include <cerrno>

extern char** environ;

bool revealInFileManager (const juce::File& folder, std::function<void (int waitStatus)> onOpenerFailed)
{
    if (! folder.isDirectory())
        return false;

    // An absolute path starts with "/", so xdg-open never takes it for an option.
    const std::string path = folder.getFullPathName().toStdString();
    std::string program = "xdg-open";
    char* argv[] = { program.data(), const_cast<char*> (path.c_str()), nullptr };

    pid_t pid = 0;
    if (posix_spawnp (&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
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
