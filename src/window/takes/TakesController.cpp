#include "window/takes/TakesController.h"

#include "base/TonariumLog.h"
#include "engine/recording/MidiTakeResult.h"
#include "engine/services/EngineServices.h"
#include "engine/services/MidiFileService.h"
#include "engine/services/PlayService.h"
#include "engine/services/PrefsService.h"
#include "engine/services/TakesService.h"
#include "engine/settings/Settings.h"
#include "online/TonariumAnalytics.h"
#include "platform/LiveOutput.h"
#include "platform/VideoRecorder.h"
#include "uisettings/UiSettings.h"
#include "window/chrome/StatusBar.h"
#include "window/frame/FramePump.h"
#include "window/takes/RecordOverlay.h"
#include "window/takes/TakeMessages.h"

namespace
{
constexpr double kBlockedToggleMs = 50.0;
constexpr juce::int64 kStallGapMs = 100;
constexpr int kLoggedStallsPerTake = 20;
constexpr int kBadgeTicks = 120;
constexpr int kBadgeTimerMs = 16;
} // namespace

TakesController::TakesController (EngineServices& p, StatusBar& bar, RecordOverlay& o, bool isStandalone, Hooks h)
    : processor (p)
    , statusBar (bar)
    , overlay (o)
    , standalone (isStandalone)
    , hooks (std::move (h))
{
    // Asked at start-up: making the recorder opens no encoder, so this stays cheap.
    statusBar.videoAvailable = videoTakesAvailable();
}

//==============================================================================
bool TakesController::anyRecording() const
{
    return processor.takes().anyTakeRunning();
}

bool TakesController::videoTakesAvailable()
{
    return standalone && processor.takes().hasVideoRecorder();
}

void TakesController::toggle()
{
    const auto startedMs = juce::Time::getMillisecondCounterHiRes();
    const auto format = UiSettings::of (processor.prefs().values()).takes.recordFormat;

    if (format == RecordFormat::midi)
        toggleMidi();
    else if (format == RecordFormat::video && videoTakesAvailable())
        toggleVideo();
    else
        toggleAudio();

    if (const bool running = anyRecording(); running != statusBar.recording)
    {
        statusBar.recording = running;
        if (statusBar.recordControl.recording != running)
        {
            statusBar.recordControl.recording = running;
            statusBar.recordControl.repaint();
        }
        statusBar.resized();
    }

    if (const auto tookMs = juce::Time::getMillisecondCounterHiRes() - startedMs; tookMs > kBlockedToggleMs)
        TonariumLog::write ("toggleRecording BLOCKED the message thread for " + juce::String (tookMs, 1) + " ms (format " + juce::String ((int) format) + ")");
}

void TakesController::rebuildTracksWhenIdle()
{
    // Record tracks change only between takes.
    processor.takes().rebuildRecordTracksIfIdle();
}

void TakesController::toggleAudio()
{
    auto& service = processor.takes();

    if (service.audioTakeRunning())
    {
        const auto files = service.stopAudioTake();
        rebuildTracksWhenIdle();
        announce (files, Kind::audio);
    }
    else if (service.startAudioTake())
    {
        TonariumAnalytics::track ("recording_started", "format", "audio");
    }
    else
    {
        noteAudioRefused();
    }
}

void TakesController::toggleMidi()
{
    auto& service = processor.takes();

    if (! service.midiTakeRunning())
    {
        service.startMidiTake();
        TonariumAnalytics::track ("recording_started", "format", "midi");
        return;
    }

    const auto result = service.finishMidiTake();
    using Outcome = MidiTakeResult::Outcome;

    switch (result.outcome)
    {
        case Outcome::written:
            TonariumLog::write ("MIDI take saved: " + result.file.getFileName());
            announce ({ result.file }, Kind::midi);
            break;
        case Outcome::empty:
        {
            const auto& player = processor.midiFile().transport();
            const bool playback = player.playing.load() && ! processor.prefs().values().play.playerInMidiTakes.load();
            const auto message = TakeMessages::emptyMidiTake (playback);
            TonariumLog::write (TakeMessages::emptyMidiTakeLogLine (playback));
            statusBar.showNote (message);
            if (hooks.focusMode())
                overlay.showToast (message, RecordOverlay::kToastMs);
            break;
        }
        case Outcome::writeFailed:
            // A take lost to the disk is a failure the user must see, whatever the chrome shows.
            TonariumLog::write (TakeMessages::midiWriteFailedLogLine (result.folder));
            overlay.showToast (TakeMessages::midiWriteFailed (result.folder), RecordOverlay::kLongToastMs);
            break;
        case Outcome::notRecording:
            break;
    }
}

