#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace testsupport
{
ScratchFolder::ScratchFolder()
{
    // mkdtemp: test programs run in parallel, and a name merely checked to be free could be
    // taken by another one before it is created.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("trimwell-test-XXXXXX")
                       .getFullPathName()
                       .toStdString();

    if (::mkdtemp (pattern.data()) != nullptr)
        folder = juce::File (pattern);
    else
        ADD_FAILURE() << "cannot create a scratch folder";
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
}   // namespace testsupport
