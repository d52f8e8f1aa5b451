#include "tests/support/TestSupport.h"

#include <cstdlib>

namespace testsupport
{
ScratchFolder::ScratchFolder()
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile ("trimwell-test-", "", false);
    folder.createDirectory();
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
