// The main window's takes: the record toggle by format, the audio, MIDI and video branches, and
// what the user is told about saved, empty and refused takes.

#include "window/PluginEditor.h"

#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "online/TonariumAnalytics.h"
#include "platform/VideoRecorder.h"
#include "window/takes/TakeMessages.h"

namespace
{
// Toggles that take longer than this are logged; exactly 50 ms is not.
constexpr double kBlockedToggleMs = 50.0;
} // namespace

// Both conditions are needed. When either fails, toggleRecording() records audio even if the video
// format is chosen.
bool AudioPluginAudioProcessorEditor::videoTakesAvailable()
{
    return standalone && audioProcessor.takes().hasVideoRecorder();
}

// Starts or stops a take of the chosen format, then brings the status bar in line with what really
// happened. The chosen branch decides between start and stop from its own recorder's state.
void AudioPluginAudioProcessorEditor::toggleRecording()
{
    const auto startedMs = juce::Time::getMillisecondCounterHiRes();
    const int format = (int) audioProcessor.prefs().values().takes.recordFormat;

    if (format == (int) RecordFormat::midi)
        toggleMidiTake();
    else if (format == (int) RecordFormat::video && videoTakesAvailable())
        toggleVideoTake();
    else
        toggleAudioTake();

    // The state is asked for again, not assumed to have flipped: a start can be refused, and a
    // video take may still be running after a stop request.
    if (const bool running = anyTakeRecording(); running != statusBar.recording)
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
        TonariumLog::write ("toggleRecording BLOCKED the message thread for " + juce::String (tookMs, 1) + " ms (format " + juce::String (format) + ")");
}

void AudioPluginAudioProcessorEditor::toggleAudioTake()
{
    auto& recorder = audioProcessor.takes().recorder();
    // Read before anything changes, because the last step must tell a take that just ended from
    // one that just began.
    const bool wasRecording = recorder.isRecording();

    if (wasRecording)
    {
        recorder.stopRecording();
        // Comes after the stop, since tracks are rebuilt only when idle.
        audioProcessor.takes().rebuildRecordTracksIfIdle();
    }
    else
    {
        const auto& tracks = audioProcessor.takes().recordTracks();
        // A false result means no take has begun, so the user is told why instead of the start
        // being counted.
        if (recorder.startRecording (audioProcessor.takes().sampleRate(), tracks.activeRecordTracks, tracks.activeRecordTrackCount))
            TonariumAnalytics::track ("recording_started", "format", "audio");
        else
            noteAudioTakeRefused();
    }

    if (wasRecording && ! recorder.isRecording())
        announceRecording (recorder.lastFiles(), audioTake);
}

// The first press starts a take and the next one finishes it. Only the finish gives a result, and
// each outcome has its own message or, for notRecording, none.
void AudioPluginAudioProcessorEditor::toggleMidiTake()
{
    auto& midi = audioProcessor.takes().midiRecorder();

    if (! midi.isRecording())
    {
        // The clock is restarted before the take starts, so that the take does not begin on the
        // old count.
        audioProcessor.takes().restartMidiTakeClock();
        const auto& controls = audioProcessor.play().metronome().controls();
        MidiPerformanceRecorder::TakeSettings take;
        // Tempo and meter are read once, at the start; this method passes on no later change.
        take.bpm = controls.bpm.load();
        take.numerator = controls.numerator.load();
        take.denominator = controls.denominator.load();
        take.sampleRate = audioProcessor.takes().sampleRate();
        // MIDI takes are given the same folder as the audio recorder.
        take.saveFolder = audioProcessor.takes().recorder().recSaveDir;
        midi.startTake (take);
        TonariumAnalytics::track ("recording_started", "format", "midi");
        return;
    }

    const auto result = midi.finishTake();
    using Outcome = MidiPerformanceRecorder::TakeResult::Outcome;

    switch (result.outcome)
    {
        case Outcome::written:
            TonariumLog::write ("MIDI take saved: " + result.file.getFileName());
            announceRecording (result.file, midiTake);
            break;
        case Outcome::empty:
        {
            const auto& player = audioProcessor.midiFile().transport();
            // Picks the wording for an empty take: the file player is running at this moment, but
            // the preference keeps it out of MIDI takes.
            const bool playback = player.playing.load() && ! audioProcessor.prefs().values().play.playerInMidiTakes.load();
            const auto message = TakeMessages::emptyMidiTake (playback);
            TonariumLog::write (TakeMessages::emptyMidiTakeLogLine (playback));
            statusBar.showNote (message);
            // In focus mode the status bar note is backed by a toast.
            if (focusMode)
                recordOverlay.showToast (message, TakeMessages::kInfoToastMs);
            break;
        }
        case Outcome::writeFailed:
            // A take lost to the disk is a failure the user must see, whatever the chrome shows.
            TonariumLog::write (TakeMessages::midiWriteFailedLogLine (result.folder));
            recordOverlay.showToast (TakeMessages::midiWriteFailed (result.folder), TakeMessages::kErrorToastMs);
            break;
        case Outcome::notRecording:
            break;
    }
}

