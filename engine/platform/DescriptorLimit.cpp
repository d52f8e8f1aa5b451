#include "engine/platform/DescriptorLimit.h"

#include <algorithm>
#include <mutex>

namespace
{
// Constant-initialised, so it is in place before any constructor runs.
rlimit startupLimit { RLIM_INFINITY, RLIM_INFINITY };
bool startupLimitRead = false;

// Runs before the ordinary static constructors (of JUCE and of ours), so nothing in the process
// can have changed the limit yet.
__attribute__ ((constructor (101))) void recordStartupLimit()
{
    startupLimitRead = ::getrlimit (RLIMIT_NOFILE, &startupLimit) == 0;
}

std::mutex lock;
int shares = 0;        // shares taken and not yet ended
rlim_t before = 0;     // the soft limit before the first share raised it
rlim_t raisedTo = 0;   // the soft limit that share set (0: none was set)

rlimit currentLimit() noexcept
{
    rlimit now { RLIM_INFINITY, RLIM_INFINITY };
    ::getrlimit (RLIMIT_NOFILE, &now);
    return now;
}
}   // namespace

rlimit descriptorLimitAtStartup() noexcept
{
    return startupLimitRead ? startupLimit : currentLimit();
}

rlim_t unraisedDescriptorLimit() noexcept
{
    const std::lock_guard<std::mutex> guard (lock);
    return shares > 0 ? before : currentLimit().rlim_cur;
}

rlim_t DescriptorLimitRaise::take() noexcept
{
    const std::lock_guard<std::mutex> guard (lock);
    auto now = currentLimit();

    if (taken)
        return now.rlim_cur;

    if (shares == 0)
    {
        before = now.rlim_cur;
        raisedTo = 0;
        const rlim_t wanted = std::min (now.rlim_max, mostDescriptorsWorthHolding);

        if (now.rlim_cur < wanted)
        {
            const rlimit raised { wanted, now.rlim_max };

            if (::setrlimit (RLIMIT_NOFILE, &raised) == 0)
                now.rlim_cur = raisedTo = wanted;
        }
    }

    ++shares;
    taken = true;
    return now.rlim_cur;
}

DescriptorLimitRaise::~DescriptorLimitRaise()
{
    if (! taken)
        return;

    const std::lock_guard<std::mutex> guard (lock);

    if (--shares > 0 || raisedTo == 0)
        return;

    // Only the raise this process made goes back: a limit changed since is someone else's.
    const auto now = currentLimit();

    if (now.rlim_cur == raisedTo)
    {
        const rlimit givenBack { std::min (before, now.rlim_max), now.rlim_max };
        ::setrlimit (RLIMIT_NOFILE, &givenBack);
    }

    raisedTo = 0;
}
