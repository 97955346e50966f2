#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>

/** An ordered set of intervals (semitones above a root, 0..11) held in twelve bits.

    Every value that goes in or is asked about is first reduced to 0..11 with a non-negative
    remainder (-1 is 11, 14 is 2), so the set can never hold anything else. Iteration runs in
    ascending order. The set is a plain word: copying it, comparing it and testing members cost
    nothing and never allocate, which matters because chord analysis runs for every widget on
    every frame.
*/
class IntervalSet
{
public:
    static constexpr int kNumIntervals = 12;
    static constexpr std::uint16_t kAllBits = 0x0fff;

    constexpr IntervalSet() = default;

    constexpr IntervalSet (std::initializer_list<int> values)
    {
        for (auto v : values)
            insert (v);
    }

    /** The set whose member i is present when bit i of bits is set (bits above 11 are ignored). */
    static constexpr IntervalSet fromBits (std::uint16_t bits)
    {
        IntervalSet s;
        s.word = (std::uint16_t) (bits & kAllBits);
        return s;
    }

    /** The non-negative remainder of v modulo 12. */
    static constexpr int reduce (int v) { return ((v % kNumIntervals) + kNumIntervals) % kNumIntervals; }

    constexpr void insert (int v) { word = (std::uint16_t) (word | (1u << reduce (v))); }
    constexpr void erase (int v) { word = (std::uint16_t) (word & ~(1u << reduce (v))); }
    constexpr bool contains (int v) const { return (word >> reduce (v)) & 1u; }

    constexpr int size() const
    {
        int n = 0;
        for (auto w = word; w != 0; w &= (std::uint16_t) (w - 1))
            ++n;
        return n;
    }

    constexpr bool empty() const { return word == 0; }
    constexpr std::uint16_t bits() const { return word; }

    /** True when every member of this set is also a member of other. */
    constexpr bool isSubsetOf (IntervalSet other) const { return (word & ~other.word) == 0; }

    /** The same pitch-class pattern seen from `root`: every member m becomes (m - root) mod 12. */
    constexpr IntervalSet rotatedTo (int root) const
    {
        const auto r = reduce (root);
        const unsigned w = word;
        return fromBits ((std::uint16_t) ((w >> r) | (w << (kNumIntervals - r))));
    }

    constexpr bool operator== (const IntervalSet&) const = default;

    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = int;
        using difference_type = int;
        using pointer = const int*;
        using reference = int;

        constexpr Iterator() = default;
        constexpr Iterator (std::uint16_t remainingBits)
            : remaining (remainingBits)
        {
        }

        constexpr int operator*() const
        {
            int i = 0;
            while (((remaining >> i) & 1u) == 0)
                ++i;
            return i;
        }

        constexpr Iterator& operator++()
        {
            remaining = (std::uint16_t) (remaining & (remaining - 1));
            return *this;
        }

        constexpr Iterator operator++ (int)
        {
            auto old = *this;
            ++*this;
            return old;
        }

        constexpr bool operator== (const Iterator&) const = default;

    private:
        std::uint16_t remaining = 0;
    };

    constexpr Iterator begin() const { return Iterator (word); }
    constexpr Iterator end() const { return Iterator(); }

private:
    std::uint16_t word = 0;
};

/** The pitch class (0..11) of a note number or interval, negative values included. */
constexpr int mod12 (int v) { return IntervalSet::reduce (v); }
