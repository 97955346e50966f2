/*
 * Starts, ends and reports on audio, MIDI and video takes by passing calls to the processor's
 * recorders; its one member is the reference to that processor. Audio takes and grabbed clips
 * share a recorder and the active record tracks, and MIDI takes use the same recorder's save
 * folder. A video take is followed through flags in videoTake, with its texts read under
 * videoLock, and its errors and size limit are handed out once by clearing their flags. Changed
 * routing should go through rebuildRecordTracksIfIdle, which leaves the tracks alone during an
 * audio or video take.
 */
#include "engine/services/TakesService.h"

#include "engine/PluginProcessor.h"
#include "engine/VideoTakePlan.h"
#include "platform/VideoRecorder.h"

bool TakesService::audioTakeRunning() const noexcept
{
    return processor.recorder.isRecording();
}

bool TakesService::startAudioTake()
{
    const auto& tracks = processor.recordTracks;
    return processor.recorder.startRecording (processor.preparedSampleRate, tracks.activeRecordTracks, tracks.activeRecordTrackCount);
}

juce::Array<juce::File> TakesService::stopAudioTake()
{
    // The recorder is stopped before it is asked about failure, so that the answer covers the end
    // of the take. With a failure text set, no files are returned, not even those the recorder may
    // list.
    processor.recorder.stopRecording();
    if (processor.recorder.takeFailure().isNotEmpty())
        return {};
    return processor.recorder.lastFiles();
}

bool TakesService::audioTakeFailed() const noexcept
{
    return processor.recorder.takeFailed();
}

juce::String TakesService::audioTakeFailure() const
{
    return processor.recorder.takeFailure();
}

juce::File TakesService::takesFolder() const
{
    return processor.recorder.recSaveDir;
}

int TakesService::grabClipSeconds() const noexcept
{
    // The cast drops the fraction: a stored 12.5 reads as 12 here, while grabClip still passes on
    // 12.5.
    return (int) processor.recorder.recClipSeconds;
}

void TakesService::setGrabClipSeconds (double seconds)
{
    processor.recorder.recClipSeconds = seconds > 0.0 ? juce::jmin (seconds, kMaxClipSeconds) : kMinClipSeconds;
    processor.storedRevision.bump();
}

int TakesService::recordBitDepth() const noexcept
{
    return processor.recorder.recBitDepth;
}

void TakesService::setRecordBitDepth (int bits)
{
    processor.recorder.recBitDepth = bits;
    processor.storedRevision.bump();
}

void TakesService::setTakesFolder (const juce::File& folder)
{
    processor.recorder.recSaveDir = folder;
    processor.storedRevision.bump();
}

bool TakesService::midiTakeRunning() const noexcept
{
    return processor.midiRecorder.isRecording();
}

void TakesService::startMidiTake()
{
    // The clock goes back to 0 before the recorder starts, so that the first events are not
    // stamped with a position left from earlier.
    processor.midiTakeClock = 0;
    const auto& controls = processor.metronome.controls();
    MidiPerformanceRecorder::TakeSettings take;
    // Tempo and meter are read once, at the start: turning the metronome later does not change the
    // values in this record.
    take.bpm = controls.bpm.load();
    take.numerator = controls.numerator.load();
    take.denominator = controls.denominator.load();
    take.sampleRate = processor.preparedSampleRate;
    take.saveFolder = processor.recorder.recSaveDir;
    processor.midiRecorder.startTake (take);
}

MidiTakeResult TakesService::finishMidiTake()
{
    return processor.midiRecorder.finishTake();
}

bool TakesService::videoTakeRunning() const noexcept
{
    return processor.videoTake.videoRecording.load (std::memory_order_relaxed);
}

double TakesService::videoTakeSeconds() const noexcept
{
    return processor.videoTake.takeSeconds();
}

juce::String TakesService::videoContainerLabel() const
{
    return VideoTakePlan::containerLabel (processor.settings.video, VideoTakePlan::alphaCodecIds());
}

