// The main window's frame loop: the two drivers and every step of one frame, in order.

#include "platform/X11EventWake.h"
#include "window/PluginEditor.h"

#include "base/TonariumLog.h"
#include "canvas/FrameClock.h"
#include "engine/PluginProcessor.h"
#include "engine/audio/StandaloneBridge.h"
#include "music/NoteNames.h"

namespace
{
/** Frame units between output reconciles, MIDI input syncs and capture-statistics lines. */
constexpr double kReconcilePeriodUnits = 60.0;
constexpr double kMidiSyncPeriodUnits = 60.0;
constexpr double kCaptureStatsPeriodUnits = 3600.0;
/** Frame units the deferred window configuration is waited for. */
constexpr double kConfigureWaitUnits = 30.0;

juce::AudioDeviceManager* shellDevices()
{
    return TonariumBridge::getAudioDeviceManager != nullptr ? TonariumBridge::getAudioDeviceManager() : nullptr;
}
} // namespace

void AudioPluginAudioProcessorEditor::displayRefresh()
{
    pump.displayRefresh ([this]
                         { runFrame(); });
}

void AudioPluginAudioProcessorEditor::timerCallback()
{
    // startTimer restarts a running timer's countdown with the new interval.
    startTimer (pump.timerTick ([this]
                                { runFrame(); }));

    // The frame's own round trips can strand mouse and key events in Xlib's queue.
    X11EventWake::wake (getPeer());
}

void AudioPluginAudioProcessorEditor::runFrame()
{
    JUCE_ASSERT_MESSAGE_THREAD

    pump.beginFrame(); // 1

    const auto gapMs = pump.wallClockGap(); // 2
    if (gapMs != 0)
        recoverFromGap (gapMs);
    checkVideoTakeStall (gapMs);
    pump.commitWallClock();

    awaitWindowConfiguration(); // 3
    upkeepTransparency();       // 4
    upkeepLiveOutput();         // 5
    updateBackdropColour();     // 6
    refreshChrome();

    if (standalone)
    {
        reconcileOutput();    // 7
        watchAudioCallback(); // 8
    }
    saveLayoutWhenDue();               // 9
    flushStandaloneStateWhenChanged(); // 10
    if (standalone)
    {
        hideStockOptionsButton(); // 11
        syncMidiInputsWhenDue();  // 12
    }
    keepKeyboardFocus();    // 13
    logCaptureStatistics(); // 14
    pushCanvasAudioFrame(); // 15

    updateRecordingStatus(); // 16
    updatePlayerLeadIn();    // 17
    updateVideoTake();       // 18
    raisePrompts();          // 19
    showInputSourceNotice(); // 20
    recordUsageEvents();     // 21

    musicFeed.run (canvas.get(), &lessonClient, pump.units(), pump.hiResMs()); // 22
}

//==============================================================================
void AudioPluginAudioProcessorEditor::recoverFromGap (juce::int64 gapMs)
{
    TonariumLog::write (FramePump::gapMessage (gapMs));

    // Notes whose note-offs were lost while the machine slept would hang.
    audioProcessor.play().panic();

    // The devices may have changed while asleep: every device step starts afresh.
    outputPin.resetAttempts();
    reconcileUnits = 0.0;
    watchdog.reset();
    midiInputs.forgetAll();
    midiSyncUnits = 0.0;
}

void AudioPluginAudioProcessorEditor::awaitWindowConfiguration()
{
    if (resizeTrackerArmed || ! windowConfigureRequested)
        return;

    if (! FramePump::advance (configureWaitUnits, pump.units(), kConfigureWaitUnits))
        return;

    configureWindowDeferred();
    if (! resizeTrackerArmed)
    {
        lastContentSize = { getWidth(), getHeight() };
        resizeTrackerArmed = true;
    }
}

bool AudioPluginAudioProcessorEditor::anyTakeRecording() const
{
    return audioProcessor.takes().anyTakeRunning();
}

void AudioPluginAudioProcessorEditor::reconcileOutput()
{
    const auto first = ! outputReconciledOnce;
    outputReconciledOnce = true;
    if (! first && ! FramePump::advance (reconcileUnits, pump.units(), kReconcilePeriodUnits))
        return;

    // Never switch devices under a running take.
    if (! anyTakeRecording() && reconcileAudioOutputDevice())
        applySourceMode();

    if (! first)
        return;

    auto* devices = shellDevices();
    if (devices == nullptr)
        return;

    juce::String line = "Audio output: ";
    if (auto* device = devices->getCurrentAudioDevice())
        line << device->getName() << " @ " << juce::String (device->getCurrentSampleRate(), 0) << " Hz, "
             << device->getCurrentBufferSizeSamples() << " samples";
    else
        line << "(no device open)";

    const auto& pin = audioProcessor.prefs().values().audioDevice.audioOutputDevicePin;
    line << (pin.isNotEmpty() ? " [pinned: " + pin + "]" : juce::String (" [following the system default]"));
    TonariumLog::write (line);
}

