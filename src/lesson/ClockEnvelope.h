#pragma once

#include <array>
#include <cstddef>

/** The lowest value seen within a sliding time window, in constant time and memory per sample.

    Samples are kept as a monotonic queue (each kept value lower than every later one), so the
    front is the window's minimum. The queue lives in a fixed ring: when a long rising run fills
    it, the oldest sample goes early, which can only raise the minimum a little, never lower it.
    [[ message_thread ]]
*/
class ClockEnvelope
{
public:
    static constexpr std::size_t kCapacity = 1024;

    explicit ClockEnvelope (double windowMs)
        : window (windowMs)
    {
    }

    /** Takes the value seen at `now` (times never go back) and returns the minimum of the values
        seen within the window before it, the newest always included. */
    double add (double now, double value)
    {
        while (count > 0 && now - at (0).time > window)
            dropFront();
        while (count > 0 && at (count - 1).value >= value)
            --count;
        if (count == kCapacity)
            dropFront();
        ring[(first + count) % kCapacity] = { now, value };
        ++count;
        return at (0).value;
    }

    std::size_t size() const noexcept { return count; }

private:
    struct Sample
    {
        double time = 0.0, value = 0.0;
    };

    const Sample& at (std::size_t i) const { return ring[(first + i) % kCapacity]; }
    void dropFront()
    {
        first = (first + 1) % kCapacity;
        --count;
    }

    double window;
    std::array<Sample, kCapacity> ring {};
    std::size_t first = 0, count = 0;
};
