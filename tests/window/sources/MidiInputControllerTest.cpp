/*
 * Drives a MIDI input controller against a fake device hub and checks how each pass brings the
 * open inputs into line with the ports present and the user's settings. A test edits the fake's
 * port list or the settings, calls sync() by hand, then reads the result from the hub, the
 * collector of silenced inputs and the logged lines. The user's switches act at once, without a
 * pass in between. Settings, hub and collector are shared with the controller, so a change made by
 * either side is seen by the other.
 */
#include "window/sources/MidiInputController.h"

#include "FakeMidiDeviceHub.h"
#include "engine/midi/SilentMidiInputs.h"

#include <gtest/gtest.h>

namespace
{
// Each device is a name and an identifier. Enabling is checked by identifier, while log lines use
// one or the other, so the two are kept distinct here.
const juce::MidiDeviceInfo keys { "Keys", "keys-1" };
const juce::MidiDeviceInfo pads { "Pads", "pads-1" };
const juce::MidiDeviceInfo loop { "Loopback", "loop-in" };

class MidiInputControllerTest : public ::testing::Test
{
protected:
    // The members already exist when this body runs, so the hooks can capture the fixture. Each
    // hook only records its call, and the tests assert on exact counts.
    MidiInputControllerTest()
    {
        controller.log = [this] (const juce::String& line)
        { lines.add (line); };
        controller.savePrefs = [this]
        { ++saves; };
        controller.sourcesChanged = [this]
        { ++relabels; };
        controller.releaseAllNotes = [this]
        { ++releases; };
        controller.onInputEnabled = [this] (int count)
        { enabledEvents.add (count); };
    }

    int countLines (const juce::String& text) const
    {
        int n = 0;
        // Compares the whole line, so a message that merely contains the text does not count.
        for (const auto& line : lines)
            n += line == text ? 1 : 0;
        return n;
    }

    // The hub, settings, revision and collector are declared before the controller that uses them:
    // they are built first and destroyed after it.
    FakeMidiDeviceHub devices;
    MidiSettings settings;
    StoredRevision revision;
    SilentMidiInputs silent;
    bool standalone = true;
    // The hub is looked up through a function that reads the flag when called, so a test can take
    // the shell away after construction by clearing it.
    MidiInputController controller { { settings, revision }, silent, [this]() -> MidiDeviceHub*
                                     { return standalone ? &devices : nullptr; } };
    juce::StringArray lines;
    int saves = 0, relabels = 0, releases = 0;
    juce::Array<int> enabledEvents;
};
} // namespace

TEST_F (MidiInputControllerTest, HotPlugOpensANewInputOnceAndReleasesItWhenGone)
{
    controller.sync();
    EXPECT_TRUE (lines.isEmpty());

    devices.fakePorts.inputs = { keys };
    controller.sync();
    // The second pass sees the same port list; the single enable call below shows that it opened
    // nothing.
    controller.sync();
    EXPECT_TRUE (devices.isInputEnabled ("keys-1"));
    EXPECT_EQ (countLines ("MIDI: enabled input 'Keys'"), 1) << "a known input is not opened again";
    EXPECT_EQ (devices.enableCalls, 1);

    // An unplugged device is simply missing from the list. The pass must forget its identifier as
    // well as close it, or its return would not count as new.
    devices.fakePorts.inputs = {};
    controller.sync();
    EXPECT_FALSE (devices.isInputEnabled ("keys-1"));
    EXPECT_EQ (countLines ("MIDI: input gone, released 'keys-1'"), 1);
    EXPECT_TRUE (controller.knownMidiInputs.isEmpty());
    EXPECT_TRUE (controller.autoEnabledMidiInputs.isEmpty());

    devices.fakePorts.inputs = { keys };
    controller.sync();
    EXPECT_EQ (countLines ("MIDI: enabled input 'Keys'"), 2) << "a returning device is opened again";
}

TEST_F (MidiInputControllerTest, AnInputTheShellRestoredIsOpenedAfresh)
{
    devices.fakePorts.inputs = { keys };
    // Written straight into the hub's list, past its enable call, so the one call counted below
    // can only be the controller's own.
    devices.enabled.add ("keys-1");
    controller.sync();
    EXPECT_EQ (devices.enableCalls, 1);
    EXPECT_TRUE (devices.isInputEnabled ("keys-1"));
    EXPECT_TRUE (controller.autoEnabledMidiInputs.contains ("keys-1"));
}

TEST_F (MidiInputControllerTest, FailedOpensAreRetriedOnEveryPassUntilTheySucceed)
{
    devices.fakePorts.inputs = { keys };
    devices.refuse.add ("keys-1");
    controller.sync();
    controller.sync();
    // Two passes give two failures: a refused input is not remembered as known, which is what
    // makes the next pass try again.
    EXPECT_EQ (countLines ("MIDI: FAILED to open input 'Keys' -- will retry"), 2);
    EXPECT_FALSE (controller.knownMidiInputs.contains ("keys-1"));
    EXPECT_EQ (relabels, 2) << "an attempted open relabels the source button";

    devices.refuse.clear();
    controller.sync();
    EXPECT_TRUE (devices.isInputEnabled ("keys-1"));
    EXPECT_EQ (countLines ("MIDI: enabled input 'Keys'"), 1);
}