void AudioPluginAudioProcessorEditor::watchAudioCallback()
{
    watchdog.check (audioProcessor.play().blocksProcessed(),
                    pump.units(),
                    anyTakeRecording() ? DeviceWatchdog::TakeRecording::yes : DeviceWatchdog::TakeRecording::no,
                    shellDevices());
}

void AudioPluginAudioProcessorEditor::saveLayoutWhenDue()
{
    if (pump.takeLayoutSave() && canvas != nullptr)
        canvas->saveToFile();
}

void AudioPluginAudioProcessorEditor::flushStandaloneStateWhenChanged()
{
    if (! resizeTrackerArmed || ! stateFlush.due (pump.units()))
        return;

    if (! standalone || TonariumBridge::flushStandaloneState == nullptr)
        return;

    juce::MemoryBlock state;
    audioProcessor.getStateInformation (state);

    juce::String deviceXml;
    if (auto* devices = shellDevices())
        if (auto xml = devices->createStateXml())
            deviceXml = xml->toString();

    if (stateFlush.changed (state, deviceXml))
        TonariumBridge::flushStandaloneState();
}

void AudioPluginAudioProcessorEditor::hideStockOptionsButton()
{
    if (! hidesStockOptionsButton || stockOptionsHidden || TonariumBridge::hideStockOptionsButton == nullptr)
        return;

    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        stockOptionsHidden = TonariumBridge::hideStockOptionsButton (top);
}

void AudioPluginAudioProcessorEditor::syncMidiInputsWhenDue()
{
    if (FramePump::advance (midiSyncUnits, pump.units(), kMidiSyncPeriodUnits))
        syncMidiInputDevices();
}

void AudioPluginAudioProcessorEditor::keepKeyboardFocus()
{
    if (! juce::Process::isForegroundProcess() || juce::Component::getCurrentlyFocusedComponent() != nullptr)
        return;

    auto* window = dynamic_cast<juce::TopLevelWindow*> (getTopLevelComponent());
    if (window != nullptr && window->isActiveWindow() && isShowing())
        grabKeyboardFocus();
}

void AudioPluginAudioProcessorEditor::logCaptureStatistics()
{
    if (! FramePump::advance (captureStatsUnits, pump.units(), kCaptureStatsPeriodUnits))
        return;

    const auto& mixer = audioProcessor.sources().mixer();
    for (int slot = 1; slot < SourceMixer::kNumSources; ++slot)
    {
        if (! mixer.controls (slot).enabled.load (std::memory_order_relaxed))
            continue;

        const auto& published = mixer.published (slot);
        TonariumLog::write ("Capture source " + juce::String (slot)
                            + ": underruns=" + juce::String (published.underruns.load (std::memory_order_relaxed))
                            + " trims=" + juce::String (published.pushDrops.load (std::memory_order_relaxed))
                            + " overruns=" + juce::String (published.overruns.load (std::memory_order_relaxed))
                            + " cushion=" + juce::String (published.publishedTarget.load (std::memory_order_relaxed))
                            + " fill=" + juce::String (published.publishedFill.load (std::memory_order_relaxed))
                            + " drift=" + juce::String (published.publishedDrift.load (std::memory_order_relaxed) * 1000000.0) + "ppm");
    }
}

void AudioPluginAudioProcessorEditor::pushCanvasAudioFrame()
{
    if (canvas == nullptr)
        return;

    const auto& shown = audioProcessor.play().noteState().published();
    canvas->mainBend = shown.pitchBend.load (std::memory_order_relaxed);
    canvas->mainMod = shown.modWheel.load (std::memory_order_relaxed);
    canvas->pushAudioFrame();
}

//==============================================================================
void AudioPluginAudioProcessorEditor::wireMusicFeed()
{
    musicFeed.onChordCaptured = [this] (const std::vector<int>& notes, MusicFeed::CaptureTarget target)
    { chordCaptured (notes, target); };
    musicFeed.onCaptureRepaint = [this]
    {
        if (optionsPanel.isShowing())
            optionsPanel.repaint();
    };
    musicFeed.listeningInputs = [this]
    { return listeningMidiInputCount(); };
}

void AudioPluginAudioProcessorEditor::chordCaptured (const std::vector<int>& notes, MusicFeed::CaptureTarget target)
{
    if (! zirovUzielDialog.isVisible() && target != MusicFeed::CaptureTarget::dialog)
    {
        optionsPanel.setChordCapture (notes);
        return;
    }

    zirovUzielDialog.show (notes, std::nullopt, lookContext.chordDisplay().noteNameStyle, audioProcessor.prefs().values().chords.globalKeyIndex);
    zirovUzielDialog.setBounds (getLocalBounds());
    zirovUzielDialog.toFront (true);
}
