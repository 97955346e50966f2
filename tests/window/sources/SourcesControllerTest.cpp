/*
 * Drives a SourcesController over a real processor, and checks what reaches the processor's
 * settings, mixer and devices and what comes back to the options panel. Edits enter either by
 * direct calls or through the panel's callbacks, which work once wireOptions has connected them.
 * The hooks only count their calls, so a test can tell how often the sources changed, held music
 * was cleared or a layout save fell due. Time is passed in as an argument to the periodic steps,
 * so whole periods go by without waiting; only the stuck-note reports need the message loop
 * pumped. The last tests put fake drivers behind the standalone bridge to give the controller
 * outputs to open and lose.
 */
#include "window/sources/SourcesController.h"
#include "../EditorTestSupport.h"
#include "../FakeOutputDrivers.h"
#include "engine/PluginProcessor.h"
#include "engine/audio/StandaloneBridge.h"
#include "support/CapturedLog.h"
#include "support/OptionsSpy.h"
#include "support/ProcessorProbe.h"
#include "support/TestWait.h"
#include "window/takes/RecordOverlay.h"

#include <memory>

namespace
{
/** A processor's devices outside the standalone shell (no device manager), the stuck-note
    report shown in an overlay of the test's own and the hooks counted. */
class SourcesControllerTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        processor = std::make_unique<AudioPluginAudioProcessor>();
        SourcesController::Hooks hooks;
        hooks.sourcesChanged = [this]
        { ++sourceChanges; };
        hooks.clearHeldMusic = [this]
        { ++clears; };
        hooks.layoutSaveDue = [this]
        { ++layoutSaves; };
        // Made last, because it takes the processor and the overlay by reference and owns the
        // hooks from here on.
        sources = std::make_unique<SourcesController> (*processor, overlay, false, std::move (hooks));
    }

    void TearDown() override
    {
        // The controller refers to the processor, so it has to go first; the panel and the overlay
        // are members and outlive both.
        sources.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    /** The sources list's row of a kind, as the panel holds it. */
    const AudioSourceDesc* row (int kind)
    {
        // The cast gives null for a missing model or one of another type. The pointer returned
        // below leads into the model's own list, so look the row up again after a push instead of
        // keeping it.
        auto* model = dynamic_cast<AudioSourceListModel*> (panel.controls().audioSources.getModel());
        if (model != nullptr)
            for (const auto& desc : model->sources)
                if (desc.kind == kind)
                    return &desc;
        return nullptr;
    }

    OptionsPanel panel; // outlives the controller wired to it
    RecordOverlay overlay { false };
    int sourceChanges = 0, clears = 0, layoutSaves = 0;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<SourcesController> sources;
};
} // namespace

TEST_F (SourcesControllerTest, AGapStartsEveryDeviceStepAfresh)
{
    // 42 units are too few for a sync to fall due, so they stay on the count and give the reset
    // something to clear.
    sources->syncMidiInputsWhenDue (42.0);
    ASSERT_DOUBLE_EQ (sources->unitsSinceMidiSync(), 42.0);
    // Each step gets a leftover that differs from its fresh state, otherwise the checks after the
    // gap would pass without any reset.
    sources->midiInputs().knownMidiInputs.add ("in:1");
    sources->deviceWatchdog().deviceReopenAttempts = 2;
    sources->audioOutputPin().outputOpenAttempts = 5;

    sources->recoverFromGap();
    EXPECT_TRUE (sources->midiInputs().knownMidiInputs.isEmpty());
    EXPECT_EQ (sources->deviceWatchdog().deviceReopenAttempts, 0);
    EXPECT_EQ (sources->audioOutputPin().outputOpenAttempts, 0);
    EXPECT_DOUBLE_EQ (sources->unitsSinceMidiSync(), 0.0) << "the next sync waits a full period";
}

