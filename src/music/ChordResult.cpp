/*
 * Builds a reading's name on request; givenName, often empty, also answers for no chord.
 */
#include "ChordResult.h"

#include "ChordDetector.h"
#include "NoteNames.h"

juce::String ChordResult::name() const
{
    if (givenName.isNotEmpty() || ! isChord())
        return givenName;

    return ChordDetector::buildName (root, suffix, bassPitchClass(), NoteNames::kLetters, 0);
}
