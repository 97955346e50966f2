#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <unordered_map>

/** Blurred glow masks kept between paints, so a steady glow blurs once.

    Entries are keyed by the caller (path hash, radius and pixel scale) and dropped least recently
    used first once the pixels kept pass the byte budget or the entries pass `kMaxEntries`, so
    resizing a glowing component again and again cannot grow it without bound. The hit and miss
    counts let tests (and later widgets) check that a paint did no new blur.
    [[ message_thread ]] everything here: no locks.
*/
class BlurMaskCache
{
public:
    static constexpr size_t kDefaultBudgetBytes = 48u * 1024u * 1024u;
    static constexpr size_t kMaxEntries = 512;

    /** A single-channel blurred mask and where its top-left pixel lies, in device pixels. */
    struct Mask
    {
        juce::Image image;
        juce::Point<int> origin;
    };

    explicit BlurMaskCache (size_t budgetBytes = kDefaultBudgetBytes);

    /** The mask kept under the key (a hit), else the one `make` returns (a miss), which is kept
        unless it alone is larger than the budget. */
    Mask get (juce::uint64 key, const std::function<Mask()>& make);

    /** True when the key is kept; counts neither a hit nor a miss. */
    bool contains (juce::uint64 key) const { return entries.count (key) != 0; }

    void clear();

    size_t hits() const noexcept { return hitCount; }
    size_t misses() const noexcept { return missCount; }
    size_t size() const noexcept { return entries.size(); }
    size_t bytes() const noexcept { return byteCount; }
    size_t budget() const noexcept { return budgetBytes; }

    /** The cache every drop-shadow set uses unless given another; it is deleted with JUCE's
        shutdown. */
    static BlurMaskCache& shared();

private:
    struct Entry
    {
        Mask mask;
        size_t bytes = 0;
        juce::uint64 lastUse = 0;
    };

    void evictUntil (size_t incomingBytes);

    size_t budgetBytes;
    std::unordered_map<juce::uint64, Entry> entries;
    size_t byteCount = 0, hitCount = 0, missCount = 0;
    juce::uint64 clock = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlurMaskCache)
};
