/*
 * Mixes one audio block from the application's own sound, the metronome clicks and the captured
 * sources. The application's slot is delayed first so that it lines up with captured sound that
 * arrives late; the others are then added to the same stereo mix and to the record tracks their
 * masks select. The mix goes to the analysers, the limited tracks to the record ring, the recorder
 * and the video take, and the limited output to the device. `prepare` must run first, as it sizes
 * the work buffers and the delay ring that `process` uses.
 */
#include "engine/MixingStage.h"

#include "engine/audio/AudioTap.h"
#include "engine/audio/DesktopAudioSource.h"
#include "engine/audio/InputMeterTap.h"
#include "engine/audio/Metronome.h"
#include "engine/audio/PushedSourceReader.h"
#include "engine/audio/SourceMixer.h"
#include "engine/recording/RecordRing.h"
#include "engine/recording/RecordTrackRouting.h"
#include "engine/recording/Recorder.h"
#include "engine/recording/VideoTakeAudio.h"
#include "engine/settings/Settings.h"

#include <cmath>

namespace
{
constexpr double kFallbackRate = 48000.0;
constexpr double kDesktopLatencySeconds = 0.02;
// The literal 8 channels and the clamps to 0..3 further down rest on this count too.
static_assert (SourceMixer::kNumRecordTracks == 4, "one limiter per record track");

/** Adds channel 0 and channel min(2, channels) - 1 of source into dest's two channels. */
void addStereo (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& source, int numSamples, float gain)
{
    // Leaving early on a cleared source also leaves dest marked as cleared, which lets later steps
    // skip it.
    if (numSamples < 1 || source.getNumChannels() < 1 || source.hasBeenCleared())
        return;

    // A mono source gives min(2, 1) - 1 = 0, so both sides get channel 0; a source of six channels
    // gives its first two.
    dest.addFrom (0, 0, source, 0, 0, numSamples, gain);
    dest.addFrom (1, 0, source, std::min (2, source.getNumChannels()) - 1, 0, numSamples, gain);
}
} // namespace

MixingStage::MixingStage (Wiring wiringToUse)
    : wiring (wiringToUse)
{
}

void MixingStage::prepare (double sampleRate, int samplesPerBlock)
{
    preparedSampleRate = sampleRate;
    preparedBlockSize = samplesPerBlock;
    const int n = std::max (0, samplesPerBlock);

    // A buffer that already has the right shape is left alone, which spares an allocation. Old
    // contents do no harm, since `process` clears the part it uses.
    auto size = [n] (juce::AudioBuffer<float>& work, int channels)
    {
        if (work.getNumChannels() != channels || work.getNumSamples() != n)
            work.setSize (channels, n);
    };

    size (mixBus, 2);
    size (recordTracksBuffer, 8);
    size (appBuffer, 2);

    deviceLimiter.prepare (sampleRate);
    for (auto& limiter : trackLimiters)
        limiter.prepare (sampleRate);

    // At least 0.4 s of alignment delay plus one block; a power of two so indices wrap by mask.
    const auto wanted = (juce::int64) (0.4 * std::max (0.0, sampleRate)) + n + 3;
    // At 48000 Hz with blocks of 512, wanted is 19200 + 512 + 3 = 19715 and the capacity 32768.
    // The cap at 2^28 keeps the rounding within an int.
    const int capacity = juce::nextPowerOfTwo ((int) std::min<juce::int64> (wanted + 1, 1 << 28));
    appDelayRing.buffer.setSize (2, capacity);
    appDelayRing.buffer.clear();
    appDelayRing.indexMask = capacity - 1;
    appDelayRing.writeIndex = 0;
    // No computed delay is negative, so the first delayed block counts as a change.
    appDelayRing.lastDelay = -1;
}

