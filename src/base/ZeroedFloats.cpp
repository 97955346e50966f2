#include "base/ZeroedFloats.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace
{
std::size_t pageBytes()
{
#if defined(__linux__)
    static const auto bytes = (std::size_t) sysconf (_SC_PAGESIZE);
    return bytes;
#else
    return 4096;
#endif
}

std::size_t mappedBytes (std::size_t count)
{
    const auto page = pageBytes();
    return (count * sizeof (float) + page - 1) / page * page;
}

#if defined(__linux__)
// Older headers lack the name; kernels before 5.14 refuse the request, and the pages are touched.
constexpr int kPopulateWrite =
#if defined(MADV_POPULATE_WRITE)
    MADV_POPULATE_WRITE;
#else
    23;
#endif
#endif
} // namespace

ZeroedFloats::ZeroedFloats (std::size_t size)
    : count (size)
{
    if (size == 0)
        return;

#if defined(__linux__)
    // Anonymous private pages: zero on first touch, returned to the system whole on release.
    auto* mapped = mmap (nullptr, mappedBytes (size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    floats = static_cast<float*> (mapped);
#else
    floats = static_cast<float*> (std::calloc (size, sizeof (float)));
    if (floats == nullptr)
        throw std::bad_alloc();
#endif
}

ZeroedFloats::~ZeroedFloats()
{
    if (floats == nullptr)
        return;

#if defined(__linux__)
    munmap (floats, mappedBytes (count));
#else
    std::free (floats);
#endif
}

ZeroedFloats::ZeroedFloats (ZeroedFloats&& other) noexcept
{
    swap (other);
}

ZeroedFloats& ZeroedFloats::operator= (ZeroedFloats&& other) noexcept
{
    ZeroedFloats gone (std::move (*this));
    swap (other);
    return *this;
}

void ZeroedFloats::swap (ZeroedFloats& other) noexcept
{
    std::swap (floats, other.floats);
    std::swap (count, other.count);
}

void ZeroedFloats::mapPages (std::size_t first, std::size_t length) noexcept
{
    if (first >= count || length == 0)
        return;

    length = std::min (length, count - first);
    const auto page = pageBytes();
    const auto begin = reinterpret_cast<std::uintptr_t> (floats + first) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t> (floats + first + length);

#if defined(__linux__)
    // One request maps the pages without a fault each; where the kernel refuses it, the stores
    // below map them.
    madvise (reinterpret_cast<void*> (begin), end - begin, kPopulateWrite);
#endif

    // A store from user mode to every page all the same, keeping what it holds: a hypervisor that
    // shadows the guest's page tables builds its entry for a page on the first such store, not when
    // the kernel maps it. Measured on one: 30-50 us a page, which the audio thread would otherwise
    // pay four times a block while it records eight channels into fresh ring pages.
    const auto touch = [] (std::uintptr_t at)
    {
        auto* value = reinterpret_cast<volatile float*> (at);
        *value = *value;
    };
    touch (reinterpret_cast<std::uintptr_t> (floats + first));
    for (auto at = begin + page; at < end; at += page)
        touch (at);
}
