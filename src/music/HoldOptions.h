#pragma once

/** How chord hold and bass keep behave, as the user set them. The owner of a note stream passes
    it to every update, so two owners (two windows, a test) can differ. */
struct HoldOptions
{
    bool holdLastChord = false; // hold the last chord after release
    bool labelOnly = false;     // hold applies only to chord-label widgets
    bool fadeHeld = false;      // keyboards fade the keys of a held chord
    bool keepBassNote = false;  // bass keep; effective only while holdLastChord is set
};
