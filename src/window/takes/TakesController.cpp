/*
 * Starts and stops audio, MIDI and video takes through the engine's takes service and reports each
 * outcome in the status bar, overlay, options panel, clipboard and log. Audio and MIDI takes end
 * inside the toggle call, which announces their files at once. A video take is only asked to stop
 * there; updateVideoTake notices the end on a later frame and announces the movie when the
 * recorder names it. updateStatus compares the service with what was last shown, so takes that end
 * by themselves are picked up too. Everything shares unlocked members and belongs on the message
 * thread.
 */
#include "window/takes/TakesController.h"

#include "base/TonariumLog.h"
#include "engine/recording/MidiTakeResult.h"
#include "engine/services/EngineServices.h"
#include "engine/services/MidiFileService.h"
#include "engine/services/PlayService.h"
#include "engine/services/PrefsService.h"
#include "engine/services/TakesService.h"
#include "engine/settings/Settings.h"
#include "look/LookContext.h"
#include "online/TonariumAnalytics.h"
#include "options/OptionsPanel.h"
#include "platform/LiveOutput.h"
#include "platform/VideoRecorder.h"
#include "uisettings/UiSettings.h"
#include "window/chrome/StatusBar.h"
#include "window/frame/FramePump.h"
#include "window/takes/RecordOverlay.h"
#include "window/takes/TakeMessages.h"

namespace
{
// Limits for the two stall logs: a toggle that holds the message thread for more than 50 ms, and a
// gap of more than 100 ms between frames of a video take.
constexpr double kBlockedToggleMs = 50.0;
constexpr juce::int64 kStallGapMs = 100;
constexpr int kLoggedStallsPerTake = 20;
// 120 ticks of a 16 ms timer come to 1.92 seconds.
constexpr int kBadgeTicks = 120;
constexpr int kBadgeTimerMs = 16;
constexpr int kDefaultTargetSeconds = 60; // a video take's planned length when none is stored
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
    // The standalone test comes first, so a plug-in build never asks the service for a recorder.
    return standalone && processor.takes().hasVideoRecorder();
}

void TakesController::toggle()
{
    // The clock covers the take call and the status bar refresh below, since both hold up the
    // message thread.
    const auto startedMs = juce::Time::getMillisecondCounterHiRes();
    const auto format = UiSettings::of (processor.prefs().values()).takes.recordFormat;

    if (format == RecordFormat::midi)
        toggleMidi();
    else if (format == RecordFormat::video && videoTakesAvailable())
        toggleVideo();
    else
        toggleAudio();

    // Updates the status bar within the click instead of waiting for the next updateStatus, which
    // then finds nothing changed. The layout pass is made here because toggle has no return value
    // to ask for one.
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
        // The order matters: the stop yields the files, the tracks can be rebuilt only once no
        // take runs, and the failure is read after the stop so that it covers the closing of the
        // files as well. A failed take shows its warning instead of the saved-file announcement.
        const auto files = service.stopAudioTake();
        rebuildTracksWhenIdle();
        if (const auto failure = service.audioTakeFailure(); failure.isNotEmpty())
            reportTakeFailure (failure);
        else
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

    // Finishing always ends the take; the outcome only decides what is said about it.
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
            // Playback is blamed only if a MIDI file is playing at this moment and the setting
            // that lets the player into MIDI takes is off. With the setting on, an empty take gets
            // the "no MIDI notes" wording even while a file plays.
            const bool playback = player.playing.load() && ! processor.prefs().values().play.playerInMidiTakes.load();
            const auto message = TakeMessages::emptyMidiTake (playback);
            TonariumLog::write (TakeMessages::emptyMidiTakeLogLine (playback));
            statusBar.showNote (message);
            // The status bar is hidden in focus mode, so its note alone would go unseen. The
            // focusMode hook is called without a null test and must be set.
            if (hooks.focusMode())
                overlay.showToast (message, RecordOverlay::kToastMs);
            break;
        }
        case Outcome::writeFailed:
            // A take lost to the disk is a failure the user must see, whatever the chrome shows.
            TonariumLog::write (TakeMessages::midiWriteFailedLogLine (result.folder));
            overlay.showWarning (TakeMessages::midiWriteFailed (result.folder));
            break;
        case Outcome::notRecording:
            break;
    }
}

