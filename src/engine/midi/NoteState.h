#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

/** The audio thread's picture of the notes: which keys are held, which still sound under the
    sustain pedal, their velocities and the wheels, published in a few words the message thread
    reads every frame without a lock. The processor owns one and its audio callback drives it
    once per block; it also keeps the on-screen keyboards showing pedal-held notes as down.

    Masks are two 64-bit words: bit k of word 0 is note k (0 to 63), bit k of word 1 is note
    64 + k. The two words of a mask and the two masks are not one atomic unit: a reader may
    combine halves of consecutive blocks, which display and chord naming accept.
*/
class NoteState
{
public:
    using Mask = std::array<std::atomic<juce::uint64>, 2>;

    NoteState();

    /** Gives `relightMidi` its storage, so the audio thread never allocates. [[ message_thread ]],
        while the audio callback is not running. */
    void prepare();

    /** A panic: appends to `midi` at sample 0 a note-off on each of the 16 channels for every note
        held, sustained or lit by the pedal, then sustain off and all notes off on every channel;
        clears the held, sustained and pedal state and the wheels. Returns the number of notes
        released. The note-offs then pass through the two passes like played events.
        [[ audio_thread ]] */
    int appendPanic (juce::MidiBuffer& midi);

    /** Over the block's MIDI before the file player and the on-screen keyboards are merged:
        velocities, `notesPlayed`, `sustainChannels`, `rawHeldMask` and `heldCount`.
        [[ audio_thread ]] */
    void firstPass (const juce::MidiBuffer& midi);

    /** After everything is merged: the second pass, the on-screen relight of pedal-held notes on
        `keyboardState` and the publication of the masks and the pedal. [[ audio_thread ]] */
    void afterMerge (const juce::MidiBuffer& midi, bool sustainEnabled, juce::MidiKeyboardState& keyboardState, int numSamples);

    /** The three steps of `afterMerge`, in its order. [[ audio_thread ]] */
    void secondPass (const juce::MidiBuffer& midi, bool sustainEnabled);
    void relightKeyboard (juce::MidiKeyboardState& keyboardState, int numSamples);
    void publish();

    /** The sounding notes (`soundingMask`), ascending. [[ any_thread ]], no lock. */
    std::vector<int> getActiveNotes() const;

    /** Fills `notes` with the notes set in a published mask, ascending; `notes` keeps its
        storage. [[ any_thread ]] */
    static void notesOf (const Mask& mask, std::vector<int>& notes);

    /** What the message thread reads: relaxed atomics the audio thread writes once per block
        (one block old is fine). */
    struct Published
    {
        std::array<std::atomic<juce::uint8>, 128> noteVelocity;
        std::atomic<int> heldCount { 0 };
        std::atomic<int> notesPlayed { 0 };
        std::atomic<int> pitchBend { 0 };
        std::atomic<int> modWheel { 0 };
        Mask heldMask;
        Mask soundingMask;
        std::atomic<bool> pedalDown { false };
    };

    /** [[ any_thread ]] */
    const Published& published() const noexcept { return shown; }

    // The audio thread's own picture, read by the callback that drives it. [[ audio_thread ]]

    /** The keys held on the block's own MIDI, before the merge (see `Mask` for the words). */
    const std::array<juce::uint64, 2>& rawHeld() const noexcept { return rawHeldMask; }
    /** Channels whose sustain pedal is down. */
    juce::uint16 pedalChannels() const noexcept { return sustainChannels; }
    bool isHeld (int note) const noexcept { return noteHeld[(size_t) note]; }
    bool isSustained (int note) const noexcept { return noteSustained[(size_t) note]; }
    bool isLitByPedal (int note) const noexcept { return keyLitByPedal[(size_t) note]; }

    static constexpr int kRelightBufferBytes = 2048;

private:
    Published shown;

    std::array<bool, 128> noteHeld {};
    std::array<bool, 128> noteSustained {};
    std::array<bool, 128> keyLitByPedal {};
    bool sustainPedal = false;
    juce::uint16 sustainChannels = 0;
    std::array<juce::uint64, 2> rawHeldMask {};
    bool allOffInBlock = false; // the second pass met controller 123 or 120: the relight clears stray keys

    /** Note events sent only to the keyboard state, never to an instrument. */
    juce::MidiBuffer relightMidi;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteState)
};
