#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

/** One named note stream, such as the lesson partner's notes. Another part of the program writes
    it (the lesson client, on the message thread); widgets, the main window and the audio
    callback read it without a lock: readers compare `generation` with the value they saw last
    and copy the notes only when it differs.
*/
class MidiTrack
{
public:
    static constexpr juce::uint32 kDefaultColour = 0xffff5b5b;

    MidiTrack (juce::String idToUse, juce::String nameToUse);

    /** Sets one note: each entry changes by an atomic exchange, then `generation` grows, only
        when something changed. Notes outside 0..127 are ignored. [[ message_thread ]] */
    void setNote (int note, juce::uint8 newVelocity, bool isHeld);

    /** Silences every note (one `generation` step when anything changed). [[ message_thread ]] */
    void clearNotes();

    /** The stream's colour as paint text; an empty text means the application's accent. The
        engine only carries the text: the widgets that draw the notes parse it.
        [[ message_thread ]] */
    void setStyle (const juce::String& text);

    /** The style text last set (a copy; safe on any thread). */
    juce::String getStyle() const;

    const juce::String id;
    const juce::String name;

    /** Sounding velocity of each note, 0 when silent. */
    std::array<std::atomic<juce::uint8>, 128> velocity;

    /** Bit 0 set while the note's key is held (a note can sound without being held). */
    std::array<std::atomic<juce::uint8>, 128> held;

    std::atomic<juce::uint32> generation { 0 };

    /** The stream's source is connected (set and cleared by the lesson client). */
    std::atomic<bool> active { false };

    /** Paint text of the stream's colour, replaced whole by an atomic exchange. */
    std::atomic<std::shared_ptr<const juce::String>> style;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTrack)
};
