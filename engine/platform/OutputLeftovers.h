#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

/** Temporary output files and what a run that was killed leaves of them.

    Every output is written into a temporary file beside its target and moved into place only when
    complete. The temporary file's name is hidden and ends in no audio extension
    (".trimwell-" + 8 lower-case hex digits + ".tmp"), so a file left by a killed run can
    never pass for a finished output, and a later run can tell it apart from anything else.

    A run claims its output folder for as long as it writes there (an advisory lock on the folder,
    which the system drops when the process dies). A later run over the same target folder removes
    the leftovers in the earlier output folders that no live run claims: only regular files whose
    names fit the pattern exactly, never a link, a folder, anything outside those folders or on
    another file system.
*/

/** A free temporary file name in `target`'s folder (the folder need not exist yet). */
juce::File temporaryOutputFileFor (const juce::File& target);

/** True when a file name (raw bytes, no folder) is exactly the temporary name pattern. */
bool isTemporaryOutputName (const std::string& name);

/** True for the names that the processing run gives its output folders: "twl" and "twl_" followed
    by decimal digits (no sign, no leading zero).
*/
bool isOutputFolderName (const std::string& name);

/** A run's own output folder, held open while the run lives.

    The claim is an advisory lock on the folder (shared; the system drops it when the process
    dies), so that a sweep never touches a live run's files. The descriptor kept open also tells
    where the folder is now: publishing (see OutputFolderClaim::PublishScope) creates folders only
    below it and only while the folder still stands at the path where the run made it.

    A folder that cannot be locked (a file system without locks) is held open but not claimed; the
    sweep then cannot lock it either and leaves it alone.
*/
class OutputFolderClaim
{
public:
    /** Holds `outputFolder`, which must already be a folder (a link there is not followed). */
    explicit OutputFolderClaim (const juce::File& outputFolder);
    ~OutputFolderClaim();

    /** Creates `outputFolder` and holds it. The create fails when anything already stands at the
        name (errno EEXIST), so two runs can never both take one folder. Returns null, with errno
        set, when the folder could not be made or opened.
    */
    static std::unique_ptr<OutputFolderClaim> createNew (const juce::File& outputFolder);

    /** The folder is open and locked. */
    bool isHeld() const noexcept { return fd >= 0 && locked; }

    /** The folder is open (whether or not its file system could lock it). */
    bool isOpen() const noexcept { return fd >= 0; }

    const juce::File& getFolder() const noexcept { return folder; }

    /** True while the folder that was opened still stands at its path: false once it has been
        moved, deleted or replaced.
    */
    bool isInPlace() const;

    /** Creates `subfolder` and every missing folder between it and this folder, relative to the
        held descriptor and never through a link. False when `subfolder` does not lie below this
        folder (or has a "." or ".." step), a step is not a folder, a create fails, or this folder
        is no longer in place.
    */
    bool createFolderBelow (const juce::File& subfolder) const;

    /** Removes the temporary output at `file` (by its steps below this folder, wherever the folder
        now is, never through a link); nothing when it does not lie below this folder or is not a
        temporary output's name.
    */
    void removeTemporaryBelow (const juce::File& file) const;

    /** While it lives, what is published on the constructing thread must go into `claim`'s
        folder: see prepareOutputFolderFor and outputFolderStillInPlace. Scopes nest; the claim
        must outlive the scope.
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
    juce::File folder;
    int fd = -1;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (OutputFolderClaim)
};

/** Makes ready the folder that `target` is to be published in. With a run's output folder in
    force on this thread (OutputFolderClaim::PublishScope), the target must lie below that folder,
    which must still be in place, and only the missing folders below it are created; otherwise the
    target's folder is created as usual (that result is left to the later open). Returns false
    when the target may not be published.
*/
bool prepareOutputFolderFor (const juce::File& target);

/** Removes a temporary output that will not be published. With a run's output folder in force
    on this thread it is found below the folder the run holds, wherever that has been moved (its
    path may lead nowhere by now); otherwise by its path. Nothing else is ever removed.
*/
void discardTemporaryOutput (const juce::File& temporaryFile);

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
    exit or `options.shouldStop` says so. Returns the number of files removed.
*/
int removeOutputLeftovers (const juce::File& targetFolder, const LeftoverSweepOptions& options = {});
