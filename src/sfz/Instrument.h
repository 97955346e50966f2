#pragma once

#include "sfz/Region.h"
#include "sfz/Sample.h"

#include <array>
#include <memory>
#include <vector>

namespace sfz
{
/** A loaded pack: its regions, the samples they play and, per key, which regions a note-on or a
    note-off may start. Built by the loading thread, then only read by the audio thread.
*/
struct Instrument
{
    std::vector<Region> regions;
    std::vector<std::unique_ptr<Sample>> samples;
    std::array<std::vector<int>, 128> attackRegionsByKey;
    std::array<std::vector<int>, 128> releaseRegionsByKey;

    /** Fills the per-key lists from the regions (every region must have its sample). */
    void buildRegionMap()
    {
        for (int key = 0; key < 128; ++key)
        {
            attackRegionsByKey[(size_t) key].clear();
            releaseRegionsByKey[(size_t) key].clear();
        }

        for (int i = 0; i < static_cast<int> (regions.size()); ++i)
        {
            const auto& r = regions[(size_t) i];
            auto& lists = r.trigger == Trigger::release ? releaseRegionsByKey : attackRegionsByKey;
            for (int key = juce::jmax (0, r.loKey); key <= juce::jmin (127, r.hiKey); ++key)
                lists[(size_t) key].push_back (i);
        }
    }
};
} // namespace sfz
