#pragma once

#include "engine/audio/PermissionRequest.h"
#include "online/CrashReports.h"

#include <juce_core/juce_core.h>

/** The texts of the two prompts that come up over the main window unasked: a capture the system
    would not open (audio input, desktop audio, the window for a video take), and the crash the
    start-up scan found. Linux has no privacy settings to send the user to, so the capture card
    says what failed and why, and its one button closes it. */
namespace StartupPrompts
{
struct Card
{
    juce::String title, message, primaryLabel, secondaryLabel;
};

/** The card for a refused capture, with the cause its reporter gave (empty: a likely one is
    named); one button. Empty (no title) for Permission::none or an unknown value. */
Card permissionCard (Permission permission, const juce::String& reason = {});

/** The crash card. The time is the crash's local date and 24-hour time without seconds. */
Card crashCard (const TonariumCrashReports::Crash& crash);

/** What the crash card's "Report it" puts in the report's description, for the user to go on. */
juce::String crashReportDescription();
} // namespace StartupPrompts
