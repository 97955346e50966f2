#pragma once

#include "HoldOptions.h"

#include <cstddef>
#include <vector>

/** Bass keep: a bass note played alone and released is added back to the chord the right hand
    plays right after it, so the chord reads over that bass. Each owner of a note stream keeps one
    Keeper. It works only while chord hold is on too. [[ message_thread ]] */
namespace BassKeep
{
/** Notes arriving this soon after keeping began belong to the kept chord; a lone released bass
    followed by a single note is dropped after this long. */
constexpr double kChordSpreadMs = 150.0;

/** A released lone bass with silence after it is forgotten after this long. */
constexpr double kForgetAfterSilenceMs = 1500.0;

struct Keeper
{
    enum State
    {
        Idle = 0,
        Released = 1, // a lone bass was released and is remembered
        Keeping = 2   // the remembered bass is added to the chord above it
    };

    int state = Idle;
    int keptNote = -1;          // the MIDI note being kept
    double releasedAt = 0.0;    // ms, when the lone bass was released
    double firstNotesAt = 0.0;  // ms, when notes first sounded again after the release
    double keepSince = 0.0;     // ms, when keeping began
    bool sawNotes = false;      // firstNotesAt has been taken
    std::vector<int> prevNotes; // the previous call's notes, before insertion
    std::vector<int> prevHeld;  // the previous call's held keys
    std::size_t peakCount = 0;  // most notes sounding at once since the last silence
    int loneNote = -1;          // a note that sounded alone right after silence

    /** Takes the notes (ascending; may get the kept bass inserted), the held keys and a monotonic
        time; returns true when the kept bass is part of the notes. Keeps nothing unless the
        options keep the bass and hold the last chord. */
    bool apply (std::vector<int>& notes, const std::vector<int>& held, double nowMs, const HoldOptions& options);

private:
    void reset();
};
} // namespace BassKeep
