#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

/** A read-only stream over an open file descriptor, which it owns and closes.

    Reads and the length go to the descriptor (pread at the stream's own position, fstat), never
    back to the path, so the stream stays on the file that was opened whatever happens to its name
    meanwhile. Reads are positional, so the descriptor's own offset is never used or moved: several
    streams and a copy may share one open file. A failed read sets the status and counts as the end
    of the data.
*/
class DescriptorInputStream final : public juce::InputStream
{
public:
    explicit DescriptorInputStream (int descriptorToOwn) noexcept;
    ~DescriptorInputStream() override;

    juce::int64 getTotalLength() override;   // 0 when the file's status cannot be read
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

    /** Failed once a read has failed; never cleared. */
    const juce::Result& getStatus() const noexcept { return status; }

private:
    int fd;
    juce::int64 position = 0;
    juce::Result status = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE (DescriptorInputStream)
};

/** Opens a file from the target folder for reading, without ever waiting in the open.

    Only a path that holds a regular file is opened at all (opening a device alone can act on it).
    The open itself does not block (O_NONBLOCK), and the open descriptor must be a regular file
    too: a pipe, socket or device put at the path after the check is closed again unread. Links
    are followed. The returned descriptor blocks as usual; -1 when the path holds no regular file
    or cannot be opened.

    While a HeldSource for exactly this path (the same full path text) lives on the calling thread,
    the path is not opened again: the result is a new, independent open of the held file (its own
    offset), or -1 when the held open had failed.
*/
int openSourceDescriptor (const juce::File& file);

/** openSourceDescriptor behind a stream; null when it gives no descriptor. */
std::unique_ptr<DescriptorInputStream> openSourceStream (const juce::File& file);

//==============================================================================
/** A source file held open on the calling thread for one file's turn (or one helper's reads of
    it): the path is opened once, as openSourceDescriptor opens it, and stamped from that
    descriptor (fstat). While the object lives, every openSourceDescriptor and openSourceStream of
    the same path on this thread hands out a new open of the held file instead of opening the path
    again, so every read of the turn is of the file that was stamped, whatever is renamed, swapped
    or linked at the path meanwhile. Other threads and other paths are not affected.

    Several sources may be held at once (the two members of an L/R pair); a later hold of the same
    path takes precedence until it ends. Construct and destroy on one thread; not copyable.
*/
class HeldSource final
{
public:
    /** Opens and stamps the file; isOpen() is false when it holds no regular file or cannot be
        opened, and every open of the path on this thread then fails while the object lives.
    */
    explicit HeldSource (const juce::File& file);
    ~HeldSource();

    /** True when the file was opened. */
    bool isOpen() const noexcept { return fd >= 0; }

    /** The file's status from the descriptor, taken right after it was opened; all zero when
        isOpen() is false.
    */
    const struct stat& status() const noexcept { return stamp; }

    /** True while the held file's size, times, device and inode are those of status(); false when
        it was changed since (or was never opened, or its status cannot be read).
    */
    bool unchanged() const;

    /** A new descriptor on the held file with an offset of its own; -1 when none can be had. */
    int reopen() const;

    /** The hold of this exact path on the calling thread (the latest), or null. */
    static const HeldSource* find (const juce::String& fullPath) noexcept;

private:
    juce::String path;
    int fd = -1;
    struct stat stamp
    {
    };
    HeldSource* below = nullptr;   // the hold made before this one on the same thread

    friend bool heldSourceUnchanged();

    JUCE_DECLARE_NON_COPYABLE (HeldSource)
    JUCE_DECLARE_NON_MOVEABLE (HeldSource)
};

/** False while a source file is held on this thread (see HeldSource) and has changed (its size,
    times, device or inode) since it was stamped, or its hold had failed: an output made from it
    must not be published. Every source held on the thread is checked (both members of a pair).
    True when no source is held on this thread.
*/
bool heldSourceUnchanged();

/** Test hook: called with the path between its type check and its open. Set or clear it only
    while no reader runs on any thread; an empty function removes it.
*/
void setBeforeSourceOpenHook (std::function<void (const juce::File&)> hook);

/** Test hook: called on the holding thread with the path right after a HeldSource opened and
    stamped it, before anything is read. Set or clear it only while no reader runs on any thread;
    an empty function removes it.
*/
void setAfterSourceStampHook (std::function<void (const juce::File&)> hook);
