// The main window's frame loop: the two drivers and every step of one frame, in order.

#include "platform/DisplayRate.h"
#include "platform/X11EventWake.h"
#include "window/PluginEditor.h"

#include "canvas/FrameClock.h"
#include "engine/audio/StandaloneBridge.h"
#include "engine/services/EngineServices.h"
#include "engine/services/PlayService.h"
#include "music/NoteNames.h"
#include "uisettings/UiSettings.h"

namespace
{
juce::AudioDeviceManager* shellDevices()
{
    return TonariumBridge::getAudioDeviceManager != nullptr ? TonariumBridge::getAudioDeviceManager() : nullptr;
}

/** Whether a window of ours other than `mine` has the display's focus. */
bool anotherWindowHasTheFocus (const juce::ComponentPeer* mine)
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i); peer != mine && peer->isFocused())
            return true;

    return false;
}
} // namespace

void AudioPluginAudioProcessorEditor::displayRefresh()
{
    auto& pump = frameController.pump();
    pump.displayRefresh ([this]
                         { runFrame(); });
    // Round trips of the frame, and of the paint that follows each refresh whether a frame ran or
    // not, can strand mouse and key events in Xlib's queue.
    X11EventWake::wake();

    // The fallback's countdown starts again with every refresh. JUCE's timers share one thread,
    // and a restart from inside another timer's callback wakes nothing.
    if (const auto fallback = pump.fallbackAfterRefresh())
        startTimer (*fallback);
}

void AudioPluginAudioProcessorEditor::timerCallback()
{
    // startTimer restarts a running timer's countdown with the new interval.
    startTimer (frameController.pump().timerTick ([this]
                                                  { runFrame(); }));

    // The frame's own round trips can strand mouse and key events in Xlib's queue.
    X11EventWake::wake();
}

void AudioPluginAudioProcessorEditor::runFrame()
{
    JUCE_ASSERT_MESSAGE_THREAD

    frameController.begin(); // 1, 2
    // A display list JUCE reads again (a screen came or went) names no rate until named here.
    DisplayRate::nameUnknownRates();
    takes.checkVideoStall (frameController.pump());
    frameController.pump().commitWallClock();

    auto& window = chromeController.window();
    window.awaitConfiguration (frameController.pump().units()); // 3
    window.upkeepTransparency();                                // 4
    if (standalone ? window.configureRequested() : getPeer() != nullptr)
        takes.upkeepLiveOutput();  // 5
    window.updateBackdropColour(); // 6
    refreshChrome();

    if (standalone)
    {
        sources.reconcileOutput (frameController.pump().units(), takes.anyRecording());    // 7
        sources.watchAudioCallback (frameController.pump().units(), takes.anyRecording()); // 8
    }
    frameController.saveLayoutWhenDue();                                           // 9
    frameController.flushStandaloneStateWhenChanged (window.resizeTrackerArmed()); // 10
    if (standalone)
    {
        if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
            frameController.hideStockOptionsButton (*top);              // 11
        sources.syncMidiInputsWhenDue (frameController.pump().units()); // 12
    }
    keepKeyboardFocus();                                           // 13
    sources.logCaptureStatistics (frameController.pump().units()); // 14
    pushCanvasAudioFrame();                                        // 15

    statusBarFeed.update (frameController.pump().units(), takes.updateStatus (frameController.pump().millisecondCounter())); // 16
    midiFile.followLeadInAndTempo (canvas.get());                                                                            // 17
    midiFile.refreshBars();
    takes.updateVideoTake();   // 18
    promptsController.raise(); // 19
    showInputSourceNotice();   // 20
    recordUsageEvents();       // 21

    play.feedMusic (canvas.get(), &lessonsController.client(), frameController.pump().units(), frameController.pump().hiResMs()); // 22
}

//==============================================================================
FrameController::Hooks AudioPluginAudioProcessorEditor::frameHooks()
{
    FrameController::Hooks hooks;
    hooks.recoverFromGap = [this]
    { recoverFromGap(); };
    hooks.saveLayout = [this]
    {
        if (canvas != nullptr)
            canvas->saveToFile();
    };
    hooks.storedRevision = [this]() -> std::optional<std::uint64_t>
    {
        if (! standalone || TonariumBridge::flushStandaloneState == nullptr)
            return std::nullopt;
        return audioProcessor.prefs().revision();
    };
    hooks.shellDevices = [this]() -> juce::ChangeBroadcaster*
    { return standalone ? shellDevices() : nullptr; };
    hooks.flushStandaloneState = []
    {
        if (TonariumBridge::flushStandaloneState != nullptr)
            TonariumBridge::flushStandaloneState();
    };
    // The top bar's settings button reaches the audio and MIDI settings, so the shell's own
    // "Options" button goes.
    hooks.hideStockOptionsButton = [] (juce::Component& window)
    { return TonariumBridge::hideStockOptionsButton != nullptr && TonariumBridge::hideStockOptionsButton (&window); };
    return hooks;
}

void AudioPluginAudioProcessorEditor::recoverFromGap()
{
    // Notes whose note-offs were lost while the machine slept would hang.
    audioProcessor.play().panic();

    // The devices may have changed while asleep: every device step starts afresh.
    sources.recoverFromGap();
}

void AudioPluginAudioProcessorEditor::keepKeyboardFocus()
{
    if (! juce::Process::isForegroundProcess() || juce::Component::getCurrentlyFocusedComponent() != nullptr)
        return;

    // The main window keeps reading active while no control of ours holds the keyboard. Just after
    // another window of ours (the options, a dialog) has taken the display's focus, and before its
    // control takes the keyboard, a grab here would pull the focus back: the display is asked.
    // (Where the focus went nowhere, as when a menu closes, the grab brings it back.)
    auto* window = dynamic_cast<juce::TopLevelWindow*> (getTopLevelComponent());
    if (window != nullptr && window->isActiveWindow() && isShowing() && ! anotherWindowHasTheFocus (getPeer()))
        grabKeyboardFocus();
}

void AudioPluginAudioProcessorEditor::pushCanvasAudioFrame()
{
    if (canvas == nullptr)
        return;

    const auto& shown = audioProcessor.play();
    canvas->mainBend = shown.pitchBend();
    canvas->mainMod = shown.modWheel();
    canvas->pushAudioFrame();
}
