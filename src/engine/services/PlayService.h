#pragma once

#include "engine/instruments/InstrumentCatalogue.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class AudioPluginAudioProcessor;
class AudioTap;
class Metronome;
namespace juce
{
class MidiKeyboardState;
}

/** What the window may do to the sound it hears: the instrument that plays, the sustain switch,
    the notes the audio thread publishes, the synth's volume and the panic. Handed out by the
    processor, which outlives it. [[ message_thread ]] unless tagged.
*/
class PlayService
{
public:
    explicit PlayService (AudioPluginAudioProcessor& owner) noexcept
        : processor (owner)
    {
    }

    /** The state on-screen keyboards and pads play into. [[ any_thread ]] */
    juce::MidiKeyboardState& keyboardState() noexcept;

    /** The output the analysers read: the audio thread writes it, readers copy without a lock.
        [[ any_thread ]] */
    const AudioTap& audioTap() const noexcept;

    /** The sounding notes, ascending. [[ any_thread ]] */
    std::vector<int> activeNotes() const;

    /** Notes released by panics so far; a panic's count is the difference. [[ any_thread ]] */
    int notesReleased() const noexcept;

    /** Blocks the audio callback has run; the frame loop's watchdog compares it. [[ any_thread ]] */
    int blocksProcessed() const noexcept;

    /** Times the processor was prepared for a device starting; the watchdog gives each start a
        fresh wait for its first callback. [[ any_thread ]] */
    int deviceStarts() const noexcept;

    /** Asks the next block to release every note, the MIDI file's included. [[ any_thread ]] */
    void panic() noexcept;

    /** The sustain switch: the word the audio thread reads at each block. Saves nothing itself:
        the session state carries it, so the stored revision moves. [[ any_thread ]] */
    void setSustain (bool on) noexcept;

    /** The switch as the audio thread reads it at its next block. [[ any_thread ]] */
    bool sustain() const noexcept;

    float synthVolume() const noexcept;
    void setSynthVolume (float gain) noexcept;

    /** The built-in instruments that can be chosen: the synth and the packs present. */
    std::vector<InternalInstrument> availableInstruments() const;

    /** Makes the sampled instrument follow the chosen built-in instrument. */
    void applyInternalInstrument();

    /** Called on the message thread when a built-in pack finished loading (ok false: it failed
        and the synth stands in); empty stops it. */
    void setInstrumentLoaded (std::function<void (const juce::String& id, bool ok)> onLoaded);

    /** True while a built-in pack is queued or loading. [[ any_thread ]] */
    bool instrumentLoading() const noexcept;

    //==============================================================================
    // The notes as the audio thread last published them, one block old at most. [[ any_thread ]]

    /** Fills notes with the sounding notes (held or under the pedal), ascending; notes keeps its
        storage. */
    void soundingNotes (std::vector<int>& notes) const;
    /** Fills notes with the keys physically down, ascending; notes keeps its storage. */
    void heldKeys (std::vector<int>& notes) const;
    /** Reads the sounding notes, the keys held and the pedal of one block together, and marks
        them as the ones the window shows next, so a video take places the pictures of them where
        they are in the sound. [[ message_thread ]] */
    void takeMusicState (std::vector<int>& sounding, std::vector<int>& held, bool& pedal) noexcept;
    bool pedalDown() const noexcept;
    int heldCount() const noexcept;
    /** Note-ons played so far; a change means someone plays. */
    int notesPlayed() const noexcept;
    int pitchBend() const noexcept;
    int modWheel() const noexcept;
    /** The last velocity of note (0 to 127). */
    int velocityOf (int note) const noexcept;

    //==============================================================================
    /** The metronome's tempo and meter as a take stamps them. */
    struct Meter
    {
        double bpm = 120.0;
        int numerator = 4;
        int denominator = 4;
    };
    Meter meter() const noexcept;

    /** Starts or stops the metronome; started, it counts afresh from a downbeat. [[ any_thread ]] */
    void toggleMetronome() noexcept;

    /** The one metronome, for the bars and widgets that show and edit it: its controls are the
        words the audio thread reads at its next block, and the session keeps them. */
    Metronome& metronome() noexcept;

    //==============================================================================
    /** The hardware MIDI output's device name; empty when none is open. */
    juce::String midiOutName() const;
    /** Opens the hardware MIDI output by identifier, or by name when the identifier changed. */
    void openMidiOut (const juce::String& identifier, const juce::String& name);

private:
    AudioPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayService)
};
