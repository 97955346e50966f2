/*
 * Connects the device options to a real processor and options panel, with fake audio drivers and a
 * fake MIDI hub underneath. wireOptions() comes first; a test then calls the panel's callbacks as
 * its controls would, and checks the stored settings, the open devices and what the panel shows.
 * pushOptions() carries state the other way, from settings and devices into the panel, and must
 * not set off those callbacks. The fixture's hooks are asked anew on each call, so a test can take
 * the device manager away or swap it midway.
 */
#include "window/sources/DeviceOptions.h"
#include "../EditorTestSupport.h"
#include "../FakeMidiDeviceHub.h"
#include "../FakeOutputDrivers.h"
#include "engine/PluginProcessor.h"
#include "platform/AlsaDeviceType.h"
#include "support/FakeAlsaConfig.h"
#include "support/FakeAudioDevices.h"
#include "support/OptionsSpy.h"
#include "support/ProcessorProbe.h"
#include "support/ScopedWrapperType.h"
#include "window/sources/AudioOutputPin.h"
#include "window/sources/MidiInputController.h"

#include <memory>

namespace
{
// Name first, identifier second. The hub and the enabled callback go by the identifier, the rows
// show both.
const juce::MidiDeviceInfo organ { "Organ", "organ-1" };
const juce::MidiDeviceInfo drums { "Drums", "drums-1" };
const juce::MidiDeviceInfo guitar { "Guitar", "guitar-in" };

/** The Devices rows of a standalone processor, with the shell's device manager on drivers
    without hardware (two output drivers and two input-only ones that list the same inputs),
    MIDI devices of a fake hub and a real options panel. */
class DeviceOptionsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        {
            // The wrapper type surrounds just the construction, so the processor is built as a
            // standalone one.
            const ScopedWrapperType type (juce::AudioProcessor::wrapperType_Standalone);
            processor = std::make_unique<AudioPluginAudioProcessor>();
        }
        // The lists are filled before install(), which opens a device from them.
        drivers.plugged["ALSA"] = { "Built-in", "Interface" };
        drivers.plugged["JACK"] = { "system", "Interface" };
        // The first entry acts as the driver's default input: "USB Interface" under ALSA and
        // "system" under JACK. "USB Interface" is in both lists, at different positions.
        drivers.captured["ALSA"] = { "USB Interface", "Built-in Microphone", "PulseAudio Sound Server" };
        drivers.captured["JACK"] = { "system", "USB Interface" };
        // These two drivers list inputs as well, which must not turn up in the Input combo while
        // ALSA or JACK is current.
        manager.addAudioDeviceType (inputs.makeType ("Capture"));
        manager.addAudioDeviceType (inputs.makeType ("Capture 2"));
        drivers.install (manager, { "ALSA", "JACK" });
        // The input tap has a device manager of its own. Giving it separate fake devices lets a
        // test tell an input the tap opened itself from one that shares the output's device.
        ProcessorProbe::audioInput (*processor).inputMeterTap.deviceManager.addAudioDeviceType (tapDevices.makeType());

        // The hub is looked up through the lambda, so clearing standalone later leaves the
        // controller without one.
        midiInputs = std::make_unique<MidiInputController> (processor->prefs().record (&Settings::midi), processor->sources().silentMidiInputs(), [this]() -> MidiDeviceHub*
                                                            { return standalone ? &hub : nullptr; });
        // Built on the processor's own preferences, so choices made through the pin can be read
        // back with stored().
        pin = std::make_unique<AudioOutputPin> (processor->prefs().record (&Settings::audioDevice));

