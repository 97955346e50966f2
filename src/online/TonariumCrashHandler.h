#pragma once

#include <juce_core/juce_core.h>

/** Writes a crash report when the process dies of a fatal signal (segmentation fault, bus error,
    illegal instruction, floating-point exception, abort, bad system call), then lets it die of that
    signal. The report is a "*.ips" file in the crash-reports folder in the form the crash scan
    reads: a JSON header line, then a JSON body with the process, the signal, the crashing thread's
    frames and the loaded images.

    Everything the handler needs (paths, the header, the image list) is built by install(); in
    the handler only async-signal-safe calls remain (backtrace() was warmed up, open, write).
    Images loaded after install() show as "???" in a report.
*/
namespace TonariumCrashHandler
{
/** Installs the handler for the process, once; later calls only rebuild the prepared texts.
    processName is the report's process and the name of the main executable's image; an empty
    folder means AppPaths::crashReportsFolder(). [[ message_thread ]] */
void install (const juce::String& processName = "Tonarium", const juce::File& reportsFolder = {});
} // namespace TonariumCrashHandler
