#pragma once

// Helpers for the measurement and analysis tests: a FLAC file with a damaged frame, a worker
// thread to run engine calls on (cancelled or not), and a scoped memory budget.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace testsupport
{
/** Inverts 16 bytes halfway through the audio frames of a FLAC file, so that the frame there
    fails its check while the metadata stays intact. False when the file is no FLAC or too short.
*/
bool damageMiddleFlacFrame (const juce::File& flacFile);

/** Cuts the file to newSize bytes in place (same file, not a replacement), so that a reader that
    has it open already sees it shortened. False when it cannot.
*/
bool truncateInPlace (const juce::File& file, juce::int64 newSize);

/** Runs work on a new thread (whose exit flag is set beforehand when cancelled is true) and waits
    at most 60 seconds for it; a thread still running then fails the calling test.
*/
void runOnWorker (const std::function<void()>& work, bool cancelled = false);

/** Lowers the process's address-space limit to what it uses now plus headroomBytes, for the
    lifetime of the object, so that asking for gigabytes fails with std::bad_alloc instead of
    succeeding on untouched, overcommitted pages. Restores the previous limit afterwards.
*/
class ScopedAddressSpaceLimit
{
public:
    explicit ScopedAddressSpaceLimit (std::uint64_t headroomBytes);
    ~ScopedAddressSpaceLimit();

private:
    std::uint64_t previousSoftLimit = 0;
    bool applied = false;
};

/** Sets the engine's memory budget for the lifetime of the object. */
class ScopedMemoryBudget
{
public:
    explicit ScopedMemoryBudget (int budgetMB);
    ~ScopedMemoryBudget();
};
}   // namespace testsupport
