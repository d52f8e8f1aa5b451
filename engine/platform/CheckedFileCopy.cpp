#include "engine/platform/CheckedFileCopy.h"
#include "engine/platform/DescriptorInputStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <vector>

namespace
{
// Small enough that a cancel is noticed within a fraction of a second, large enough that the
// system calls cost nothing next to the copying.
constexpr size_t pieceBytes = 4 * 1024 * 1024;

class FileDescriptor
{
public:
    explicit FileDescriptor (int fdToOwn) noexcept
        : fd (fdToOwn) {}
    ~FileDescriptor() { closeNow(); }

    int get() const noexcept { return fd; }
    bool isOpen() const noexcept { return fd >= 0; }

    /** Closes the descriptor; false when close reports an error (a late write failure on some
        file systems). */
    bool closeNow() noexcept
    {
        if (fd < 0)
            return true;

        const auto result = ::close (fd);
        fd = -1;
        return result == 0;
    }

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (FileDescriptor)
};

/** Writes all n bytes, retrying after interruptions and short writes; false on any error. */
bool writeAll (int fd, const char* data, size_t n) noexcept
{
    while (n > 0)
    {
        const auto written = ::write (fd, data, n);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        if (written == 0)
        {
            errno = ENOSPC;   // no byte taken and no error: the disk has no room
            return false;
        }

        data += written;
        n -= (size_t) written;
    }

    return true;
}

enum class PieceResult
{
    copied,
    endOfFile,
    failed,
    unsupported
};

/** One piece through the kernel's copy; `unsupported` when the kernel or file system offers none
    (only ever returned before the first byte has moved). */
PieceResult copyPieceInKernel (int in, int out, size_t wanted, juce::int64& total) noexcept
{
    for (;;)
    {
        const auto moved = ::copy_file_range (in, nullptr, out, nullptr, wanted, 0);

        if (moved > 0)
        {
            total += (juce::int64) moved;
            return PieceResult::copied;
        }

        if (moved == 0)
            return PieceResult::endOfFile;

        if (errno == EINTR)
            continue;

        if (total == 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF))
            return PieceResult::unsupported;

        return PieceResult::failed;
    }
}

PieceResult copyPieceThroughMemory (int in, int out, size_t wanted, std::vector<char>& buffer, juce::int64& total) noexcept
{
    for (;;)
    {
        const auto got = ::read (in, buffer.data(), juce::jmin (wanted, buffer.size()));

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            return PieceResult::failed;
        }

        if (got == 0)
            return PieceResult::endOfFile;

        if (! writeAll (out, buffer.data(), (size_t) got))
            return PieceResult::failed;

        total += (juce::int64) got;
        return PieceResult::copied;
    }
}

/** Copies the source's `size` bytes. Asks for no more than what is left: a write call at the
    largest size that the process may write fails even when it would copy nothing. */
bool copyDescriptors (int in, int out, juce::int64 size, juce::int64& total)
{
    bool useKernel = true;
    std::vector<char> buffer;

    while (total < size)
    {
        if (juce::Thread::currentThreadShouldExit())
        {
            errno = 0;
            return false;
        }

        const auto wanted = (size_t) juce::jmin ((juce::int64) pieceBytes, size - total);
        auto result = PieceResult::unsupported;

        if (useKernel)
            result = copyPieceInKernel (in, out, wanted, total);

        if (result == PieceResult::unsupported)
        {
            useKernel = false;
            errno = 0;   // the kernel's refusal is no failure of the copy

            if (buffer.empty())
                buffer.resize (pieceBytes);

            result = copyPieceThroughMemory (in, out, wanted, buffer, total);
        }

        // The source ended early (it shrank meanwhile: no errno) or a read or write failed.
        if (result != PieceResult::copied)
        {
            if (result == PieceResult::endOfFile)
                errno = 0;

            return false;
        }
    }

    errno = 0;
    return ! juce::Thread::currentThreadShouldExit();
}
}   // namespace

bool copyDescriptorContents (int sourceFd, int destinationFd, int& error)
{
    error = 0;
    struct stat sourceInfo
    {
    };

    if (::fstat (sourceFd, &sourceInfo) != 0 || ::lseek (sourceFd, 0, SEEK_SET) != 0)
    {
        error = errno;
        return false;
    }

    juce::int64 total = 0;
    errno = 0;
    bool ok = copyDescriptors (sourceFd, destinationFd, (juce::int64) sourceInfo.st_size, total);

    if (! ok)
        error = errno;

    // A source that grew or shrank meanwhile, or a copy cut short, is not a copy of the file.
    struct stat after
    {
    };
    struct stat copied
    {
    };
    ok = ok && ::fstat (sourceFd, &after) == 0 && after.st_size == sourceInfo.st_size
         && total == (juce::int64) sourceInfo.st_size;

    if (ok)
    {
        ::fchmod (destinationFd, sourceInfo.st_mode & 07777);   // as the system copy does; not essential

        const struct timespec times[2] = { sourceInfo.st_atim, sourceInfo.st_mtim };
        ::futimens (destinationFd, times);

        // The data must be on the disk before the copy may take a name.
        if (::fsync (destinationFd) != 0 || ::fstat (destinationFd, &copied) != 0)
        {
            error = errno;
            ok = false;
        }
        else if (copied.st_size != sourceInfo.st_size)
        {
            ok = false;
        }
    }

    return ok;
}

bool checkedFileCopy (const juce::File& source, int destinationFd, int& error)
{
    // Only a regular file, opened without waiting (a pipe put there since is refused unread).
    errno = 0;
    FileDescriptor in (openSourceDescriptor (source));

    if (! in.isOpen())
    {
        error = errno;
        return false;
    }

    return copyDescriptorContents (in.get(), destinationFd, error);
}