void TakesController::toggleVideo()
{
    if (processor.takes().videoTakeRunning())
    {
        // No file is announced here: the recorder may still be writing, and updateVideoTake
        // follows it to the end.
        processor.takes().stopVideoTake();
        rebuildTracksWhenIdle();
        return;
    }

    beginVideo();
}

void TakesController::beginVideo()
{
    // One snapshot of the window serves both the start and the transparency test below, so the two
    // judge the same window.
    const auto window = hooks.nativeWindow();

    if (! videoTakesAvailable())
        return;

    // The label is kept only once the take has started; a refused start leaves the previous take's
    // label in place for a toast still to come.
    const auto container = processor.takes().videoContainerLabel();
    if (! processor.takes().startVideoRecording (window.view, window.titleBarPoints))
        return;
    videoContainer = container;

    TonariumAnalytics::track ("video_recording_started");

    // Warns without stopping the take, and only when alpha was asked for, this system has an alpha
    // codec and the window is opaque. With no alpha codec the message about the backdrop would not
    // help.
    if (processor.prefs().values().video.videoAlpha && ! VideoRecorder::alphaCodecs().empty() && ! window.transparent)
    {
        overlay.showWarning (TakeMessages::alphaOverOpaqueCanvas(), RecordOverlay::kLongToastMs);
        TonariumLog::write (TakeMessages::alphaOverOpaqueCanvasLogLine());
    }
}

void TakesController::changeFormat (RecordFormat format)
{
    if (anyRecording())
        return;

    // A number cast from outside the list records in the nearest format.
    const auto clamped = (RecordFormat) juce::jlimit ((int) RecordFormat::audio, (int) RecordFormat::midi, (int) format);
    // Stored and saved before the comparison below, so the choice persists even when the status
    // bar already shows that format. A cast 7 becomes MIDI and a cast -1 becomes audio.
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
    // A negative answer becomes 0, which audioRefused words as an unknown amount, pointing to the
    // save folder instead of a full disk.
    const auto freeBytes = juce::jmax ((juce::int64) 0, processor.takes().bytesFreeOn (folder));

    TonariumLog::write (TakeMessages::audioRefusedLogLine (folder, freeBytes));
    overlay.showWarning (TakeMessages::audioRefused (freeBytes));
}

void TakesController::announce (const juce::Array<juce::File>& files, Kind kind, bool toast)
{
    // Everything below works on this filtered list, so the first file, the count of further files
    // and the clipboard text agree. If three stems were written and one has gone, the status bar
    // gets the first remaining file and 1 more.
    juce::Array<juce::File> kept;
    for (const auto& f : files)
        if (f.existsAsFile())
            kept.add (f);

    if (kept.isEmpty())
        return;

    statusBar.showSavedMessage (kept.getFirst(), kept.size() - 1);
    showSavedInOptions (kept, kind);

    // The setting governs the copy and its toast only; the status bar and options panel have been
    // told by now.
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
    // With toast false the paths are still copied, but the overlay keeps the warning it is
    // showing. The container label is passed for video only.
    if (toast)
        overlay.showToast (TakeMessages::copiedToClipboard ((int) kind, kept.size(), kind == Kind::video ? videoContainer : juce::String()), RecordOverlay::kToastMs);
}

//==============================================================================
void TakesController::checkVideoStall (const FramePump& pump)
{
    // videoTakeRunning is the state updateVideoTake last stored, so measuring starts on the frame
    // after the take is first seen. A last time of 0 means there is no earlier frame to measure
    // from.
    if (! videoTakeRunning || pump.lastWallClockMs == 0)
        return;

    const auto gap = pump.frameWallClockMs() - pump.lastWallClockMs;
    videoWorstGapMs = juce::jmax (videoWorstGapMs, gap);

    // The count rises for each gap over 100 ms even after logging stops, because the line written
    // at the take's end reports the total. A gap of exactly 100 ms is not counted.
    if (gap > kStallGapMs && videoStallCount++ < kLoggedStallsPerTake)
        TonariumLog::write ("Video: UI tick stalled " + juce::String (gap) + " ms mid-take.");
}