void MixingStage::process (juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, bool hasInputs, const juce::AudioBuffer<float>& clicks, int numSamples, int mixSamples, const DeviceInputs& deviceInputs)
{
    const int m = mixSamples;
    auto& sourceMixer = wiring.sources;
    const auto& appSlot = sourceMixer.controls (SourceMixer::kAppSource);

    // Slot 0: the application's output (instrument and pass-through, no clicks) or its input.
    appBuffer.clear (0, m);

    // The slot takes `output` here, before the audible clicks and the device limiter change it
    // further down.
    if (appSlot.enabled.load (std::memory_order_relaxed))
    {
        const float gain = appSlot.gain.load (std::memory_order_relaxed);

        // When the input is chosen but there is none, the slot carries the output instead.
        if (wiring.play.analysisSource.load() == AnalysisSource::input && hasInputs)
            addStereo (appBuffer, input, std::min ({ numSamples, input.getNumSamples(), m }), gain);
        else
            addStereo (appBuffer, output, std::min (numSamples, m), gain);
    }

    // Added at full level, outside the slot's own switch and gain.
    if (wiring.metronome.controls().inCapture.load (std::memory_order_relaxed))
        addStereo (appBuffer, clicks, m, 1.0f);

    mixBus.clear (0, m);
    addAlignedAppSource (m);

    recordTracksBuffer.clear (0, m);
    const int appTracks = appSlot.trackMask.load (std::memory_order_relaxed);

    // At this point the mix holds nothing but the aligned application slot, so it can be copied to
    // the tracks; after the captured sources join, it would carry them along. Bit k of the mask is
    // track k: a mask of 5 feeds tracks 0 and 2, that is channels 0, 1, 4 and 5.
    if (m > 0 && ! mixBus.hasBeenCleared())
        for (int k = 0; k < SourceMixer::kNumRecordTracks; ++k)
            if ((appTracks >> k) & 1)
                for (int side = 0; side < 2; ++side)
                    recordTracksBuffer.addFrom (2 * k + side, 0, mixBus, side, 0, m);

    addCapturedSources (m, deviceInputs);

    // Audible clicks reach the device output.
    if (wiring.metronome.controls().audible.load (std::memory_order_relaxed) && m > 0 && ! clicks.hasBeenCleared())
    {
        const int clickChannels = clicks.getNumChannels();

        // Output channels beyond the clicks' own repeat the last click channel, so a mono click
        // sounds on all of them.
        for (int c = 0; c < output.getNumChannels(); ++c)
            output.addFrom (c, 0, clicks, std::min (c, clickChannels - 1), 0, m);
    }

    // Comes after the clicks so that they are limited with the rest. The mix and the tracks do not
    // pass through this limiter.
    deviceLimiter.process (output, numSamples);

    if (m > 0 && mixBus.getNumChannels() > 0)
        wiring.analysisTap.write (mixBus.getReadPointer (0), mixBus.getReadPointer (std::min (1, mixBus.getNumChannels() - 1)), m);

    limitRecordTracks (m);

    // The recorded tracks, in order, as left and right channel pairs.
    const auto& recordTracks = wiring.recordTracks;
    // The clamp keeps the pairs within the eight pointers of `trackChannels`.
    const int trackCount = juce::jlimit (0, 4, recordTracks.activeRecordTrackCount);
    const float* trackChannels[8] {};
    const int fedTracks = tracksFedBySources();
    int fedPairs = 0;

    for (int i = 0; i < trackCount; ++i)
    {
        const int track = juce::jlimit (0, 3, recordTracks.activeRecordTracks[(size_t) i]);
        trackChannels[2 * i] = recordTracksBuffer.getReadPointer (2 * track);
        trackChannels[2 * i + 1] = recordTracksBuffer.getReadPointer (2 * track + 1);
        // Moves the bit from the track's number to its place in the recording. With active tracks
        // 2 and 0 and a fed mask of 4, track 2 sits at place 0 and `fedPairs` becomes 1.
        fedPairs |= ((fedTracks >> track) & 1) << i;
    }

    if (m > 0 && wiring.recordRing.capacity > 0)
    {
        wiring.recordRing.write (trackChannels, 2 * trackCount, m);
        wiring.recordRing.markFed (fedPairs);
    }

    if (m > 0 && trackCount > 0)
        wiring.recorder.writeBlock (trackChannels, 2 * trackCount, m);

    // Called even when no track is active or the block is empty, unlike the ring and the recorder
    // above.
    wiring.videoTake.write (trackChannels, 2 * trackCount, m);
}

