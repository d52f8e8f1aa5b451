/*
 * A write-only stream over a descriptor it owns, in which the first failure is kept as an errno
 * and a failed status. Writes loop until every byte is taken and advance a position the stream
 * counts itself; setPosition moves the descriptor's offset with lseek and that count with it;
 * flush is an fsync, so data reaches the disk. After close, or from a negative descriptor, writes
 * and seeks fail with EBADF.
 */
#include "engine/platform/DescriptorOutputStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

//==============================================================================
DescriptorOutputStream::DescriptorOutputStream (int descriptorToOwn) noexcept
    : fd (descriptorToOwn)
{
    // The status is failed from the start, before anything is written.
    if (fd < 0)
        fail (EBADF);
}

DescriptorOutputStream::~DescriptorOutputStream()
{
    close();
}

void DescriptorOutputStream::fail (int error)
{
    if (firstError != 0)
        return;

    // Later failures never replace the first; an errno of 0 is recorded as EIO so a failed stream
    // always has a cause.
    firstError = error != 0 ? error : EIO;
    status = juce::Result::fail (std::strerror (firstError));
}

void DescriptorOutputStream::flush()
{
    if (fd >= 0 && ::fsync (fd) != 0)
        fail (errno);
}

bool DescriptorOutputStream::setPosition (juce::int64 newPosition)
{
    if (fd < 0 || ::lseek (fd, (off_t) newPosition, SEEK_SET) != (off_t) newPosition)
    {
        fail (fd < 0 ? EBADF : errno);
        return false;
    }

    position = newPosition;
    return true;
}

juce::int64 DescriptorOutputStream::getPosition()
{
    return position;
}

bool DescriptorOutputStream::write (const void* dataToWrite, size_t numberOfBytes)
{
    if (fd < 0)
    {
        fail (EBADF);
        return false;
    }

    auto* data = static_cast<const char*> (dataToWrite);

    while (numberOfBytes > 0)
    {
        const auto written = ::write (fd, data, numberOfBytes);

        if (written < 0 && errno == EINTR)
            continue;

        // 0 bytes for a non-empty write is a failure too: it would otherwise loop for ever.
        if (written <= 0)
        {
            fail (written == 0 ? ENOSPC : errno);
            return false;
        }

        data += written;
        numberOfBytes -= (size_t) written;
        // Only accepted bytes advance the position, so after a failed write it counts what reached
        // the file.
        position += (juce::int64) written;
    }

    return true;
}

bool DescriptorOutputStream::writeText (const juce::String& text, bool asUTF16, bool writeUTF16ByteOrderMark,
                                        const char* lineEndings)
{
    const bool unixLineEnds = lineEndings != nullptr && std::strcmp (lineEndings, "\n") == 0;

    // Null line endings write the text's UTF-8 as it is; UTF-16 or any ending other than "\n" goes
    // to the base class.
    if (asUTF16 || (lineEndings != nullptr && ! unixLineEnds))
        return juce::OutputStream::writeText (text, asUTF16, writeUTF16ByteOrderMark, lineEndings);

    std::string bytes (text.toRawUTF8());

    // As the base class does: "\n" line ends drop every carriage return.
    if (unixLineEnds)
        bytes.erase (std::remove (bytes.begin(), bytes.end(), '\r'), bytes.end());

    return write (bytes.data(), bytes.size());
}

bool DescriptorOutputStream::close()
{
    if (fd < 0)
        return true;

    const int result = ::close (fd);
    fd = -1;

    // The descriptor is gone whatever close says (retrying could close another file's).
    if (result != 0)
    {
        fail (errno);
        return false;
    }

    return true;
}
