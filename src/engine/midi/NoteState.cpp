/*
 * Follows which notes are held by a key or kept by the sustain pedal, and publishes the result in
 * the atomics of `shown`. firstPass() takes the raw keys and each channel's pedal from a block;
 * afterMerge() works out the full state from a block, brings the keyboard state into line with it
 * and publishes the masks. The working arrays behind this are plain memory, so the passes and
 * appendPanic() must not run at the same time; other threads read `shown` instead.
 */
#include "engine/midi/NoteState.h"

#include "engine/midi/MidiBytes.h"

#include <bit>

namespace
{
constexpr int kNumNotes = 128;
constexpr int kMidiChannels = 16;
using MidiBytes::RawEvent;
constexpr juce::uint8 kRelightDefaultVelocity = 100;
// Position, length and message bytes: 4 + 2 + 3 = 9.
constexpr size_t kRelightEventBytes = sizeof (std::int32_t) + sizeof (std::uint16_t) + 3; // one short event in a MidiBuffer

RawEvent rawEvent (const juce::MidiMessageMetadata& metadata)
{
    return { metadata.data, metadata.numBytes };
}

/** Controller 123 (all notes off) or 120 (all sound off): every note ends, on any channel. */
bool endsEveryNote (const RawEvent& event)
{
    return event.isController (MidiBytes::kAllNotesOff) || event.isController (MidiBytes::kAllSoundOff);
}

// The upper bits of the note pick the word and the lower six the bit: note 70 is bit 6 of word 1.
// The shifted 1 has to be 64 bits wide, as the shift goes up to 63.
void setBit (std::array<juce::uint64, 2>& mask, int note, bool on)
{
    const auto bit = juce::uint64 { 1 } << (note & 63);

    if (on)
        mask[(size_t) (note >> 6)] |= bit;
    else
        mask[(size_t) (note >> 6)] &= ~bit;
}
} // namespace

NoteState::NoteState()
{
    for (auto& v : shown.noteVelocity)
        v.store (0, std::memory_order_relaxed);

    for (auto* mask : { &shown.heldMask, &shown.soundingMask })
        for (auto& word : *mask)
            word.store (0, std::memory_order_relaxed);
}

void NoteState::prepare()
{
    // Reserved ahead, so that relighting within this size does not allocate during a block.
    relightMidi.ensureSize (kRelightBufferBytes);
}

// Ends every note that is held, sustained or lit, at sample 0, and returns the number of notes,
// not of events: three notes add 48 note-offs and 32 controller messages and return 3. The
// published masks follow at the next publish().
int NoteState::appendPanic (juce::MidiBuffer& midi)
{
    int released = 0;

    for (int note = 0; note < kNumNotes; ++note)
    {
        const auto n = (size_t) note;

        if (! (noteHeld[n] || noteSustained[n] || keyLitByPedal[n]))
            continue;

        // The arrays do not record which channel played a note, so the release goes to all 16.
        for (int channel = 0; channel < kMidiChannels; ++channel)
        {
            const juce::uint8 bytes[] { (juce::uint8) (MidiBytes::kNoteOff | channel), (juce::uint8) note, 0 };
            midi.addEvent (bytes, 3, 0);
        }

        ++released;
    }

    // Sent even when no note was down. The pedal has to be lifted too, since a receiver keeps
    // released notes sounding while its pedal is down.
    for (int channel = 0; channel < kMidiChannels; ++channel)
    {
        const juce::uint8 sustainOff[] { (juce::uint8) (MidiBytes::kController | channel), MidiBytes::kSustain, 0 };
        const juce::uint8 allNotesOff[] { (juce::uint8) (MidiBytes::kController | channel), MidiBytes::kAllNotesOff, 0 };
        midi.addEvent (sustainOff, 3, 0);
        midi.addEvent (allNotesOff, 3, 0);
    }

    sustainPedal = false;
    noteHeld.fill (false);
    keyLitByPedal.fill (false);
    noteSustained.fill (false);
    shown.pitchBend.store (0, std::memory_order_relaxed);
    shown.modWheel.store (0, std::memory_order_relaxed);
    return released;
}

