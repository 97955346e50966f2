#pragma once

#include "engine/midi/MidiBytes.h"
#include "engine/midi/MidiTrack.h"
#include "engine/midi/NoteState.h"

#include <array>

/** The lesson partner's notes on the local instrument. Each block, the notes the partner's track
    started or ended since the last block become note-ons and note-offs; a note the partner lets
    go while the same key is held here waits for the local release, since its note-off would cut
    the local note. Not hearing the partner ends every note it started.

    The audio callback owns one and calls update once per block; the track is written by the
    lesson client and outlives this object.
*/
class PartnerNotes
{
public:
    explicit PartnerNotes (MidiTrack& partnerTrack)
        : partner (partnerTrack)
    {
    }

    /** The track the partner's notes come from. */
    MidiTrack& track() const noexcept { return partner; }

    /** Forgets what was sounding, without sending anything. [[ message_thread ]], audio stopped. */
    void reset() noexcept;

    /** True while a partner note sounds or waits for its note-off: the callback must keep
        calling update even when the partner is no longer heard. [[ audio_thread ]] */
    bool isActive() const noexcept { return active; }

    /** True when the partner's note-off of `note` waits for the local key to be let go. */
    bool isPendingOff (int note) const noexcept { return pendingOff[(size_t) note]; }

    /** One block: calls emit (status, note, velocity) for each change, note-offs as 0x80 with
        velocity 0. heldHere holds the keys held locally. [[ audio_thread ]] */
    template <typename Emit>
    void update (bool hearing, const NoteState::Mask& heldHere, Emit&& emit);

private:
    static bool maskHas (const NoteState::Mask& mask, int note) noexcept
    {
        return ((mask[(size_t) (note >> 6)].load (std::memory_order_relaxed) >> (note & 63)) & 1u) != 0;
    }

    MidiTrack& partner;
    std::array<bool, 128> sounding {};
    std::array<bool, 128> pendingOff {};
    bool active = false;
};

template <typename Emit>
void PartnerNotes::update (bool hearing, const NoteState::Mask& heldHere, Emit&& emit)
{
    bool anyActive = false;

    for (int k = 0; k < 128; ++k)
    {
        const auto index = (size_t) k;
        const int velocity = hearing ? partner.velocity[index].load (std::memory_order_relaxed) : 0;
        const bool heldLocally = maskHas (heldHere, k);

        if (sounding[index] == (velocity > 0))
        {
            if (pendingOff[index] && ! heldLocally)
            {
                emit ((juce::uint8) MidiBytes::kNoteOff, k, 0);
                pendingOff[index] = false;
            }
        }
        else if (velocity == 0)
        {
            // The partner let go; while the key is held here its note-off would cut the local note.
            if (heldLocally)
                pendingOff[index] = true;
            else
                emit ((juce::uint8) MidiBytes::kNoteOff, k, 0);

            sounding[index] = false;
        }
        else
        {
            emit ((juce::uint8) MidiBytes::kNoteOn, k, std::min (velocity, 127));
            pendingOff[index] = false;
            sounding[index] = true;
        }

        anyActive = anyActive || velocity > 0 || pendingOff[index];
    }

    active = anyActive;
}
