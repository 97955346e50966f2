#include "engine/instruments/HarmoSynth.h"

#include "engine/instruments/HarmoVoice.h"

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
