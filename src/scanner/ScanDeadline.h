#pragma once

#include <atomic>

/** The deadline of the scan in progress, set by the scanning thread and watched by another. */
struct ScanDeadline
{
    /** Milliseconds-counter time by which the running scan must end; 0 while none runs. */
    std::atomic<double> deadlineMs { 0.0 };

    /** True when the scan in progress has run past its deadline. The clock is read before the
        deadline: read after it, a scan that ended in time while the watcher was descheduled would
        still be held to its stale deadline, and the helper would die during the next scan, which
        would then be blamed on the wrong file. */
    template <typename Clock>
    bool overran (Clock&& nowMs) const
    {
        const double now = nowMs();
        const double deadline = deadlineMs.load();
        return deadline > 0 && now >= deadline;
    }
};
