#pragma once

#include <juce_core/juce_core.h>

/** The plug-in scan as the window sees it from the catalogue's progress reports: the scan
    button's text, state and tooltip, and when the plug-in list
    has to be read again. [[ message_thread ]] */
class PluginScanStatus
{
public:
    /** A progress report, with the number of plug-in types now known. Returns true when the
        plug-in list should be refreshed: always once the scan is not running, and during a scan
        whenever the number known changed (the first report always refreshes). */
    bool report (int done, int total, const juce::String& inFlight, int knownTypes);

    /** A scan runs exactly while total > 0 and done < total. */
    bool running() const { return scanTotal > 0 && scanDone < scanTotal; }

    /** A scan ended, having passed over this many entries of the plug-in folders. */
    void scanEnded (int skipped) { skippedEntries = skipped; }

    juce::String buttonText() const;
    juce::String tooltip() const;
    bool buttonEnabled() const { return ! running(); }

    int scanDone = 0, scanTotal = 0;
    juce::String scanCurrent;
    int knownPluginCount = -1;
    int skippedEntries = 0;
};
