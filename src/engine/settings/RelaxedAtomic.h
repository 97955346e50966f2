#pragma once

#include <atomic>

/** A setting the audio thread reads while the message thread may write it: a relaxed atomic that
    can still be copied with the record it sits in. A copy takes the value at that moment.
    [[ any_thread ]] */
template <typename T>
class RelaxedAtomic
{
public:
    constexpr RelaxedAtomic (T initial = T {}) noexcept
        : value (initial)
    {
    }
    RelaxedAtomic (const RelaxedAtomic& other) noexcept
        : value (other.load())
    {
    }

    RelaxedAtomic& operator= (const RelaxedAtomic& other) noexcept
    {
        store (other.load());
        return *this;
    }

    RelaxedAtomic& operator= (T newValue) noexcept
    {
        store (newValue);
        return *this;
    }

    operator T() const noexcept { return load(); }

    T load (std::memory_order order = std::memory_order_relaxed) const noexcept { return value.load (order); }
    void store (T newValue, std::memory_order order = std::memory_order_relaxed) noexcept { value.store (newValue, order); }
    T exchange (T newValue) noexcept { return value.exchange (newValue, std::memory_order_relaxed); }

private:
    std::atomic<T> value;

    static_assert (std::atomic<T>::is_always_lock_free, "the audio thread may not wait on a setting");
};
