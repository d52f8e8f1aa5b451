#pragma once

#include <sys/resource.h>

#include <juce_core/juce_core.h>

/** The process's soft limit on open descriptors (RLIMIT_NOFILE).

    A run holds open every folder it makes, and a deep tree can need more descriptors than the
    soft limit allows. The limit is process-wide and every program the process starts inherits
    it, so it is raised only while a run needs it: each run that needs it takes a share in the
    raise (DescriptorLimitRaise), and the limit goes back to what it was when the last share
    ends. Programs the process starts get the limit it started with (descriptorLimitAtStartup).

    Safe to use from several threads.
*/

/** The most descriptors worth asking for: an unlimited limit is no number to set or to spend, and
    a million is more than any run needs.
*/
constexpr rlim_t mostDescriptorsWorthHolding = (rlim_t) 1 << 20;

/** The limit the process started with, read as it loaded, before anything here raised it (the
    limit now when it could not be read then).
*/
rlimit descriptorLimitAtStartup() noexcept;

/** The soft limit in force while no run holds it raised: the one before the raise while a raise
    is held, else the one now.
*/
rlim_t unraisedDescriptorLimit() noexcept;

/** One run's share in a raised soft limit: take() raises it, as far as the hard limit allows,
    and the raise is given back when the last share that took it ends, unless something else has
    changed the limit meanwhile (it is left as it is then).
*/
class DescriptorLimitRaise
{
public:
    DescriptorLimitRaise() = default;
    ~DescriptorLimitRaise();

    /** Takes this share (once; later calls only read) and returns the soft limit now in force. */
    rlim_t take() noexcept;

    bool isTaken() const noexcept { return taken; }

private:
    bool taken = false;

    JUCE_DECLARE_NON_COPYABLE (DescriptorLimitRaise)
};