        DeviceOptions::Hooks hooks;
        // Reads standalone and shown at the time of the call; both can change after the options
        // are built.
        hooks.deviceManager = [this]
        { return standalone ? shown : nullptr; };
        hooks.midiOutputs = [this]
        { return hub.getOutputDevices(); };
        // This hook and the next two only record that they were called; no MIDI output is opened.
        hooks.chooseMidiOut = [this] (const juce::String& identifier)
        { midiOutChoices.add (identifier); };
        hooks.resetStuckNotes = [this]
        { ++resets; };
        hooks.sourcesChanged = [this]
        { ++sourceChanges; };
        options = std::make_unique<DeviceOptions> (*processor, *pin, *midiInputs, std::move (hooks));
    }

    // Taken down in the reverse order of SetUp(): the options were built on the other three, and
    // the pin and MIDI controller on the processor's settings. All are gone before the base class
    // tears down.
    void TearDown() override
    {
        options.reset();
        pin.reset();
        midiInputs.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    /** The entries of the panel's Input combo, in order. */
    juce::StringArray inputItems()
    {
        auto& combo = panel.controls().inputDevice;
        juce::StringArray texts;
        for (int i = 0; i < combo.getNumItems(); ++i)
            texts.add (combo.getItemText (i));
        return texts;
    }

    /** Reconciles until a pass changes nothing (at most ten). */
    void settle()
    {
        // Each call in the condition is one pass; a pin that never came to rest would stop after
        // ten instead of hanging the test.
        for (int i = 0; i < 10 && pin->reconcile (&manager); ++i)
        {
        }
    }

    juce::String openOutput() const
    {
        auto* device = manager.getCurrentAudioDevice();
        return device != nullptr ? device->getName() : juce::String();
    }

    const AudioDeviceSettings& stored() const { return processor->prefs().values().audioDevice; }

    FakeOutputDrivers drivers; // the drivers outlive the managers that own their devices
    FakeAudioDevices inputs, tapDevices;
    juce::AudioDeviceManager manager;
    juce::AudioDeviceManager* shown = &manager; // the shell's device manager, as the hook hands it out
    FakeMidiDeviceHub hub;
    // False makes the device manager and hub hooks return null, as in a plug-in host. The
    // processor itself stays the one built as standalone.
    bool standalone = true;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<MidiInputController> midiInputs;
    std::unique_ptr<AudioOutputPin> pin;
    OptionsPanel panel;
    std::unique_ptr<DeviceOptions> options;
    juce::StringArray midiOutChoices;
    int resets = 0, sourceChanges = 0;
};
} // namespace

TEST_F (DeviceOptionsTest, ADriverChoiceClearsAPinTheDriverLacksAndTheSourcesFollow)
{
    // The state before the driver choice, the choice itself, and what the settings, the panel and
    // the device manager should hold afterwards.
    struct Case
    {
        const char* name;
        juce::String pinBefore, driver;
        bool withDevices;
        juce::String pinAfter, typeAfter, openAfter;
        int sourceChanges;
    };
    // "Interface" is under both drivers and stays pinned. "Built-in" is missing from JACK, so the
    // pin is emptied and JACK's first output, "system", opens. With an unknown driver or no device
    // manager nothing moves and the sources are not told.
    const Case cases[] = {
        { "the new driver lists the pin", "Interface", "JACK", true, "Interface", "JACK", "Interface", 1 },
        { "the new driver lacks the pin", "Built-in", "JACK", true, {}, "JACK", "system", 1 },
        { "an unknown driver", "Built-in", "CoreAudio", true, "Built-in", "ALSA", "Built-in", 0 },
        { "no device manager", "Built-in", "JACK", false, "Built-in", "ALSA", "Built-in", 0 },
    };

    options->wireOptions (panel);
    for (const auto& c : cases)
    {
        // The rounds share one fixture, so each first undoes the last: device manager back, ALSA
        // current, pin rewritten.
        standalone = true;
        if (manager.getCurrentAudioDeviceType() != "ALSA") // a switch takes the device manager a while
            manager.setCurrentAudioDeviceType ("ALSA", true);
        auto& device = processor->prefs().edit().audioDevice;
        device.audioOutputDevicePin = c.pinBefore;
        device.audioOutputDeviceType = "ALSA";
        // Opens the pinned output before the choice, so an unchanged device afterwards means it
        // was left alone rather than never opened.
        settle();
        ASSERT_EQ (openOutput(), c.pinBefore) << c.name;
        // No pushOptions() runs in this test, so the panel is given the starting pin by hand.
        panel.setPinnedOutput (c.pinBefore);
        // Cleared after the preparation, so only the driver choice below is counted.
        sourceChanges = 0;

        standalone = c.withDevices;
        panel.onAudioDriverType (c.driver);

        EXPECT_EQ (stored().audioOutputDevicePin, c.pinAfter) << c.name;
        EXPECT_EQ (panel.pinnedOutput(), c.pinAfter) << c.name;
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), c.typeAfter) << c.name;
        EXPECT_EQ (openOutput(), c.openAfter) << c.name;
        EXPECT_EQ (sourceChanges, c.sourceChanges) << c.name;
    }
}

