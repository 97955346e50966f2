/*
 * Keeps the last chord on display after its keys are let go. Each update compares the live notes
 * with the shown copy and returns whether to rebuild; with holding enabled, updateHeld chooses
 * between keeping the shown notes, waiting out a partial release and taking the live notes through
 * show.
 */
#include "ChordHold.h"

#include <algorithm>

namespace ChordHold
{
bool Latch::show (const std::vector<int>& liveNotes, const std::vector<int>& liveHeld)
{
    const bool changed = shownNotes != liveNotes || shownHeld != liveHeld;
    shownNotes = liveNotes; // assignment reuses the vectors' storage
    shownHeld = liveHeld;
    return changed;
}

bool Latch::update (const std::vector<int>& liveNotes, const std::vector<int>& liveHeld, double nowMs, const HoldOptions& options)
{
    const bool scopeChanged = options.labelOnly != lastLabelOnly || options.fadeHeld != lastFadeHeld;
    lastLabelOnly = options.labelOnly;
    lastFadeHeld = options.fadeHeld;
    const bool enabled = options.holdLastChord;

    bool rebuild = false;
    if (resetPending || enabled != lastEnabled)
    {
        resetPending = false;
        lastEnabled = enabled;
        show (liveNotes, liveHeld);
        holding = false;
        pending = false;
        rebuild = true;
    }
    else if (! enabled)
    {
        rebuild = show (liveNotes, liveHeld);
    }
    else
    {
        rebuild = updateHeld (liveNotes, liveHeld, nowMs);
    }

    latched = shownNotes != liveNotes;

    // A change of labelOnly or fadeHeld alone asks for a rebuild only while holding is enabled.
    if (! rebuild && scopeChanged)
        return enabled;

    return rebuild;
}

bool Latch::updateHeld (const std::vector<int>& liveNotes, const std::vector<int>& liveHeld, double nowMs)
{
    const auto adopt = [&]
    {
        const bool changed = show (liveNotes, liveHeld);
        pending = false;
        holding = false;
        return changed;
    };

    if (liveNotes.empty())
    {
        pending = false;
        acceptNext = false;
        holding = ! shownNotes.empty();
        return false;
    }

    if (acceptNext)
    {
        acceptNext = false;
        return adopt();
    }

    // std::includes needs both lists in ascending order. Going from 60, 64, 67 to 60, 64 waits,
    // while 60, 65 is taken at once, as is a subset played after a full release has set holding.
    const bool partialRelease = ! holding && ! shownNotes.empty() && liveNotes.size() < shownNotes.size()
                                && std::includes (shownNotes.begin(), shownNotes.end(), liveNotes.begin(), liveNotes.end());
    if (! partialRelease)
        return adopt();

    // Each different remainder restarts the wait; if all keys go up before it ends, the full chord
    // stays shown.
    if (! pending || pendingNotes != liveNotes)
    {
        pending = true;
        pendingNotes = liveNotes;
        pendingSince = nowMs;
        return false;
    }

    if (nowMs - pendingSince < kPartialReleaseMs)
        return false;

    return adopt();
}
} // namespace ChordHold
