#include "engine/platform/MadeFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace
{
std::atomic<int> heldOpenLimitForTests { -1 };
std::atomic<bool> birthMarksIgnoredForTests { false };

/** How many folders a run may hold open under the soft limit `softLimit`: half of it, the rest
    left for everything else the process has open.
*/
int heldOpenBudget (rlim_t softLimit)
{
    const rlim_t most = mostDescriptorsWorthHolding;
    return (int) std::min<rlim_t> (softLimit == RLIM_INFINITY ? most : softLimit / 2, most);
}

bool identityOf (int fd, HeldFolder::FileIdentity& identity)
{
    struct stat info
    {
    };

    if (::fstat (fd, &info) != 0 || ! S_ISDIR (info.st_mode))
        return false;

    identity = { info.st_dev, info.st_ino };
    return true;
}

MadeFolders::BirthMarks birthMarksOf (int fd)
{
    MadeFolders::BirthMarks marks;

    if (birthMarksIgnoredForTests.load())
        return marks;

    // The handle names the inode for the file system's own lookups: on ext4, xfs, btrfs and tmpfs
    // it holds the inode's generation, which a folder made anew at the same number does not share.
    alignas (file_handle) unsigned char storage[sizeof (file_handle) + MAX_HANDLE_SZ] {};
    auto* handle = reinterpret_cast<file_handle*> (storage);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;

    if (::name_to_handle_at (fd, "", handle, &mountId, AT_EMPTY_PATH) == 0)
    {
        marks.handle.assign (reinterpret_cast<const char*> (&handle->handle_type), sizeof (handle->handle_type));
        marks.handle.append (reinterpret_cast<const char*> (handle->f_handle), handle->handle_bytes);
    }

    struct statx info
    {
    };

    if (::statx (fd, "", AT_EMPTY_PATH, STATX_BTIME, &info) == 0 && (info.stx_mask & STATX_BTIME) != 0)
    {
        marks.hasBirthTime = true;
        marks.birthSeconds = info.stx_btime.tv_sec;
        marks.birthNanoseconds = info.stx_btime.tv_nsec;
    }

    return marks;
}

/** How many steps the path has ("" has none). */
size_t depthOf (const std::string& relativePath)
{
    return relativePath.empty() ? 0 : 1 + (size_t) std::count (relativePath.begin(), relativePath.end(), '/');
}
}   // namespace

//==============================================================================
bool MadeFolders::BirthMarks::operator== (const BirthMarks& other) const noexcept
{
    return handle == other.handle && hasBirthTime == other.hasBirthTime && birthSeconds == other.birthSeconds
           && birthNanoseconds == other.birthNanoseconds;
}

MadeFolders::MadeFolders()
{
    const int forTests = heldOpenLimitForTests.load();
    limitFixedForTests = forTests >= 0;

    // The limit as it stands without any run's raise: another run's raise ends with that run.
    heldOpenLimit = limitFixedForTests ? forTests : heldOpenBudget (unraisedDescriptorLimit());
}

MadeFolders::~MadeFolders()
{
    // Closed before the raise is given back, with the members.
    for (auto& [path, record] : records)
        if (record.fd >= 0)
            ::close (record.fd);
}

bool MadeFolders::roomToHold()
{
    if (heldOpen < heldOpenLimit)
        return true;

    // Raised once, the first time the run needs more than the limit allows.
    if (! limitFixedForTests && ! raise.isTaken())
        heldOpenLimit = std::max (heldOpenLimit, heldOpenBudget (raise.take()));

    return heldOpen < heldOpenLimit;
}

bool MadeFolders::canRecordIn (int parentFd)
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (roomToHold())
            return true;
    }

    return birthMarksOf (parentFd).any();
}

bool MadeFolders::add (const std::string& relativePath, int fd)
{
    Record record;

    if (! identityOf (fd, record.identity))
        return false;

    const std::lock_guard<std::mutex> guard (lock);

    // Held open, the inode stays the folder's until the run ends, even if the folder is removed.
    if (roomToHold())
    {
        record.fd = ::fcntl (fd, F_DUPFD_CLOEXEC, 0);

        if (record.fd >= 0)
            ++heldOpen;
    }

    if (record.fd < 0)
        record.marks = birthMarksOf (fd);

    auto& slot = records[relativePath];

    if (slot.fd >= 0)
    {
        ::close (slot.fd);
        --heldOpen;
    }

    slot = record;
    return true;
}

MadeFolders::Verdict MadeFolders::judge (const std::string& relativePath, int fd) const
{
    HeldFolder::FileIdentity identity;

    if (! identityOf (fd, identity))
        return Verdict::notMade;

    Record record;

    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = records.find (relativePath);

        if (found == records.end() || ! (found->second.identity == identity))
            return Verdict::notMade;

        record = found->second;
    }

    if (record.fd >= 0)
        return Verdict::made;

    if (! record.marks.any())
        return Verdict::cannotTell;

    return birthMarksOf (fd) == record.marks ? Verdict::made : Verdict::notMade;
}

bool MadeFolders::has (const std::string& relativePath) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return records.count (relativePath) > 0;
}

int MadeFolders::heldDescriptor (const std::string& relativePath) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = records.find (relativePath);
    return found == records.end() ? -1 : found->second.fd;
}

std::vector<std::pair<std::string, HeldFolder::FileIdentity>> MadeFolders::deepestFirst() const
{
    std::vector<std::pair<std::string, HeldFolder::FileIdentity>> result;

    {
        const std::lock_guard<std::mutex> guard (lock);

        for (const auto& [path, record] : records)
            result.emplace_back (path, record.identity);
    }

    std::stable_sort (result.begin(), result.end(), [] (const auto& a, const auto& b)
                      { return depthOf (a.first) > depthOf (b.first); });
    return result;
}

juce::String MadeFolders::cannotTellReason()
{
    return "more folders than the run can hold open, and this file system cannot tell the run's "
           "folder from one made anew in its place";
}

void MadeFolders::setHeldOpenLimitForTests (int limit)
{
    heldOpenLimitForTests = limit;
}

void MadeFolders::setBirthMarksIgnoredForTests (bool ignored)
{
    birthMarksIgnoredForTests = ignored;
}
