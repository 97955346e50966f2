#include "engine/instruments/HarmoSynth.h"

#include "engine/instruments/HarmoVoice.h"

#include <algorithm>
#include <array>

HarmoSynth::HarmoSynth()
{
    for (int i = 0; i < kNumVoices; ++i)
        addVoice (new HarmoVoice (*this)); // the synthesiser owns its voices and sounds

    addSound (new HarmoSound());
}

HarmoSynth::~HarmoSynth()
{
    // Voices read synthVolume through their owner: drop them while it still exists.
    clearVoices();
    clearSounds();
}

void HarmoSynth::handleMidiEvent (const juce::MidiMessage& message)
{
    if (! message.isAllSoundOff())
    {
        juce::Synthesiser::handleMidiEvent (message);
        return;
    }

    // Released as all notes off would (the pedals let go too), and faded out at once. Every
    // voice is a HarmoVoice (the constructor adds no other).
    allNotesOff (0, true);
    for (auto* voice : voices)
        static_cast<HarmoVoice*> (voice)->fadeToSilence();
}

juce::SynthesiserVoice* HarmoSynth::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int, int midiNoteNumber) const
{
    std::array<juce::SynthesiserVoice*, kNumVoices> candidates {};
    size_t count = 0;
    juce::SynthesiserVoice* lowest = nullptr;  // lowest held note, kept to the last
    juce::SynthesiserVoice* highest = nullptr; // highest held note, likewise

    for (auto* voice : voices)
    {
        if (count == candidates.size() || ! voice->canPlaySound (soundToPlay))
            continue;

        candidates[count++] = voice;

        if (voice->isPlayingButReleased())
            continue;

        const auto note = voice->getCurrentlyPlayingNote();

        if (lowest == nullptr || note < lowest->getCurrentlyPlayingNote())
            lowest = voice;

        if (highest == nullptr || note > highest->getCurrentlyPlayingNote())
            highest = voice;
    }

    const auto first = candidates.begin();
    const auto last = first + (std::ptrdiff_t) count;
    std::sort (first, last, [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b)
               { return a->wasStartedBefore (*b); });

    if (highest == lowest) // one held note: it is the one kept
        highest = nullptr;

    const auto unprotected = [&] (const juce::SynthesiserVoice* v)
    { return v != lowest && v != highest; };

    const auto oldest = [&] (auto&& wanted) -> juce::SynthesiserVoice*
    {
        const auto found = std::find_if (first, last, wanted);
        return found != last ? *found : nullptr;
    };

    if (auto* v = oldest ([&] (const juce::SynthesiserVoice* c)
                          { return c->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return v;

    if (auto* v = oldest ([&] (const juce::SynthesiserVoice* c)
                          { return unprotected (c) && c->isPlayingButReleased(); }))
        return v;

    if (auto* v = oldest ([&] (const juce::SynthesiserVoice* c)
                          { return unprotected (c) && ! c->isKeyDown(); }))
        return v;

    if (auto* v = oldest (unprotected))
        return v;

    // Only the protected voices (at most two) can play the sound; none when no voice can.
    return highest != nullptr ? highest : lowest;
}
