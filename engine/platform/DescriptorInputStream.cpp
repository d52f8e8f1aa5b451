#include "engine/platform/DescriptorInputStream.h"

#include "engine/platform/FolderListing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
std::function<void (const juce::File&)>& beforeSourceOpenHook()
{
    static std::function<void (const juce::File&)> hook;
    return hook;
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
        const auto n = ::read (fd, out + got, (size_t) (maxBytesToRead - got));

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

    if (newPosition == position)
        return true;

    if (::lseek (fd, (off_t) newPosition, SEEK_SET) != (off_t) newPosition)
        return false;

    position = newPosition;
    return true;
}

//==============================================================================
int openSourceDescriptor (const juce::File& file)
{
    if (! isRegularFileAt (file))
        return -1;

    if (auto& hook = beforeSourceOpenHook())
        hook (file);

    // Between the check and here anything can have been put at the path: a pipe would make a
    // blocking open wait for a writer for ever.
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

std::unique_ptr<DescriptorInputStream> openSourceStream (const juce::File& file)
{
    const int fd = openSourceDescriptor (file);

    if (fd < 0)
        return {};

    return std::make_unique<DescriptorInputStream> (fd);
}

bool heldSourceUnchanged()
{
    return true;
}

void setBeforeSourceOpenHook (std::function<void (const juce::File&)> hook)
{
    beforeSourceOpenHook() = std::move (hook);
}
