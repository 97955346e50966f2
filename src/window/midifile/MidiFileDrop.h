#pragma once

#include <juce_core/juce_core.h>

/** Which dragged paths the main window takes: those ending in ".mid" or ".midi" in any case; of
    a dropped list only the first such path is loaded. [[ any_thread ]] */
struct MidiFileDrop
{
    static bool qualifies (const juce::String& path);

    /** Whether any path qualifies (false for none). */
    static bool anyQualifies (const juce::StringArray& paths);

    /** The first qualifying path in list order, or an empty string. */
    static juce::String firstMidiFile (const juce::StringArray& paths);
};