TEST_F (DeviceOptionsTest, AnOutputChoiceIsPinnedOpenedAndShown)
{
    options->wireOptions (panel);
    settle();
    ASSERT_EQ (openOutput(), "Built-in");

    // The callback stores the pin together with the current driver, opens the device and updates
    // the panel before it returns, so no settle() is needed.
    panel.onAudioOutputDevice ("Interface");
    EXPECT_EQ (stored().audioOutputDevicePin, "Interface");
    EXPECT_EQ (stored().audioOutputDeviceType, "ALSA");
    EXPECT_EQ (openOutput(), "Interface");
    EXPECT_EQ (panel.pinnedOutput(), "Interface");
    EXPECT_EQ (sourceChanges, 1);

    panel.onAudioOutputDevice ({}); // the system default
    EXPECT_EQ (stored().audioOutputDevicePin, "");
    EXPECT_EQ (openOutput(), "Built-in");
    EXPECT_EQ (panel.pinnedOutput(), "");

    // The manager still has "Built-in" open from the step before, which shows whether the choice
    // reached it.
    standalone = false; // a plug-in: the choice is only stored
    panel.onAudioOutputDevice ("Interface");
    EXPECT_EQ (stored().audioOutputDevicePin, "Interface");
    EXPECT_EQ (openOutput(), "Built-in");
}

TEST_F (DeviceOptionsTest, ANewInputDeviceRestartsARunningInputAndLeavesTheOutputAlone)
{
    options->wireOptions (panel);
    settle();
    // Kept to compare after the input changes: the same pointer, still open, means the output was
    // not restarted.
    auto* output = manager.getCurrentAudioDevice();
    ASSERT_NE (output, nullptr);
    const auto& tap = ProcessorProbe::audioInput (*processor).inputMeterTap;

    // The device is set before the input is enabled, so the tap starts on the microphone and the
    // later change has to restart it.
    processor->sources().setInputDevice ("Built-in Microphone");
    processor->sources().setInputEnabled (true);
    ASSERT_TRUE (tap.running.load());
    ASSERT_EQ (tap.deviceName, "Built-in Microphone");

    panel.onInputDevice ("USB Interface");
    EXPECT_EQ (stored().inputDevice, "USB Interface");
    EXPECT_TRUE (tap.running.load());
    EXPECT_EQ (tap.deviceName, "USB Interface");
    // The tap's own fake driver has to have the new device open as well, not just the name in the
    // tap.
    EXPECT_EQ (tapDevices.current != nullptr ? tapDevices.current->getName() : juce::String(), "USB Interface");
    EXPECT_EQ (manager.getCurrentAudioDevice(), output) << "the output device is not reopened";
    EXPECT_TRUE (output->isOpen());

    // With the input off, a new device is only stored; it must not start the tap.
    processor->sources().setInputEnabled (false);
    panel.onInputDevice ("Built-in Microphone");
    EXPECT_EQ (stored().inputDevice, "Built-in Microphone");
    EXPECT_FALSE (tap.running.load()) << "a stopped input stays stopped";
}