void TakesController::toggleVideo()
{
    if (processor.takes().videoTakeRunning())
    {
        processor.takes().stopVideoTake();
        rebuildTracksWhenIdle();
        return;
    }

    beginVideo();
}

void TakesController::beginVideo()
{
    const auto window = hooks.nativeWindow();

    if (! videoTakesAvailable())
        return;

    if (! processor.takes().startVideoRecording (window.view, window.titleBarPoints))
        return;

    TonariumAnalytics::track ("video_recording_started");

    if (processor.prefs().values().video.videoAlpha && ! VideoRecorder::alphaCodecs().empty() && ! window.transparent)
    {
        overlay.showToast (TakeMessages::alphaOverOpaqueCanvas(), RecordOverlay::kLongToastMs);
        TonariumLog::write (TakeMessages::alphaOverOpaqueCanvasLogLine());
    }
}

void TakesController::changeFormat (RecordFormat format)
{
    if (anyRecording())
        return;

    // A number cast from outside the list records in the nearest format.
    const auto clamped = (RecordFormat) juce::jlimit ((int) RecordFormat::audio, (int) RecordFormat::midi, (int) format);
    UiSettings::of (processor.prefs().edit()).takes.recordFormat = clamped;
    processor.prefs().save();

    if (statusBar.recordFormat == clamped)
        return;

    statusBar.recordFormat = clamped;
    if (statusBar.recordControl.recordFormat != clamped)
    {
        statusBar.recordControl.recordFormat = clamped;
        statusBar.recordControl.repaint();
    }
    statusBar.resized();
}

juce::Array<juce::File> TakesController::grabClip()
{
    return processor.takes().grabClip();
}

void TakesController::noteAudioRefused()
{
    const auto folder = processor.takes().takesFolder();
    const auto freeBytes = juce::jmax ((juce::int64) 0, processor.takes().bytesFreeOn (folder));

    TonariumLog::write (TakeMessages::audioRefusedLogLine (folder, freeBytes));
    overlay.showToast (TakeMessages::audioRefused (freeBytes), RecordOverlay::kLongToastMs);
}

void TakesController::announce (const juce::Array<juce::File>& files, Kind kind)
{
    juce::Array<juce::File> kept;
    for (const auto& f : files)
        if (f.existsAsFile())
            kept.add (f);

    if (kept.isEmpty())
        return;

    statusBar.showSavedMessage (kept.getFirst(), kept.size() - 1);

    if (! UiSettings::of (processor.prefs().values()).takes.copyRecordingToClipboard)
        return;

    // The desktop clipboard here holds text: the paths, one a line.
    juce::StringArray paths;
    for (const auto& f : kept)
        paths.add (f.getFullPathName());

    if (hooks.copyToClipboard == nullptr)
    {
        TonariumLog::write ("Clipboard: failed to copy " + kept.getFirst().getFullPathName());
        return;
    }

    hooks.copyToClipboard (paths.joinIntoString ("\n"));
    overlay.showToast (TakeMessages::copiedToClipboard ((int) kind, kept.size()), RecordOverlay::kToastMs);
}

