#pragma once

#include "engine/midi/MidiArrivalQueue.h"
#include "engine/midifile/MidiFilePlayer.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The MIDI buffers of the audio callback and the storage reserved for them, so that a block
    never grows a buffer: what arrives from the host, what the file player and the silent inputs
    add, what the instrument plays. Events beyond a buffer's reserve are dropped.

    The block's own buffer goes back to the host at the end of the block; a host that hands the
    same buffer in again gets its storage swapped in rather than copied.
*/
class BlockMidi
{
public:
    /** Reserves: what arrives (from the host, or the MIDI inputs' queue), a panic (16 note-offs for each of the 128 notes plus two
        controllers per channel), the player's worst block and its silent chase. */
    static constexpr int kIncomingMidiBytes = 65536;
    static constexpr int kPanicMidiBytes = (16 * 128 + 32) * 9;
    static constexpr int kBlockMidiBytes = kIncomingMidiBytes + kPanicMidiBytes + (int) MidiFilePlayer::kMaxBlockMidiBytes
                                           + (int) MidiFilePlayer::kMaxSilentMidiBytes;
    static constexpr int kPartnerMidiBytes = 128 * 9;
    static_assert (MidiArrivalQueue::kBlockBytes <= kIncomingMidiBytes, "a whole queue of the MIDI inputs fits in one block");

    /** Gives every buffer its reserve and forgets the storage last handed to the host.
        [[ message_thread ]], while the audio callback is not running. */
    void prepare();

    /** Moves the host's events in [0, numSamples) into `block`. [[ audio_thread ]] */
    void take (juce::MidiBuffer& hostMidi, int numSamples);

    /** Hands `block` to the host as the block's MIDI out. [[ audio_thread ]] */
    void handBack (juce::MidiBuffer& hostMidi);

    /** True while `block` has room for a panic's events. [[ audio_thread ]] */
    bool hasRoomForPanic() const noexcept { return block.data.size() + kPanicMidiBytes <= kBlockMidiBytes; }

    /** Appends the events of source in [0, numSamples) while they fit in the first capacityBytes
        of dest; the rest are dropped. [[ audio_thread ]] */
    static void appendWithin (juce::MidiBuffer& dest, int capacityBytes, const juce::MidiBuffer& source, int numSamples);

    /** Appends a 3-byte event at sample 0 when it fits in capacityBytes. [[ audio_thread ]] */
    static void appendNote (juce::MidiBuffer& dest, int capacityBytes, juce::uint8 status, int note, int velocity);

    juce::MidiBuffer block;       // the block's MIDI while the callback works on it
    juce::MidiBuffer arrived;     // what the MIDI inputs played for the block, before it joins `block`
    juce::MidiBuffer player;      // the file player's events of this block
    juce::MidiBuffer thru;        // the host's own events, when they leave without the merged notes
    juce::MidiBuffer silent;      // notes shown, not played: silent inputs and a silent chase
    juce::MidiBuffer instrument;  // what the instrument plays when it differs from `block`
    juce::MidiBuffer synthEnding; // the instrument's events but note-ons, for notes the synth began

private:
    const juce::uint8* handedStorage = nullptr; // block's storage given to the host last block
};
