/*
 * Feeds a scan status a fixed series of progress reports and checks, after each, the text, tooltip
 * and enabled state for the scan button and whether the plug-in list should be refreshed. Each
 * test keeps one status object through its whole table, so a row's expectations depend on the rows
 * before it and their order matters.
 */
#include "window/plugins/PluginScanStatus.h"

#include <gtest/gtest.h>

TEST (PluginScanStatus, ReportsDriveTheButtonAndTheListRefresh)
{
    struct Step
    {
        int done, total;
        const char* inFlight;
        int known;
        const char* text;
        bool enabled;
        const char* tooltip;
        bool refresh;
    };
    // One scan from start to end, as the catalogue reports it.
    const Step steps[] {
        { 0, 40, "", 0, "0/40", false, "Rescan plugin folders", true }, // the first report always refreshes
        { 3, 40, "", 0, "3/40", false, "Rescan plugin folders", false },
        { 4, 40, "Foo.vst3", 1, "4/40", false, "Scanning: Foo.vst3", true }, // a new plug-in found
        { 5, 40, "Bar.vst3", 1, "5/40", false, "Scanning: Bar.vst3", false },
        { 40, 40, "", 1, "Scan", true, "Rescan plugin folders", true }, // the end refreshes once more
        { 0, 0, "", 1, "Scan", true, "Rescan plugin folders", true },
    };

    // The object outlives the rows because a refresh depends on the report before: 4/40 with one
    // known plug-in asks for it, 5/40 with the same count does not.
    PluginScanStatus status;
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& s = steps[i];
        SCOPED_TRACE ("step " + std::to_string (i));
        EXPECT_EQ (status.report (s.done, s.total, s.inFlight, s.known), s.refresh);
        EXPECT_EQ (status.buttonText(), s.text);
        EXPECT_EQ (status.buttonEnabled(), s.enabled);
        EXPECT_EQ (status.tooltip(), s.tooltip);
    }
    // Both counters read zero after the closing reports, not the 40 that the scan reached.
    EXPECT_EQ (status.scanDone, 0);
    EXPECT_EQ (status.scanTotal, 0);
}

TEST (PluginScanStatus, TheButtonSaysWhatTheLastScanSkippedUntilTheNextOneRuns)
{
    PluginScanStatus status;
    struct Step
    {
        int skipped;
        const char* tooltip;
    };
    const Step ends[] {
        { 1, "Rescan plugin folders (the last scan skipped 1 entry it could not use; the log names them)" },
        { 3, "Rescan plugin folders (the last scan skipped 3 entries it could not use; the log names them)" },
        { 0, "Rescan plugin folders" },
    };
    // With one status for all rows, 3 must replace 1 in the note, and the final 0 must remove it.
    for (const auto& end : ends)
    {
        SCOPED_TRACE (end.skipped);
        status.scanEnded (end.skipped);
        EXPECT_EQ (status.tooltip(), end.tooltip);
        status.report (1, 4, "Foo.vst3", 0); // a scan running says what it scans
        EXPECT_EQ (status.tooltip(), "Scanning: Foo.vst3");
        // An empty name in flight brings back the note of the last ended scan.
        status.report (4, 4, "", 0);
        EXPECT_EQ (status.tooltip(), end.tooltip);
    }
}