void TakesController::upkeepLiveOutput()
{
    const auto window = hooks.nativeWindow();

    // The wanted state is built afresh on each call and the keeper works out what to change, so a
    // new setting or native view needs no separate notice.
    LiveOutputKeeper::Want want;
    want.enabled = processor.prefs().values().video.syphonEnabled;
    want.alphaMode = (int) processor.prefs().values().video.syphonAlphaMode;
    want.nativeView = window.view;
    want.cropTop = window.cropTop;

    const bool changed = liveOutputKeeper.upkeep (processor.takes().liveOutput(), want);
    if (changed && hooks.liveOutputChanged != nullptr)
        hooks.liveOutputChanged();
}

void TakesController::showTakeState (bool recording)
{
    // The overlay is woken before the badge becomes visible. Its timer stops when no child is
    // visible, but it cannot fire between these lines, as JUCE timers run on the message thread.
    overlay.wake();
    auto& badge = overlay.badge;
    badge.recording = recording;
    badge.ticksLeft = kBadgeTicks;
    badge.setVisible (true);
    badge.repaint();
    badge.startTimer (kBadgeTimerMs);
}

void TakesController::reportTakeFailure (const juce::String& text)
{
    overlay.showWarning (text);
}

bool TakesController::updateStatus (juce::uint32 nowMs)
{
    // A take whose files can no longer be written ends now, keeping what reached the disk.
    if (processor.takes().audioTakeRunning() && processor.takes().audioTakeFailed())
    {
        // The take is still running here, so toggleAudio follows its stop branch and shows the
        // failure text. This comes before the state is read below, so the same frame already shows
        // the take as ended.
        toggleAudio();
        if (options != nullptr)
            options->setRecordingState (false);
    }

    const bool rec = anyRecording();

    if (rec != recordingShown)
    {
        // Recorded outside focus mode too, so hiding the chrome in the middle of a take does not
        // bring up a badge for a change that happened earlier.
        recordingShown = rec;
        if (hooks.focusMode())
            showTakeState (rec);
    }

    if (rec != recordingTracked)
    {
        // Tracked apart from the badge state. The rebuild here covers takes that ended without a
        // toggle, such as a video take the recorder stopped itself.
        recordingTracked = rec;
        if (! rec)
            rebuildTracksWhenIdle();
        if (hooks.takeStateChanged != nullptr)
            hooks.takeStateChanged();
    }

    // Set only by changes that affect the bar's layout: take state, format and clip length. The
    // record control repaints itself, and a new container label asks for neither.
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

    if (const auto container = processor.takes().videoContainerLabel(); statusBar.videoContainer != container)
        statusBar.videoContainer = container;

    // The fallback to audio affects only what is displayed; the stored preference stays video. It
    // matches the choice toggle makes.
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
        // Zero means no start time is held, so the first frame that sees a take sets it and the
        // count begins at 0 seconds. It is cleared below once nothing records.
        if (takeStartMs == 0)
            takeStartMs = nowMs;
        if (control.recording)
            if (const int seconds = elapsedSeconds (nowMs); control.elapsedSeconds != seconds)
            {
                control.elapsedSeconds = seconds;
                control.repaint();
            }
    }
    else
    {
        takeStartMs = 0;
    }

    // grabSecondsShown starts at -1, so the first call gets past this test for any real length.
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

int TakesController::elapsedSeconds (juce::uint32 nowMs) const
{
    // The pictures carry this timer: it counts the movie's own time, which is its sound's.
    if (videoTakeRunning && processor.takes().videoTakeRunning())
        return (int) processor.takes().videoTakeSeconds();
    // Unsigned subtraction stays right when the millisecond counter wraps: a start at 4294967000
    // and a now of 704 differ by 1000 ms, which shows 1 second.
    return (int) ((nowMs - takeStartMs) / 1000);
}

