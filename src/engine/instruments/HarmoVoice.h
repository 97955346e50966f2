#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class HarmoSynth;

/** One voice of the built-in synth: a carrier sine phase-modulated by a sine at the same
    frequency, plus a sine an octave up. The loudness envelope decays by itself over a time that
    shortens up the keyboard, like a struck string; the modulation index envelope brightens the
    attack. Pitch bend and controllers have no effect. [[ audio_thread ]]
*/
class HarmoVoice final : public juce::SynthesiserVoice
{
public:
    explicit HarmoVoice (HarmoSynth& ownerToUse);

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;

    using juce::SynthesiserVoice::renderNextBlock;

    /** All sound off: the voice fades out over kSilenceSeconds, whatever its envelope is doing,
        with just enough of a fade not to click, and is free after it. */
    void fadeToSilence();

    /** The fade of all sound off, in seconds. */
    static constexpr float kSilenceSeconds = 0.002f;

    /** Loudness decay time of a note, in seconds (2.5 s at A0, 1.0 s at C8). */
    static double decaySecondsFor (int midiNoteNumber);

    /** Level of the octave sine against the carrier (0.15 at A0, 0.35 at C8). */
    static float octaveMixFor (int midiNoteNumber);

    /** A voice's level at full velocity, before the synth's volume: 11 dB under half scale, so
        a forte two-handed chord of ten voices stays below full scale at the default volume. */
    static constexpr float kVoiceLevel = 0.14f;

private:
    /** Stops at once and frees the voice. */
    void endNote();

    HarmoSynth* owner;

    // Phases in cycles, 0 to below 1; steps in cycles per sample.
    double carrierPhase = 0.0, octavePhase = 0.0, modulatorPhase = 0.0;
    double carrierStep = 0.0, octaveStep = 0.0, modulatorStep = 0.0;
    float gain = 0.0f;
    float silenceGain = 1.0f; // all sound off's fade, 1 while none runs
    float silenceStep = 0.0f; // per sample while it runs
    float octaveMix = 0.0f;
    juce::ADSR ampEnvelope;
    juce::ADSR indexEnvelope;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmoVoice)
};
