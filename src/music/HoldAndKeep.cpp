/*
 * Runs bass keep and then chord hold over one note stream, and builds music states from the
 * outcome. update() must come first in a frame: heldState() reads the notes the latch shows,
 * liveState() the notes as they stood before the latch.
 */
#include "HoldAndKeep.h"

HoldAndKeep::Changes HoldAndKeep::update (const std::vector<int>& liveNotes, const std::vector<int>& liveHeld, double nowMs, const HoldOptions& options)
{
    // Swapping saves the previous frame before it is overwritten and lets the assignments below
    // reuse the older vectors' storage.
    lastNotes.swap (notes);
    lastHeld.swap (held);
    notes = liveNotes;
    held = liveHeld;

    const bool wasKept = kept;
    kept = keeper.apply (notes, held, nowMs, options);

    // When keeping ends the latch must not treat the chord without its bass as a partial release.
    if (wasKept && ! kept)
        latch.acceptNext = true;

    Changes changes;
    // latch.update() must stay the left operand: after the "||" it would be skipped on frames
    // where kept changed.
    changes.held = latch.update (notes, held, nowMs, options) || kept != wasKept;
    changes.live = notes != lastNotes || held != lastHeld || kept != wasKept;
    return changes;
}

void HoldAndKeep::heldState (MusicState& state, std::uint32_t stamp, std::span<const ChordDefinition> userDefinitions) const
{
    makeMusicState (state, latch.shownNotes, latch.shownHeld, stamp, userDefinitions);
    // The flags go in after makeMusicState(), which resets them.
    state.chordHeld = latch.holding;
    state.chordLatched = latch.latched;
    state.bassKept = kept;
}

MusicState HoldAndKeep::heldState (std::uint32_t stamp, std::span<const ChordDefinition> userDefinitions) const
{
    MusicState state;
    heldState (state, stamp, userDefinitions);
    return state;
}

void HoldAndKeep::liveState (MusicState& state, std::uint32_t stamp, std::span<const ChordDefinition> userDefinitions) const
{
    makeMusicState (state, notes, held, stamp, userDefinitions);
    state.bassKept = kept;
}

MusicState HoldAndKeep::liveState (std::uint32_t stamp, std::span<const ChordDefinition> userDefinitions) const
{
    MusicState state;
    liveState (state, stamp, userDefinitions);
    return state;
}

bool HoldAndKeep::holdApplies (Follows followsChordHold, IsChordLabel isChordLabel, const HoldOptions& options)
{
    return followsChordHold == Follows::yes && (isChordLabel == IsChordLabel::yes || ! options.labelOnly);
}