//==============================================================================
void TakesController::checkVideoStall (const FramePump& pump)
{
    if (! videoTakeRunning || pump.lastWallClockMs == 0)
        return;

    const auto gap = pump.frameWallClockMs() - pump.lastWallClockMs;
    videoWorstGapMs = juce::jmax (videoWorstGapMs, gap);

    if (gap > kStallGapMs && videoStallCount++ < kLoggedStallsPerTake)
        TonariumLog::write ("Video: UI tick stalled " + juce::String (gap) + " ms mid-take.");
}

void TakesController::upkeepLiveOutput()
{
    const auto window = hooks.nativeWindow();

    LiveOutputKeeper::Want want;
    want.enabled = processor.prefs().values().video.syphonEnabled;
    want.alphaMode = (int) processor.prefs().values().video.syphonAlphaMode;
    want.nativeView = window.view;
    want.cropTop = window.cropTop;

    liveOutputKeeper.upkeep (processor.takes().liveOutput(), want);
}

void TakesController::showTakeState (bool recording)
{
    overlay.wake();
    auto& badge = overlay.badge;
    badge.recording = recording;
    badge.ticksLeft = kBadgeTicks;
    badge.setVisible (true);
    badge.repaint();
    badge.startTimer (kBadgeTimerMs);
}

bool TakesController::updateStatus (juce::uint32 nowMs)
{
    const bool rec = anyRecording();

    if (rec != recordingShown)
    {
        recordingShown = rec;
        if (hooks.focusMode())
            showTakeState (rec);
    }

    if (rec != recordingTracked)
    {
        recordingTracked = rec;
        if (! rec)
            rebuildTracksWhenIdle();
        if (hooks.takeStateChanged != nullptr)
            hooks.takeStateChanged();
    }

    bool relayout = false;
    auto& control = statusBar.recordControl;

    if (statusBar.recording != rec)
    {
        statusBar.recording = rec;
        relayout = true;
    }
    if (control.recording != rec)
    {
        control.recording = rec;
        control.repaint();
    }

    auto format = UiSettings::of (processor.prefs().values()).takes.recordFormat;
    if (format == RecordFormat::video && ! statusBar.videoAvailable)
        format = RecordFormat::audio;
    if (statusBar.recordFormat != format)
    {
        statusBar.recordFormat = format;
        relayout = true;
    }
    if (control.recordFormat != format)
    {
        control.recordFormat = format;
        control.repaint();
    }

    if (rec)
    {
        if (takeStartMs == 0)
            takeStartMs = nowMs;
        if (control.recording)
            if (const int seconds = (int) ((nowMs - takeStartMs) / 1000); control.elapsedSeconds != seconds)
            {
                control.elapsedSeconds = seconds;
                control.repaint();
            }
    }
    else
    {
        takeStartMs = 0;
    }

    if (const int seconds = processor.takes().grabClipSeconds(); seconds != grabSecondsShown)
    {
        grabSecondsShown = seconds;
        if (statusBar.clipSeconds != seconds)
        {
            statusBar.clipSeconds = seconds;
            statusBar.relabelGrab();
            relayout = true;
        }
    }

    return relayout;
}

void TakesController::updateVideoTake()
{
    auto& service = processor.takes();

    if (const bool vid = service.videoTakeRunning(); vid != videoTakeRunning)
    {
        if (vid)
        {
            videoWorstGapMs = 0;
            videoStallCount = 0;
        }
        else
        {
            TonariumLog::write ("Video: UI tick during the take -- worst gap " + juce::String (videoWorstGapMs) + " ms, " + juce::String (videoStallCount) + " over 100 ms.");

            if (! service.videoErrorWaiting())
            {
                if (const auto finished = service.finishedVideoFile(); finished != juce::File())
                    announce ({ finished }, Kind::video);

                if (service.takeSizeLimitHit())
                    overlay.showToast (TakeMessages::sizeLimitReached (processor.prefs().values().video.videoMaxSizeMB), RecordOverlay::kToastMs);
            }
        }
        videoTakeRunning = vid;
    }

    if (const auto error = service.takeVideoError(); error.has_value() && error->explained)
        overlay.showToast (error->text, RecordOverlay::kLongToastMs);
}
