#include "HoldAndKeep.h"

HoldAndKeep::Changes HoldAndKeep::update (const std::vector<int>& liveNotes, const std::vector<int>& liveHeld, double nowMs)
{
    lastNotes.swap (notes);
    lastHeld.swap (held);
    notes = liveNotes;
    held = liveHeld;

    const bool wasKept = kept;
    kept = keeper.apply (notes, held, nowMs);

    // When keeping ends the latch must not treat the chord without its bass as a partial release.
    if (wasKept && ! kept)
        latch.acceptNext = true;

    Changes changes;
    changes.held = latch.update (notes, held, nowMs) || kept != wasKept;
    changes.live = notes != lastNotes || held != lastHeld || kept != wasKept;
    return changes;
}

void HoldAndKeep::heldState (MusicState& state, std::uint32_t stamp) const
{
    makeMusicState (state, latch.shownNotes, latch.shownHeld, stamp);
    state.chordHeld = latch.holding;
    state.chordLatched = latch.latched;
    state.bassKept = kept;
}

MusicState HoldAndKeep::heldState (std::uint32_t stamp) const
{
    MusicState state;
    heldState (state, stamp);
    return state;
}

void HoldAndKeep::liveState (MusicState& state, std::uint32_t stamp) const
{
    makeMusicState (state, notes, held, stamp);
    state.bassKept = kept;
}

MusicState HoldAndKeep::liveState (std::uint32_t stamp) const
{
    MusicState state;
    liveState (state, stamp);
    return state;
}

bool HoldAndKeep::holdApplies (Follows followsChordHold, IsChordLabel isChordLabel)
{
    return followsChordHold == Follows::yes && (isChordLabel == IsChordLabel::yes || ! ChordHold::gLabelOnly);
}
