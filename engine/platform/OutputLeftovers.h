#pragma once

#include "engine/platform/HeldFolder.h"
#include "engine/platform/MadeFolders.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

/** Temporary output files and what a run that was killed leaves of them.

    Every output is written into a temporary file in its target's folder and moved into place only
    when complete. The temporary file's name is hidden and ends in no audio extension
    (".trimwell-" + 8 lower-case hex digits + ".tmp"), so a file left by a killed run can
    never pass for a finished output, and a later run can tell it apart from anything else.

    A named temporary file carries a mark of the run's own from its creation (an extended
    attribute), since another program of the same user may put a file of its own at such a name.

    A run claims its output folder for as long as it writes there (an advisory lock on the folder,
    which the system drops when the process dies). A later run over the same target folder removes
    the leftovers in the earlier output folders that no live run claims: only the user's own regular
    files whose names fit the pattern exactly and that carry the mark, never a link, a folder,
    anything outside those folders or on another file system. Where the file system keeps no
    extended attributes, no file can carry the mark: there the name and the owner decide alone, so
    that a killed run's leftovers are still cleared.
*/

/** A new random temporary file name (".trimwell-" + 8 lower-case hex digits + ".tmp"); whether it
    is free is for the create to find out (see HeldFolder::createTemporaryFile).
*/
std::string makeTemporaryOutputName();

/** True when a file name (raw bytes, no folder) is exactly the temporary name pattern. */
bool isTemporaryOutputName (const std::string& name);

/** Marks the file open at `fd`, just created at a temporary name, as a run's own temporary output.
    Returns 0, or the errno of the failure: ENOTSUP (EOPNOTSUPP) where the file system keeps no
    extended attributes.
*/
int markAsTemporaryOutput (int fd);

/** Takes the mark off the file open at `fd` once it is a published output: it is no temporary any
    more, and an output carries nothing of the run's bookkeeping. Failures are of no consequence.
*/
void clearTemporaryOutputMark (int fd);

/** True for the names that the processing run gives its output folders: "twl" and "twl_" followed
    by decimal digits (no sign, no leading zero).
*/
bool isOutputFolderName (const std::string& name);

/** A run's own output folder, held open while the run lives.

    The claim is an advisory lock on the folder (shared; the system drops it when the process
    dies), so that a sweep never touches a live run's files. Everything the run writes is reached
    from the descriptor kept open, step by step and never through a link (see
    OutputFolderClaim::PublishScope and openOutputFolderFor), and only through folders the run made
    itself (see MadeFolders), so nothing is ever made outside the run's own folders, wherever they
    have been moved and whatever has been swapped in below them.

    A folder that cannot be locked (a file system without locks) is held open but not claimed; the
    sweep then cannot lock it either and leaves it alone.
*/
class OutputFolderClaim
{
public:
    /** Holds `outputFolder`, which must already be a folder (a link there is not followed), as the
        run's own.
    */
    explicit OutputFolderClaim (const juce::File& outputFolder);
    ~OutputFolderClaim();

    /** Creates `outputFolder` in its parent, opened once, and holds it. The create fails when
        anything already stands at the name (errno EEXIST), so two runs can never both take one
        folder. Returns null, with errno set and `reason` (when given) saying why for the user,
        when the folder could not be made or opened, or when its parent was moved or replaced
        meanwhile (then the folder made is removed again).
    */
    static std::unique_ptr<OutputFolderClaim> createNew (const juce::File& outputFolder, juce::String* reason = nullptr);

    /** The folder is open and locked. */
    bool isHeld() const noexcept { return fd >= 0 && locked; }

    /** The folder is open (whether or not its file system could lock it). */
    bool isOpen() const noexcept { return fd >= 0; }

    const juce::File& getFolder() const noexcept { return folder; }

    /** True while the folder that was opened still stands at its path: false once it has been
        moved, deleted or replaced.
    */
    bool isInPlace() const;

    /** Creates `subfolder` and every missing folder between it and this folder (see openFolder),
        as a run begins. False, with `reason` set when given, when that fails; when this folder is
        no longer in place, the reason says the target folder was moved as the run began.
    */
    bool createFolderBelow (const juce::File& subfolder, juce::String* reason = nullptr) const;

