#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** The last 32768 frames of the analysis signal, for the audio widgets.

    One writer, the audio thread; readers on any thread copy without a lock and accept that a block
    being written at the same time may show up partly new.
*/
class AudioTap
{
public:
    static constexpr int kNumFrames = 32768;
    static constexpr int kMask = kNumFrames - 1;

    /** The largest magnitude a reader takes as sound (+60 dBFS, far beyond any mix worth showing). */
    static constexpr float kLargestSample = 1000.0f;

    AudioTap();

    /** Takes the rate of the tapped signal; a rate of 0 or less is ignored. */
    void setSampleRate (double newSampleRate);

    /** Appends a block; left and right may be the same channel. [[ audio_thread ]] */
    void write (const float* left, const float* right, int numFrames);

    /** Copies the newest min(numFrames, 32768) frames, oldest first; silence before any audio.
        The tap holds the mix before the limiter, where a faulty source may leave NaN, infinities
        or absurd values, and one of them in an analyser's filter, sum or FFT would stay there for
        good: a sample that is not finite, lies beyond kLargestSample or is denormal is read as 0.
        The check is made here so that the audio thread pays nothing for it. */
    void readLatest (float* left, float* right, int numFrames) const;

    /** True when the newest numFrames frames are all exactly zero (or nothing came yet), so an
        analyser whose state rests on silence may skip a tick. A block written meanwhile may
        make this read false once more than needed, never true wrongly for what came before
        the call. [[ any_thread ]] */
    bool silentFor (int numFrames) const noexcept;

    std::vector<float> ringL, ringR;
    std::atomic<int> writeIndex { 0 }; // next frame to write, in [0, 32768)
    std::atomic<juce::int64> totalFrames { 0 };
    std::atomic<bool> hasData { false };
    std::atomic<juce::int64> soundEnd { 0 }; // totalFrames just after the newest frame that was not zero
    std::atomic<double> sampleRate { 44100.0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioTap)
};
