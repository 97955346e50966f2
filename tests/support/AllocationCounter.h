#pragma once

#include <cstddef>

/** Counts heap allocations made by the current thread while it is alive. Test builds replace the
    global operator new, so a scope can prove it allocates nothing:

        ScopedAllocationCount allocations;
        renderBlocks (engine, 64);
        EXPECT_EQ (allocations.count(), 0u);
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
