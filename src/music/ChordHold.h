#pragma once

#include "HoldOptions.h"

#include <vector>

/** Chord hold: when the player lets go of a chord it stays shown until new notes are played, and
    a chord released note by note does not flicker through its fragments. Each owner of a note
    stream (the main window, a widget with its own MIDI source) keeps one Latch.
    [[ message_thread ]] */
namespace ChordHold
{
/** A partial release younger than this is ignored: the player is letting go of the whole chord. */
constexpr double kPartialReleaseMs = 150.0;

struct Latch
{
    std::vector<int> shownNotes;   // what the owner shows (input to makeMusicState)
    std::vector<int> shownHeld;    // the held keys that go with shownNotes
    bool holding = false;          // everything was released and shownNotes is the held chord
    bool latched = false;          // after the last update, shownNotes differs from the live notes
    bool lastEnabled = false;      // holdLastChord as seen at the last update
    bool resetPending = false;     // set by the owner to show the live notes at the next update
    bool acceptNext = false;       // set by the owner when bass keeping ends
    bool lastLabelOnly = false;    // the scope options as seen at the last update: a change
    bool lastFadeHeld = false;     // makes every latch report once
    std::vector<int> pendingNotes; // a partial release waiting to be accepted
    double pendingSince = 0.0;     // ms, when pendingNotes was first seen
    bool pending = false;

    /** Takes the live notes and held keys (ascending) at a monotonic time, under the options in
        force; returns true when the owner must rebuild its music state from shownNotes and
        shownHeld. */
    bool update (const std::vector<int>& liveNotes, const std::vector<int>& liveHeld, double nowMs, const HoldOptions& options);

private:
    /** The branch of update() that runs while hold is on. */
    bool updateHeld (const std::vector<int>& liveNotes, const std::vector<int>& liveHeld, double nowMs);
    bool show (const std::vector<int>& liveNotes, const std::vector<int>& liveHeld);
};
} // namespace ChordHold
