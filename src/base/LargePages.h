#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

/** Big arrays filled once, such as a MIDI file's events, cost more in first touches of fresh
    memory than in the work that fills them: on a virtual machine one 4 KB page can take tens of
    microseconds to appear. Storage in 2 MB pages, where the system offers them on request, turns
    thousands of those into a handful. Nothing changes where it does not. */
namespace LargePages
{
inline constexpr std::size_t kPageBytes = std::size_t { 2 } << 20;

/** Storage for `bytes`. From one large page up it starts on a large page and spans whole ones,
    all advised, so that no part of it falls back to small pages; below that it comes from
    operator new. Throws std::bad_alloc when there is no memory. Fresh storage is touched only
    where it is written. */
[[nodiscard]] void* allocate (std::size_t bytes);

/** Gives back what allocate (bytes) returned, with the same byte count. */
void release (void* data, std::size_t bytes) noexcept;

/** A standard allocator over allocate and release, for vectors sized once and filled in order. */
template <typename T>
struct Allocator
{
    using value_type = T;

    Allocator() = default;

    template <typename U>
    Allocator (const Allocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t count) { return static_cast<T*> (LargePages::allocate (count * sizeof (T))); }
    void deallocate (T* data, std::size_t count) noexcept { release (data, count * sizeof (T)); }

    template <typename U>
    bool operator== (const Allocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using Vector = std::vector<T, Allocator<T>>;

/** Gives storage from allocate back; its byte count travels with it. */
struct Release
{
    std::size_t bytes = 0;
    void operator() (void* data) const noexcept { release (data, bytes); }
};

/** Room for `count` values, left uninitialised: for tables whose entries are each written before
    they are read, where zeroing them first would be one more pass over fresh memory. */
template <typename T>
std::unique_ptr<T[], Release> uninitialised (std::size_t count)
{
    static_assert (std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    const auto bytes = count * sizeof (T);
    return { static_cast<T*> (allocate (bytes)), Release { bytes } };
}
} // namespace LargePages
