#include "engine/platform/DescriptorInputStream.h"

#include "engine/platform/FolderListing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace
{
std::function<void (const juce::File&)>& beforeSourceOpenHook()
{
    static std::function<void (const juce::File&)> hook;
    return hook;
}

std::function<void (const juce::File&)>& afterSourceStampHook()
{
    static std::function<void (const juce::File&)> hook;
    return hook;
}

// The holds on this thread, the latest first.
thread_local HeldSource* latestHold = nullptr;

bool sameTime (const struct timespec& a, const struct timespec& b) noexcept
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The path opened as a source is opened: regular files only, and never with an open that waits.
int openPathAsSource (const juce::File& file)
{
    if (! isRegularFileAt (file))
        return -1;

    if (auto& hook = beforeSourceOpenHook())
        hook (file);

    // Between the check and here anything can have been put at the path: a pipe would make a
    // blocking open wait for ever.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return -1;

    struct stat info
    {
    };

    const int flags = ::fcntl (fd, F_GETFL);

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || flags < 0
        || ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        ::close (fd);
        return -1;
    }

    return fd;
}
}   // namespace

//==============================================================================
DescriptorInputStream::DescriptorInputStream (int descriptorToOwn) noexcept
    : fd (descriptorToOwn)
{
}

DescriptorInputStream::~DescriptorInputStream()
{
    if (fd >= 0)
        ::close (fd);
}

juce::int64 DescriptorInputStream::getTotalLength()
{
    struct stat info
    {
    };

    return ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : 0;
}

bool DescriptorInputStream::isExhausted()
{
    return position >= getTotalLength();
}

int DescriptorInputStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* out = static_cast<char*> (destBuffer);
    int got = 0;

    while (got < maxBytesToRead)
    {
        const auto n = ::pread (fd, out + got, (size_t) (maxBytesToRead - got), (off_t) (position + got));

        if (n < 0)
        {
            if (errno == EINTR)
                continue;

            status = juce::Result::fail (juce::String (std::strerror (errno)));
            break;
        }

        if (n == 0)
            break;

        got += (int) n;
    }

    position += got;
    return got;
}

juce::int64 DescriptorInputStream::getPosition()
{
    return position;
}

bool DescriptorInputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0)
        return false;

    position = newPosition;
    return true;
}

//==============================================================================
int openSourceDescriptor (const juce::File& file)
{
    if (const auto* held = HeldSource::find (file.getFullPathName()))
        return held->reopen();

    return openPathAsSource (file);
}

std::unique_ptr<DescriptorInputStream> openSourceStream (const juce::File& file)
{
    const int fd = openSourceDescriptor (file);

    if (fd < 0)
        return {};

    return std::make_unique<DescriptorInputStream> (fd);
}

//==============================================================================
HeldSource::HeldSource (const juce::File& file)
    : path (file.getFullPathName()), below (latestHold)
{
    // Registered before the open, so that the path is never opened a second time on this thread
    // while the object lives, not even when this open fails.
    latestHold = this;
    fd = openPathAsSource (file);

    if (fd >= 0 && ::fstat (fd, &stamp) != 0)
    {
        ::close (fd);
        fd = -1;
    }

    if (fd < 0)
        stamp = {};
    else if (auto& hook = afterSourceStampHook())
        hook (file);
}

HeldSource::~HeldSource()
{
    // Usually the latest hold; unlinked from wherever it stands all the same.
    for (auto** link = &latestHold; *link != nullptr; link = &(*link)->below)
    {
        if (*link == this)
        {
            *link = below;
            break;
        }
    }

    if (fd >= 0)
        ::close (fd);
}

bool HeldSource::unchanged() const
{
    struct stat now
    {
    };

    return fd >= 0 && ::fstat (fd, &now) == 0 && now.st_dev == stamp.st_dev && now.st_ino == stamp.st_ino
           && now.st_size == stamp.st_size && sameTime (now.st_mtim, stamp.st_mtim)
           && sameTime (now.st_ctim, stamp.st_ctim);
}

int HeldSource::reopen() const
{
    if (fd < 0)
        return -1;

    // A new open of the same file through the process's own descriptor table: it has an offset of
    // its own, which a dup would share with every other reader (a copy reads at the offset).
    const auto self = "/proc/self/fd/" + std::to_string (fd);
    // The held file is a regular file, so this open cannot wait.
    const int opened = ::open (self.c_str(), O_RDONLY | O_CLOEXEC);

    if (opened >= 0)
    {
        struct stat info
        {
        };

        if (::fstat (opened, &info) == 0 && info.st_dev == stamp.st_dev && info.st_ino == stamp.st_ino)
            return opened;

        ::close (opened);
        return -1;
    }

    // Without /proc: a duplicate, rewound. Streams read at positions of their own, so only a copy
    // uses the shared offset, and a turn runs one copy at a time.
    const int copy = ::fcntl (fd, F_DUPFD_CLOEXEC, 0);

    if (copy >= 0 && ::lseek (copy, 0, SEEK_SET) != 0)
    {
        ::close (copy);
        return -1;
    }

    return copy;
}

const HeldSource* HeldSource::find (const juce::String& fullPath) noexcept
{
    for (const auto* hold = latestHold; hold != nullptr; hold = hold->below)
        if (hold->path == fullPath)
            return hold;

    return nullptr;
}

bool heldSourceUnchanged()
{
    for (const auto* hold = latestHold; hold != nullptr; hold = hold->below)
        if (! hold->unchanged())
            return false;

    return true;
}

void setBeforeSourceOpenHook (std::function<void (const juce::File&)> hook)
{
    beforeSourceOpenHook() = std::move (hook);
}

void setAfterSourceStampHook (std::function<void (const juce::File&)> hook)
{
    afterSourceStampHook() = std::move (hook);
}
