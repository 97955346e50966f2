#pragma once

#include <cstddef>

/** Counts heap allocations made by the current thread while it is alive, so a scope can prove it
    allocates nothing:

        ScopedAllocationCount allocations;
        renderBlocks (engine, 64);
        EXPECT_EQ (allocations.count(), 0u);

    Every allocation counts, whichever door it takes: malloc, calloc, realloc, reallocarray,
    posix_memalign, aligned_alloc, memalign, valloc, pvalloc and every form of operator new (which
    reaches one of these). JUCE's containers grow through malloc and realloc, so they are seen too.

    In a plain build the test program defines the malloc family and forwards each call to the C
    library's own allocator; operator new and delete stay the C++ runtime's. In a build with
    AddressSanitizer, ThreadSanitizer or MemorySanitizer the sanitizer owns the allocator and its
    new/delete checks, so the counter leaves every allocation function alone and counts through
    the sanitizer's allocation hook instead. ThreadSanitizer's runtime calls that hook for neither
    posix_memalign nor aligned_alloc: under it those two go uncounted.
*/
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    std::size_t count() const;

private:
    std::size_t startCount;
    bool wasCounting;
};

/** Counts heap allocations made by every thread of the process while it is alive, for work that
    runs on threads a test cannot reach (an I/O thread, say). It cannot tell
    the threads apart. */
class ScopedProcessAllocationCount
{
public:
    ScopedProcessAllocationCount();
    ~ScopedProcessAllocationCount();

    std::size_t count() const;

private:
    std::size_t startCount;
};

namespace AllocationCounter
{
/** True when a sanitizer's allocator is in use and the counter counts through its hook. */
bool countsThroughSanitizerHook();
} // namespace AllocationCounter
