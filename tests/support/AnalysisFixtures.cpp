/*
 * Supplies the analysis tests with ways to damage or shorten an audio file on disk, to run engine
 * work on a thread of its own that may be told to stop before it starts, and to narrow the
 * process's resources for one scope. The two scoped classes set their limit in the constructor and
 * undo it in the destructor. The address-space limit is restored only when it was actually
 * lowered. The memory budget is always reset when the object goes.
 */
#include "tests/support/AnalysisFixtures.h"

#include "engine/BufferOps.h"
#include "tests/support/FlacFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/resource.h>
#include <unistd.h>

namespace testsupport
{
namespace
{
// Runs the given function once on its own thread; when cancelled, the exit flag is raised before
// the function runs, so work that polls threadShouldExit sees a cancellation from its very first
// check.
class Worker : public juce::Thread
{
public:
    Worker (const std::function<void()>& w, bool c)
        : juce::Thread ("analysis test worker"), work (w), cancelled (c) {}

    void run() override
    {
        // Raised here, on the worker itself, so the flag is already set by the time work begins.
        if (cancelled)
            signalThreadShouldExit();

        work();
    }

private:
    std::function<void()> work;
    bool cancelled;
};
}   // namespace

bool damageMiddleFlacFrame (const juce::File& flacFile)
{
    // A negative offset is taken to mean no audio frames were found.
    const auto first = firstFrameOffset (flacFile);
    const auto size = flacFile.getSize();

    // At least 64 bytes of frames keep the 16 flipped bytes well inside them; for example, first
    // 100 and size 1100 give middle 600, and bytes 600 to 615 are flipped.
    if (first < 0 || size - first < 64)
        return false;

    const auto middle = first + (size - first) / 2;

    // Stops at the first byte that cannot be flipped; the bytes flipped before it stay changed.
    for (juce::int64 i = 0; i < 16; ++i)
        if (! flipByte (flacFile, middle + i))
            return false;

    return true;
}

bool truncateInPlace (const juce::File& file, juce::int64 newSize)
{
    std::error_code error;
    // The error-code overload reports failure instead of throwing, and the file keeps its
    // identity, so open readers see the new length.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) newSize, error);
    return ! error;
}

void runOnWorker (const std::function<void()>& work, bool cancelled)
{
    auto worker = std::make_unique<Worker> (work, cancelled);
    worker->startThread();

    if (! worker->waitForThreadToExit (60000))
    {
        ADD_FAILURE() << "worker did not finish within 60 s";
        juce::ignoreUnused (worker.release());   // still running: leaking it is safer than destroying it
    }
}

ScopedAddressSpaceLimit::ScopedAddressSpaceLimit (std::uint64_t headroomBytes)
{
    // The first field of /proc/self/statm is the address space in use, in pages.
    const auto statm = juce::File ("/proc/self/statm").loadFileAsString();
    // The text up to the first space is parsed; an unreadable file yields 0, which the check below
    // rejects.
    const auto pagesInUse = (std::uint64_t) statm.upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();
    rlimit limit {};

    if (pagesInUse == 0 || getrlimit (RLIMIT_AS, &limit) != 0)
    {
        ADD_FAILURE() << "cannot read the address-space use or limit";
        return;
    }

    previousSoftLimit = (std::uint64_t) limit.rlim_cur;
    // For example, 50000 pages of 4096 bytes give 204800000 bytes, plus the headroom.
    const auto wanted = pagesInUse * (std::uint64_t) sysconf (_SC_PAGE_SIZE) + headroomBytes;

    // applied stays false, so the destructor leaves this limit alone.
    if (limit.rlim_max != RLIM_INFINITY && wanted > (std::uint64_t) limit.rlim_max)
        return;   // already limited below what the test needs

    // Only the soft limit changes; the hard limit stays as it was, so the old soft limit can be
    // put back.
    limit.rlim_cur = (rlim_t) wanted;
    applied = setrlimit (RLIMIT_AS, &limit) == 0;
    EXPECT_TRUE (applied) << "cannot lower the address-space limit";
}

ScopedAddressSpaceLimit::~ScopedAddressSpaceLimit()
{
    if (! applied)
        return;

    rlimit limit {};
    // Re-read so that the hard limit is passed back unchanged.
    getrlimit (RLIMIT_AS, &limit);
    limit.rlim_cur = (rlim_t) previousSoftLimit;
    setrlimit (RLIMIT_AS, &limit);
}

ScopedMemoryBudget::ScopedMemoryBudget (int budgetMB)
{
    setMemoryBudgetForTests (budgetMB);
}
ScopedMemoryBudget::~ScopedMemoryBudget()
{
    // Passing 0 undoes the budget set by the constructor.
    setMemoryBudgetForTests (0);
}
}   // namespace testsupport
