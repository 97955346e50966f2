#include "look/glow/BlurMaskCache.h"

#include <juce_events/juce_events.h>

namespace
{
size_t bytesOf (const juce::Image& image)
{
    return image.isValid() ? (size_t) image.getWidth() * (size_t) image.getHeight() : 0;
}
} // namespace

BlurMaskCache::BlurMaskCache (size_t budget)
    : budgetBytes (budget)
{
}

BlurMaskCache::Mask BlurMaskCache::get (juce::uint64 key, const std::function<Mask()>& make)
{
    if (auto found = entries.find (key); found != entries.end())
    {
        ++hitCount;
        found->second.lastUse = ++clock;
        return found->second.mask;
    }

    ++missCount;
    auto mask = make();
    const auto size = bytesOf (mask.image);
    if (size > budgetBytes)
        return mask;

    evictUntil (size);
    entries[key] = Entry { mask, size, ++clock };
    byteCount += size;
    return mask;
}

void BlurMaskCache::evictUntil (size_t incomingBytes)
{
    // A linear scan for the oldest entry: the cache holds a few hundred entries at most and
    // evicts only when a new mask is blurred, which costs far more.
    while (! entries.empty() && (byteCount + incomingBytes > budgetBytes || entries.size() >= kMaxEntries))
    {
        auto oldest = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        byteCount -= oldest->second.bytes;
        entries.erase (oldest);
    }
}

void BlurMaskCache::clear()
{
    entries.clear();
    byteCount = 0;
}

namespace
{
// The kept images go with JUCE's shutdown, before its leak checks run at exit; a later call
// (in a test run that starts JUCE again) makes a new cache.
class SharedCache final : public juce::DeletedAtShutdown
{
public:
    SharedCache() = default;
    ~SharedCache() override { clearSingletonInstance(); }

    BlurMaskCache cache;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SharedCache)
};

JUCE_IMPLEMENT_SINGLETON (SharedCache)
} // namespace

BlurMaskCache& BlurMaskCache::shared()
{
    return SharedCache::getInstance()->cache;
}