TEST_F (SourcesControllerTest, TheStuckNoteReportCountsWhatTheAudioThreadReleased)
{
    struct Case
    {
        int released;
        const char* toast;
    };
    // Covers the wording for none, one and several. The three texts differ, so a toast left by the
    // case before cannot satisfy the wait for the next one.
    const Case cases[] = { { 0, "No stuck notes" }, { 1, "Released 1 stuck note" }, { 3, "Released 3 stuck notes" } };

    CapturedLog log;
    for (const auto& c : cases)
    {
        // The count starts at 10, not 0, because the report is the difference since the request:
        // 10 before and 13 after must read as 3 released, not 13.
        ProcessorProbe::notesReleased (*processor) = 10;
        ProcessorProbe::panicRequest (*processor) = false;
        processor->midiFile().requests().flushRequest = false;
        sources->resetStuckNotes();
        EXPECT_TRUE (ProcessorProbe::panicRequest (*processor).load());
        EXPECT_TRUE (processor->midiFile().transport().flushRequest.load());
        // Raised only after the request. Raised before it, the extra notes would belong to the
        // starting count and the report would find none.
        ProcessorProbe::notesReleased (*processor) = 10 + c.released; // as the audio callback serves the request
        // The report arrives later through the message loop, so the toast has to be waited for.
        ASSERT_TRUE (pumpUntil ([&]
                                { return overlay.toast.message == c.toast; }))
            << c.released;
        EXPECT_TRUE (log.contains ("Panic: released " + juce::String (c.released) + " note(s)"));
    }
    // Checked before the extra reset below, which would add a fourth.
    EXPECT_EQ (clears, 3) << "no held chord stays on screen";

    // Leaves a report pending and destroys the controller under it. The pump then gives a late
    // report time to show itself, and the log must still hold just the three from the loop.
    sources->resetStuckNotes();
    sources.reset();
    pump (400);
    EXPECT_EQ (log.countContaining ("Panic: released"), 3) << "the report is dropped once the controller has gone";
}

TEST_F (SourcesControllerTest, ChoosingAMidiOutputStoresItAndTheSourcesFollow)
{
    // An id that no device has is stored all the same, while the name stays empty because there is
    // no device to take it from.
    sources->chooseMidiOutDevice ("no-such-port");
    EXPECT_EQ (processor->prefs().values().midi.hardwareMidiOutId, "no-such-port");
    EXPECT_TRUE (processor->prefs().values().midi.hardwareMidiOutName.isEmpty()) << "no device of that id";
    EXPECT_EQ (sourceChanges, 1);

    // An empty id clears the choice, and this too counts as a change the sources must follow.
    sources->chooseMidiOutDevice ({});
    EXPECT_TRUE (processor->prefs().values().midi.hardwareMidiOutId.isEmpty());
    EXPECT_EQ (sourceChanges, 2);
}

TEST_F (SourcesControllerTest, MenuChoicesOfTheDevicesAreCarriedOutAndOthersAreNot)
{
    // Outside the shell there is no device manager: no outputs and no rows to offer.
    const auto outputs = sources->outputList (true);
    EXPECT_FALSE (outputs.deviceManager);
    EXPECT_FALSE (outputs.hasDeviceType);
    EXPECT_TRUE (outputs.names.isEmpty());

    // Written straight to the settings so that the menu choice has a pin to remove.
    processor->prefs().edit().audioDevice.audioOutputDevicePin = "Pinned";
    EXPECT_TRUE (sources->runMenuChoice ({ TopBarMenus::Action::followDefaultOutput }, {}));
    EXPECT_TRUE (processor->prefs().values().audioDevice.audioOutputDevicePin.isEmpty()) << "the default is followed";

    ProcessorProbe::panicRequest (*processor) = false;
    EXPECT_TRUE (sources->runMenuChoice ({ TopBarMenus::Action::resetStuckNotes }, {}));
    EXPECT_TRUE (ProcessorProbe::panicRequest (*processor).load());
    EXPECT_EQ (clears, 1);
    // No audio runs here, so the report that follows the panic finds nothing released.
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return overlay.toast.message.isNotEmpty(); }));
    EXPECT_EQ (overlay.toast.message, "No stuck notes");

    // These choices are not the controller's to carry out, and the false result tells the caller
    // so.
    for (auto action : { TopBarMenus::Action::setPluginMode, TopBarMenus::Action::loadPlugin, TopBarMenus::Action::ejectFile, TopBarMenus::Action::toggleFullScreen })
        EXPECT_FALSE (sources->runMenuChoice ({ action, 0 }, {})) << (int) action;
}

