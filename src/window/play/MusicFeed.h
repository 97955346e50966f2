#pragma once

#include "music/ChordHold.h"
#include "music/HoldAndKeep.h"
#include "music/MusicState.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

class LessonClient;
class LookContext;
class MidiFileService;
class MidiTrack;
class PlayService;
class PrefsService;
class WidgetCanvas;

/** The last step of every frame: turns the processor's published notes into the music states the
    widgets following the main input show. On the way it hands the held keys to a joined lesson,
    merges the lesson partner's notes, applies bass keep and chord hold, remembers the last chord,
    completes a pending chord capture and records the first detected chord once.

    Idle frames stay cheap: when nothing changed no state is built, no widget is called and
    nothing is allocated. Widgets with their own MIDI source are fed by the canvas instead.
    [[ message_thread ]] */
class MusicFeed
{
public:
    /** Where a chord capture goes: the options panel's chord-definition editor or the chord-label
        dialog. */
    enum class CaptureTarget
    {
        panel = 0,
        dialog = 1
    };

    /** partnerTrack is the lesson partner's stream (outlives the feed); null reads no partner.
        The look context gives the hold options and chord definitions each frame, and outlives
        the feed too. */
    MusicFeed (PlayService& play, MidiFileService& midiFile, PrefsService& prefs, const MidiTrack* partnerTrack, const LookContext& look);

    /** One frame, with its units and the monotonic time in ms. The canvas and the lesson client
        may be null. Returns true when the widgets were given new states. */
    bool run (WidgetCanvas* canvas, LessonClient* lesson, double units, double nowMs);

    /** Arms a capture for the next latched chord of two or more pitch classes. The dialog's
        re-capture also forgets the latch state seen, so a chord still latched counts anew. */
    void armCapture (CaptureTarget target);
    void disarmCapture() { chordCaptureArmed = false; }

    /** A capture completed: the notes of a chord of two or more pitch classes. */
    std::function<void (const std::vector<int>& notes, CaptureTarget target)> onChordCaptured;
    /** While a capture is armed, about 60 times per second of frame time (the options panel
        repaints its capture hint); unset while there is no options window. */
    std::function<void()> onCaptureRepaint;
    /** The number of listening MIDI inputs, for the first-chord usage event. */
    std::function<int()> listeningInputs;

    struct RecentChord
    {
        std::vector<int> notes;
        double ms = 0.0;
    };

    // Bass keep and chord hold of the main input; its latch's shown notes feed the held state.
    HoldAndKeep holdAndKeep;
    // Latches whatever the hold option says: only captures read it.
    ChordHold::Latch captureLatch;
    bool chordCaptureArmed = false;
    int chordCaptureTarget = 0; // 1 = the chord-label dialog, 0 = the options panel
    bool captureWasLatched = false;
    double capturePanelRepaintUnits = 0.0;
    RecentChord recentChord; // the label shortcut uses it for a while
    std::vector<int> lastSounding, lastHeld;
    juce::uint32 lastStamp = 0;
    std::shared_ptr<const std::vector<ChordDefinition>> lastDefinitions; // the list the states were read with
    std::vector<int> lastPartnerNotes;

    MusicState live, held; // the last states handed out

private:
    void readPartner();
    void capture (double units, double nowMs);
    void firstChord();
    void feedWidgets (WidgetCanvas& canvas);

    PlayService& play;
    MidiFileService& midiFile;
    PrefsService& prefs;
    const MidiTrack* partnerTrack;
    const LookContext& look;

    // Scratch kept between frames so that their storage is reused.
    std::vector<int> sounding, keys, partner, partnerKeys, merged;
};
