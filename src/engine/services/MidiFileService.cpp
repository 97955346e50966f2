/*
 * Forwards the window's MIDI file calls to the processor's player; transport(), requests() and
 * editTransport() return the same object under different types.
 */
#include "engine/services/MidiFileService.h"

#include "engine/PluginProcessor.h"

bool MidiFileService::load (const juce::File& file, juce::String& error)
{
    return processor.loadMidiFile (file, error);
}

void MidiFileService::eject()
{
    processor.ejectMidiFile();
}

const MidiFilePublished& MidiFileService::published() const noexcept
{
    return processor.midiFilePlayer.published();
}

const MidiFileTransport& MidiFileService::transport() const noexcept
{
    return processor.midiFilePlayer.transport();
}

MidiFileRequests& MidiFileService::requests() noexcept
{
    return processor.midiFilePlayer.transport();
}

// The revision moves before the caller writes, so call this anew for each change instead of
// keeping the reference.
MidiFileSavedControls& MidiFileService::editTransport() noexcept
{
    processor.storedRevision.bump();
    return processor.midiFilePlayer.transport();
}