TEST_F (SourcesControllerTest, CaptureStatisticsAreLoggedOncePerPeriodForEnabledSourcesOnly)
{
    CapturedLog log;
    auto& mixer = ProcessorProbe::mixer (*processor);
    // One source on and one off, so that a single line in the log shows the disabled one was
    // skipped.
    mixer.controls (SourceMixer::kInputSource).enabled = true;
    mixer.controls (SourceMixer::kDesktopSource).enabled = false;

    // The calls add up: 3599 stays just short of the period, and 1 more makes 3600 and writes the
    // line.
    sources->logCaptureStatistics (3599.0);
    EXPECT_EQ (log.countContaining ("Capture source"), 0);
    sources->logCaptureStatistics (1.0);
    EXPECT_EQ (log.countContaining ("Capture source"), 1);
    EXPECT_EQ (log.countContaining ("Capture source " + juce::String (SourceMixer::kInputSource) + ": underruns=0"), 1);
    // The count began again after the line was written, so another 3599 is short of the next
    // period.
    sources->logCaptureStatistics (3599.0);
    EXPECT_EQ (log.countContaining ("Capture source"), 1) << "one line a period";
}

//==============================================================================
TEST_F (SourcesControllerTest, PushingDescribesTheThreeSourcesAndFiresNoCallback)
{
    // Each source gets one setting away from the others, so a row filled from the wrong slot would
    // show.
    auto& mixer = ProcessorProbe::mixer (*processor);
    mixer.controls (SourceSlots::kApp).enabled = true;
    mixer.controls (SourceSlots::kDesktop).gain = 0.25f;
    mixer.controls (SourceSlots::kInput).trackMask = 0b0110;
    processor->prefs().edit().audioDevice.inputMono = false;
    ProcessorProbe::videoTake (*processor).videoRecording = true; // a video take locks the tracks

    // The order matters: the callbacks are wired first, then watched, then the values are pushed.
    // A push that fired a callback would send the panel's values back as if the user had edited
    // them.
    sources->wireOptions (panel);
    OptionsSpy spy (OptionsSpy::Earlier::stillCalled);
    spy.watchDevicesSourcesAndTakes (panel);
    sources->pushOptions (panel);
    EXPECT_TRUE (spy.calls.empty()) << spy.joined();

    struct Expected
    {
        int kind;
        const char* label;
        bool enabled, available;
        float gain;
        juce::uint32 tracks;
        bool isInput, mono;
    };
    // Track masks not set above are read from the mixer, and the desktop's availability from the
    // processor, so the table does not depend on defaults or on the machine. The gains of 1.0 are
    // the untouched slots.
    const Expected expected[] = {
        { SourceSlots::kApp, "App audio (synth)", true, true, 1.0f, (juce::uint32) mixer.controls (SourceSlots::kApp).trackMask.load(), false, false },
        { SourceSlots::kDesktop, "Desktop audio", false, processor->sources().desktopAvailable(), 0.25f, (juce::uint32) mixer.controls (SourceSlots::kDesktop).trackMask.load(), false, false },
        { SourceSlots::kInput, "Microphone / audio input", false, true, 1.0f, 0b0110, true, false },
    };
    for (const auto& e : expected)
    {
        const auto* r = row (e.kind);
        // Stops the test here if the row is missing, since the checks below read through the
        // pointer.
        ASSERT_NE (r, nullptr) << e.label;
        EXPECT_EQ (r->label, e.label);
        EXPECT_EQ (r->enabled, e.enabled) << e.label;
        EXPECT_EQ (r->available, e.available) << e.label;
        EXPECT_FLOAT_EQ (r->gain, e.gain) << e.label;
        EXPECT_EQ (r->trackMask, e.tracks) << e.label;
        EXPECT_TRUE (r->recording) << e.label;
        EXPECT_EQ (r->isInput, e.isInput) << e.label;
        EXPECT_EQ (r->mono, e.mono) << e.label;
    }
}

