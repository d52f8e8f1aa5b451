#pragma once

#include "engine/platform/DescriptorLimit.h"
#include "engine/platform/HeldFolder.h"

#include <map>
#include <vector>
#include <mutex>
#include <string>

/** The folders a run made in its output folder, by their path below it ("" is the output folder
    itself), each with the identity it had when the run made it.

    The output folder is new, so every folder below it is the run's own: a step that leads to any
    other folder (one moved in, swapped in or made by another program) is not one the run may
    publish into. A recorded folder is kept open, so that its inode cannot pass to a folder made
    anew while the run lives. Up to half the soft descriptor limit is held; a run that needs more
    raises the limit for as long as it lives (see DescriptorLimitRaise), and past half of the
    raised one a folder is recorded with its birth marks as well: its file handle, which holds
    the inode's generation on most file systems, and its birth time. A folder made anew may get
    the number of one just removed, and even its birth time within a clock tick, but not its
    generation. Where the file system gives neither mark, a folder that cannot be held open is
    not made at all (see canRecordIn).

    Safe to use from several threads.
*/
class MadeFolders
{
public:
    MadeFolders();
    ~MadeFolders();

    /** What a folder reached at a recorded path is to the run. */
    enum class Verdict
    {
        made,        // the very folder the run made there
        notMade,     // another folder, or none recorded there
        cannotTell   // recorded with no way to tell it from a folder made anew in its place
    };

    /** Whether a folder made now in the open folder `parentFd` could be recorded so that it can be
        told from one made anew in its place: held open (raising the soft descriptor limit when
        the run needs more), else by birth marks that the parent's file system gives.
    */
    bool canRecordIn (int parentFd);

    /** Records the folder open at `fd` (the caller keeps its descriptor) as made by the run at
        `relativePath`. False when its status cannot be read.
    */
    bool add (const std::string& relativePath, int fd);

    /** What the folder open at `fd`, reached at `relativePath`, is to the run. */
    Verdict judge (const std::string& relativePath, int fd) const;

    /** The run made a folder at `relativePath`, whatever stands there now. */
    bool has (const std::string& relativePath) const;

    /** The descriptor held for the folder recorded at `relativePath`, or -1 (none recorded, or
        recorded by its identity and birth marks). Valid while this object lives.
    */
    int heldDescriptor (const std::string& relativePath) const;

    /** The recorded folders, deepest first (each before the folder it is in). */
    std::vector<std::pair<std::string, HeldFolder::FileIdentity>> deepestFirst() const;

    /** Why a file cannot go into a folder that the run could neither hold open nor tell apart. */
    static juce::String cannotTellReason();

    /** Test hook: how many folders may be held open at most, without raising the soft limit
        (-1: half the soft descriptor limit, raised when needed; the default).
    */
    static void setHeldOpenLimitForTests (int limit);

    /** Test hook: act as if no file system gave birth marks. */
    static void setBirthMarksIgnoredForTests (bool ignored);

    /** What a folder made anew in the place of another does not share with it. */
    struct BirthMarks
    {
        std::string handle;   // type and bytes of the file handle; empty when none is given
        bool hasBirthTime = false;
        long long birthSeconds = 0;
        unsigned birthNanoseconds = 0;

        bool any() const noexcept { return ! handle.empty() || hasBirthTime; }
        bool operator== (const BirthMarks& other) const noexcept;
    };

private:
    struct Record
    {
        int fd = -1;
        HeldFolder::FileIdentity identity;
        BirthMarks marks;   // read only for a folder not held open
    };

    /** There is room to hold one more folder open, raising the limit when that makes room. */
    bool roomToHold();

    mutable std::mutex lock;
    std::map<std::string, Record> records;
    int heldOpen = 0;
    int heldOpenLimit = 0;
    bool limitFixedForTests = false;
    DescriptorLimitRaise raise;   // taken when the run needs more than the soft limit allows

    JUCE_DECLARE_NON_COPYABLE (MadeFolders)
};
