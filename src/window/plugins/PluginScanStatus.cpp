#include "window/plugins/PluginScanStatus.h"

bool PluginScanStatus::report (int done, int total, const juce::String& inFlight, int knownTypes)
{
    scanDone = done;
    scanTotal = total;
    scanCurrent = inFlight;

    if (! running())
        scanDone = scanTotal = 0;

    if (running() && knownTypes == knownPluginCount)
        return false;

    knownPluginCount = knownTypes;
    return true;
}

juce::String PluginScanStatus::buttonText() const
{
    return running() ? juce::String (scanDone) + "/" + juce::String (scanTotal) : juce::String ("Scan");
}

juce::String PluginScanStatus::tooltip() const
{
    return running() && scanCurrent.isNotEmpty() ? "Scanning: " + scanCurrent : juce::String ("Rescan plugin folders");
}
