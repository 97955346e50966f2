#pragma once

#include <cstddef>
#include <vector>

/** Big arrays filled once, such as a MIDI file's events, cost more in first touches of fresh
    memory than in the work that fills them: on a virtual machine one 4 KB page can take tens of
    microseconds to appear. Asking for 2 MB pages where the system offers them on request turns
    thousands of those into a handful. Nothing changes where it does not. */
namespace LargePages
{
/** Asks for large pages over the whole 2 MB-aligned pages inside [data, data + bytes). Call it
    before the memory is first written; harmless on memory already touched, and a no-op for
    ranges under 2 MB or where the system has no such request. */
void advise (void* data, std::size_t bytes) noexcept;

/** Reserves room for `count` elements and advises the new storage, which is not yet touched. */
template <typename T>
void reserve (std::vector<T>& v, std::size_t count)
{
    v.reserve (count);
    advise (v.data(), v.capacity() * sizeof (T));
}
} // namespace LargePages
