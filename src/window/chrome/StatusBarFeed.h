#pragma once

#include <juce_core/juce_core.h>

class MidiFileService;
class PlayService;
class StatusBar;
struct Settings;

/** Keeps the status bar's engine-fed values: the sustain switch, the MIDI light, whether a file
    shows and the seek strip's fill, checked once a frame, and the stored settings it starts
    from. The status bar and the services outlive it. [[ message_thread ]]
*/
class StatusBarFeed
{
public:
    StatusBarFeed (StatusBar& bar, PlayService& play, MidiFileService& midiFile);

    /** Shows the stored settings: the items shown, the note names, the grab length and the
        record format (video shows as audio where takes cannot be video), and the sustain switch. */
    void configure (const Settings& settings, int clipSeconds);

    /** The frame's step: frameUnits is the frame's length in 60 Hz units; relayout when
        something else changed what the bar holds. */
    void update (double frameUnits, bool relayout);

    /** Frame units the MIDI light stays lit after a frame that saw a new note (0.15 s). */
    static constexpr double kMidiFlashUnits = 9.0;

private:
    StatusBar& bar;
    PlayService& play;
    MidiFileService& midiFile;

    int lastPlayedCount = 0;        // the engine's played-notes counter last seen
    double midiActivityUnits = 0.0; // frame units left of the MIDI light's flash
    int scrubFillShown = -1;        // filled width of the seek strip last painted

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBarFeed)
};