bool TakesController::announceFinishedVideo()
{
    auto& service = processor.takes();
    // While an error waits, the movie is held back. updateVideoTake collects the error later in
    // the same frame and sets videoTakeFailed, so a following frame can announce the file without
    // a toast.
    if (service.videoErrorWaiting())
        return false;
    // A take cut short keeps its file and its warning: no success toast over the warning.
    if (const auto finished = service.finishedVideoFile(); finished != juce::File() && finished != videoAnnounced)
    {
        // Marked before the existence test, so a missing movie is also reported once and not on
        // each idle frame.
        videoAnnounced = finished;
        // The recorder wrote it whole, but it, or its folder, went during the take.
        if (! finished.existsAsFile())
        {
            const auto text = TakeMessages::videoTakeLost (finished);
            TonariumLog::write ("Video capture failed: " + text);
            reportVideoFailure (text);
            return true;
        }
        announce ({ finished }, Kind::video, ! videoTakeFailed);
    }
    // False covers both a movie announced normally and nothing to announce; the caller needs to
    // know only whether a loss was reported.
    return false;
}

void TakesController::reportVideoFailure (const juce::String& text)
{
    // Stays set until the next video take starts, because the file may be announced several frames
    // after the failure.
    videoTakeFailed = true;
    if (options != nullptr)
        options->setVideoStatus (text, OptionsPanel::StatusTone::failure);
    overlay.showWarning (text);
}

void TakesController::updateVideoTake()
{
    auto& service = processor.takes();

    if (const bool vid = service.videoTakeRunning(); vid != videoTakeRunning)
    {
        if (vid)
        {
            // Forgetting the last announced file lets a new take be announced even if it ends up
            // with the same path.
            videoAnnounced = juce::File();
            videoTakeFailed = false;
            videoWorstGapMs = 0;
            videoStallCount = 0;
        }
        else
        {
            TonariumLog::write ("Video: UI tick during the take -- worst gap " + juce::String (videoWorstGapMs) + " ms, " + juce::String (videoStallCount) + " over 100 ms.");

            if (options != nullptr)
                options->setVideoRecordingState (false);

            // A lost take's warning is what the user must read, not that it reached its cap.
            if (! announceFinishedVideo() && ! service.videoErrorWaiting())
            {
                // This follows the announcement and uses the same toast, so the reason for the
                // stop is shown after any "copied to clipboard" text.
                if (service.takeSizeLimitHit())
                {
                    const auto text = TakeMessages::sizeLimitReached (processor.prefs().values().video.videoMaxSizeMB);
                    if (options != nullptr)
                        options->setVideoStatus (text, OptionsPanel::StatusTone::note);
                    overlay.showToast (text, RecordOverlay::kToastMs);
                }
            }
        }
        // Stored only after the change has been handled, so each start and each end is acted on
        // once.
        videoTakeRunning = vid;
    }
    else if (! vid)
    {
        // A take cut short (a device restart) has its reason shown at once and its file only
        // once the recorder has finished writing it.
        announceFinishedVideo();
    }

    // Comes after the announcement step, which relies on seeing the error still waiting. An
    // explained error gets a warning toast and the panel's status line; any other goes to the
    // status line alone.
    if (auto error = service.takeVideoError(); error.has_value())
    {
        // A take that also stopped at its size limit says so first: the warning (pictures left
        // out on a loaded machine) would otherwise hide why the take ended.
        if (! service.videoTakeRunning() && service.takeSizeLimitHit() && error->explained)
            error->text = TakeMessages::sizeLimitReached (processor.prefs().values().video.videoMaxSizeMB) + ". " + error->text;
        if (error->explained)
        {
            reportVideoFailure (error->text);
        }
        else
        {
            videoTakeFailed = true;
            if (options != nullptr)
                options->setVideoStatus (error->text, OptionsPanel::StatusTone::failure);
        }
    }
}

//==============================================================================
void TakesController::pushOptions (OptionsPanel& panel)
{
    auto& service = processor.takes();
    const auto& settings = processor.prefs().values();

    pushVideoOptions (panel);
    panel.setCaptureSync (settings.play.captureSyncMs.load());
    panel.setRecordingState (service.audioTakeRunning());
    panel.setRecordingConfig (service.grabClipSeconds(), service.recordBitDepth(), service.takesFolder());
    panel.setCopyToClipboard (UiSettings::of (settings).takes.copyRecordingToClipboard);
}

