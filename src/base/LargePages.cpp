#include "base/LargePages.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace
{
std::size_t wholePages (std::size_t bytes)
{
    return (bytes + LargePages::kPageBytes - 1) & ~(LargePages::kPageBytes - 1);
}
} // namespace

#if defined(__linux__)

void* LargePages::allocate (std::size_t bytes)
{
    if (bytes < kPageBytes)
        return ::operator new (bytes);

    // Mapped one large page longer than needed, then trimmed to the aligned part: the standard
    // heap cannot align to 2 MB without keeping the slack. Untouched pages cost nothing.
    const auto size = wholePages (bytes);
    auto* mapped = mmap (nullptr, size + kPageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (mapped == MAP_FAILED)
        throw std::bad_alloc();

    const auto first = reinterpret_cast<std::uintptr_t> (mapped);
    const auto start = (first + kPageBytes - 1) & ~(std::uintptr_t { kPageBytes } - 1);
    const auto end = first + size + kPageBytes;

    if (start > first)
        munmap (mapped, start - first);

    if (end > start + size)
        munmap (reinterpret_cast<void*> (start + size), end - (start + size));

        // Advice only: where the kernel says no, the memory stays on small pages.
#if defined(MADV_HUGEPAGE)
    madvise (reinterpret_cast<void*> (start), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*> (start);
}

void LargePages::release (void* data, std::size_t bytes) noexcept
{
    if (data == nullptr)
        return;

    if (bytes < kPageBytes)
        ::operator delete (data);
    else
        munmap (data, wholePages (bytes));
}

#else

void* LargePages::allocate (std::size_t bytes)
{
    if (bytes < kPageBytes)
        return ::operator new (bytes);

    return ::operator new (wholePages (bytes), std::align_val_t { kPageBytes });
}

void LargePages::release (void* data, std::size_t bytes) noexcept
{
    if (bytes < kPageBytes)
        ::operator delete (data);
    else
        ::operator delete (data, std::align_val_t { kPageBytes });
}

#endif
