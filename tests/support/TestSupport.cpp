#include "tests/support/TestSupport.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport
{
ScratchFolder::ScratchFolder()
{
    // CTest runs test programs side by side: a name that is merely free when looked at can be
    // taken by another process a moment later, so the folder is claimed by an mkdir that fails
    // when the name exists, and the process id keeps processes apart.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    juce::Random random;

    for (;;)
    {
        folder = temp.getChildFile ("trimwell-test-" + juce::String ((int) ::getpid()) + "-"
                                    + juce::String::toHexString (random.nextInt64()));

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || errno != EEXIST)
            break;
    }
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

int runCommand (const juce::String& command)
{
    const int status = std::system (command.toRawUTF8());

    if (status == -1)
        return -1;

    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

bool haveProgram (const juce::String& name)
{
    return runCommand ("command -v " + name.quoted ('\'') + " >/dev/null 2>&1") == 0;
}

juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
} // namespace testsupport
