#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The one sound of the built-in synth: it plays every note on every channel. */
class HarmoSound final : public juce::SynthesiserSound
{
public:
    HarmoSound() = default;

    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmoSound)
};

/** The built-in synth: a small polyphonic sine instrument with an electric-piano character that
    needs no files and is always ready, so the audio callback falls back to it whenever the
    sampled instrument cannot play a block.

    Constructed with its 12 `HarmoVoice`s and one `HarmoSound`. Voice allocation, stealing, the
    pedals and block rendering between events are `juce::Synthesiser`'s; rendering holds the
    synth's lock for the whole block. [[ audio_thread ]] for rendering and note handling.
*/
class HarmoSynth final : public juce::Synthesiser
{
public:
    static constexpr int kNumVoices = 12;
    static constexpr float kDefaultVolume = 0.7f;

    HarmoSynth();
    ~HarmoSynth() override;

    /** Output gain, written by the message thread, read once per voice rendering call. The audio
        callback also applies it to the sampled instrument. Saved as "synthVolume". */
    std::atomic<float> synthVolume { kDefaultVolume };

    /** JUCE's stealing order, oldest first: a voice already playing the note, then a released
        voice, then one no key holds (the pedal's), then any; the lowest and the highest held
        notes are taken last, the highest before the lowest. Kept here because
        juce::Synthesiser's own version frees its scratch list on every call, so each steal after
        the first allocated on the audio thread. [[ audio_thread ]], under the synth's lock. */
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel, int midiNoteNumber) const override;

    /** As juce::Synthesiser, except that all sound off (controller 120) silences every voice
        within HarmoVoice::kSilenceSeconds instead of letting it release; all notes off (123)
        keeps the release. [[ audio_thread ]], under the synth's lock. */
    void handleMidiEvent (const juce::MidiMessage& message) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmoSynth)
};
