#pragma once

#include "music/ChordResult.h"

/** How the harmony widgets write a chord reading for the player: the chord symbol in a naming
    style and key. Shared so that every widget
    showing the same chord shows the same text. [[ message_thread ]] */
namespace ChordNaming
{
/** The reading as a chord symbol: empty when it is not a chord; its own `name` when both the
    style and the key index are 0 (the detector already named it that way, no renaming needed);
    else rebuilt from root, suffix and bass for the style and key. */
juce::String symbolFor (const ChordResult& reading, int style, int keyIndex);
} // namespace ChordNaming
