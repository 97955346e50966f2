// Source mixing of the audio callback: the analysis mix, the record tracks, the grab-clip ring
// and the video take's audio. The device output gets only the audible clicks from here.

#include "engine/PluginProcessor.h"
#include "engine/audio/PushedSourceReader.h"

#include <cmath>

namespace
{
// Stands in for preparedSampleRate while that is not positive, so appSourceDelay can divide by the
// rate.
constexpr double kFallbackRate = 48000.0;
// Least latency assumed while the desktop source runs. The larger of this and the input device's
// latency counts, not their sum.
constexpr double kDesktopLatencySeconds = 0.02;

/** Adds channel 0 and channel min(2, channels) - 1 of source into dest's two channels. */
void addStereo (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& source, int numSamples, float gain)
{
    if (numSamples < 1 || source.getNumChannels() < 1 || source.hasBeenCleared())
        return;

    // A mono source gives min (2, 1) - 1 = 0, so its one channel lands on both sides. A source of
    // six channels gives 1, and its channels 2 to 5 are left out.
    dest.addFrom (0, 0, source, 0, 0, numSamples, gain);
    dest.addFrom (1, 0, source, std::min (2, source.getNumChannels()) - 1, 0, numSamples, gain);
}
} // namespace

// The order of the steps decides what each consumer hears. Slot 0 is built from the output before
// the audible clicks are added to it, is aligned into mixBus and copied to its record tracks while
// it is still alone there, and only then do the pushed sources join. The taps, rings and recorder
// read last, when both the mix and the tracks are complete.
void AudioPluginAudioProcessor::mixSourcesAndTaps (juce::AudioBuffer<float>& output, int numSamples, int mixSamples)
{
    const int m = mixSamples;
    auto& appSlot = sourceMixer.sources[SourceMixer::kAppSource];

    // Slot 0: the application's output (instrument and pass-through, no clicks) or its input.
    appBuffer.clear (0, m);

    if (appSlot.enabled.load (std::memory_order_relaxed))
    {
        const float gain = appSlot.gain.load (std::memory_order_relaxed);

        // With no input channels the input choice falls back to the output, so slot 0 still
        // carries the instrument.
        if (settings.play.analysisSource.load() == AnalysisSource::input && getTotalNumInputChannels() > 0)
            addStereo (appBuffer, inputCopy, std::min ({ numSamples, inputCopy.getNumSamples(), m }), gain);
        else
            addStereo (appBuffer, output, std::min (numSamples, m), gain);
    }

    // Clicks join after slot 0's gain and even when that slot is disabled. From here on they share
    // its delay and its track mask.
    if (metronome.inCapture.load (std::memory_order_relaxed))
        addStereo (appBuffer, clickBuffer, m, 1.0f);

    mixBus.clear (0, m);
    // Must follow the clear and precede addPushedSources: with a delay this call overwrites mixBus
    // instead of adding to it, and would erase sources mixed earlier.
    addAlignedAppSource (m);

    recordTracksBuffer.clear (0, m);
    const int appTracks = appSlot.trackMask.load (std::memory_order_relaxed);

    // mixBus holds only the aligned slot 0 here; after addPushedSources the other sources would
    // leak into slot 0's tracks. Bit k of the mask selects track k, which owns channels 2k and 2k
    // + 1: a mask of 5 (bits 0 and 2) fills channels 0, 1, 4 and 5.
    if (m > 0 && ! mixBus.hasBeenCleared())
        for (int k = 0; k < SourceMixer::kNumRecordTracks; ++k)
            if ((appTracks >> k) & 1)
                for (int side = 0; side < 2; ++side)
                    recordTracksBuffer.addFrom (2 * k + side, 0, mixBus, side, 0, m);

    addPushedSources (m);

    // Audible clicks reach the device output.
    if (metronome.audible.load (std::memory_order_relaxed) && m > 0 && ! clickBuffer.hasBeenCleared())
    {
        const int clickChannels = clickBuffer.getNumChannels();

        // An output with more channels than the click buffer repeats the last click channel: with
        // two click channels, outputs 2 and 3 get channel 1.
        for (int c = 0; c < output.getNumChannels(); ++c)
            output.addFrom (c, 0, clickBuffer, std::min (c, clickChannels - 1), 0, m);
    }

    if (m > 0 && mixBus.getNumChannels() > 0)
        audioTap.write (mixBus.getReadPointer (0), mixBus.getReadPointer (std::min (1, mixBus.getNumChannels() - 1)), m);

    // The recorded tracks, in order, as left and right channel pairs.
    const int trackCount = juce::jlimit (0, 4, recordTracks.activeRecordTrackCount);
    // Room for the four stereo pairs trackCount is clamped to. Entries from 2 * trackCount on stay
    // null, so consumers must keep to the channel count they are passed.
    const float* trackChannels[8] {};

    for (int i = 0; i < trackCount; ++i)
    {
        // Packs the active tracks without gaps: with tracks 0 and 2 active, i = 1 points entries 2
        // and 3 at buffer channels 4 and 5.
        const int track = juce::jlimit (0, 3, recordTracks.activeRecordTracks[(size_t) i]);
        trackChannels[2 * i] = recordTracksBuffer.getReadPointer (2 * track);
        trackChannels[2 * i + 1] = recordTracksBuffer.getReadPointer (2 * track + 1);
    }

    // Called even with no active track, then with a channel count of 0; the recorder and the video
    // ring below are skipped in that case.
    if (m > 0 && recordRing.capacity > 0)
        recordRing.write (trackChannels, 2 * trackCount, m);

    if (m > 0 && trackCount > 0)
        recorder.writeBlock (trackChannels, 2 * trackCount, m);

    if (videoRecording.load (std::memory_order_relaxed) && m > 0 && trackCount > 0 && videoAudioRing.capacity > 0)
        videoAudioRing.write (trackChannels, 2 * trackCount, m);
}