void AudioPluginAudioProcessorEditor::toggleVideoTake()
{
    auto& take = audioProcessor.takes().videoTake();

    // This flag alone decides whether the press stops or starts a take.
    if (take.videoRecording.load())
    {
        // A stop while stopping asks again; the take ends through the recorder's callbacks.
        if (! audioProcessor.takes().stopVideoRecorder())
            take.videoRecording = false;

        audioProcessor.takes().rebuildRecordTracksIfIdle();
        return;
    }

    beginVideoTake();
}

void AudioPluginAudioProcessorEditor::beginVideoTake()
{
    void* nativeView = nullptr;
    // The view stays null when the window has no native peer, and null is then what the recorder
    // is given.
    if (auto* peer = getTopLevelComponent()->getPeer())
        nativeView = peer->getNativeHandle();

    int titleBarPoints = 0;
    // The title bar is what the window has beyond the editor: a window 628 high around an editor
    // 600 high gives 28. Without a document window it stays 0.
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        titleBarPoints = juce::jmax (0, window->getHeight() - getHeight());

    if (! videoTakesAvailable())
        return;

    if (! audioProcessor.takes().startVideoRecording (nativeView, titleBarPoints))
        return;

    TonariumAnalytics::track ("video_recording_started");

    const auto& video = audioProcessor.prefs().values().video;
    const bool transparent = getTopLevelComponent() != nullptr && ! getTopLevelComponent()->isOpaque();
    // Only a warning, since the take is already running and goes on. It needs all three: alpha
    // asked for, at least one alpha codec present, and an opaque window.
    if (video.videoAlpha && ! VideoRecorder::alphaCodecs().empty() && ! transparent)
    {
        recordOverlay.showToast (TakeMessages::alphaOverOpaqueCanvas(), TakeMessages::kErrorToastMs);
        TonariumLog::write (TakeMessages::alphaOverOpaqueCanvasLogLine());
    }
}

void AudioPluginAudioProcessorEditor::changeRecordFormat (int format)
{
    // toggleRecording() picks its branch by this format, so a change during a take would send the
    // stopping press to another recorder.
    if (anyTakeRecording())
        return;

    // Clamped before the cast, so the stored value is a valid format: 5 becomes 2 and -1 becomes
    // 0.
    const int clamped = juce::jlimit (0, 2, format);
    audioProcessor.prefs().values().takes.recordFormat = (RecordFormat) clamped;
    audioProcessor.prefs().save();

    if (statusBar.recordFormat == format)
        return;

    statusBar.recordFormat = format;
    if (statusBar.recordControl.recordFormat != clamped)
    {
        statusBar.recordControl.recordFormat = clamped;
        statusBar.recordControl.repaint();
    }
    statusBar.resized();
}

void AudioPluginAudioProcessorEditor::noteAudioTakeRefused()
{
    const auto folder = audioProcessor.takes().recorder().recSaveDir;
    // The seam, when set, replaces the real disk query. A negative answer is shown as 0.
    const auto freeBytes = juce::jmax ((juce::int64) 0, audioProcessor.takes().seams().bytesFreeOn != nullptr ? audioProcessor.takes().seams().bytesFreeOn (folder) : folder.getBytesFreeOnVolume());

    TonariumLog::write (TakeMessages::audioRefusedLogLine (folder, freeBytes));
    recordOverlay.showToast (TakeMessages::audioRefused (freeBytes), TakeMessages::kErrorToastMs);
}

// Wraps the single file so that MIDI takes go through the same checks and messages as audio takes.
void AudioPluginAudioProcessorEditor::announceRecording (const juce::File& file, RecordingKind kind)
{
    announceRecording (juce::Array<juce::File> { file }, kind);
}

void AudioPluginAudioProcessorEditor::announceRecording (const juce::Array<juce::File>& files, RecordingKind kind)
{
    // Only files that are really on disk are announced; if none is left, nothing is shown and the
    // clipboard is not touched.
    juce::Array<juce::File> kept;
    for (const auto& f : files)
        if (f.existsAsFile())
            kept.add (f);

    if (kept.isEmpty())
        return;

    // The message gets the first file and the number of others: three kept files give the first
    // and 2.
    statusBar.showSavedMessage (kept.getFirst(), kept.size() - 1);

    if (! audioProcessor.prefs().values().takes.copyRecordingToClipboard)
        return;

    // The desktop clipboard here holds text: the paths, one a line.
    juce::StringArray paths;
    for (const auto& f : kept)
        paths.add (f.getFullPathName());

    // The copy function is set from elsewhere and may be empty; then a log line takes the place of
    // the toast.
    if (copyToClipboard == nullptr)
    {
        TonariumLog::write ("Clipboard: failed to copy " + kept.getFirst().getFullPathName());
        return;
    }

    copyToClipboard (paths.joinIntoString ("\n"));
    recordOverlay.showToast (TakeMessages::copiedToClipboard ((int) kind, kept.size()), TakeMessages::kInfoToastMs);
}
