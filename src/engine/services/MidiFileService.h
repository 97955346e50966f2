#pragma once

#include "engine/midifile/MidiFileTransport.h"

#include <juce_core/juce_core.h>

class AudioPluginAudioProcessor;

/** The MIDI file player: load, eject, transport and what it publishes. Handed out by the
    processor, which outlives it. [[ message_thread ]] unless tagged.
*/
class MidiFileService
{
public:
    explicit MidiFileService (AudioPluginAudioProcessor& owner) noexcept
        : processor (owner)
    {
    }

    /** Loads a file; the metronome takes its tempo and meter when the player syncs it. False with
        error set when the file cannot be read. */
    bool load (const juce::File& file, juce::String& error);

    /** Stops the player, ends its notes and drops the file. */
    void eject();

    /** What the player publishes each block. [[ any_thread ]] */
    const MidiFilePublished& published() const noexcept;

    /** The transport's words, saved and requested, to read. [[ any_thread ]] */
    const MidiFileTransport& transport() const noexcept;
    /** The controls the session keeps (tempo scale, loop, track mutes and solos, drum mute,
        program changes), to change: the call counts as a change to the stored state.
        [[ any_thread ]] */
    MidiFileSavedControls& editTransport() noexcept;
    /** The requests the session does not keep (play, pause, stop, seek, count-in, flush):
        nothing stored changes. [[ any_thread ]] */
    MidiFileRequests& requests() noexcept;

private:
    AudioPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiFileService)
};
