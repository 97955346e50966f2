/*
 * Clears the note bookkeeping that update compares against, emitting no note-offs.
 */
#include "engine/midi/PartnerNotes.h"

void PartnerNotes::reset() noexcept
{
    sounding.fill (false);
    pendingOff.fill (false);
    active = false;
}