// Goes by switches and masks, not by sound: an enabled source that is silent still marks its
// tracks as fed.
int MixingStage::tracksFedBySources() const
{
    const auto& sourceMixer = wiring.sources;
    int fed = 0;
    for (int s = 0; s < SourceMixer::kNumSources; ++s)
        if (const auto& slot = sourceMixer.controls (s); slot.enabled.load (std::memory_order_relaxed))
            fed |= slot.trackMask.load (std::memory_order_relaxed);

    // Clicks in the capture ride on the application's tracks, its slot on or off.
    if (wiring.metronome.controls().inCapture.load (std::memory_order_relaxed))
        fed |= sourceMixer.controls (SourceMixer::kAppSource).trackMask.load (std::memory_order_relaxed);
    return fed;
}

int MixingStage::appSourceDelay() const
{
    const auto& sourceMixer = wiring.sources;
    bool capturedSources = false;

    // Starts at 1 because slot 0 is the application itself, which needs no delay when nothing else
    // is captured.
    for (int s = 1; s < SourceMixer::kNumSources; ++s)
        capturedSources = capturedSources || sourceMixer.controls (s).enabled.load (std::memory_order_relaxed);

    if (! capturedSources)
        return 0;

    // Captured sources arrive late by their device latency and our own block; delay slot 0 alike.
    const double rate = preparedSampleRate > 0.0 ? preparedSampleRate : kFallbackRate;
    const auto& tap = wiring.inputTap;
    double latencySeconds = 0.0;

    if (tap.running.load (std::memory_order_relaxed))
    {
        // The latency is counted in samples at the input's own rate, which may differ from ours:
        // 480 samples at 48000 Hz are 0.01 s.
        const double tapRate = tap.sampleRate.load (std::memory_order_relaxed);
        latencySeconds = tapRate > 0.0 ? std::max (0.0, tap.inputLatency.load (std::memory_order_relaxed) / tapRate) : 0.0;
    }

    // All captured sources share one delay, so the larger latency counts, not the sum.
    if (wiring.desktop.desktopRunning.load (std::memory_order_relaxed))
        latencySeconds = std::max (kDesktopLatencySeconds, latencySeconds);

    // At 48000 Hz with blocks of 480, no sync offset and 0.02 s of latency this is 48000 * (0.01 +
    // 0.02) = 1440 samples. A negative offset can bring it below zero, which ends as no delay.
    const double wanted = std::nearbyint (rate * (wiring.play.captureSyncMs.load (std::memory_order_relaxed) * 0.001 + preparedBlockSize / rate + latencySeconds));
    // Keeps the delay shorter than the ring, so that a delayed read does not land on samples
    // already overwritten.
    const int limit = std::max (0, appDelayRing.indexMask - preparedBlockSize - 4);

    return wanted > 0.0 ? (int) std::min (wanted, (double) limit) : 0;
}

void MixingStage::limitRecordTracks (int m)
{
    // Before `prepare` the buffer has no channels, and the pointers taken below would not exist.
    if (m < 1 || recordTracksBuffer.getNumChannels() < 2 * SourceMixer::kNumRecordTracks)
        return;

    for (int k = 0; k < SourceMixer::kNumRecordTracks; ++k)
    {
        float* const pair[] { recordTracksBuffer.getWritePointer (2 * k), recordTracksBuffer.getWritePointer (2 * k + 1) };
        trackLimiters[(size_t) k].process (pair, 2, m);
    }
}

void MixingStage::addAlignedAppSource (int m)
{
    const int delay = appSourceDelay();

    if (delay == 0)
    {
        for (int side = 0; side < 2; ++side)
            mixBus.addFrom (side, 0, appBuffer, side, 0, m);

        return;
    }

    auto& ring = appDelayRing.buffer;

    // The ring is emptied when the delay changes, so the next `delay` samples come out silent
    // instead of jumping to another point in old sound.
    if (delay != appDelayRing.lastDelay)
    {
        ring.clear();
        appDelayRing.lastDelay = delay;
    }

    const int mask = appDelayRing.indexMask;
    const int w = appDelayRing.writeIndex;

    for (int side = 0; side < 2; ++side)
    {
        const float* in = appBuffer.getReadPointer (side);
        float* delayed = ring.getWritePointer (side);
        // The loop overwrites the mix instead of adding to it, so this has to run before anything
        // else is mixed in.
        float* out = mixBus.getWritePointer (side);

        for (int i = 0; i < m; ++i)
        {
            // Masking also wraps negative positions: with a mask of 7, w = 1, i = 0 and a delay of
            // 3, the read is at -2 & 7 = 6.
            delayed[(w + i) & mask] = in[i];
            out[i] = delayed[(w + i - delay) & mask];
        }
    }

    // Moved on only after both sides are done, since each starts from the same position.
    appDelayRing.writeIndex = (w + m) & mask;
}

