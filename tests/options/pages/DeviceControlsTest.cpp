/*
 * Checks the MIDI output, lesson and sync controls: what each one sends when used, and how the
 * output list shows a stored device that may be away. Cases act on the controls directly and
 * compare the calls an OptionsSpy recorded. Pushing state into the panel must stay silent, so that
 * only a user's choice is reported.
 */
#include "PageInput.h"
#include "options/OptionsPanel.h"
#include "support/OptionsSpy.h"

#include <gtest/gtest.h>

using namespace PageInput;

namespace
{
juce::MidiDeviceInfo output (const char* name, const char* identifier) { return { name, identifier }; }
} // namespace

TEST (DeviceControls, EachControlSendsItsOwnCallback)
{
    OptionsPanel panel;
    auto& d = panel.controls();
    // Id 1 is "None" and the devices follow from 2, so the second device gets id 3.
    panel.setMidiOutputs ({ output ("Synth", "hw:1"), output ("Piano", "hw:2") }, "hw:2");
    EXPECT_EQ (d.midiOut.getSelectedId(), 3) << "the current device, selected without a call";
    OptionsSpy spy (panel);
    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> calls;
    };
    // All cases share one panel, and combo and slider notify only on a change. The MIDI cases
    // therefore go from id 3 to 1 and on to 2, and the delay reaches 800 before it returns to 0. A
    // lesson code is trimmed before it is sent, and one that is empty after that sends nothing.
    const std::vector<Case> cases {
        { "MIDI out none", [&]
          { choose (d.midiOut, 1); },
          { "onMidiOutDevice('')" } },
        { "MIDI out first device", [&]
          { choose (d.midiOut, 2); },
          { "onMidiOutDevice('hw:1')" } },
        { "Reset stuck notes", [&]
          { d.resetStuckNotes.onClick(); },
          { "onResetStuckNotes()" } },
        { "Copy link", [&]
          { d.copyLessonLink.onClick(); },
          { "onCopyLessonLink()" } },
        { "Join with a code", [&]
          { d.lessonCode.setText ("  ab12  "); d.joinButton.onClick(); },
          { "onJoinLesson('ab12')" } },
        { "Join with spaces only", [&]
          { d.lessonCode.setText ("   "); d.joinButton.onClick(); },
          {} },
        { "Return in the code field", [&]
          { d.lessonCode.setText ("cd34"); d.lessonCode.onReturnKey(); },
          { "onJoinLesson('cd34')" } },
        { "Sync delay at its end", [&]
          { d.syncDelay.setValue (800, juce::sendNotificationSync); },
          { "onLessonDelay(800)" } },
        { "Sync delay at zero", [&]
          { d.syncDelay.setValue (0, juce::sendNotificationSync); },
          { "onLessonDelay(0)" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        spy.calls.clear();
        c.act();
        EXPECT_EQ (spy.calls, c.calls);
    }
}

TEST (DeviceControls, AStoredMidiOutputThatIsAwayStaysChosen)
{
    struct Case
    {
        const char* what;
        juce::Array<juce::MidiDeviceInfo> outputs;
        const char* storedId;
        const char* storedName;
        juce::String shown;
    };
    // A device is found by its identifier, or failing that by its name, as with "Piano" now at
    // hw:7. If neither fits, the entry shows the stored name, or the identifier where no name was
    // kept.
    const std::vector<Case> cases {
        { "none chosen", { output ("Synth", "hw:1") }, "", "", "None" },
        { "present", { output ("Synth", "hw:1"), output ("Piano", "hw:2") }, "hw:2", "Piano", "Piano" },
        { "away", { output ("Synth", "hw:1") }, "hw:2", "Piano", "Piano (not connected)" },
        { "no device at all", {}, "hw:2", "Piano", "Piano (not connected)" },
        { "away, no name kept", { output ("Synth", "hw:1") }, "hw:2", "", "hw:2 (not connected)" },
        { "back under a new identifier", { output ("Synth", "hw:1"), output ("Piano", "hw:7") }, "hw:2", "Piano", "Piano" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OptionsPanel panel;
        auto& d = panel.controls();
        OptionsSpy spy (panel);
        panel.setMidiOutputs (c.outputs, c.storedId, c.storedName);
        EXPECT_EQ (d.midiOut.getText(), c.shown);
        // Choosing the entry shown again keeps the choice as it is stored.
        if (c.shown.endsWith ("(not connected)"))
            choose (d.midiOut, d.midiOut.getSelectedId());
        // Holds for the device found by name too: its new identifier is not reported as a choice.
        EXPECT_TRUE (spy.calls.empty()) << spy.joined();
    }
}