TEST_F (DeviceOptionsTest, TheMidiInputsListIsAnsweredFromTheHub)
{
    hub.fakePorts.inputs = { organ, drums, guitar };
    auto& midi = processor->prefs().edit().midi;
    // Silent and disabled are separate states: a silent input stays enabled, a disabled one does
    // not.
    midi.silentMidiInputs = { drums };
    midi.disabledMidiInputs = { guitar };
    // The settings were edited directly, so the controller is synchronised with them before the
    // panel is filled.
    midiInputs->sync();
    options->wireOptions (panel);
    panel.setDeviceManager (&manager);

    const auto* list = dynamic_cast<MidiInputsList*> (panel.controls().midiInputs.getModel());
    ASSERT_NE (list, nullptr);
    struct Expected
    {
        juce::MidiDeviceInfo device;
        bool enabled, silent;
    };
    // Compares each row of the list and the panel's own answers with the expected state. The size
    // is asserted first so the index stays in range; a failed ASSERT leaves only this lambda, and
    // the test goes on.
    auto check = [&] (const char* when, std::initializer_list<Expected> rows)
    {
        ASSERT_EQ (list->rows.size(), rows.size()) << when;
        size_t i = 0;
        for (const auto& e : rows)
        {
            const auto& r = list->rows[i++];
            EXPECT_EQ (r.device, e.device) << when;
            EXPECT_EQ (r.enabled, e.enabled) << when << " " << e.device.name;
            EXPECT_EQ (r.silent, e.silent) << when << " " << e.device.name;
            EXPECT_EQ (panel.isMidiInputEnabled (e.device.identifier, e.device.name), e.enabled) << when;
            EXPECT_EQ (panel.isMidiInputSilent (e.device.identifier, e.device.name), e.silent) << when;
        }
    };
    // "Organ" is in neither stored list, so it is enabled and audible by default.
    check ("as pushed", { { organ, true, false }, { drums, true, true }, { guitar, false, false } });

    // Changes all three inputs: one off, one audible again, one on. Enabling takes an identifier,
    // silencing the whole device.
    panel.onMidiInputEnabled (organ.identifier, false);
    panel.onMidiInputSilent (drums, false);
    panel.onMidiInputEnabled (guitar.identifier, true);
    // Brings the rows up to date with the clicks before they are compared.
    panel.refreshMidiInputs();
    EXPECT_FALSE (hub.isInputEnabled (organ.identifier));
    EXPECT_TRUE (hub.isInputEnabled (drums.identifier)) << "an audible input feeds the player";
    EXPECT_TRUE (hub.isInputEnabled (guitar.identifier));
    check ("after the clicks", { { organ, false, false }, { drums, true, false }, { guitar, true, false } });

    // These two go straight through to the hooks, which recorded them.
    panel.onMidiOutDevice ("out-2");
    panel.onResetStuckNotes();
    EXPECT_EQ (midiOutChoices.joinIntoString (","), "out-2");
    EXPECT_EQ (resets, 1);
}

TEST_F (DeviceOptionsTest, PushingShowsTheDeviceChoicesAndFiresNoCallback)
{
    hub.fakePorts.outputs.add ({ "Synth", "out-1" });
    // The stored output is the second port, so showing "Loop" takes a match on the identifier
    // rather than the first entry.
    hub.fakePorts.outputs.add ({ "Loop", "out-2" });
    auto& settings = processor->prefs().edit();
    settings.midi.hardwareMidiOutId = "out-2";
    settings.audioDevice.audioOutputDevicePin = "Interface";
    settings.audioDevice.inputDevice = "USB Interface";
    settle();

    options->wireOptions (panel);
    // Set up after wireOptions(), so it watches the callbacks the options installed while these
    // still run.
    OptionsSpy spy (OptionsSpy::Earlier::stillCalled);
    spy.watchDevicesSourcesAndTakes (panel);
    options->pushOptions (panel);
    // A callback fired by pushing would be taken for a user's choice and could write back over the
    // settings being shown.
    EXPECT_TRUE (spy.calls.empty()) << spy.joined();

    auto& c = panel.controls();
    EXPECT_EQ (c.midiOut.getText(), "Loop");
    EXPECT_EQ (panel.pinnedOutput(), "Interface");
    EXPECT_EQ (c.output.getText(), "Interface");
    EXPECT_EQ (c.inputDevice.getText(), "USB Interface");

    standalone = false;
    options->pushOptions (panel);
    EXPECT_EQ (c.inputDevice.getNumItems(), 1) << "without a device manager only the default input is offered";
    EXPECT_EQ (c.inputDevice.getItemText (0), "System default");
    // In a juce::ComboBox the selected ID 0 means no entry is selected. "USB Interface" is still
    // stored but no longer in the list.
    EXPECT_EQ (c.inputDevice.getSelectedId(), 0) << "a saved input no driver lists is not shown as chosen";
    EXPECT_TRUE (spy.calls.empty()) << spy.joined();
}

