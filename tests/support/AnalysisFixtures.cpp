#include "tests/support/AnalysisFixtures.h"

#include "engine/BufferOps.h"
#include "tests/support/FlacFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace testsupport
{
namespace
{
class Worker : public juce::Thread
{
public:
    Worker (const std::function<void()>& w, bool c) : juce::Thread ("analysis test worker"), work (w), cancelled (c) {}

    void run() override
    {
        if (cancelled)
            signalThreadShouldExit();

        work();
    }

private:
    std::function<void()> work;
    bool cancelled;
};
} // namespace

bool damageMiddleFlacFrame (const juce::File& flacFile)
{
    const auto first = firstFrameOffset (flacFile);
    const auto size = flacFile.getSize();

    if (first < 0 || size - first < 64)
        return false;

    const auto middle = first + (size - first) / 2;

    for (juce::int64 i = 0; i < 16; ++i)
        if (! flipByte (flacFile, middle + i))
            return false;

    return true;
}

bool truncateInPlace (const juce::File& file, juce::int64 newSize)
{
    std::error_code error;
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
        juce::ignoreUnused (worker.release()); // still running: leaking it is safer than destroying it
    }
}

ScopedMemoryBudget::ScopedMemoryBudget (int budgetMB) { setMemoryBudgetForTests (budgetMB); }
ScopedMemoryBudget::~ScopedMemoryBudget() { setMemoryBudgetForTests (0); }
} // namespace testsupport
