#pragma once

#include "engine/audio/DeviceInputRelay.h"
#include "engine/audio/PeakLimiter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class AudioTap;
class DesktopAudioSource;
class InputMeterTap;
class Metronome;
class Recorder;
class RecordRing;
class RecordTrackRouting;
class SourceMixer;
class VideoTakeAudio;
struct PlaySettings;

/** The audio callback's source mixing: slot 0 (the application's own sound, or its input,
    delayed to line up with captured sources) and the pushed slots 1 to 7 into the analysis mix
    and the four record tracks; the mix into the analysis tap; the record tracks into the
    grab-clip ring, a running take and a running video take. The device output gets only the
    audible clicks from here. Nothing beyond full scale leaves: the device output and each
    record track pass a peak limiter last.

    The processor owns one; every object in the wiring outlives it.
*/
class MixingStage
{
public:
    /** What the stage reads and feeds. */
    struct Wiring
    {
        SourceMixer& sources;
        const PlaySettings& play; // the analysis source and the capture offset
        const Metronome& metronome;
        const InputMeterTap& inputTap;
        const DesktopAudioSource& desktop;
        AudioTap& analysisTap;
        const RecordTrackRouting& recordTracks;
        RecordRing& recordRing;
        Recorder& recorder;
        VideoTakeAudio& videoTake;
    };

    /** The alignment delay of slot 0: a power-of-two ring of two channels. */
    struct AppDelayRing
    {
        juce::AudioBuffer<float> buffer;
        int writeIndex = 0;
        int indexMask = 0;
        int lastDelay = -1; // -1: no delay applied yet
    };

    explicit MixingStage (Wiring wiring);

    /** Sizes the work buffers and the alignment ring for a rate and largest block.
        [[ message_thread ]], while the audio callback is not running. */
    void prepare (double sampleRate, int samplesPerBlock);

    /** One block. output holds the instrument and pass-through (no clicks yet) and gets the
        audible clicks; input is the block's input copy, used when the analysis follows the input
        and the processor has inputs; clicks is the metronome's block. mixSamples is the part of
        the block the work buffers hold. deviceInputs are the input buffers of the device callback
        running this block: the audio input, when it rides in that device, is taken from them as
        they are. [[ audio_thread ]] */
    void process (juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, bool hasInputs, const juce::AudioBuffer<float>& clicks, int numSamples, int mixSamples, const DeviceInputs& deviceInputs = {});

    /** Samples slot 0 is delayed by: 0 while no captured source is on. [[ audio_thread ]] */
    int appSourceDelay() const;

    /** The record tracks (bit k: T(k+1)) that a switched-on source feeds now. [[ audio_thread ]] */
    int tracksFedBySources() const;

    /** The device output's limiter. */
    const PeakLimiter& outputLimiter() const noexcept { return deviceLimiter; }

    juce::AudioBuffer<float> mixBus;             // 2 channels: the analysis mix
    juce::AudioBuffer<float> recordTracksBuffer; // 8 channels: T1..T4, left and right
    juce::AudioBuffer<float> appBuffer;          // 2 channels: source slot 0
    AppDelayRing appDelayRing;

private:
    /** Slot 0 delayed to line up with captured sources, into mixBus. */
    void addAlignedAppSource (int mixSamples);

    /** Slots 1 to 7 into mixBus and the record tracks. */
    void addCapturedSources (int mixSamples, const DeviceInputs& deviceInputs);

    /** One captured slot's block, its left and right channels, into mixBus and its tracks. */
    void addCapturedSource (int sourceIndex, const float* left, const float* right, int numFrames);

    /** The audio input's channels in the device callback's own buffers; false when the input
        does not ride in that device or the callback brought none. */
    bool inputInDeviceCallback (const DeviceInputs& deviceInputs, const float*& left, const float*& right) const;

    /** Each active record track through its own limiter, before anything stores it. */
    void limitRecordTracks (int mixSamples);

    Wiring wiring;
    PeakLimiter deviceLimiter;
    std::array<PeakLimiter, 4> trackLimiters; // T1..T4
    double preparedSampleRate = 44100.0;
    int preparedBlockSize = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixingStage)
};