TEST_F (DeviceOptionsTest, AStoredMidiOutputThatIsUnpluggedStaysTheChoiceUntilItReturns)
{
    hub.fakePorts.outputs.add ({ "Synth", "out-1" });
    auto& settings = processor->prefs().edit();
    settings.midi.hardwareMidiOutId = "out-2";
    // The name is stored beside the identifier because a port that is away cannot supply it; the
    // combo shows it with the "(not connected)" suffix.
    settings.midi.hardwareMidiOutName = "Loop";

    options->wireOptions (panel);
    OptionsSpy spy (OptionsSpy::Earlier::stillCalled);
    spy.watchDevicesSourcesAndTakes (panel);
    options->pushOptions (panel);
    auto& c = panel.controls();
    EXPECT_EQ (c.midiOut.getText(), "Loop (not connected)");
    EXPECT_TRUE (spy.calls.empty()) << spy.joined();
    // Showing a missing output must not rewrite the choice, or it could not be found again when
    // the port returns.
    EXPECT_EQ (processor->prefs().values().midi.hardwareMidiOutId, "out-2");
    EXPECT_EQ (processor->prefs().values().midi.hardwareMidiOutName, "Loop");

    // The port comes back under the same identifier, and the next push matches it without the user
    // choosing anything.
    hub.fakePorts.outputs.add ({ "Loop", "out-2" });
    options->pushOptions (panel);
    EXPECT_EQ (c.midiOut.getText(), "Loop");
    EXPECT_TRUE (spy.calls.empty()) << spy.joined();
    EXPECT_TRUE (midiOutChoices.isEmpty());
}

TEST_F (DeviceOptionsTest, TheInputComboOffersTheDefaultInputFirstThenOnlyTheCurrentDriversInputs)
{
    settle();
    options->wireOptions (panel);
    auto& c = panel.controls();
    const auto items = [this]
    { return inputItems(); };

    options->pushOptions (panel);
    // The default entry names the driver's first input in brackets; the three ALSA inputs follow
    // in driver order. Nothing comes from JACK or the two input-only drivers.
    EXPECT_EQ (items(), (juce::StringArray { "System default (USB Interface)", "USB Interface", "Built-in Microphone", "PulseAudio Sound Server" }));
    EXPECT_EQ (c.inputDevice.getSelectedId(), 1) << "nothing chosen: the default input is the choice";

    // Made on the pin and not through the panel, so the panel needs a push to learn of it.
    ASSERT_TRUE (pin->chooseDriver (&manager, "JACK"));
    options->pushOptions (panel);
    EXPECT_EQ (items(), (juce::StringArray { "System default (system)", "system", "USB Interface" })) << "no other driver's inputs under JACK";

    // ID 1 is the default entry, so 2 is the first real device, here "system". The synchronous
    // notification stores the choice before the next line reads it.
    c.inputDevice.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (stored().inputDevice, "system");
    options->pushOptions (panel);
    EXPECT_EQ (c.inputDevice.getText(), "system");

    // Back to the default once a device was chosen.
    c.inputDevice.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (stored().inputDevice.isEmpty());
    options->pushOptions (panel);
    EXPECT_EQ (c.inputDevice.getSelectedId(), 1);
}

TEST_F (DeviceOptionsTest, AfterASwitchFromJackToAlsaWithoutACardTheInputsAreAlsasAlone)
{
    // Declared before the manager, so the configuration is in place while the real ALSA driver is
    // used and goes away after it.
    const FakeAlsaConfig config (FakeAlsaConfig::Default::nullDevice);
    juce::AudioDeviceManager jackThenAlsa;
    // The real ALSA driver, not a fake; only JACK is faked in this manager.
    jackThenAlsa.addAudioDeviceType (std::make_unique<AlsaDeviceType>());
    drivers.install (jackThenAlsa, { "JACK" });
    // From here the deviceManager hook hands out the local manager.
    shown = &jackThenAlsa;
    ASSERT_EQ (jackThenAlsa.getCurrentAudioDeviceType(), "JACK");
    options->wireOptions (panel);
    options->pushOptions (panel);
    ASSERT_TRUE (inputItems().contains ("system")) << inputItems().joinIntoString (" | ");

    panel.onAudioDriverType ("ALSA"); // as the Driver combo calls it
    EXPECT_EQ (jackThenAlsa.getCurrentAudioDeviceType(), "ALSA");
    // No pushOptions() between the choice and this check: the driver callback itself has to
    // replace JACK's inputs. The ALSA configuration here offers a single input, which is also the
    // default.
    EXPECT_EQ (inputItems(), (juce::StringArray { "System default (Default Audio Device)", "Default Audio Device" }));

    shown = &manager;
    options->pushOptions (panel); // the panel lets go of the manager going out of scope
}

