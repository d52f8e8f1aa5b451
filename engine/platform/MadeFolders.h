#pragma once

#include "engine/platform/HeldFolder.h"

#include <map>
#include <vector>
#include <mutex>
#include <string>

/** The folders a run made in its output folder, by their path below it ("" is the output folder
    itself), each with the identity it had when the run made it.

    The output folder is new, so every folder below it is the run's own: a step that leads to any
    other folder (one moved in, swapped in or made by another program) is not one the run may
    publish into. Each recorded folder is kept open, so that its inode cannot pass to another
    folder while the run lives; the soft descriptor limit is raised to the hard one for that, and
    past half of it a folder is recorded by its identity alone.

    Safe to use from several threads.
*/
class MadeFolders
{
public:
    MadeFolders();
    ~MadeFolders();

    /** Records the folder open at `fd` (the caller keeps its descriptor) as made by the run at
        `relativePath`. False when its status cannot be read.
    */
    bool add (const std::string& relativePath, int fd);

    /** The folder open at `fd`, reached at `relativePath`, is the very folder the run made there
        (not one moved or swapped in, nor one where the run made none).
    */
    bool isMadeFolder (const std::string& relativePath, int fd) const;

    /** The run made a folder at `relativePath`, whatever stands there now. */
    bool has (const std::string& relativePath) const;

    /** The descriptor held for the folder recorded at `relativePath`, or -1 (none recorded, or
        recorded by its identity alone). Valid while this object lives.
    */
    int heldDescriptor (const std::string& relativePath) const;

    /** The recorded folders, deepest first (each before the folder it is in). */
    std::vector<std::pair<std::string, HeldFolder::FileIdentity>> deepestFirst() const;

    /** Test hook: how many folders may be held open at most (-1: half the soft descriptor
        limit, the default).
    */
    static void setHeldOpenLimitForTests (int limit);

private:
    struct Record
    {
        int fd = -1;
        HeldFolder::FileIdentity identity;
    };

    mutable std::mutex lock;
    std::map<std::string, Record> records;
    int heldOpen = 0;
    int heldOpenLimit = 0;

    JUCE_DECLARE_NON_COPYABLE (MadeFolders)
};
