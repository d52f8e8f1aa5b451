#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <string>

namespace testsupport
{
ScratchFolder::ScratchFolder()
{
    // mkdtemp picks the name and creates the folder in one step, so test programs that CTest
    // runs side by side never share (and delete) each other's folder.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("trimwell-test-XXXXXX")
                       .getFullPathName()
                       .toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot create a scratch folder: " << pattern;

    folder = juce::File (pattern);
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
