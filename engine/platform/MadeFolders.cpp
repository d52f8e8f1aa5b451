#include "engine/platform/MadeFolders.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace
{
std::atomic<int> heldOpenLimitForTests { -1 };

/** Raises the soft descriptor limit to the hard one and returns how many folders a run may hold
    open: half the soft limit, the rest left for everything else. Asked at every run, since
    anything in the process may have changed the limit since.
*/
int heldOpenBudget()
{
    struct rlimit limits
    {
    };

    if (::getrlimit (RLIMIT_NOFILE, &limits) != 0)
        return 512;

    if (limits.rlim_cur < limits.rlim_max)
    {
        auto raised = limits;
        raised.rlim_cur = limits.rlim_max;

        if (::setrlimit (RLIMIT_NOFILE, &raised) == 0)
            limits = raised;
    }

    // An unlimited limit is no budget to spend: a million is more than any tree needs.
    constexpr rlim_t most = (rlim_t) 1 << 20;
    return (int) std::min<rlim_t> (limits.rlim_cur == RLIM_INFINITY ? most : limits.rlim_cur / 2, most);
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

/** How many steps the path has ("" has none). */
size_t depthOf (const std::string& relativePath)
{
    return relativePath.empty() ? 0 : 1 + (size_t) std::count (relativePath.begin(), relativePath.end(), '/');
}
}   // namespace

//==============================================================================
MadeFolders::MadeFolders()
{
    const int forTests = heldOpenLimitForTests.load();
    heldOpenLimit = forTests >= 0 ? forTests : heldOpenBudget();
}

MadeFolders::~MadeFolders()
{
    for (auto& [path, record] : records)
        if (record.fd >= 0)
            ::close (record.fd);
}

bool MadeFolders::add (const std::string& relativePath, int fd)
{
    Record record;

    if (! identityOf (fd, record.identity))
        return false;

    const std::lock_guard<std::mutex> guard (lock);

    // Held open, the inode stays the folder's until the run ends, even if the folder is removed.
    if (heldOpen < heldOpenLimit)
    {
        record.fd = ::fcntl (fd, F_DUPFD_CLOEXEC, 0);

        if (record.fd >= 0)
            ++heldOpen;
    }

    auto& slot = records[relativePath];

    if (slot.fd >= 0)
    {
        ::close (slot.fd);
        --heldOpen;
    }

    slot = record;
    return true;
}

bool MadeFolders::isMadeFolder (const std::string& relativePath, int fd) const
{
    HeldFolder::FileIdentity identity;

    if (! identityOf (fd, identity))
        return false;

    const std::lock_guard<std::mutex> guard (lock);
    const auto found = records.find (relativePath);
    return found != records.end() && found->second.identity == identity;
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

void MadeFolders::setHeldOpenLimitForTests (int limit)
{
    heldOpenLimitForTests = limit;
}