TEST_F (SourcesControllerTest, SwitchGainAndMonoReachTheSlotAndSaveTheLayoutSoon)
{
    sources->wireOptions (panel);
    auto& mixer = ProcessorProbe::mixer (*processor);
    // The mono choice has to arrive in two places, the stored settings and this tap, so both are
    // checked.
    auto& tap = ProcessorProbe::audioInput (*processor).inputMeterTap;
    // Held by reference so that the checks below read the settings as they are after each edit.
    const auto& device = processor->prefs().values().audioDevice;
    struct Case
    {
        const char* name;
        std::function<void()> edit;
        std::function<bool()> reached;
    };
    // The cases run in order and build on each other. A gain of 9.0 is held at 1.5, and the slot
    // must still read 1.5 after the NaN. The mono edit of the app source is tried while the input
    // is stereo, so a wrong write to the input's setting would show.
    const Case cases[] = {
        { "app on", [&]
          { panel.onAudioSourceEnabled (SourceSlots::kApp, true); },
          [&]
          { return mixer.controls (SourceSlots::kApp).enabled.load(); } },
        { "app off", [&]
          { panel.onAudioSourceEnabled (SourceSlots::kApp, false); },
          [&]
          { return ! mixer.controls (SourceSlots::kApp).enabled.load(); } },
        { "input gain", [&]
          { panel.onAudioSourceGain (SourceSlots::kInput, 0.5f); },
          [&]
          { return mixer.controls (SourceSlots::kInput).gain.load() == 0.5f; } },
        { "gain past the slider", [&]
          { panel.onAudioSourceGain (SourceSlots::kApp, 9.0f); },
          [&]
          { return mixer.controls (SourceSlots::kApp).gain.load() == 1.5f; } },
        { "gain that is no number", [&]
          { panel.onAudioSourceGain (SourceSlots::kApp, std::nanf ("")); },
          [&]
          { return mixer.controls (SourceSlots::kApp).gain.load() == 1.5f; } },
        { "gain of a slot past the mixer", [&]
          { panel.onAudioSourceGain (SourceSlots::kCount, 0.1f); },
          []
          { return true; } },
        { "input stereo", [&]
          { panel.onAudioSourceMono (SourceSlots::kInput, false); },
          [&]
          { return ! device.inputMono && ! tap.mono.load(); } },
        { "mono of another source", [&]
          { panel.onAudioSourceMono (SourceSlots::kApp, true); },
          [&]
          { return ! device.inputMono; } },
        { "input mono", [&]
          { panel.onAudioSourceMono (SourceSlots::kInput, true); },
          [&]
          { return device.inputMono && tap.mono.load(); } },
    };
    for (const auto& c : cases)
    {
        // Taken anew for each case, so exactly one save is due per edit, even for edits that
        // change nothing, such as the gain of a slot past the mixer.
        const int savesBefore = layoutSaves;
        c.edit();
        EXPECT_TRUE (c.reached()) << c.name;
        EXPECT_EQ (layoutSaves, savesBefore + 1) << c.name;
    }
}