    /** Opens `folderAtOrBelow` (this folder, or one below it) by its steps from the held
        descriptor, one at a time and never through a link, creating the missing ones when
        `create` is set. Every step must lead to the folder the run made there: returns a
        HeldFolder that is not open, with `reason` set to the text for the log, when the folder
        does not lie at or below this folder, this folder is no longer in place, a step leads to
        a folder the run did not make, a file stands in the way, or a step cannot be opened or
        created.
    */
    HeldFolder openFolder (const juce::File& folderAtOrBelow, bool create, juce::String& reason) const;

    /** Removes the folders the run made, deepest first, where they are still the run's and empty;
        the output folder itself too when the claim created it. For a run refused at its start.
    */
    void removeMadeFolders() const;

    /** While it lives, what is published on the constructing thread must go into `claim`'s
        folder: see openOutputFolderFor and outputFolderStillInPlace. Scopes nest; the claim must
        outlive the scope.
    */
    class PublishScope
    {
    public:
        explicit PublishScope (const OutputFolderClaim& claim) noexcept;
        ~PublishScope();

    private:
        const OutputFolderClaim* previous;

        JUCE_DECLARE_NON_COPYABLE (PublishScope)
    };

private:
    OutputFolderClaim (const juce::File& outputFolder, int folderFd, int parentFd);

    int openStep (int parentFd, const std::string& relativePath, const std::string& step, bool create, juce::String& reason) const;

    juce::File folder;
    int fd = -1;
    int createdIn = -1;   // the parent's descriptor, when this claim created the folder
    bool locked = false;
    mutable MadeFolders made;   // grows as outputs need folders
    HeldFolder::HardLinkKnowledge hardLinks;

    JUCE_DECLARE_NON_COPYABLE (OutputFolderClaim)
};

/** Opens, creating what is missing, the folder that `target` is to be made and published in.

    With a run's output folder in force on this thread (OutputFolderClaim::PublishScope), the
    target must lie below that folder, which must still be in place, and the target's folder is
    reached from the run's descriptor (OutputFolderClaim::openFolder). Without one (tests and
    benchmarks call the writers directly), the target's folder is created by its path and opened
    once; everything after goes through that descriptor all the same.

    Returns a HeldFolder that is not open, with `reason` set to the text for the log, when the
    target may not or cannot be made there (its path is too long for the system, say).
*/
HeldFolder openOutputFolderFor (const juce::File& target, juce::String& reason);

/** With a run's output folder in force on this thread: what stands at `path` (a link is not
    followed), judged in the run's folder by its steps from the held descriptor; nothing when a
    folder on the way does not exist or cannot be reached (no output can be made there, so no
    name is taken). Without a run in force: no answer, and the caller looks by path as usual.
*/
std::optional<HeldFolder::Entry> entryInRunFolder (const juce::File& path);

/** False when a run's output folder is in force on this thread and has been moved, deleted or
    replaced since the run made it: nothing may be published then.
*/
bool outputFolderStillInPlace();

/** How a sweep is stopped and, for tests, what it sees. */
struct LeftoverSweepOptions
{
    /** Asked between entries, with the thread's exit flag; true ends the sweep where it stands. */
    std::function<bool()> shouldStop;

    /** Test hook: sees, and may change, the device number read for a folder (by its name) before
        the sweep compares it with the target folder's.
    */
    std::function<void (const std::string& folderName, std::uint64_t& device)> onFolderDevice;
};

/** Removes the leftovers of killed runs from the output folders directly inside `targetFolder`
    (see isOutputFolderName), walking their subfolders without following links and without leaving
    the target folder's file system. Every output folder it meets, at any depth, must be locked
    first: one that a live run claims (or that cannot be locked) is left alone with all below it,
    since a run writes only below its own output folder. Stops early when the thread is told to
    exit or `options.shouldStop` says so. A leftover is removed only when it carries the mark (see
    markAsTemporaryOutput) or its file system keeps no marks, and only while its name still leads
    to the file that was judged. Returns the number of files removed.
*/
int removeOutputLeftovers (const juce::File& targetFolder, const LeftoverSweepOptions& options = {});
