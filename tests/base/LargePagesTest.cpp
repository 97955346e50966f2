#include "base/LargePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace
{
constexpr std::size_t kLarge = LargePages::kPageBytes;

bool startsOnLargePage (const void* data)
{
    return reinterpret_cast<std::uintptr_t> (data) % kLarge == 0;
}

/** The mapping of this process that holds `data`, from /proc/self/smaps: where it starts and
    ends and whether large pages were asked for over it. Nothing where the file is missing. */
struct Mapping
{
    std::uintptr_t start = 0, end = 0;
    bool largePagesAsked = false;
};

std::optional<Mapping> mappingOf (const void* data)
{
    std::ifstream smaps ("/proc/self/smaps");
    const auto address = reinterpret_cast<std::uintptr_t> (data);
    std::optional<Mapping> found;

    for (std::string line; std::getline (smaps, line);)
    {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream head (line);

        if (head >> std::hex >> start >> dash >> end && dash == '-' && line.find (':') > line.find (' '))
        {
            if (found.has_value())
                break;
            if (start <= address && address < end)
                found = Mapping { start, end, false };
        }
        else if (found.has_value() && line.rfind ("VmFlags:", 0) == 0)
        {
            found->largePagesAsked = line.find (" hg") != std::string::npos;
        }
    }

    return found;
}
} // namespace

// Storage from one large page up begins on one, and its whole rounded-up extent is one mapping
// with large pages asked for, so neither end falls back to small pages; smaller storage comes
// from the heap. Every byte asked for is writable and keeps its value.
TEST (LargePages, WholeArraysLieOnAdvisedLargePages)
{
    const std::size_t sizes[] { 1000, kLarge - 1, kLarge, kLarge + 1, 5 * kLarge - 4096 };

    for (const auto bytes : sizes)
    {
        SCOPED_TRACE (bytes);
        LargePages::Vector<std::uint8_t> v;
        v.reserve (bytes);
        ASSERT_EQ (v.capacity(), bytes);
        v.resize (bytes, 0x5a);
        EXPECT_EQ (v.front(), 0x5a);
        EXPECT_EQ (v.back(), 0x5a);

        if (bytes < kLarge)
        {
            // Judged by the advice, not the address: a sanitizer's allocator may hand out a
            // heap block that happens to start on a large-page boundary.
            const auto mapping = mappingOf (v.data());
            EXPECT_FALSE (mapping.has_value() && mapping->largePagesAsked) << "small arrays stay on the heap";
            continue;
        }

        EXPECT_TRUE (startsOnLargePage (v.data()));

        const auto mapping = mappingOf (v.data());
        if (! mapping.has_value())
            GTEST_SKIP() << "no /proc/self/smaps";

        const auto start = reinterpret_cast<std::uintptr_t> (v.data());
        const auto rounded = (bytes + kLarge - 1) / kLarge * kLarge;
        EXPECT_LE (mapping->start, start);
        EXPECT_GE (mapping->end, start + rounded);
        EXPECT_TRUE (mapping->largePagesAsked);
    }
}

// A vector that outgrows its storage moves to new storage through the same allocator and
// gives the old back; its contents survive each move across the large-page boundary.
TEST (LargePages, GrowingVectorsKeepTheirContents)
{
    LargePages::Vector<std::int32_t> v;
    for (std::int32_t i = 0; i < (std::int32_t) (3 * kLarge / sizeof (std::int32_t)); ++i)
        v.push_back (i);

    for (std::size_t i = 0; i < v.size(); i += 4099)
        ASSERT_EQ (v[i], (std::int32_t) i);
    EXPECT_EQ (v.back(), (std::int32_t) v.size() - 1);
}
