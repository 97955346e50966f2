/*
 * Picks MIDI files out of dragged paths by their ending alone, without looking at the disk, so a
 * folder named "a.mid" qualifies too.
 */
#include "window/midifile/MidiFileDrop.h"

bool MidiFileDrop::qualifies (const juce::String& path)
{
    return path.endsWithIgnoreCase (".mid") || path.endsWithIgnoreCase (".midi");
}

bool MidiFileDrop::anyQualifies (const juce::StringArray& paths)
{
    return firstMidiFile (paths).isNotEmpty();
}

juce::String MidiFileDrop::firstMidiFile (const juce::StringArray& paths)
{
    for (const auto& path : paths)
        if (qualifies (path))
            return path;
    return {};
}
