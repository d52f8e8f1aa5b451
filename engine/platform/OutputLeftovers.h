#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Temporary output files and what a run that was killed leaves of them.

    Every output is written into a temporary file beside its target and moved into place only when
    complete. The temporary file's name is hidden and ends in no audio extension
    (".trimwell-" + 8 lower-case hex digits + ".tmp"), so a file left by a killed run can
    never pass for a finished output, and a later run can tell it apart from anything else.

    A run claims its output folder for as long as it writes there (an advisory lock on the folder,
    which the system drops when the process dies). A later run over the same target folder removes
    the leftovers in the earlier output folders that no live run claims: only regular files whose
    names fit the pattern exactly, never a link, a folder or anything outside those folders.
*/

/** A free temporary file name in `target`'s folder (the folder need not exist yet). */
juce::File temporaryOutputFileFor (const juce::File& target);

/** True when a file name (raw bytes, no folder) is exactly the temporary name pattern. */
bool isTemporaryOutputName (const std::string& name);

/** True for the names that the processing run gives its output folders: "twl" and "twl_" followed
    by decimal digits (no sign, no leading zero).
*/
bool isOutputFolderName (const std::string& name);

/** Holds the claim on one output folder while it lives. A folder that cannot be locked (a file
    system without locks) is simply not claimed; the sweep then cannot lock it either and leaves it
    alone.
*/
class OutputFolderClaim
{
public:
    explicit OutputFolderClaim (const juce::File& outputFolder);
    ~OutputFolderClaim();

    bool isHeld() const noexcept { return fd >= 0; }

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (OutputFolderClaim)
};

/** Removes the leftovers of killed runs from the output folders directly inside `targetFolder`
    (see isOutputFolderName) that no live run claims, walking their subfolders without following
    links. Returns the number of files removed.
*/
int removeOutputLeftovers (const juce::File& targetFolder);
