#pragma once

#include <juce_core/juce_core.h>

/** Note and key names in three naming styles: 0 letter names (C, Db), 1 French solfège (Do, Réb),
    2 English solfège (Do, Reb, Ti). Every function clamps the style to 0..2 and the key index to
    0..23 unless it says otherwise. Names come from shared tables, so returning one costs no
    allocation. [[ message_thread ]] */
namespace NoteNames
{
constexpr int kLetters = 0;
constexpr int kFrenchSolfege = 1;
constexpr int kEnglishSolfege = 2;

constexpr int clampStyle (int style) { return std::clamp (style, kLetters, kEnglishSolfege); }

/** The style a widget uses: its own setting when 0 or more (above 2 taken as 2), else the
    application's style (clamped too), which widgets follow unless they have their own. */
int effectiveStyle (int widgetSetting, int appStyle);

/** The name of a written note (letter 0..6, accidental -1..1); "?" for anything out of range. */
juce::String spelledName (int letter, int accidental, int style);

/** A pitch class from the plain sharp table (C# D# F# G# A#) or flat table (Db Eb Gb Ab Bb),
    whatever the key; "?" when pc is not in 0..11. */
juce::String pitchClassName (int pc, int style, bool sharps);

/** A pitch class as the key spells it; "?" when pc is not in 0..11. */
juce::String pitchClassInKey (int pc, int style, int keyIndex);

/** The spelled name followed by its octave number, octaveOfMiddleC being the number notes 60..71
    get (callers pass 4, so that note 60 reads "C4"); empty for a negative note. */
juce::String midiNoteInKey (int midiNote, int octaveOfMiddleC, int style, int keyIndex);

/** The longest name (in characters) the key gives any pitch class; ties go to the higher pitch
    class. For sizing labels. */
juce::String widestNameInKey (int style, int keyIndex);

/** Replaces the leading letter name of a text (a chord symbol or key name, "Bbm7") and its
    accidental by the style's name ("Sibm7"). Style 0, an empty text or a text that does not begin
    with an upper-case A..G comes back unchanged. */
juce::String respellLeadingLetter (const juce::String& text, int style);

/** A key as words: "G minor", "Ré# minor", "Reb major". */
juce::String keyNameSpelledOut (int keyIndex, int style);
} // namespace NoteNames
