#pragma once

#include <juce_core/juce_core.h>

/** Finds crashes of this application in the crash reports written since the previous scan, logs
    them and keeps them for the main window's one-time prompt. [[ message_thread ]]
*/
namespace TonariumCrashReports
{
/** Scans once per process, synchronously; later calls do nothing. */
void scanOnce();
} // namespace TonariumCrashReports
