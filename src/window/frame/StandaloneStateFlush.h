#pragma once

#include <juce_core/juce_core.h>

/** Decides when the standalone shell must write its settings: every 120 units of frame time (2 s)
    the session state and the device settings text are compared with the last ones seen, and only
    a difference asks for a write. The first comparison after start always differs.
    [[ message_thread ]] */
class StandaloneStateFlush
{
public:
    static constexpr double kCheckUnits = 120.0;

    /** Adds a frame's units; true when a comparison is due (the count then starts again). */
    bool due (double units);

    /** Stores the state and the device text; true when either differs from the last ones. */
    bool changed (const juce::MemoryBlock& state, const juce::String& deviceXml);

    double stateFlushUnits = 0.0;
    juce::MemoryBlock lastFlushedState;
    juce::String lastFlushedDeviceXml;

private:
    bool compared = false;
};
