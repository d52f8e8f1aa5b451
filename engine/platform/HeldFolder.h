#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

/** One folder that outputs are made in, held open by its descriptor.

    Every step of an output happens relative to the descriptor, never by path: the temporary file
    is created there (never over anything, never through a link), held open until it is published
    there under its final name (see TemporaryOutput), without ever replacing what stands at that
    name where the file system can refuse it. Whatever is moved, swapped or linked meanwhile,
    nothing lands anywhere but in this folder, wherever it now is.

    Functions that can fail return the errno of the failure (0 for success), so that the caller can
    name the reason.
*/
class HeldFolder
{
public:
    /** What is known of hard links on a file system: whether a link reads as the file it links
        (the same device and inode number), so that a publish through a link can be checked. Where
        the file system gives each name its own number (FUSE without use_ino), it does not.
        Learned by the first publish that needs it and shared by every folder of a run.
    */
    enum class HardLinks
    {
        unknown,
        keepIdentity,
        unusable
    };

    using HardLinkKnowledge = std::shared_ptr<std::atomic<HardLinks>>;

    /** Holds no folder. */
    HeldFolder() = default;

    /** Takes over an open folder descriptor; `shownPath` is where the folder stood when it was
        opened, for the test hook and nothing else. `links` is shared with the other folders of a
        run (null: this folder learns on its own).
    */
    HeldFolder (int descriptorToOwn, juce::File shownPath, HardLinkKnowledge links = {}) noexcept;

    HeldFolder (HeldFolder&& other) noexcept;
    HeldFolder& operator= (HeldFolder&& other) noexcept;
    ~HeldFolder();

    bool isOpen() const noexcept { return fd >= 0; }
    int getDescriptor() const noexcept { return fd; }
    const juce::File& getShownPath() const noexcept { return shown; }

    /** The device and inode of a file, to tell later that a name still leads to it. */
    struct FileIdentity
    {
        dev_t device = 0;
        ino_t inode = 0;

        bool operator== (const FileIdentity& other) const noexcept { return device == other.device && inode == other.inode; }
    };

    /** Creates a new temporary output file (".trimwell-" + 8 hex digits + ".tmp"), trying another
        name while one is taken. Returns its descriptor (read and write) and sets `name`; -1 with
        errno set when it cannot be created.
    */
    int createTemporaryFile (std::string& name) const;

    /** Creates the new file `name` for writing, failing (EEXIST) when anything stands there, a link
        included. Returns its descriptor, or -1 with errno set.
    */
    int createNewFile (const std::string& name) const;

    /** What stands at `name` in the folder (a link is not followed). */
    enum class Entry
    {
        nothing,
        folder,
        other,    // a file, a link, or anything else that is not a folder
        unknown   // its kind cannot be read
    };

    Entry entryAt (const std::string& name) const;

    /** True when `name` is the regular file open at `heldFd` (compared with what the descriptor
        says now, so it holds where numbers are given per name).
    */
    bool holds (const std::string& name, int heldFd) const;

    /** Gives the file open at `heldFd`, which stands at `temporaryName`, the name `name`, in the
        safest way the file system offers: a rename that never replaces; where that is refused, a
        hard link of the held file when links keep its identity here; else a rename once `name`
        was found free (the file system's own window remains). Afterwards the name must hold the
        held file: whatever a swap brought there instead is removed again.

        Returns 0; EEXIST when `name` is taken; ESTALE when the temporary name no longer leads to
        the held file (or the file was removed); or the system's errno. The temporary name may
        still stand after a publish through a link: the caller removes it (TemporaryOutput does).
        Calls the test hook (setBeforePublishHook) right before the move.
    */
    int publish (const std::string& temporaryName, int heldFd, const std::string& name) const;

    /** Removes `name` when it is still the file `identity` names; nothing else is ever removed. */
    void removeFile (const std::string& name, const FileIdentity& identity) const;

private:
    int publishWithoutNoReplace (const std::string& temporaryName, int heldFd, const std::string& name) const;
    int confirmPublished (const std::string& name, int heldFd) const;
    int renameFailure (const std::string& temporaryName, int heldFd, int error) const;
    bool linksKeepIdentity() const;
    void removeArrived (const std::string& name) const;

    int fd = -1;
    juce::File shown;
    HardLinkKnowledge hardLinks;

    JUCE_DECLARE_NON_COPYABLE (HeldFolder)
};

/** Test hook: called right before each publish's rename, after the temporary name was found to
    hold the run's file, with the folder (where it stood when it was opened) and the final name.
    It may change the world (exchange a folder for a link, or the temporary file for another) and
    returns 0 to let the rename go on, or an errno that the rename then fails with, as if the system
    had given it (EINVAL: the file system refuses to rename without replacing). Set or clear it
    only while no output is being published; an empty function removes it.
*/
void setBeforePublishHook (std::function<int (const juce::File& folder, const juce::String& name)> hook);

/** The text for the log that says why an output could not be made or published, from the errno
    of the failure: "the file name is too long for the file system", "a file of that name already
    exists", "the output folder was moved or deleted during the run", or the system's own text.
*/
juce::String outputFailureReason (int error);