// Follows the keys alone, without the pedal, so heldCount leaves out notes that are only
// sustained. All channels share one bit per note: the same key down on two channels counts once,
// and a release on either clears it.
void NoteState::firstPass (const juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
    {
        const auto event = rawEvent (metadata);

        if (event.isNoteOnAbove0())
        {
            shown.noteVelocity[(size_t) event.note()].store ((juce::uint8) event.value(), std::memory_order_relaxed);
            shown.notesPlayed.fetch_add (1, std::memory_order_relaxed);
        }
        else if (event.isController (MidiBytes::kSustain))
        {
            // Channels count from 0 here: a pedal message with status 0xb2 has bit 2, value 4.
            const auto bit = (juce::uint16) (1u << event.channel());

            if (event.controllerValue() >= MidiBytes::kPedalDownFrom)
                sustainChannels |= bit;
            else
                sustainChannels &= (juce::uint16) ~bit;
        }

        if (event.isNoteOnAbove0())
            setBit (rawHeldMask, event.note(), true);
        else if (event.isNoteRelease())
            setBit (rawHeldMask, event.note(), false);
        else if (endsEveryNote (event))
            rawHeldMask = {};
    }

    shown.heldCount.store (std::popcount (rawHeldMask[0]) + std::popcount (rawHeldMask[1]), std::memory_order_relaxed);
}

// The second pass has to come first: relighting and publishing both read the arrays it updates,
// and relighting also reads its allOffInBlock.
void NoteState::afterMerge (const juce::MidiBuffer& midi, bool sustainEnabled, juce::MidiKeyboardState& keyboardState, int numSamples)
{
    secondPass (midi, sustainEnabled);
    relightKeyboard (keyboardState, numSamples);
    publish();
}

void NoteState::secondPass (const juce::MidiBuffer& midi, bool sustainEnabled)
{
    for (const auto metadata : midi)
    {
        const auto event = rawEvent (metadata);

        if (event.isNoteOnAbove0())
            shown.noteVelocity[(size_t) event.note()].store ((juce::uint8) event.value(), std::memory_order_relaxed);
    }

    // With sustain switched off, notes the pedal was keeping end here, before the events are read,
    // and no release below can sustain a note again.
    if (! sustainEnabled)
    {
        sustainPedal = false;
        noteSustained.fill (false);
    }

    // Channels are ignored: any channel's pedal sustains every note, and any channel's all notes
    // off or all sound off ends every note, sustained or not, as the instrument ends its sound.
    allOffInBlock = false;
    for (const auto metadata : midi)
    {
        const auto event = rawEvent (metadata);

        if (event.isController (MidiBytes::kModWheel))
        {
            shown.modWheel.store (event.controllerValue(), std::memory_order_relaxed);
        }
        else if (event.isPitchWheel())
        {
            // Stored relative to rest: a wheel value of 8192 gives 0, and the range is -8192 to
            // 8191.
            shown.pitchBend.store (event.pitchWheelValue() - MidiBytes::kPitchWheelCentre, std::memory_order_relaxed);
        }
        else if (event.isController (MidiBytes::kResetAllControllers))
        {
            shown.pitchBend.store (0, std::memory_order_relaxed);
            shown.modWheel.store (0, std::memory_order_relaxed);
        }
        else if (endsEveryNote (event))
        {
            noteHeld.fill (false);
            noteSustained.fill (false);
            allOffInBlock = true;
        }
        else if (event.isController (MidiBytes::kSustain))
        {
            if (event.controllerValue() >= MidiBytes::kPedalDownFrom)
            {
                sustainPedal = true;
            }
            else
            {
                sustainPedal = false;
                noteSustained.fill (false);
            }
        }
        else if (event.isNoteOnAbove0())
        {
            noteHeld[(size_t) event.note()] = true;
            noteSustained[(size_t) event.note()] = false;
        }
        else if (event.isNoteRelease())
        {
            noteHeld[(size_t) event.note()] = false;

            // The order of events decides: a key released while the pedal is down moves from held
            // to sustained, but one released just before the pedal goes down simply ends.
            if (sustainEnabled && sustainPedal)
                noteSustained[(size_t) event.note()] = true;
        }
    }
}