// Returns the delay in samples, worked out anew for each block from the live settings, so
// switching a source on or off can change it between blocks. Zero means slot 0 goes straight to
// the mix.
int AudioPluginAudioProcessor::appSourceDelay() const
{
    bool capturedSources = false;

    for (int s = 1; s < SourceMixer::kNumSources; ++s)
        capturedSources = capturedSources || sourceMixer.sources[(size_t) s].enabled.load (std::memory_order_relaxed);

    if (! capturedSources)
        return 0;

    // Captured sources arrive late by their device latency and our own block; delay slot 0 alike.
    const double rate = preparedSampleRate > 0.0 ? preparedSampleRate : kFallbackRate;
    const auto& tap = audioInput.inputMeterTap;
    double latencySeconds = 0.0;

    if (tap.running.load (std::memory_order_relaxed))
    {
        const double tapRate = tap.sampleRate.load (std::memory_order_relaxed);
        // Divided by the tap's own rate, which need not be the processor's, to get seconds. An
        // unknown rate or a negative latency counts as none.
        latencySeconds = tapRate > 0.0 ? std::max (0.0, tap.inputLatency.load (std::memory_order_relaxed) / tapRate) : 0.0;
    }

    if (desktopSource.desktopRunning.load (std::memory_order_relaxed))
        latencySeconds = std::max (kDesktopLatencySeconds, latencySeconds);

    // At 48000 Hz with a 480-sample block, a sync setting of 10 ms and only the desktop source
    // running: 48000 * (0.01 + 0.01 + 0.02) = 1920 samples.
    const double wanted = std::nearbyint (rate * (settings.play.captureSyncMs.load (std::memory_order_relaxed) * 0.001 + preparedBlockSize / rate + latencySeconds));
    // Keeps the delay shorter than the ring, with a block to spare; a longer one would wrap round
    // to newer samples.
    const int limit = std::max (0, appDelayRing.indexMask - preparedBlockSize - 4);

    // A negative sync setting can outweigh the latencies, and slot 0 is then not delayed. The
    // limit is applied before the cast, so a huge value cannot overflow the int.
    return wanted > 0.0 ? (int) std::min (wanted, (double) limit) : 0;
}

void AudioPluginAudioProcessor::addAlignedAppSource (int m)
{
    const int delay = appSourceDelay();

    if (delay == 0)
    {
        for (int side = 0; side < 2; ++side)
            mixBus.addFrom (side, 0, appBuffer, side, 0, m);

        return;
    }

    auto& ring = appDelayRing.buffer;

    // Samples stored under another delay would be heard twice or cut off midway. Clearing the ring
    // trades that for silence until the new delay has passed.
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
        float* out = mixBus.getWritePointer (side);

        for (int i = 0; i < m; ++i)
        {
            // The mask wraps the indices, so the ring length must be a power of two, and it also
            // folds negative ones: with a mask of 7, w = 1, i = 0 and a delay of 4, the read index
            // is -3 & 7 = 5.
            delayed[(w + i) & mask] = in[i];
            out[i] = delayed[(w + i - delay) & mask];
        }
    }

    // Moved on only after both sides are done, since each starts from the same w.
    appDelayRing.writeIndex = (w + m) & mask;
}

void AudioPluginAudioProcessor::addPushedSources (int m)
{
    const int frames = std::min (m, sourceMixer.blockSize);

    if (frames < 1 || mixBus.getNumChannels() < 2)
        return;

    // If the track buffer does not have this shape, the sources still reach the mix and only the
    // tracks go without.
    const bool writeTracks = recordTracksBuffer.getNumChannels() == 8 && recordTracksBuffer.getNumSamples() >= frames;
    float* mixL = mixBus.getWritePointer (0);
    float* mixR = mixBus.getWritePointer (1);

    for (int s = 1; s < SourceMixer::kNumSources; ++s)
    {
        // Each read leaves its samples in outL and outR, which all slots share, so a slot must be
        // mixed before the next is read. It may produce fewer than the frames asked for, and only
        // those are added.
        const int produced = PushedSourceReader::read (sourceMixer, s, frames);

        if (produced < 1)
            continue;

        const auto& slot = sourceMixer.sources[(size_t) s];
        const float gain = slot.gain.load (std::memory_order_relaxed);
        juce::FloatVectorOperations::addWithMultiply (mixL, sourceMixer.outL.data(), gain, produced);
        juce::FloatVectorOperations::addWithMultiply (mixR, sourceMixer.outR.data(), gain, produced);

        if (! writeTracks)
            continue;

        const int tracks = slot.trackMask.load (std::memory_order_relaxed);

        for (int k = 0; k < SourceMixer::kNumRecordTracks; ++k)
        {
            if (((tracks >> k) & 1) == 0)
                continue;

            juce::FloatVectorOperations::addWithMultiply (recordTracksBuffer.getWritePointer (2 * k),
                                                          sourceMixer.outL.data(),
                                                          gain,
                                                          produced);
            juce::FloatVectorOperations::addWithMultiply (recordTracksBuffer.getWritePointer (2 * k + 1),
                                                          sourceMixer.outR.data(),
                                                          gain,
                                                          produced);
        }
    }
}
