#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** A read-only stream over an open file descriptor, which it owns and closes.

    Reads, seeks and the length all go to the descriptor (read, lseek, fstat), never back to the
    path, so the stream stays on the file that was opened whatever happens to its name meanwhile.
    A failed read sets the status and counts as the end of the data.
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
*/
int openSourceDescriptor (const juce::File& file);

/** openSourceDescriptor behind a stream; null when it gives no descriptor. */
std::unique_ptr<DescriptorInputStream> openSourceStream (const juce::File& file);

/** False while a source file is held on this thread for its turn in a run and has changed (its
    content, size or times) since it was stamped: an output made from it must not be published.
    True when no source is held on this thread.
*/
bool heldSourceUnchanged();

/** Test hook: called with the path between its type check and its open. Set or clear it only
    while no reader runs on any thread; an empty function removes it.
*/
void setBeforeSourceOpenHook (std::function<void (const juce::File&)> hook);
