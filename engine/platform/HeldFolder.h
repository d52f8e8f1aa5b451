#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <sys/types.h>

/** One folder that outputs are made in, held open by its descriptor.

    Every step of an output happens relative to the descriptor, never by path: the temporary file
    is created there (never over anything, never through a link), read back there and published
    there under its final name, without ever replacing what stands at that name. Whatever is moved,
    swapped or linked meanwhile, nothing lands anywhere but in this folder, wherever it now is.

    Functions that can fail return the errno of the failure (0 for success), so that the caller can
    name the reason.
*/
class HeldFolder
{
public:
    /** Holds no folder. */
    HeldFolder() = default;

    /** Takes over an open folder descriptor; `shownPath` is where the folder stood when it was
        opened, for the test hook and nothing else.
    */
    HeldFolder (int descriptorToOwn, juce::File shownPath) noexcept;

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
        name while one is taken. Returns its descriptor (write-only) and sets `name` and `identity`;
        -1 with errno set when it cannot be created.
    */
    int createTemporaryFile (std::string& name, FileIdentity& identity) const;

    /** Creates the new file `name` for writing, failing (EEXIST) when anything stands there, a link
        included. Returns its descriptor, or -1 with errno set.
    */
    int createNewFile (const std::string& name) const;

    /** Opens the regular file `name` for reading, not through a link, and only when it is still the
        file `identity` names. Returns its descriptor, or -1.
    */
    int openForReading (const std::string& name, const FileIdentity& identity) const;

    /** What stands at `name` in the folder (a link is not followed). */
    enum class Entry
    {
        nothing,
        folder,
        other,    // a file, a link, or anything else that is not a folder
        unknown   // its kind cannot be read
    };

    Entry entryAt (const std::string& name) const;

    /** Moves the temporary file `temporaryName`, which must still be the file `identity` names, to
        `name` without ever replacing anything there: renameat2 with RENAME_NOREPLACE, or, where the
        file system refuses that flag, a hard link followed by the removal of the temporary name.
        Returns 0, EEXIST when `name` is taken, ESTALE when the temporary name no longer leads to
        that file, or the system's errno. Calls the test hook (setBeforePublishHook) first.
    */
    int publish (const std::string& temporaryName, const FileIdentity& identity, const std::string& name) const;

    /** Removes `name` when it is still the file `identity` names; nothing else is ever removed. */
    void removeFile (const std::string& name, const FileIdentity& identity) const;

private:
    int fd = -1;
    juce::File shown;

    JUCE_DECLARE_NON_COPYABLE (HeldFolder)
};

/** Test hook: called right before each publish's rename with the folder (where it stood when it was
    opened) and the final name. It may change the world (exchange a folder for a link, say) and
    returns 0 to let the rename go on, or an errno that the rename then fails with, as if the system
    had given it (EINVAL takes the hard-link way). Set or clear it only while no output is being
    published; an empty function removes it.
*/
void setBeforePublishHook (std::function<int (const juce::File& folder, const juce::String& name)> hook);

/** The text for the log that says why an output could not be made or published, from the errno
    of the failure: "the file name is too long for the file system", "a file of that name already
    exists", "the output folder was moved or deleted during the run", or the system's own text.
*/
juce::String outputFailureReason (int error);
