#pragma once

#include <juce_core/juce_core.h>

/** MIDI status and controller numbers, and a channel message read from its raw bytes.

    Events on the audio thread are read from their bytes: building a juce::MidiMessage from a long
    system exclusive event would allocate there. [[ any_thread ]]
*/
namespace MidiBytes
{
// Status bytes of channel messages, channel in the low four bits.
constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kController = 0xb0;
constexpr int kPitchWheel = 0xe0;

// Controller numbers.
constexpr int kModWheel = 1;
constexpr int kSustain = 64;
constexpr int kAllSoundOff = 120;
constexpr int kResetAllControllers = 121;
constexpr int kAllNotesOff = 123;

/** A pedal controller is down from this value on. */
constexpr int kPedalDownFrom = 64;

/** The pitch wheel's value at rest (14 bits). */
constexpr int kPitchWheelCentre = 8192;

/** A channel message as bytes; events shorter than three bytes read as type 0. */
struct RawEvent
{
    const juce::uint8* data;
    int size;

    int type() const { return size >= 3 ? (data[0] & 0xf0) : 0; }
    int channel() const { return data[0] & 0x0f; }

    // -1 unless the data byte is a valid note number.
    int note() const { return data[1] < 128 ? data[1] : -1; }

    // Data bytes are 7 bits; a malformed byte with its top bit set is read without it.
    int value() const { return data[2] & 0x7f; }

    bool isNoteOnAbove0() const { return type() == kNoteOn && value() > 0 && note() >= 0; }

    // A note-on with velocity 0 is a note-off.
    bool isNoteRelease() const { return (type() == kNoteOff || (type() == kNoteOn && value() == 0)) && note() >= 0; }

    bool isController (int number) const { return type() == kController && data[1] == number; }
    bool isPitchWheel() const { return type() == kPitchWheel; }
    int controllerValue() const { return value(); }
    int pitchWheelValue() const { return ((data[2] & 0x7f) << 7) | (data[1] & 0x7f); }
};
} // namespace MidiBytes
