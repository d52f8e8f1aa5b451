#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <ctime>

/** Why an output could not be published: the code's own reasons, never an errno standing in
    for one. A failure of the system itself is `system`, with its errno.
*/
enum class PublishFailure
{
    none,
    nameTakenByFile,   // a file, a link or anything but a folder stands at the name
    nameTakenByFolder,
    nameUnreadable,      // what stands at the name cannot be read (EACCES, EIO)
    temporaryReplaced,   // the temporary name no longer leads to the run's file, or it was removed
    temporaryChanged,    // the run's file was changed after its last check
    strangerAtName,      // another program's file stands at the name after the move; left there
    folderLost,          // the folder was moved or deleted
    system
};

struct PublishResult
{
    PublishFailure failure = PublishFailure::none;
    int error = 0;   // the errno of a `system` failure

    bool ok() const noexcept { return failure == PublishFailure::none; }
};

/** The steps of a publish that a test can act at (setPublishStepHook). */
enum class PublishStep
{
    beforeLastLook,   // the rename that never replaces was refused and no link could be used:
                      // right before the look for a free name that the plain rename relies on
    afterMove         // right after the move (rename or link) gave the file the name
};

/** One folder that outputs are made in, held open by its descriptor.

    Every step of an output happens relative to the descriptor, never by path: the temporary file
    is created there (never over anything, never through a link), held open until it is published
    there under its final name (see TemporaryOutput), without ever replacing what stands at that
    name where the file system can refuse it. Whatever is moved, swapped or linked meanwhile,
    nothing lands anywhere but in this folder, wherever it now is.

    Creating functions that fail return -1 with the system's errno; a publish returns a
    PublishResult, so that the caller can name the reason.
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

    /** Creates a new file without a name in the folder (O_TMPFILE), read and write, that only a
        publish gives a name. Returns its descriptor; -1 with errno set when the file system offers
        none (EOPNOTSUPP, EISDIR, EINVAL) or it cannot be created.
    */
    int createUnnamedFile() const;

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

    /** The size and times of a file, read from its descriptor: what its checks saw. A change of
        its bytes changes them (the change time cannot be set back by any program).
    */
    struct FileStamp
    {
        off_t size = -1;
        struct timespec modified
        {
        };
        struct timespec changed
        {
        };
    };

    /** Reads the stamp of the regular file open at `heldFd`; false when it cannot be read. */
    static bool stampOf (int heldFd, FileStamp& stamp) noexcept;

    /** Gives the file open at `heldFd` the name `name`, never over anything where the file system
        can refuse it. `checked` is its stamp as its last check left it: a file changed since (its
        size, modification or change time differ right before the move, or its size or
        modification time right after it) is not published, and the run's own file is removed
        again.

        Unnamed (`temporaryName` empty: made with O_TMPFILE), the file is linked through
        /proc/self/fd, which never replaces a name. Named, it is moved in the safest way the file
        system offers: a rename that never replaces; where that is refused, a hard link of the
        held file when links keep its identity here; else a rename once `name` was found free
        (between that look and the rename the file system gives no guarantee).

        Whatever another program put at a name the publish uses is never removed, moved or
        hidden: where the move itself carried it to `name` (the temporary name swapped at the last
        instant), it stays there and the result says so. The temporary name may still stand after
        a publish through a link: the caller removes it (TemporaryOutput does). Calls the test
        hook (setBeforePublishHook) right before the move.
    */
    PublishResult publish (const std::string& temporaryName, int heldFd, const FileStamp& checked, const std::string& name) const;

    /** Removes `name` when it is still the file `identity` names; nothing else is ever removed. */
    void removeFile (const std::string& name, const FileIdentity& identity) const;

private:
    PublishResult publishUnnamed (int heldFd, const FileStamp& checked, const std::string& name) const;
    PublishResult publishWithoutNoReplace (const std::string& temporaryName, int heldFd, const FileStamp& checked, const std::string& name) const;
    PublishResult confirmLinked (int heldFd, const FileStamp& checked, const std::string& name, bool hookCalled = false) const;
    PublishResult confirmRenamed (int heldFd, const FileStamp& checked, const std::string& name) const;
    PublishResult moveFailure (const std::string& temporaryName, int heldFd, const std::string& name, int error) const;
    PublishResult nameTaken (const std::string& name) const;
    bool linksKeepIdentity() const;
    int callBeforePublishHook (const std::string& name) const;
    void callStepHook (PublishStep step, const std::string& name) const;

    int fd = -1;
    juce::File shown;
    HardLinkKnowledge hardLinks;

    JUCE_DECLARE_NON_COPYABLE (HeldFolder)
};

/** Test hook: called right before each publish's move (the rename, or the link of an unnamed
    file), after the file was found to be the run's and unchanged, with the folder (where it stood
    when it was opened) and the final name. It may change the world (exchange a folder for a link,
    or the temporary file for another) and returns 0 to let the move go on, or an errno that the
    move then fails with, as if the system had given it (EINVAL on a named temporary: the file
    system refuses to rename without replacing). Set or clear it
    only while no output is being published; an empty function removes it.
*/
void setBeforePublishHook (std::function<int (const juce::File& folder, const juce::String& name)> hook);

/** Test hook: called at each step of a publish named above, with the folder (where it stood when
    it was opened) and the final name; it may change the world (take the name). Set or clear it
    only while no output is being published; an empty function removes it.
*/
void setPublishStepHook (std::function<void (PublishStep step, const juce::File& folder, const juce::String& name)> hook);

/** The text for the log that says why an output could not be published. */
juce::String publishFailureReason (const PublishResult& result);

/** The text for the log that says why an output could not be made or written, from the errno of
    a failure of the system: "the file name is too long for the file system", "a file of that name
    already exists", "the output folder was moved or deleted during the run", or the system's own
    text.
*/
juce::String outputFailureReason (int error);