bool MixingStage::inputInDeviceCallback (const DeviceInputs& deviceInputs, const float*& left, const float*& right) const
{
    const auto& tap = wiring.inputTap;

    if (! tap.inApplicationDevice.load (std::memory_order_relaxed) || deviceInputs.channels == nullptr || deviceInputs.numChannels < 1)
        return false;

    left = deviceInputs.channels[0];
    // A mono input, or a device with a single channel, gives the same pointer for both sides.
    right = tap.mono.load (std::memory_order_relaxed) ? left : deviceInputs.channels[std::min (1, deviceInputs.numChannels - 1)];
    return left != nullptr && right != nullptr;
}

void MixingStage::addCapturedSources (int m, const DeviceInputs& deviceInputs)
{
    auto& sourceMixer = wiring.sources;
    const int frames = std::min (m, sourceMixer.preparedBlockSize());

    if (frames < 1 || mixBus.getNumChannels() < 2)
        return;

    // The time of the reads, so that an engine held back is not taken for a source's clock.
    const double readSeconds = (double) juce::Time::getHighResolutionTicks() / (double) juce::Time::getHighResolutionTicksPerSecond();

    for (int s = 1; s < SourceMixer::kNumSources; ++s)
    {
        // The `continue` below applies even when nothing could be added, so this source is not
        // also read from its pushed samples.
        if (s == SourceMixer::kInputSource && wiring.inputTap.inApplicationDevice.load (std::memory_order_relaxed))
        {
            // The input of the device running this block: its own samples, as they came.
            const float* left = nullptr;
            const float* right = nullptr;

            if (sourceMixer.controls (s).enabled.load (std::memory_order_relaxed) && inputInDeviceCallback (deviceInputs, left, right))
                addCapturedSource (s, left, right, std::min (frames, deviceInputs.numSamples));

            continue;
        }

        const int produced = PushedSourceReader::read (sourceMixer, s, frames, readSeconds);

        if (produced < 1)
            continue;

        // `lastRead` takes no source index, so the result is fetched before the next source is
        // read.
        const auto converted = PushedSourceReader::lastRead (sourceMixer);
        addCapturedSource (s, converted.left, converted.right, produced);
    }
}

void MixingStage::addCapturedSource (int sourceIndex, const float* left, const float* right, int produced)
{
    const auto& slot = wiring.sources.controls (sourceIndex);
    const float gain = slot.gain.load (std::memory_order_relaxed);
    // These operations check no lengths; `produced` must fit both the mix and the source's
    // samples.
    juce::FloatVectorOperations::addWithMultiply (mixBus.getWritePointer (0), left, gain, produced);
    juce::FloatVectorOperations::addWithMultiply (mixBus.getWritePointer (1), right, gain, produced);

    // If the track buffer does not fit, the source is still heard in the mix and only its
    // recording is left out.
    if (recordTracksBuffer.getNumChannels() != 8 || recordTracksBuffer.getNumSamples() < produced)
        return;

    const int tracks = slot.trackMask.load (std::memory_order_relaxed);

    for (int k = 0; k < SourceMixer::kNumRecordTracks; ++k)
    {
        if (((tracks >> k) & 1) == 0)
            continue;

        juce::FloatVectorOperations::addWithMultiply (recordTracksBuffer.getWritePointer (2 * k), left, gain, produced);
        juce::FloatVectorOperations::addWithMultiply (recordTracksBuffer.getWritePointer (2 * k + 1), right, gain, produced);
    }
}