TEST_F (MidiInputControllerTest, TheFeedbackPortStaysClosedEvenWhenTheUserSwitchesItOn)
{
    devices.fakePorts.inputs = { keys, loop };
    // The output and the input differ in identifier, \"loop-out\" against \"loop-in\", and share
    // only their name, so the guard has to recognise the pair by name.
    devices.fakePorts.outputs = { juce::MidiDeviceInfo ("Loopback", "loop-out") };
    settings.hardwareMidiOutId = "loop-out";

    controller.sync();
    controller.sync();
    const auto guard = "MIDI: not auto-enabling 'Loopback' -- it is the port Tonarium transmits to (feedback loop guard)";
    EXPECT_EQ (countLines (guard), 1) << "logged once, not on every pass";
    EXPECT_FALSE (devices.isInputEnabled ("loop-in"));
    EXPECT_TRUE (devices.isInputEnabled ("keys-1"));

    // The user's request is logged, yet the guard still wins and logs its refusal a second time.
    controller.setEnabledByUser ("loop-in", true);
    EXPECT_FALSE (devices.isInputEnabled ("loop-in"));
    EXPECT_EQ (countLines (guard), 2);
    EXPECT_TRUE (lines.contains ("MIDI: user enabled input 'loop-in'"));

    // Choosing another output lets the former feedback port open on the next pass.
    settings.hardwareMidiOutId = {};
    controller.forgetInputsNamed ("Loopback");
    controller.sync();
    EXPECT_TRUE (devices.isInputEnabled ("loop-in"));
}

TEST_F (MidiInputControllerTest, TheShellsDefaultMidiOutputIsCleared)
{
    devices.defaultOutput = "loop-out";
    controller.sync();
    EXPECT_TRUE (devices.defaultOutput.isEmpty());
    EXPECT_EQ (lines[0], "MIDI: clearing a default MIDI output ('loop-out') -- Tonarium does not use one, and it forms a feedback loop through a loopback port");
    controller.sync();
    // Still one line after two passes: once the default is cleared there is nothing left to
    // report.
    EXPECT_EQ (lines.size(), 1);
}

