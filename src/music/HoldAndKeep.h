#pragma once

#include "BassKeep.h"
#include "ChordHold.h"
#include "MusicState.h"

/** Bass keep and chord hold for one owner of a note stream (the main window for the main input, a
    widget with its own MIDI source), run each frame in the order they rely on: bass keep first,
    its end lets the latch take the next notes at once, then the latch.

    After update() the owner builds the state its receivers need: heldState() for one that chord
    hold applies to (see holdApplies()), liveState() for the others. [[ message_thread ]] */
class HoldAndKeep
{
public:
    struct Changes
    {
        bool held = false; // heldState() would differ from the last frame's
        bool live = false; // liveState() would differ from the last frame's
    };

    /** One frame with the live notes and held keys (both ascending) at a monotonic time, under
        the hold and keep options in force. */
    Changes update (const std::vector<int>& liveNotes, const std::vector<int>& liveHeld, double nowMs, const HoldOptions& options);

    /** The state from the latch's shown notes with the hold and keep flags, read with the user's
        chord definitions. */
    void heldState (MusicState& state, std::uint32_t stamp, std::span<const ChordDefinition> userDefinitions) const;
    MusicState heldState (std::uint32_t stamp, std::span<const ChordDefinition> userDefinitions) const;

    /** The state from the live notes (with the kept bass) and the keep flag. */
    void liveState (MusicState& state, std::uint32_t stamp, std::span<const ChordDefinition> userDefinitions) const;
    MusicState liveState (std::uint32_t stamp, std::span<const ChordDefinition> userDefinitions) const;

    bool bassKept() const { return kept; }

    /** The live notes with the kept bass, and the held keys, as of the last update. */
    const std::vector<int>& currentNotes() const { return notes; }
    const std::vector<int>& currentHeld() const { return held; }

    /** Whether chord hold applies to a receiver: one that follows chord hold and is a chord-label
        widget, or any that follows it while the options do not limit hold to labels. */
    enum class Follows
    {
        no,
        yes
    };
    enum class IsChordLabel
    {
        no,
        yes
    };
    static bool holdApplies (Follows followsChordHold, IsChordLabel isChordLabel, const HoldOptions& options);

    ChordHold::Latch latch;
    BassKeep::Keeper keeper;

private:
    std::vector<int> notes; // live notes with the kept bass
    std::vector<int> held;
    std::vector<int> lastNotes; // the previous frame's, to tell what changed
    std::vector<int> lastHeld;
    bool kept = false;
};
