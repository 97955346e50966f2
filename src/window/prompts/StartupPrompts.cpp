#include "window/prompts/StartupPrompts.h"

namespace StartupPrompts
{
Card permissionCard (Permission permission)
{
    const juce::String ending (" Check it, then switch it on again.");

    switch (permission)
    {
        case Permission::microphone:
            return { "Tonarium can't use the audio input",
                     "Tonarium could not open the audio input to meter and record from it, so the input source stayed off. "
                     "The device may be unplugged or in use by another application."
                         + ending,
                     "OK",
                     "Not now" };
        case Permission::desktopAudio:
            return { "Tonarium can't capture desktop audio",
                     "Capturing what other applications are playing could not start on this system, so the Desktop source stayed off."
                         + ending,
                     "OK",
                     "Not now" };
        case Permission::screenRecording:
            return { "Tonarium can't record video",
                     "Tonarium could not capture its own window, so the take didn't start. "
                     "The display server may not allow window capture."
                         + juce::String (" Check it, then start the take again."),
                     "OK",
                     "Not now" };
        case Permission::none:
            break;
    }
    return {};
}

Card crashCard (const TonariumCrashReports::Crash& crash)
{
    const auto host = crash.inHost ? "(in " + crash.process + ") " : juce::String();
    return { "Tonarium closed unexpectedly",
             "Tonarium " + host + "quit unexpectedly on " + crash.when.toString (true, true, false, true)
                 + ". Sending a report helps us fix it - the crash details are attached automatically, you only need to say what you were doing.",
             "Report it",
             "Not now" };
}

juce::String crashReportDescription()
{
    return "Tonarium closed unexpectedly. What I was doing just before: ";
}
} // namespace StartupPrompts
