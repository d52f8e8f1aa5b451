#include "uikit/RevealInFileManager.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

bool revealInFileManager (const juce::File& folder)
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

    // xdg-open may wait for the file manager; the message thread must not.
    std::thread ([pid]
                 {
                     int status = 0;
                     while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
                     {
                     } })
        .detach();
    return true;
}