TEST_F (SourcesControllerTest, ARecordTrackChangeKeepsFourTracksAndWaitsForNoTake)
{
    sources->wireOptions (panel);
    sources->pushOptions (panel);
    auto& mixer = ProcessorProbe::mixer (*processor);
    auto& routing = ProcessorProbe::recordTracks (*processor);
    // Bit 0 is T1. The app alone records to T1 and the others to nothing, which gives a known
    // start of one active track once the tracks are rebuilt.
    for (int slot = 0; slot < SourceSlots::kCount; ++slot)
        mixer.controls (slot).trackMask = slot == SourceSlots::kApp ? 0b0001 : 0;
    processor->takes().rebuildRecordTracks();

    // 0xf4 is 1111 0100 in binary; keeping the low four bits leaves 0100, which is T3. With the
    // app on T1 that makes two active tracks.
    panel.onAudioSourceTracks (SourceSlots::kInput, 0xf4); // bits past T4 are not tracks
    EXPECT_EQ (mixer.controls (SourceSlots::kInput).trackMask.load(), 0b0100);
    EXPECT_EQ (routing.activeRecordTrackCount, 2) << "the tracks are rebuilt";
    EXPECT_EQ (panel.controls().trackSummaryLabel.getText().upToFirstOccurrenceOf (" ", false, false), "2");
    EXPECT_EQ (layoutSaves, 1);

    ProcessorProbe::videoTake (*processor).videoRecording = true;
    // Pushed again so that the panel learns of the take before the edit arrives.
    sources->pushOptions (panel);
    // The cast stands in for the row itself, which changes its own description; without it the
    // test could not show that the refused mask is put back.
    auto* input = const_cast<AudioSourceDesc*> (row (SourceSlots::kInput));
    ASSERT_NE (input, nullptr);
    input->trackMask = 0b1000; // the row edits its copy before it calls back
    panel.onAudioSourceTracks (SourceSlots::kInput, 0b1000);
    EXPECT_EQ (mixer.controls (SourceSlots::kInput).trackMask.load(), 0b0100) << "refused during a take";
    EXPECT_EQ (routing.activeRecordTrackCount, 2);
    // Looked up afresh, because the refusal fills the list again from the mixer.
    EXPECT_EQ (row (SourceSlots::kInput)->trackMask, 0b0100u) << "the row shows the tracks in use again";
    EXPECT_TRUE (panel.controls().trackSummaryLabel.getText().contains ("T1, T3")) << panel.controls().trackSummaryLabel.getText();
    // The save is due even though the tracks were refused.
    EXPECT_EQ (layoutSaves, 2);
}

namespace
{
/** The shell's device manager, reached through the bridge as the standalone build reaches it,
    over fake drivers. */
struct BridgedDrivers
{
    BridgedDrivers()
    {
        // Both drivers have an "Interface", so an output is only identified by its driver and name
        // together.
        drivers.plugged["ALSA"] = { "Built-in", "Interface" };
        drivers.plugged["JACK"] = { "system", "Interface" };
        drivers.install (manager, { "ALSA", "JACK" });
        // Set before the bridge function below, which captures nothing and reaches the manager
        // through this pointer.
        instance = this;
        TonariumBridge::getAudioDeviceManager = []
        { return &instance->manager; };
    }

    // Takes the bridge down before the members go, so nothing can ask for a manager that is being
    // destroyed. As a local of a test it ends before TearDown, while the controller still exists.
    ~BridgedDrivers()
    {
        TonariumBridge::getAudioDeviceManager = nullptr;
        instance = nullptr;
    }

    // One at a time: a second instance would take over this pointer, and its end would clear it
    // for both.
    static inline BridgedDrivers* instance = nullptr;
    FakeOutputDrivers drivers;
    juce::AudioDeviceManager manager;
};
} // namespace

namespace
{
/** The output pinned to a driver's device, as the options store it. */
AudioDeviceSettings& pinOutput (AudioPluginAudioProcessor& processor, const juce::String& device, const juce::String& driver)
{
    // A reference to the live settings, which is returned so that a test can move the pin later.
    auto& stored = processor.prefs().edit().audioDevice;
    stored.audioOutputPinUnset = false;
    stored.audioOutputDevicePin = device;
    stored.audioOutputDeviceType = driver;
    return stored;
}
} // namespace

