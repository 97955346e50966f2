#include "base/LargePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void LargePages::advise ([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLargePage = 2u << 20;
    const auto start = (reinterpret_cast<std::uintptr_t> (data) + kLargePage - 1) & ~(kLargePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t> (data) + bytes) & ~(kLargePage - 1);

    // Advice only: where the kernel says no, the memory stays as it was.
    if (data != nullptr && end > start)
        madvise (reinterpret_cast<void*> (start), end - start, MADV_HUGEPAGE);
#endif
}