// Makes the keyboard state show notes that only the pedal keeps, by feeding it note-ons and
// note-offs of its own. keyLitByPedal marks the keys lit here, so that they can be put out when
// the sustain ends.
void NoteState::relightKeyboard (juce::MidiKeyboardState& keyboardState, int numSamples)
{
    relightMidi.clear();

    for (int note = 0; note < kNumNotes; ++note)
    {
        const auto n = (size_t) note;
        const auto down = keyboardState.isNoteOnForChannels (0xffff, note);

        if (noteHeld[n])
        {
            keyLitByPedal[n] = false;
        }
        else if (noteSustained[n] && ! down)
        {
            auto velocity = shown.noteVelocity[n].load (std::memory_order_relaxed);

            // A note-on with velocity 0 would count as a release and leave the key unlit.
            if (velocity == 0)
                velocity = kRelightDefaultVelocity;

            // With no channel bits added this is the first channel, the same one the note-off
            // below uses to put the key out.
            const juce::uint8 bytes[] { MidiBytes::kNoteOn, (juce::uint8) note, (juce::uint8) juce::jmin (127, (int) velocity) };
            relightMidi.addEvent (bytes, 3, 0);
            keyLitByPedal[n] = true;
        }
        else if (! noteSustained[n] && down && keyLitByPedal[n])
        {
            const juce::uint8 bytes[] { MidiBytes::kNoteOff, (juce::uint8) note, 0 };
            relightMidi.addEvent (bytes, 3, 0);
            keyLitByPedal[n] = false;
        }
        else if (allOffInBlock && down && ! noteSustained[n])
        {
            // The keyboard state ends only controller 123's own channel, and never for 120.
            for (int channel = 1; channel <= kMidiChannels && (size_t) relightMidi.data.size() + kRelightEventBytes <= (size_t) kRelightBufferBytes; ++channel)
                if (keyboardState.isNoteOn (channel, note))
                {
                    // isNoteOn() counts channels from 1 but the status byte from 0: channel 10
                    // gives 0x89.
                    const juce::uint8 bytes[] { (juce::uint8) (MidiBytes::kNoteOff | (channel - 1)), (juce::uint8) note, 0 };
                    relightMidi.addEvent (bytes, 3, 0);
                }
        }
    }

    // With false as the last argument, JUCE does not add the keyboard's own queued events to
    // relightMidi.
    if (! relightMidi.isEmpty())
        keyboardState.processNextMidiBuffer (relightMidi, 0, numSamples, false);
}

// Each word is stored whole, but the stores are separate and relaxed, so a reader on another
// thread may see masks from two different blocks.
void NoteState::publish()
{
    std::array<juce::uint64, 2> held {};
    std::array<juce::uint64, 2> sounding {};

    for (int note = 0; note < kNumNotes; ++note)
    {
        const auto n = (size_t) note;
        setBit (held, note, noteHeld[n]);
        setBit (sounding, note, noteHeld[n] || noteSustained[n]);
    }

    shown.soundingMask[0].store (sounding[0], std::memory_order_relaxed);
    shown.soundingMask[1].store (sounding[1], std::memory_order_relaxed);
    shown.heldMask[0].store (held[0], std::memory_order_relaxed);
    shown.heldMask[1].store (held[1], std::memory_order_relaxed);
    shown.pedalDown.store (sustainPedal, std::memory_order_relaxed);
}

std::vector<int> NoteState::getActiveNotes() const
{
    std::vector<int> notes;
    notesOf (shown.soundingMask, notes);
    return notes;
}

// Replaces what notes held with the mask's notes in ascending order. The vector may grow, so this
// can allocate.
void NoteState::notesOf (const Mask& mask, std::vector<int>& notes)
{
    notes.clear();

    for (int word = 0; word < 2; ++word)
    {
        auto bits = mask[(size_t) word].load (std::memory_order_relaxed);

        while (bits != 0)
        {
            notes.push_back (word * 64 + std::countr_zero (bits));
            // Clears the lowest set bit, so the loop runs once per note in the mask: binary 1100
            // gives bit 2, becomes 1000, gives bit 3 and ends.
            bits &= bits - 1;
        }
    }
}
