#pragma once

// Helpers shared by the tests: scratch folders and small utilities. Fixture writers live beside
// this file, each in its own header.

#include "engine/LiteralPaths.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace testsupport
{
/** A fresh folder under the system's temporary folder, deleted with everything in it when the
    object goes out of scope.
*/
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    const juce::File& path() const noexcept { return folder; }
    /** The path below the folder, its "/"-separated names taken as they stand ("~" is a name). */
    juce::File operator/ (const juce::String& relative) const { return joinPathLiterally (folder, relative); }

private:
    juce::File folder;
};

/** Runs a shell command; returns its exit status (-1 when it could not be started). */
int runCommand (const juce::String& command);

/** True when a program of this name is on the PATH. */
bool haveProgram (const juce::String& name);

/** The file's bytes. */
juce::MemoryBlock readBytes (const juce::File& file);
}   // namespace testsupport