TEST_F (MidiInputControllerTest, DisabledAndSilentInputsStayOutOfTheDeviceManager)
{
    struct Case
    {
        const char* what;
        bool disabled, silent;
        bool inDeviceManager, inCollector, listening;
    };
    // A silent input counts as listening although the device manager does not hold it. When both
    // lists name the device, disabled wins and neither side opens it.
    const Case cases[] {
        { "plain", false, false, true, false, true },
        { "disabled", true, false, false, false, false },
        { "silent", false, true, false, true, true },
        { "disabled beats silent", true, true, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row gets its own hub, settings and collector, so no open input or saved choice
        // leaks into the next.
        FakeMidiDeviceHub hub;
        hub.fakePorts.inputs = { keys };
        MidiSettings s;
        if (c.disabled)
            s.disabledMidiInputs.add (keys);
        if (c.silent)
            s.silentMidiInputs.add (keys);
        SilentMidiInputs collector;
        StoredRevision r;
        MidiInputController sut ({ s, r }, collector, [&hub]() -> MidiDeviceHub*
                                 { return &hub; });

        // The device manager re-opened it by itself on a device-list change.
        hub.enabled.add ("keys-1");
        sut.sync();

        EXPECT_EQ (hub.isInputEnabled ("keys-1"), c.inDeviceManager);
        EXPECT_EQ (collector.isOpen ("keys-1"), c.inCollector);
        EXPECT_EQ (sut.isListening ("keys-1", "Keys"), c.listening);
        EXPECT_EQ (sut.listeningCount(), c.listening ? 1 : 0);
    }
}

TEST_F (MidiInputControllerTest, ReassertsAUserDisabledInputTheDeviceManagerReopened)
{
    devices.fakePorts.inputs = { keys };
    controller.sync();
    controller.setEnabledByUser ("keys-1", false);
    EXPECT_FALSE (devices.isInputEnabled ("keys-1"));
    EXPECT_EQ (settings.disabledMidiInputs.size(), 1);
    EXPECT_EQ (saves, 1);

    // Stands in for the device manager opening the port on its own; the saved choice must win on
    // the next pass.
    devices.enabled.add ("keys-1");
    controller.sync();
    EXPECT_FALSE (devices.isInputEnabled ("keys-1"));
    EXPECT_TRUE (lines.contains ("MIDI: re-asserting user-disabled input 'keys-1' -- JUCE re-opened it on a device-list change"));

    controller.setEnabledByUser ("keys-1", true);
    EXPECT_TRUE (devices.isInputEnabled ("keys-1"));
    EXPECT_TRUE (settings.disabledMidiInputs.isEmpty());
    // One event after a switch-off and a switch-on: only switching on reports a count.
    ASSERT_EQ (enabledEvents.size(), 1);
    EXPECT_EQ (enabledEvents[0], 1) << "the event counts the inputs listening after the change";
}

TEST_F (MidiInputControllerTest, SilencingMovesAnInputToTheCollectorAndReleasesNotes)
{
    devices.fakePorts.inputs = { keys, pads };
    controller.sync();
    ASSERT_TRUE (devices.isInputEnabled ("pads-1"));
    auto seen = revision.current();
    controller.sync();
    EXPECT_EQ (revision.current(), seen) << "a pass stores nothing";

    controller.setSilentByUser (pads, true);
    EXPECT_GT (revision.current(), seen) << "the silenced list is stored";
    // Taken again so that the later comparison proves the second change was stored too, not just
    // the first.
    seen = revision.current();
    EXPECT_EQ (releases, 1);
    EXPECT_FALSE (devices.isInputEnabled ("pads-1"));
    EXPECT_TRUE (silent.isOpen ("pads-1"));
    EXPECT_TRUE (lines.contains ("MIDI: 1 silenced input(s) open (visualised, never routed to the instrument)"));
    EXPECT_TRUE (lines.contains ("MIDI: 'Pads' is now SILENT (visualised, not routed to the instrument)"));
    // Keys in the device manager and Pads in the collector both count.
    EXPECT_EQ (controller.listeningCount(), 2);

    // Only the collector hears it: the note is shown, never played.
    silent.prepare (48000.0);
    EXPECT_EQ (devices.fakePorts.send ("pads-1", juce::MidiMessage::noteOn (1, 60, 0.8f)), 1);

    controller.setSilentByUser (pads, false);
    EXPECT_GT (revision.current(), seen);
    EXPECT_EQ (releases, 1) << "making it audible releases nothing";
    EXPECT_FALSE (silent.isOpen ("pads-1"));
    EXPECT_TRUE (devices.isInputEnabled ("pads-1"));
    EXPECT_TRUE (lines.contains ("MIDI: 'Pads' is now audible"));
}

TEST_F (MidiInputControllerTest, TwoDevicesOfOneNameAreToldApartByIdentifier)
{
    const juce::MidiDeviceInfo keysA { "Keys", "keys-A" }, keysB { "Keys", "keys-B" };
    // Only the first twin is saved as disabled. Its identifier is present, so the entry applies to
    // that device alone and the shared name does not reach the second.
    settings.disabledMidiInputs.add (keysA);

    devices.fakePorts.inputs = { keysA, keysB };
    controller.sync();
    EXPECT_FALSE (devices.isInputEnabled ("keys-A"));
    EXPECT_TRUE (devices.isInputEnabled ("keys-B")) << "the twin of a disabled device is its own device";

    // The saved device came back under a new identifier: it matches by name.
    FakeMidiDeviceHub later;
    later.fakePorts.inputs = { juce::MidiDeviceInfo ("Keys", "keys-C") };
    SilentMidiInputs collector;
    // A second controller over the same settings but a new hub, as after a restart: the saved
    // \"keys-A\" is absent, so the name decides.
    MidiInputController again ({ settings, revision }, collector, [&later]() -> MidiDeviceHub*
                               { return &later; });
    again.sync();
    EXPECT_FALSE (later.isInputEnabled ("keys-C"));
}

TEST_F (MidiInputControllerTest, WithoutTheShellNothingListensButSilencingIsStillSaved)
{
    standalone = false;
    devices.fakePorts.inputs = { keys };
    controller.sync();
    controller.setEnabledByUser ("keys-1", true);
    EXPECT_EQ (devices.enableCalls, 0);
    EXPECT_EQ (controller.listeningCount(), 0);
    EXPECT_FALSE (controller.isListening ("keys-1", "Keys"));

    controller.setSilentByUser (keys, true);
    EXPECT_EQ (settings.silentMidiInputs.size(), 1);
    // The total covers both user actions above, so the two together save once.
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (releases, 1);
}

TEST_F (MidiInputControllerTest, AGapMakesEveryInputNewAndClosesTheCollector)
{
    devices.fakePorts.inputs = { keys, pads };
    settings.silentMidiInputs.add (pads);
    controller.sync();
    ASSERT_TRUE (silent.isOpen ("pads-1"));

    // Forgetting closes the collector at once but leaves the settings alone, which is why the next
    // pass puts Pads back there and not in the device manager.
    controller.forgetAll();
    EXPECT_TRUE (controller.knownMidiInputs.isEmpty());
    EXPECT_FALSE (silent.isOpen ("pads-1"));

    controller.sync();
    EXPECT_TRUE (silent.isOpen ("pads-1"));
    // One line from the pass before the gap and one from the pass after it.
    EXPECT_EQ (countLines ("MIDI: enabled input 'Keys'"), 2);
}
