/*
 * Keeps the latest scan report and words it for the scan button; report() stores the counts first,
 * because running() and both texts read them.
 */
#include "window/plugins/PluginScanStatus.h"

bool PluginScanStatus::report (int done, int total, const juce::String& inFlight, int knownTypes)
{
    scanDone = done;
    scanTotal = total;
    scanCurrent = inFlight;

    // A full count such as 40 of 40 is stored as 0 of 0, so it does not linger in the public
    // fields.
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
    if (running())
        return scanCurrent.isNotEmpty() ? "Scanning: " + scanCurrent : juce::String ("Rescan plugin folders");

    if (skippedEntries > 0)
        return "Rescan plugin folders (the last scan skipped " + juce::String (skippedEntries)
               + (skippedEntries == 1 ? " entry" : " entries") + " it could not use; the log names them)";

    return "Rescan plugin folders";
}