TEST_F (SourcesControllerTest, TheOutputNeverSwitchesDevicesDuringATake)
{
    BridgedDrivers shell;
    auto& stored = pinOutput (*processor, "Built-in", "ALSA");
    // The first pass opens the pinned output even though no time has passed. The second argument
    // says whether a take is recording.
    sources->reconcileOutput (0.0, false);
    ASSERT_EQ (shell.manager.getCurrentAudioDeviceType(), "ALSA");
    ASSERT_NE (shell.manager.getCurrentAudioDevice(), nullptr);
    // Kept to compare by address later, so that closing and reopening the same output would not
    // pass for leaving it alone.
    const auto* before = shell.manager.getCurrentAudioDevice();
    ASSERT_EQ (before->getName(), "Built-in");

    // The pin moves to another driver's output while a take records: minutes of frames pass
    // and the device stays.
    stored.audioOutputDevicePin = "Interface";
    stored.audioOutputDeviceType = "JACK";
    const int changesBefore = sourceChanges;
    // Five passes of 61 units, each long enough to be due: the single pass of 61 after the take is
    // enough to switch.
    for (int minute = 0; minute < 5; ++minute)
        sources->reconcileOutput (61.0, true);
    EXPECT_EQ (shell.manager.getCurrentAudioDeviceType(), "ALSA");
    EXPECT_EQ (shell.manager.getCurrentAudioDevice(), before) << "the device the take records from";
    EXPECT_EQ (sourceChanges, changesBefore);

    // The take over, the next due pass follows the pin.
    sources->reconcileOutput (61.0, false);
    EXPECT_EQ (shell.manager.getCurrentAudioDeviceType(), "JACK");
    ASSERT_NE (shell.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (shell.manager.getCurrentAudioDevice()->getName(), "Interface");
    EXPECT_GT (sourceChanges, changesBefore);
}

TEST_F (SourcesControllerTest, AJackServerThatGoesAwayIsSaidAtOnceAndNoLongerOnceItsDeviceRunsAgain)
{
    // The watch compares the device with the last pass, so the device must first be seen running
    // before its loss can be noticed.
    BridgedDrivers shell;
    pinOutput (*processor, "system", "JACK");
    sources->reconcileOutput (0.0, false);
    sources->reconcileOutput (1.0, false); // the watch sees the device run on JACK
    ASSERT_EQ (shell.manager.getCurrentAudioDeviceType(), "JACK");
    ASSERT_NE (shell.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (sources->audioDeviceRuns(), DeviceRunning::yes);

    // One frame (far less than a reconcile period) after the server died under the device.
    const int before = sourceChanges;
    // Kept before the device is closed, to open the same one again further down.
    const auto setup = shell.manager.getAudioDeviceSetup();
    // Closes the device itself and not through the manager, which goes on holding it: a device
    // that is present but no longer open, as after a lost server.
    shell.manager.getCurrentAudioDevice()->close();
    sources->reconcileOutput (1.0, false);
    EXPECT_EQ (sources->audioDeviceRuns(), DeviceRunning::serverAway);
    EXPECT_EQ (sourceChanges, before + 1);
    sources->reconcileOutput (1.0, false);
    EXPECT_EQ (sourceChanges, before + 1) << "said once, not every frame";

    // The device runs again (as the rejoin reopens it): the next frame says so.
    shell.manager.closeAudioDevice();
    // The manager had to let go of the dead device first, because JUCE does nothing for an
    // unchanged setup while it still holds a device. An empty string means the device opened.
    ASSERT_TRUE (shell.manager.setAudioDeviceSetup (setup, true).isEmpty());
    sources->reconcileOutput (1.0, false);
    EXPECT_EQ (sources->audioDeviceRuns(), DeviceRunning::yes);
    // Two changes in all, one for the loss and one for the return.
    EXPECT_EQ (sourceChanges, before + 2);
}
