/*
 * Follows a stream of note lists and puts a released lone bass back under what is played above it:
 * 36 alone, released, then 60, 64 and 67 gives 36, 60, 64, 67. Each call moves the state on by
 * comparing the notes with the previous call's, then records them, and inserts the kept note last.
 * Time limits take effect only during a call.
 */
#include "BassKeep.h"

#include <algorithm>

namespace BassKeep
{
namespace
{
    bool contains (const std::vector<int>& notes, int note)
    {
        return std::find (notes.begin(), notes.end(), note) != notes.end();
    }

    bool anyAtOrBelow (const std::vector<int>& notes, int note)
    {
        return std::any_of (notes.begin(), notes.end(), [note] (int n)
                            { return n <= note; });
    }
} // namespace

void Keeper::reset()
{
    state = Idle;
    keptNote = -1;
    sawNotes = false;
    peakCount = 0;
    loneNote = -1;
}

bool Keeper::apply (std::vector<int>& notes, const std::vector<int>& held, double nowMs, const HoldOptions& options)
{
    if (! options.keepBassNote || ! options.holdLastChord)
    {
        // The previous notes are still recorded while the feature is off, so a note already
        // sounding when it is switched on does not count as struck after silence.
        reset();
        prevNotes = notes;
        prevHeld = held;
        return false;
    }

    const auto& current = notes; // not modified until the output step below

    if (state == Keeping)
    {
        if (current.empty() || anyAtOrBelow (current, keptNote))
        {
            state = Idle;
        }
        else
        {
            // A chord struck later than the spread of the kept one ends the keeping.
            const bool newNote = prevNotes.empty()
                                 || std::any_of (current.begin(), current.end(), [this] (int n)
                                                 { return ! contains (prevNotes, n); });
            // With keeping begun at 1000 ms, a note added at 1100 joins the chord and one added at
            // 1200 ends the keeping. Releasing notes does not end it.
            if (newNote && nowMs - keepSince > kChordSpreadMs)
                state = Idle;
        }
    }
    else if (state == Released)
    {
        if (current.empty())
        {
            if (nowMs - releasedAt > kForgetAfterSilenceMs)
                state = Idle;
        }
        else
        {
            if (! sawNotes)
            {
                sawNotes = true;
                firstNotesAt = nowMs;
            }

            if (anyAtOrBelow (current, keptNote))
                state = Idle;
            else if (current.size() == 1)
            {
                // A single note may be the first of a chord still being struck, so it gets 150 ms
                // for others to join; until then the bass sounds under it.
                if (nowMs - firstNotesAt > kChordSpreadMs)
                    state = Idle;
            }
            else
            {
                state = Keeping;
                keepSince = nowMs;
            }
        }
    }
    else if (loneNote >= 0 && ! contains (current, loneNote))
    {
        // The lone note was released.
        if (current.empty())
        {
            // Still the count from before this call. If other notes had sounded over the bass, it
            // was part of a chord and is not remembered.
            if (peakCount == 1)
            {
                state = Released;
                keptNote = loneNote;
                releasedAt = nowMs;
                sawNotes = false;
            }
        }
        else if (anyAtOrBelow (current, loneNote))
        {
            loneNote = -1;
        }
        else if (current.size() == 1)
        {
            // Legato into one note above: keep the bass when that note is new or the bass key is up.
            if (! contains (prevNotes, current.front()) || ! contains (prevHeld, loneNote))
            {
                state = Released;
                keptNote = loneNote;
                releasedAt = firstNotesAt = nowMs;
                sawNotes = true;
            }
            loneNote = -1;
        }
        else
        {
            state = Keeping;
            keptNote = loneNote;
            keepSince = nowMs;
            loneNote = -1;
        }
    }

    // Updated only after the state step, which needs the old peak when the notes have just run
    // out.
    peakCount = current.empty() ? 0 : std::max (peakCount, current.size());
    prevHeld = held;
    if (current.empty())
        loneNote = -1;
    else if (prevNotes.empty())
        loneNote = current.size() == 1 ? current.front() : -1;
    // `current` refers to `notes`, so this copy must come before the insertion, or the kept bass
    // would later pass for a played note.
    prevNotes = current;

    if (state == Keeping || (state == Released && ! notes.empty()))
    {
        const auto position = std::lower_bound (notes.begin(), notes.end(), keptNote);
        if (position == notes.end() || *position != keptNote)
            notes.insert (position, keptNote);
        return true;
    }
    return false;
}
} // namespace BassKeep
