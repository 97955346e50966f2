#pragma once

#include <atomic>
#include <cstdint>

/** Counts the changes to the stored state (the session block and prefs.xml): every call that
    changes a stored value bumps it, and the standalone shell writes its settings when the count
    moved since its last write. A bump is one lock-free add that allocates nothing, so any thread a
    setter runs on may bump, the audio thread included. [[ any_thread ]] */
class StoredRevision
{
public:
    /** Marks the stored state changed. Release order: a reader that sees the new count sees the
        value written before it. */
    void bump() noexcept { count.fetch_add (1, std::memory_order_acq_rel); }

    /** The number of changes so far; only its moving means anything. */
    std::uint64_t current() const noexcept { return count.load (std::memory_order_acquire); }

private:
    std::atomic<std::uint64_t> count { 0 };
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
};
