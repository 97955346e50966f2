#pragma once

#include "engine/midi/WidgetMidiHub.h"
#include "support/FakeMidiPorts.h"

/** A hub over a device list that stays empty: for widgets in tests that never open a device. */
inline WidgetMidiHub& noMidiHub()
{
    static FakeMidiPorts none;
    static WidgetMidiHub hub (none);
    return hub;
}
