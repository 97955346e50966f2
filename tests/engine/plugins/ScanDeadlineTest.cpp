#include "scanner/ScanDeadline.h"

#include <gtest/gtest.h>

namespace
{
TEST (ScanDeadline, OnlyAScanStillRunningPastItsDeadlineHasOverrun)
{
    struct Case
    {
        double deadlineMs;
        double nowMs;
        bool overran;
    };
    for (const auto& c : { Case { 0.0, 5000.0, false }, // no scan running
                           Case { 1000.0, 999.0, false },
                           Case { 1000.0, 1000.0, true },
                           Case { 1000.0, 4000.0, true } })
    {
        ScanDeadline scan;
        scan.deadlineMs = c.deadlineMs;
        EXPECT_EQ (scan.overran ([&]
                                 { return c.nowMs; }),
                   c.overran)
            << c.deadlineMs << " at " << c.nowMs;
    }
}

TEST (ScanDeadline, AScanThatEndsWhileTheClockIsReadHasNotOverrun)
{
    // The watcher is descheduled between its two reads; meanwhile the scan ends in time and the
    // clock moves past the deadline it no longer has.
    ScanDeadline scan;
    scan.deadlineMs = 1000.0;
    const auto clockWhileTheScanEnds = [&]
    {
        scan.deadlineMs = 0.0;
        return 1500.0;
    };
    EXPECT_FALSE (scan.overran (clockWhileTheScanEnds));
}
} // namespace
