#pragma once

// Memory that runs out on demand, for the test programs that compile FailingAllocations.cpp in:
// it replaces operator new (and delete) so that the k-th allocation from an armed point fails,
// counted over every thread or over the calling thread's own. It lives apart from the support
// library so that no other test program gets the replaced operators.
//
// Only operator new is failed: memory taken with malloc (JUCE's heap blocks, libFLAC) is not.

namespace testsupport
{
/** Fails the k-th allocation made from now on, on any thread. */
void armFailure (long long k);

/** Stops counting; true when the armed allocation was reached (and failed). */
bool disarmFailure();

/** Fails the k-th allocation that the calling thread makes from now on. */
void armFailureOnThisThread (long long k);

/** Stops this thread's count; true when its armed allocation was reached. */
bool disarmFailureOnThisThread();
}   // namespace testsupport