TEST_F (DeviceOptionsTest, AnInputOnJackRidesInTheOutputsDeviceAndReconcilingKeepsIt)
{
    auto& tap = ProcessorProbe::audioInput (*processor).inputMeterTap;
    // Lets the tap reach the output's device manager. It is set before the input is enabled, which
    // is when the tap picks where to open it.
    tap.applicationDevices = [this]
    { return &manager; };
    ASSERT_TRUE (pin->chooseDriver (&manager, "JACK"));
    settle();
    ASSERT_EQ (openOutput(), "system");
    options->wireOptions (panel);

    processor->sources().setInputEnabled (true); // the default input
    ASSERT_TRUE (tap.running.load()) << tap.lastError;
    // Together with the empty fake of the tap below, this shows that the input was opened inside
    // the output's device.
    EXPECT_EQ (tap.openManager, &manager) << "no second device";
    EXPECT_EQ (tap.heldInput, "system");
    EXPECT_EQ (tapDevices.current, nullptr);
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "system");
    EXPECT_EQ (processor->sources().heldInput(), "system");

    // Tells the pin which input the sources hold. Reconciling rewrites the device setup, so it has
    // to know this name to keep it.
    pin->heldInput = [this]
    { return processor->sources().heldInput(); };
    pin->resetAttempts();
    settle();
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "system") << "the reconcile keeps the input it holds";
    EXPECT_EQ (openOutput(), "system");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    // The name in the setup alone would not prove it: the open device must have input channels
    // switched on too.
    EXPECT_FALSE (manager.getCurrentAudioDevice()->getActiveInputChannels().isZero());

    // Another output reopens the device: the input comes along.
    pin->chooseOutput (&manager, "Interface");
    EXPECT_EQ (openOutput(), "Interface");
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "system");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (manager.getCurrentAudioDevice()->getActiveInputChannels().isZero());

    // Input and output now have different names, "USB Interface" and "Interface", within the one
    // device setup.
    panel.onInputDevice ("USB Interface");
    EXPECT_EQ (tap.heldInput, "USB Interface");
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "USB Interface");

    processor->sources().setInputEnabled (false);
    EXPECT_FALSE (tap.running.load());
    EXPECT_TRUE (manager.getAudioDeviceSetup().inputDeviceName.isEmpty()) << "switched off, the input is handed back";
    EXPECT_EQ (openOutput(), "Interface");
    // Further passes must not bring back the input that was just handed over; only the output
    // stays.
    settle();
    EXPECT_TRUE (manager.getAudioDeviceSetup().inputDeviceName.isEmpty());
}

TEST_F (DeviceOptionsTest, ADriverChosenInThePanelListsItsOwnInputsAtOnce)
{
    settle();
    options->wireOptions (panel);
    options->pushOptions (panel);
    auto& c = panel.controls();
    const auto items = [this]
    { return inputItems(); };
    // Goes through the Driver combo itself, with a synchronous notification, so the list is
    // checked as a user's click leaves it. A name that is not in the combo selects nothing, and
    // the ASSERT after each call catches that.
    const auto chooseDriver = [&c] (const juce::String& name)
    {
        for (int i = 0; i < c.driver.getNumItems(); ++i)
            if (c.driver.getItemText (i) == name)
                c.driver.setSelectedItemIndex (i, juce::sendNotificationSync);
    };

    chooseDriver ("JACK");
    ASSERT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
    // No push follows the choice; the combo's own callback has to refresh the inputs.
    EXPECT_EQ (items(), (juce::StringArray { "System default (system)", "system", "USB Interface" }));

    // The way back is checked as well, since a refresh that only added entries would pass the
    // first switch and leave "system" behind here.
    chooseDriver ("ALSA");
    ASSERT_EQ (manager.getCurrentAudioDeviceType(), "ALSA");
    EXPECT_FALSE (items().contains ("system")) << "JACK's inputs stay listed under ALSA: " << items().joinIntoString (", ");
    EXPECT_EQ (c.inputDevice.getSelectedId(), 1) << "nothing chosen: the default input is the choice";
}
