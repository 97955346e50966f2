#pragma once

#include <juce_core/juce_core.h>

/** The 24 keys the user can choose, and how a staff spells a MIDI note in one of them.
    A key index anywhere in the application (settings, layouts, session state) is a row of keys().
    [[ message_thread ]] */
namespace StaffNotation
{
struct Key
{
    juce::String name; // short name: "C", "F#", "Bbm"
    int tonic = 0;     // pitch class 0..11
    int mode = 0;      // 0 major, 1 minor
    int fifths = 0;    // key signature: sharps when positive, flats when negative
};

/** A note as written: letter 0..6 for C..B, accidental -1 flat / 0 natural / +1 sharp, the octave it
    is written in (MIDI 60 is in octave 4), and the sign to draw: -2 when the key signature already
    gives the letter this accidental, otherwise the accidental itself (0 asks for a natural sign). */
struct Spelled
{
    int letter = 0;
    int accidental = 0;
    int octave = 0;
    int shownAccidental = 0;
};

constexpr int kNumKeys = 24;
constexpr int kNumLetters = 7;

/** 12 major keys by tonic, then 12 minor keys; built on first use, kept until exit. */
const std::vector<Key>& keys();

/** Any int as a key index: negative gives 0, past the end gives 23. */
constexpr int clampKey (int keyIndex) { return std::clamp (keyIndex, 0, kNumKeys - 1); }

/** keys()[clampKey (keyIndex)]. */
const Key& key (int keyIndex);

/** The natural pitch class of a letter 0..6 (C 0, D 2, E 4, F 5, G 7, A 9, B 11). */
int letterPitchClass (int letter);

/** The accidental the key signature gives a letter 0..6 (-1, 0 or +1). */
int signatureAccidental (int fifths, int letter);

/** Spells a MIDI note the way a staff in `key` would write it. */
Spelled spell (int midiNote, const Key& key);
} // namespace StaffNotation
