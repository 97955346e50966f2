/*
 * The caller asks due() first and changed() only after it, because each call updates the state it
 * tests.
 */
#include "window/frame/StandaloneStateFlush.h"

bool StandaloneStateFlush::due (double units)
{
    unitsSinceCheck += units;
    if (unitsSinceCheck < kCheckUnits)
        return false;

    unitsSinceCheck = 0.0;
    return true;
}

bool StandaloneStateFlush::changed (std::uint64_t revision)
{
    if (lastWritten == revision)
        return false;

    lastWritten = revision;
    return true;
}
