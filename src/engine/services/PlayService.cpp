#include "engine/services/PlayService.h"

#include "engine/PluginProcessor.h"

juce::MidiKeyboardState& PlayService::keyboardState() noexcept
{
    return processor.keyboardState;
}

NoteState& PlayService::noteState() noexcept
{
    return processor.noteState;
}

std::vector<int> PlayService::activeNotes() const
{
    return processor.noteState.getActiveNotes();
}

int PlayService::notesReleased() const noexcept
{
    return processor.notesReleased.load (std::memory_order_relaxed);
}

int PlayService::blocksProcessed() const noexcept
{
    return processor.blocksProcessed.load (std::memory_order_relaxed);
}

void PlayService::panic() noexcept
{
    processor.panicRequest.store (true, std::memory_order_relaxed);
    processor.midiFilePlayer.transport().flushRequest.store (true, std::memory_order_relaxed);
}

void PlayService::setSustain (bool on) noexcept
{
    processor.settings.play.sustainEnabled = on;
}

bool PlayService::sustain() const noexcept
{
    return processor.settings.play.sustainEnabled.load();
}

float PlayService::synthVolume() const noexcept
{
    return processor.synth.synthVolume.load (std::memory_order_relaxed);
}

void PlayService::setSynthVolume (float gain) noexcept
{
    processor.synth.synthVolume.store (gain, std::memory_order_relaxed);
}

std::vector<InternalInstrument> PlayService::availableInstruments() const
{
    return processor.getAvailableInstruments();
}

void PlayService::applyInternalInstrument()
{
    processor.applyInternalInstrument();
}

SampledInstrument& PlayService::sampledInstrument() noexcept
{
    return processor.sampledInstrument;
}

Metronome& PlayService::metronome() noexcept
{
    return processor.metronome;
}

HardwareMidiOut& PlayService::hardwareMidiOut() noexcept
{
    return processor.hardwareMidiOut;
}
