#include "../OptionsSpy.h"
#include "PageInput.h"
#include "options/OptionsPanel.h"

#include <gtest/gtest.h>

using namespace PageInput;

TEST (DeviceControls, TheMidiOutputItemNamesNoneADeviceOrNothing)
{
    const juce::StringArray ids { "hw:1", "hw:2" };
    struct Case
    {
        int id;
        std::optional<juce::String> identifier;
    };
    const Case cases[] { { 1, juce::String() }, { 2, juce::String ("hw:1") }, { 3, juce::String ("hw:2") }, { 4, std::nullopt }, { 0, std::nullopt }, { -5, std::nullopt } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (DeviceControls::midiOutFor (c.id, ids), c.identifier);
    }
}

TEST (DeviceControls, EachControlSendsItsOwnCallback)
{
    OptionsPanel panel;
    auto& d = panel.devices();
    d.setMidiOutputs ({ "Synth", "Piano" }, { "hw:1", "hw:2" }, "hw:2");
    EXPECT_EQ (d.midiOut.getSelectedId(), 3) << "the current device, selected without a call";
    OptionsSpy spy (panel);
    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> calls;
    };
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
          { d.copyLink.onClick(); },
          { "onCopyLessonLink()" } },
        { "Join with a code", [&]
          { d.joinCode.setText ("  ab12  "); d.join.onClick(); },
          { "onJoinLesson('ab12')" } },
        { "Join with spaces only", [&]
          { d.joinCode.setText ("   "); d.join.onClick(); },
          {} },
        { "Return in the code field", [&]
          { d.joinCode.setText ("cd34"); d.joinCode.onReturnKey(); },
          { "onJoinLesson('cd34')" } },
        { "Sync delay at its end", [&]
          { d.lessonDelay.setValue (800, juce::sendNotificationSync); },
          { "onLessonDelay(800)" } },
        { "Sync delay at zero", [&]
          { d.lessonDelay.setValue (0, juce::sendNotificationSync); },
          { "onLessonDelay(0)" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        spy.calls.clear();
        c.act();
        EXPECT_EQ (spy.calls, c.calls);
    }

    d.setMidiOutputs ({ "Synth" }, { "hw:1" }, "gone");
    EXPECT_EQ (d.midiOut.getSelectedId(), 1) << "an unknown device shows None";
}
