#pragma once

#include <juce_core/juce_core.h>

/** An unbuffered output stream over an open file descriptor, which it owns and closes.

    Every write goes straight to the descriptor (retrying after interruptions and short writes), so
    its result says whether all of its bytes reached the file; nothing is held back for a later
    flush that could fail unseen. flush() asks the system to put the file's data on the disk
    (fsync). The first failure sets the status, which is never cleared; the stream never goes back
    to the file's path.
*/
class DescriptorOutputStream : public juce::OutputStream
{
public:
    explicit DescriptorOutputStream (int descriptorToOwn) noexcept;
    ~DescriptorOutputStream() override;

    /** fsync; a failure sets the status. */
    void flush() override;

    /** Moves the write position; false (and the status set) when the system refuses. */
    bool setPosition (juce::int64 newPosition) override;

    juce::int64 getPosition() override;

    /** True only when every byte was written to the file; false, with the status set, otherwise. */
    bool write (const void* dataToWrite, size_t numberOfBytes) override;

    /** OutputStream's text rules, but one write for the whole text (the base class writes a text
        with "\n" line ends byte by byte). False when not every byte reached the file.
    */
    bool writeText (const juce::String& text, bool asUTF16, bool writeUTF16ByteOrderMark,
                    const char* lineEndings) override;

    /** Closes the descriptor now; false when the close reports an error (a late write failure on
        some file systems), which also sets the status. Later writes fail.
    */
    bool close();

    /** Failed once any write, seek, flush or close has failed; never cleared. */
    const juce::Result& getStatus() const noexcept { return status; }

    /** The errno of the first failure; 0 while none has happened. */
    int getFirstError() const noexcept { return firstError; }

    /** The descriptor; -1 once closed. */
    int getDescriptor() const noexcept { return fd; }

private:
    void fail (int error);

    int fd;
    juce::int64 position = 0;
    juce::Result status = juce::Result::ok();
    int firstError = 0;

    JUCE_DECLARE_NON_COPYABLE (DescriptorOutputStream)
};
