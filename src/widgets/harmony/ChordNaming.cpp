/*
 * Writes a reading's symbol: a non-chord gives empty text, and style 0 in key 0 skips the renaming
 * call.
 */
#include "ChordNaming.h"

#include "music/ChordDetector.h"
#include "music/NoteNames.h"

namespace ChordNaming
{
juce::String symbolFor (const ChordResult& reading, int style, int keyIndex)
{
    if (! reading.isChord())
        return {};

    if (style == 0 && keyIndex == 0)
        return reading.name();

    return ChordDetector::nameInKey (reading, style, keyIndex);
}
} // namespace ChordNaming
