#pragma once

#include "music/ChordDefinition.h"

/** A user chord definition with the fields the tests vary. */
inline ChordDefinition makeDefinition (const char* id, std::uint16_t mask, int root, ChordQuality quality, IntervalSet intervals, bool on = true, bool slash = true)
{
    ChordDefinition d;
    d.id = id;
    d.mask = mask;
    d.root = root;
    d.quality = quality;
    d.intervals = intervals;
    d.on = on;
    d.slash = slash;
    return d;
}
