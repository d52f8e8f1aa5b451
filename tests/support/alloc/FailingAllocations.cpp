/*
 * Replaces every global operator new and delete so that a test can make one chosen allocation
 * fail: throwing forms throw std::bad_alloc and nothrow forms return null. Every new form goes
 * through allocate, which asks nextAllocationFails first and only then takes memory from malloc or
 * posix_memalign. Every delete form hands the pointer to free. A test arms a count, through
 * testsupport, before the code under test and disarms it afterwards, and the disarm result tells
 * whether the armed allocation was reached.
 */
#include "tests/support/alloc/FailingAllocations.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

//==================================================================================================
// The replaced allocation functions: the thread's own count first, then the one over every thread.
namespace
{
std::atomic<bool> armedEverywhere { false };
std::atomic<long long> allocationsLeft { 0 };   // the armed allocation fails when this reaches 0
std::atomic<int> failuresEverywhere { 0 };
thread_local long long allocationsLeftOnThread = 0;   // 0: this thread's own count is off
thread_local bool failedOnThread = false;

bool nextAllocationFails() noexcept
{
    // The thread's count is checked first, and an allocation it fails does not use up the count
    // over every thread. With k = 3 the count goes 3→2, 2→1, then 1→0, so the third allocation
    // fails. The count then stays at 0, which is off, so only one allocation fails per arming.
    if (allocationsLeftOnThread > 0 && --allocationsLeftOnThread == 0)
    {
        failedOnThread = true;
        return true;
    }

    // fetch_sub returns the value before the decrement, so the k-th allocation sees 1 and fails.
    // Later allocations drive the count below zero and never see 1 again, and k of 0 or less never
    // fails.
    if (armedEverywhere.load (std::memory_order_relaxed) && allocationsLeft.fetch_sub (1) == 1)
    {
        // Counted so that disarmFailure can report whether the armed allocation was reached.
        failuresEverywhere.fetch_add (1);
        return true;
    }

    return false;
}

void* allocate (std::size_t size, std::size_t alignment)
{
    if (nextAllocationFails())
        throw std::bad_alloc();

    void* p = nullptr;

    // Plain new passes alignment 0 and takes the malloc path. A size of 0 asks for 1 byte so that
    // the call still gets a distinct non-null pointer.
    if (alignment <= alignof (std::max_align_t))
        p = std::malloc (size > 0 ? size : 1);
    else if (posix_memalign (&p, alignment, size > 0 ? size : 1) != 0)
        p = nullptr;

    if (p == nullptr)
        throw std::bad_alloc();

    return p;
}

// The nothrow forms share the failure logic and turn bad_alloc into a null return.
void* allocateOrNull (std::size_t size, std::size_t alignment) noexcept
{
    try
    {
        return allocate (size, alignment);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
}   // namespace

void* operator new (std::size_t size)
{
    return allocate (size, 0);
}
void* operator new[] (std::size_t size)
{
    return allocate (size, 0);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocate (size, (std::size_t) a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocate (size, (std::size_t) a);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size, 0);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size, 0);
}
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size, (std::size_t) a);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateOrNull (size, (std::size_t) a);
}
// Memory from malloc and from posix_memalign are both released with free, so every delete form
// ignores the size and alignment it is given.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free (p);
}

namespace testsupport
{
void armFailure (long long k)
{
    // The count is in place before the flag is raised, so counting starts with k.
    failuresEverywhere = 0;
    allocationsLeft = k;
    armedEverywhere = true;
}

bool disarmFailure()
{
    armedEverywhere = false;
    // True when at least one armed allocation failed since armFailure.
    return failuresEverywhere.load() > 0;
}

void armFailureOnThisThread (long long k)
{
    failedOnThread = false;
    allocationsLeftOnThread = k;
}

bool disarmFailureOnThisThread()
{
    // Zero turns the thread's count off without touching the count over every thread.
    allocationsLeftOnThread = 0;
    return failedOnThread;
}
}   // namespace testsupport