void TakesController::pushVideoOptions (OptionsPanel& panel)
{
    // The page's current offer is copied, changed and set back, so the fields belonging to the
    // live output keep their values.
    auto offer = panel.video().offer(); // the live output's part is not this controller's
    offer.videoCapture = videoTakesAvailable();
    offer.alphaCodecs.clear();
    for (const auto& codec : VideoRecorder::alphaCodecs())
        offer.alphaCodecs.push_back ({ codec.id, codec.name, codec.note });
    panel.video().setOffer (offer);

    const auto& video = processor.prefs().values().video;
    VideoPage::Take take;
    // A stored resolution outside the list records at full size, and shows so.
    take.resolution = juce::isPositiveAndNotGreaterThan ((int) video.videoRes, (int) VideoResolution::p720) ? (int) video.videoRes : 0;
    take.frameRate = video.videoFps;
    take.format = (int) video.videoFormat;
    take.alpha = video.videoAlpha;
    take.alphaCodecId = video.videoAlphaCodec;
    // Only the displayed codec falls back to the first in the list; the stored id is not
    // rewritten. With no alpha codecs at all, the stored id is passed on as it is.
    if (! offer.alphaCodecs.empty() && std::none_of (offer.alphaCodecs.begin(), offer.alphaCodecs.end(), [&] (const auto& codec)
                                                     { return codec.id == video.videoAlphaCodec; }))
        take.alphaCodecId = offer.alphaCodecs.front().id; // the codec a take would use
    take.maxMegabytes = video.videoMaxSizeMB;
    take.targetSeconds = video.videoTargetSeconds > 0 ? video.videoTargetSeconds : kDefaultTargetSeconds;
    take.folder = processor.takes().videoSaveDir();
    panel.video().setTake (take);
    panel.setVideoRecordingState (processor.takes().videoTakeRunning());
}

void TakesController::wireOptions (OptionsPanel& panel)
{
    // Set before any callback is assigned, since several of them use options without a null test.
    options = &panel;

    panel.onToggleRecording = [this]
    {
        // The panel's button toggles audio whatever record format is chosen. The state is read
        // back from the service afterwards because a start can be refused.
        toggleAudio();
        options->setRecordingState (processor.takes().audioTakeRunning());
    };
    panel.onGrabClip = [this]
    { return grabClip(); };
    panel.onShowSavedFiles = [this] (juce::Array<juce::File> files)
    {
        // All files are announced together, but only the first is revealed, and only if it still
        // exists.
        announce (files, Kind::audio);
        if (! files.isEmpty() && files.getFirst().existsAsFile())
            hooks.reveal (files.getFirst());
    };
    panel.onCopyToClipboard = [this] (bool copy)
    { UiSettings::of (processor.prefs().edit()).takes.copyRecordingToClipboard = copy; };
    panel.onClipLength = [this] (int seconds)
    { processor.takes().setGrabClipSeconds (seconds); };
    panel.onRecordBitDepth = [this] (int bits)
    { processor.takes().setRecordBitDepth (bits); };
    panel.onChooseRecordingsFolder = [this]
    {
        chooseFolder ("Choose recordings folder", processor.takes().takesFolder(), [this] (const juce::File& folder)
                      {
                          auto& service = processor.takes();
                          service.setTakesFolder (folder);
                          // Read back from the service, so the panel shows the folder actually in
                          // use after the change.
                          options->setRecordingConfig (service.grabClipSeconds(), service.recordBitDepth(), service.takesFolder()); });
    };
    panel.onRevealRecordingsFolder = [this]
    {
        const auto folder = processor.takes().takesFolder();
        // The folder may not exist before the first take, so it is made before the file manager is
        // asked to show it.
        folder.createDirectory();
        hooks.reveal (folder);
    };
    panel.onCaptureSync = [this] (int ms)
    { processor.prefs().edit().play.captureSyncMs = ms; };

    wireVideoOptions (panel);
}

