#include "engine/services/TakesService.h"

#include "engine/PluginProcessor.h"
#include "platform/VideoRecorder.h"

Recorder& TakesService::recorder() noexcept
{
    return processor.recorder;
}

MidiPerformanceRecorder& TakesService::midiRecorder() noexcept
{
    return processor.midiRecorder;
}

RecordTrackRouting& TakesService::recordTracks() noexcept
{
    return processor.recordTracks;
}

VideoTakeAudio& TakesService::videoTake() noexcept
{
    return processor.videoTake;
}

void TakesService::rebuildRecordTracks()
{
    processor.rebuildRecordTracks();
}

void TakesService::rebuildRecordTracksIfIdle()
{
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
    if (processor.videoRecorder == nullptr)
        return false;

    processor.videoRecorder->stop();
    return true;
}

std::unique_ptr<LiveOutput>& TakesService::liveOutput() noexcept
{
    return processor.liveOutput;
}

TakesService::SystemSeams& TakesService::seams() noexcept
{
    return processor.videoSeams;
}

VideoRecorder* TakesService::videoRecorder() noexcept
{
    return processor.videoRecorder.get();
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
