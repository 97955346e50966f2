/*
 * Puts together the wording of the start-up cards and keeps no state. permissionCard picks the
 * texts by the kind of refusal and fits the reported cause between what failed and what to do
 * next. crashCard names the time and, for a crash inside a host, the process. PromptsController
 * hands the results to PromptDialog::showInfo, where an empty second label means a single button.
 */
#include "window/prompts/StartupPrompts.h"

namespace StartupPrompts
{
Card permissionCard (Permission permission, const juce::String& reason)
{
    // The reporter's sentence as one of ours: capitalised, with its full stop.
    auto cause = [&reason] (const char* likely)
    {
        auto text = reason.trim();
        // A reason that is blank after trimming counts as none, and the likely cause passed in is
        // used as it stands.
        if (text.isEmpty())
            return juce::String (likely);
        // "device is busy" becomes "Device is busy."; a reason that already ends in a full stop
        // gets no second one.
        text = text.substring (0, 1).toUpperCase() + text.substring (1);
        return text.endsWithChar ('.') ? text : text + ".";
    };

    // There is no default case, so a value added to Permission gets the empty card, and therefore
    // shows nothing, until it has a case of its own.
    switch (permission)
    {
        case Permission::microphone:
            // The text before the cause ends with a space and the text after it starts with one,
            // so cause must return a whole sentence without outer spaces.
            return { "Tonarium can't use the audio input",
                     "Tonarium could not open the audio input to meter and record from it, so the input source is off. "
                         + cause ("The device may be unplugged or in use by another application.")
                         + " Switch it on again once that is mended.",
                     "OK",
                     {} };
        case Permission::audioOutputAndInput:
            return { "Tonarium can't use the audio output or input",
                     "Tonarium could not open the audio output nor the audio input, so nothing sounds and the input source is off. "
                         + cause ("No device of the chosen driver opened.")
                         + " Choose another audio device in the options, then switch the input on again.",
                     "OK",
                     {} };
        case Permission::desktopAudio:
            return { "Tonarium can't capture desktop audio",
                     "Tonarium could not capture what other applications are playing, so the Desktop source is off. "
                         + cause ("This system offers no desktop audio to capture.")
                         + " Switch it on again once that is mended.",
                     "OK",
                     {} };
        case Permission::screenRecording:
            return { "Tonarium can't record video",
                     "Tonarium could not capture its own window, so the take didn't start. "
                         + cause ("The display server may not allow window capture.")
                         + " Check it, then start the take again.",
                     "OK",
                     {} };
        case Permission::none:
            break;
    }
    return {};
}

Card crashCard (const TonariumCrashReports::Crash& crash)
{
    // Carries its own trailing space, so the sentence is spaced correctly either way: "Tonarium
    // (in SomeHost) quit" or "Tonarium quit".
    const auto host = crash.inHost ? "(in " + crash.process + ") " : juce::String();
    return { "Tonarium closed unexpectedly",
             "Tonarium " + host + "quit unexpectedly on " + crash.when.toString (true, true, false, true)
                 + ". Sending a report helps us fix it - the crash details are attached automatically, you only need to say what you were doing.",
             "Report it",
             "Not now" };
}

juce::String crashReportDescription()
{
    // The space at the end lets the user type straight on after the colon.
    return "Tonarium closed unexpectedly. What I was doing just before: ";
}
} // namespace StartupPrompts