void TakesController::wireVideoOptions (OptionsPanel& panel)
{
    // Each setting takes effect at the next take; a running take keeps its own.
    auto video = [this]() -> VideoSettings&
    { return processor.prefs().edit().video; };

    panel.onToggleVideoRecording = [this]
    { toggleVideoFromOptions(); };
    panel.onVideoResolution = [video] (int resolution)
    { video().videoRes = (VideoResolution) resolution; };
    panel.onVideoFrameRate = [video] (int fps)
    { video().videoFps = fps; };
    panel.onVideoFormat = [video] (int format)
    { video().videoFormat = (VideoContainer) format; };
    panel.onVideoAlpha = [video] (bool alpha)
    { video().videoAlpha = alpha; };
    panel.onVideoAlphaCodec = [video] (int codecId)
    { video().videoAlphaCodec = codecId; };
    panel.onVideoMaxSize = [video] (int megabytes)
    { video().videoMaxSizeMB = juce::jmax (megabytes, 0); };
    // Anything below 2 is stored as 1, so a 0 from the panel does not turn into the 60-second
    // default that pushVideoOptions shows for an unset length.
    panel.onVideoTargetLength = [video] (int seconds)
    { video().videoTargetSeconds = seconds >= 2 ? seconds : 1; };
    panel.onChooseVideoFolder = [this, video]
    {
        chooseFolder ("Choose video folder", processor.takes().videoSaveDir(), [this, video] (const juce::File& folder)
                      {
                          video().videoSaveDir = folder.getFullPathName();
                          pushVideoOptions (*options); });
    };
    panel.onRevealVideoFolder = [this]
    {
        const auto folder = processor.takes().videoSaveDir();
        folder.createDirectory();
        hooks.reveal (folder);
    };
}

void TakesController::toggleVideoFromOptions()
{
    if (processor.takes().videoTakeRunning())
    {
        processor.takes().stopVideoTake();
        rebuildTracksWhenIdle();
    }
    else
    {
        beginVideo();
    }
    // Shows the real state after a refused start as well as after a stop.
    options->setVideoRecordingState (processor.takes().videoTakeRunning());
}

void TakesController::chooseFolder (const juce::String& title, const juce::File& start, std::function<void (const juce::File&)> chosen)
{
    // A cancelled picker hands back an empty file: nothing changes.
    auto keepChoice = [chosen = std::move (chosen)] (const juce::File& folder)
    {
        if (folder != juce::File())
            chosen (folder);
    };

    if (hooks.chooseFolder != nullptr)
    {
        hooks.chooseFolder (title, start, std::move (keepChoice));
        return;
    }

    // Owned here, so its answer never arrives after this controller is gone.
    folderChooser = std::make_unique<juce::FileChooser> (title, start);
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [keepChoice = std::move (keepChoice)] (const juce::FileChooser& chooser)
                                { keepChoice (chooser.getResult()); });
}

void TakesController::showSavedInOptions (const juce::Array<juce::File>& kept, Kind kind)
{
    if (options == nullptr)
        return;
    // Audio and MIDI report the first file and how many more there are, while a video take is
    // shown by its first file alone.
    if (kind != Kind::video)
    {
        options->setSavedFile (kept.getFirst(), kept.size() - 1);
        return;
    }

    showSavedVideo (*options, kept.getFirst());
}

void TakesController::showSavedVideo (OptionsPanel& panel, const juce::File& file)
{
    // Limit and wording match TakeMessages::videoSavedNote, so change them together. A
    // 60-character path is shown as an ellipsis and its last 52 characters.
    constexpr int kShownPathChars = 52; // what the note's line holds
    auto path = file.getFullPathName();
    if (path.length() > kShownPathChars)
        path = juce::String::fromUTF8 ("\xe2\x80\xa6") + path.getLastCharacters (kShownPathChars);
    auto& note = panel.video().windowNote;
    note.setText ("Saved to " + path, juce::dontSendNotification);
    // The colour is set along with the text, so the note does not keep one left by an earlier
    // message.
    note.setColour (juce::Label::textColourId, juce::Colour (LookContext::of (panel).theme().textSecondary));
}
