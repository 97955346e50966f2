/*
 * Produces one note at a time by phase modulation. startNote sets the phase steps, levels and both
 * envelopes; renderNextBlock then adds samples to the output until the loudness envelope or the
 * silence fade ends, and endNote frees the voice. A stop with a tail and fadeToSilence only change
 * state that later rendering acts on, while a stop without a tail ends the note at once. Volume is
 * read through the owner, which must therefore outlive rendering.
 */
#include "engine/instruments/HarmoVoice.h"

#include "engine/instruments/HarmoSynth.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kLowestKey = 21;    // A0
constexpr double kKeySpan = 87.0; // A0 to C8
constexpr float kAttackSeconds = 0.002f;
constexpr float kReleaseSeconds = 0.2f;
constexpr float kIndexAttackSeconds = 0.001f;
constexpr float kIndexDecayShare = 0.35f; // of the loudness decay
constexpr float kIndexSustainPerVelocity = 0.08f;
constexpr float kIndexReleaseSeconds = 0.1f;
constexpr double kPeakDeviationRadians = 3.0;

double keyPosition (int midiNoteNumber)
{
    // Not clamped, so keys outside the piano range extrapolate. Middle C (60) gives 39 / 87 =
    // 0.448, hence a decay of about 1.83 s and an octave mix of about 0.24.
    return (midiNoteNumber - kLowestKey) / kKeySpan;
}

double wrap (double phase)
{
    // One subtraction is enough only while a step stays below one cycle per sample.
    return phase >= 1.0 ? phase - 1.0 : phase;
}
} // namespace

HarmoVoice::HarmoVoice (HarmoSynth& ownerToUse)
    : owner (&ownerToUse)
{
}

double HarmoVoice::decaySecondsFor (int midiNoteNumber)
{
    return 2.5 - 1.5 * keyPosition (midiNoteNumber);
}

float HarmoVoice::octaveMixFor (int midiNoteNumber)
{
    return (float) (0.2 * keyPosition (midiNoteNumber) + 0.15);
}

bool HarmoVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<HarmoSound*> (sound) != nullptr;
}

void HarmoVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    const auto sampleRate = getSampleRate();
    const auto frequency = 440.0 * std::pow (2.0, (midiNoteNumber - 69) / 12.0);

    carrierStep = frequency / sampleRate;
    octaveStep = 2.0 * frequency / sampleRate;
    modulatorStep = frequency / sampleRate;
    carrierPhase = octavePhase = modulatorPhase = 0.0;

    // The square root lifts soft notes: velocity 0.25 gives half the full gain, 0.07.
    gain = std::sqrt (velocity) * kVoiceLevel;
    silenceGain = 1.0f;
    silenceStep = 0.0f;
    octaveMix = octaveMixFor (midiNoteNumber);

    const auto decaySeconds = (float) decaySecondsFor (midiNoteNumber);

    ampEnvelope.setSampleRate (sampleRate);
    // With a sustain of zero, a held note dies away over the decay. The sample rate is set first
    // because the envelope derives its per-sample steps from it.
    ampEnvelope.setParameters ({ kAttackSeconds, decaySeconds, 0.0f, kReleaseSeconds });
    ampEnvelope.noteOn();

    indexEnvelope.setSampleRate (sampleRate);
    indexEnvelope.setParameters ({ kIndexAttackSeconds, kIndexDecayShare * decaySeconds, kIndexSustainPerVelocity * velocity, kIndexReleaseSeconds });
    indexEnvelope.noteOn();
}

void HarmoVoice::fadeToSilence()
{
    // A fade of the voice's own: the envelope cannot shorten a release it is already in (with
    // no sustain level it would drop to nothing at once).
    if (isVoiceActive() && silenceStep == 0.0f)
        silenceStep = (float) (1.0 / (kSilenceSeconds * getSampleRate()));
}

void HarmoVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        ampEnvelope.noteOff();
        indexEnvelope.noteOff();
        return;
    }

    endNote();
}

void HarmoVoice::endNote()
{
    ampEnvelope.reset();
    indexEnvelope.reset();
    silenceGain = 1.0f;
    silenceStep = 0.0f;
    clearCurrentNote();
}

void HarmoVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (! ampEnvelope.isActive())
    {
        // The envelope is finished but the synthesiser still counts the voice as playing, so it is
        // freed here.
        if (isVoiceActive())
            endNote();
        return;
    }

    const auto volume = owner->synthVolume.load (std::memory_order_relaxed);
    const auto numChannels = output.getNumChannels();
    constexpr auto twoPi = juce::MathConstants<double>::twoPi;

    if (numChannels > 0)
        output.setNotClear();

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const auto index = indexEnvelope.getNextSample();
        const auto carrier = std::sin (twoPi * carrierPhase
                                       + kPeakDeviationRadians * index * std::sin (twoPi * modulatorPhase));
        const auto octave = std::sin (twoPi * octavePhase);
        const auto level = ampEnvelope.getNextSample() * silenceGain;
        const auto sample = level * (float) (carrier + octaveMix * octave) * gain * volume;
        // Clamping at zero makes the exact comparisons below reliable. At 48 kHz the fade takes
        // about 96 steps of 1/96.
        silenceGain = std::max (0.0f, silenceGain - silenceStep);

        // Adds rather than assigns, because the other voices render into the same buffer.
        for (int channel = 0; channel < numChannels; ++channel)
            output.getWritePointer (channel, 0)[i] += sample;

        carrierPhase = wrap (carrierPhase + carrierStep);
        octavePhase = wrap (octavePhase + octaveStep);
        modulatorPhase = wrap (modulatorPhase + modulatorStep);

        if (silenceGain == 0.0f)
            break;
    }

    if (! ampEnvelope.isActive() || silenceGain == 0.0f)
        endNote();
}