// With a recorder, the running flag is left for its callbacks to clear. Without one no callback
// will come, so the flag is cleared here; otherwise videoTakeRunning would stay true and
// rebuildRecordTracksIfIdle would keep waiting.
void TakesService::stopVideoTake()
{
    // A stop while stopping asks again; the take ends through the recorder's callbacks.
    if (! stopVideoRecorder())
        processor.videoTake.videoRecording = false;
}

juce::File TakesService::finishedVideoFile() const
{
    auto& take = processor.videoTake;
    // Held until the File is built, so the text cannot be replaced by another holder of the lock
    // between the test and the copy.
    const juce::ScopedLock guard (take.videoLock);
    return take.videoFinishedFile.isNotEmpty() ? juce::File (take.videoFinishedFile) : juce::File();
}

bool TakesService::takeSizeLimitHit() noexcept
{
    return processor.videoTake.videoSizeLimitHit.exchange (false);
}

bool TakesService::videoErrorWaiting() const noexcept
{
    return processor.videoTake.videoErrorPending.load();
}

std::optional<TakesService::VideoError> TakesService::takeVideoError()
{
    auto& take = processor.videoTake;
    // Clearing the flag in the same step as reading it hands each waiting error to one caller; a
    // second call finds false and returns nothing.
    if (! take.videoErrorPending.exchange (false))
        return std::nullopt;

    // One lock covers both fields, so the text and its explained mark are copied together.
    const juce::ScopedLock guard (take.videoLock);
    return VideoError { take.videoError, take.videoErrorExplained };
}

void TakesService::rebuildRecordTracks()
{
    processor.rebuildRecordTracks();
}

void TakesService::rebuildRecordTracksIfIdle()
{
    // The tracks must hold still while an audio or video take uses them. The dirty flag is not
    // touched here, so a call refused during a take can be made again after it. A MIDI take does
    // not hold the rebuild back.
    if (processor.recordTracks.recordTracksDirty && ! processor.recorder.isRecording() && ! processor.videoTake.videoRecording.load())
        processor.rebuildRecordTracks();
}

juce::Array<int> TakesService::activeRecordTracks() const
{
    return processor.getActiveRecordTracks();
}

juce::Array<juce::File> TakesService::grabClip()
{
    const auto& tracks = processor.recordTracks;
    // Needs no running take: it uses the stored length and the tracks active at this moment.
    return processor.recorder.clip (processor.recorder.recClipSeconds, tracks.activeRecordTracks, tracks.activeRecordTrackCount);
}

bool TakesService::anyTakeRunning() const
{
    return processor.recorder.isRecording() || processor.midiRecorder.isRecording()
           || processor.videoTake.videoRecording.load (std::memory_order_relaxed);
}

void TakesService::restartMidiTakeClock() noexcept
{
    processor.midiTakeClock = 0;
}

juce::int64 TakesService::bytesFreeOn (const juce::File& folder) const
{
    const auto& read = processor.videoSeams.bytesFreeOn;
    // An empty std::function compares equal to nullptr; JUCE then asks the volume that holds the
    // folder.
    return read != nullptr ? read (folder) : folder.getBytesFreeOnVolume();
}

bool TakesService::hasVideoRecorder()
{
    return processor.hasVideoRecorder();
}

bool TakesService::startVideoRecording (void* nativeView, int titleBarPoints)
{
    return processor.startVideoRecording (nativeView, titleBarPoints);
}

bool TakesService::stopVideoRecorder()
{
    // Unlike hasVideoRecorder, this does not make a recorder. The false result tells stopVideoTake
    // that it must end the take itself.
    if (processor.videoRecorder == nullptr)
        return false;

    processor.videoRecorder->stop();
    return true;
}

std::unique_ptr<LiveOutput>& TakesService::liveOutput() noexcept
{
    // Hands out the owning pointer itself, so the caller can make, replace or reset the
    // processor's live output through it.
    return processor.liveOutput;
}

juce::File TakesService::videoSaveDir() const
{
    return processor.getVideoSaveDir();
}

juce::int64 TakesService::videoBudgetBitrateBps() const
{
    return processor.videoBudgetBitrateBps();
}

void TakesService::reportVideoError (const juce::String& text)
{
    processor.reportVideoError (text);
}

double TakesService::sampleRate() const noexcept
{
    return processor.preparedSampleRate;
}
