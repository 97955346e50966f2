#include "base/ZeroedFloats.h"
#include "support/Instrumented.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/resource.h>
#include <thread>

namespace
{
// Page faults the calling thread has taken: a first touch of an unmapped page counts here.
long zeroedFaultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

constexpr std::size_t kFloatsPerPage = 4096 / sizeof (float);

bool allZero (const ZeroedFloats& floats, std::size_t first, std::size_t length)
{
    return std::all_of (floats.data() + first, floats.data() + first + length, [] (float x)
                        { return x == 0.0f; });
}

/** Faults a fresh thread takes writing one float in each page of [first, first + length). */
long faultsWritingPages (ZeroedFloats& floats, std::size_t first, std::size_t length)
{
    long faults = -1;
    std::thread writer ([&]
                        {
        const auto before = zeroedFaultsOfThisThread();
        for (auto at = first; at < first + length; at += kFloatsPerPage)
            floats.data()[at] = 1.0f;
        faults = zeroedFaultsOfThisThread() - before; });
    writer.join();
    return faults;
}
} // namespace

TEST (ZeroedFloats, FreshStorageReadsAsZeroWithoutBeingWritten)
{
    for (const std::size_t count : { std::size_t { 1 }, kFloatsPerPage + 3, std::size_t { 1 } << 22 })
    {
        SCOPED_TRACE (count);
        ZeroedFloats floats (count);
        ASSERT_EQ (floats.size(), count);
        ASSERT_NE (floats.data(), nullptr);
        EXPECT_TRUE (allZero (floats, 0, count));
    }

    ZeroedFloats none;
    EXPECT_EQ (none.size(), 0u);
    EXPECT_EQ (none.data(), nullptr);
    none.mapAllPages(); // nothing to map, and no fault
}

TEST (ZeroedFloats, MappedPagesTakeNoFaultWhenWrittenAndKeepWhatTheyHeld)
{
    constexpr std::size_t kPages = 64;
    ZeroedFloats floats (kPages * kFloatsPerPage);
    floats.data()[5] = 2.5f;                        // an already mapped page keeps its value
    floats.data()[10 * kFloatsPerPage - 1] = -1.0f; // the last float of a page inside the range
    floats.data()[3 * kFloatsPerPage] = 4.0f;       // a page start, where the mapping stores
    floats.data()[kFloatsPerPage / 2] = 3.0f;       // the range's first float, stored to as well

    // From the middle of one page to the middle of another: every page it reaches is mapped.
    const std::size_t first = kFloatsPerPage / 2;
    const std::size_t length = 20 * kFloatsPerPage;
    floats.mapPages (first, length);

    EXPECT_EQ (floats.data()[5], 2.5f);
    EXPECT_EQ (floats.data()[10 * kFloatsPerPage - 1], -1.0f);
    EXPECT_EQ (floats.data()[3 * kFloatsPerPage], 4.0f);
    EXPECT_EQ (floats.data()[kFloatsPerPage / 2], 3.0f);
    EXPECT_TRUE (allZero (floats, 10 * kFloatsPerPage, 54 * kFloatsPerPage));

    if constexpr (! Instrumented::kSanitized)
    {
        EXPECT_EQ (faultsWritingPages (floats, 0, 21 * kFloatsPerPage), 0);

        // Fresh storage that nobody mapped faults when first written: the count above means something.
        ZeroedFloats unmapped (kPages * kFloatsPerPage);
        EXPECT_GT (faultsWritingPages (unmapped, 0, kPages * kFloatsPerPage), 0);
    }

    floats.mapAllPages();
    if constexpr (! Instrumented::kSanitized)
    {
        EXPECT_EQ (faultsWritingPages (floats, 0, kPages * kFloatsPerPage), 0);
    }

    // Past the end: nothing happens.
    floats.mapPages (kPages * kFloatsPerPage, 100);
}

TEST (ZeroedFloats, MovesAndSwapsHandOverTheStorage)
{
    ZeroedFloats a (100);
    a.data()[7] = 3.0f;
    const float* storage = a.data();

    ZeroedFloats b (std::move (a));
    EXPECT_EQ (b.data(), storage);
    EXPECT_EQ (b.size(), 100u);
    EXPECT_EQ (a.data(), nullptr);
    EXPECT_EQ (a.size(), 0u);

    ZeroedFloats c (5);
    c = std::move (b);
    EXPECT_EQ (c.data(), storage);
    EXPECT_EQ (c.data()[7], 3.0f);

    ZeroedFloats d;
    d.swap (c);
    EXPECT_EQ (d.data(), storage);
    EXPECT_EQ (c.data(), nullptr);
}
