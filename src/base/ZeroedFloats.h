#pragma once

#include <cstddef>

/** Floats that read as zero from the start because they are fresh pages from the system, which
    zeroes a page once when it is first touched. A memset over fresh storage pays that first touch
    and then writes the zeros again; on a virtual machine the first touches alone made a minute-long
    record ring cost a quarter of a second of CPU.

    Storage that a real-time thread will write should be mapped first (mapAllPages), so that thread
    never waits on the kernel for a page. Throws std::bad_alloc when there is no memory. */
class ZeroedFloats
{
public:
    ZeroedFloats() = default;
    explicit ZeroedFloats (std::size_t count);
    ~ZeroedFloats();

    ZeroedFloats (ZeroedFloats&& other) noexcept;
    ZeroedFloats& operator= (ZeroedFloats&& other) noexcept;
    ZeroedFloats (const ZeroedFloats&) = delete;
    ZeroedFloats& operator= (const ZeroedFloats&) = delete;

    [[nodiscard]] float* data() noexcept { return floats; }
    [[nodiscard]] const float* data() const noexcept { return floats; }
    [[nodiscard]] std::size_t size() const noexcept { return count; }

    /** Maps the pages of [first, first + length) floats, keeping their contents: in one request to
        the system where it takes one (no fault per page and no second zeroing), then with a store
        to each page from this thread, which a hypervisor that shadows page tables needs before the
        page is cheap to write. [[ any_thread but the audio thread ]] */
    void mapPages (std::size_t first, std::size_t length) noexcept;
    void mapAllPages() noexcept { mapPages (0, count); }

    void swap (ZeroedFloats& other) noexcept;

private:
    float* floats = nullptr;
    std::size_t count = 0;
};
