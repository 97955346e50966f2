#include "window/frame/StandaloneStateFlush.h"

bool StandaloneStateFlush::due (double units)
{
    stateFlushUnits += units;
    if (stateFlushUnits < kCheckUnits)
        return false;

    stateFlushUnits = 0.0;
    return true;
}

bool StandaloneStateFlush::changed (const juce::MemoryBlock& state, const juce::String& deviceXml)
{
    // MemoryBlock's equality compares size and bytes.
    const auto differs = ! compared || state != lastFlushedState || deviceXml != lastFlushedDeviceXml;
    compared = true;
    if (state != lastFlushedState)
        lastFlushedState = state;
    lastFlushedDeviceXml = deviceXml;
    return differs;
}
