#pragma once

#include "engine/midi/MidiTrack.h"

#include <vector>

/** The registry of note streams: a process-wide list built on first use and valid until exit.
    It holds one stream, the lesson partner's ("track:student", "Lesson partner"); streams are
    never added or removed while the program runs. [[ any_thread ]]
*/
class MidiTracks
{
public:
    static constexpr const char* kStudentTrackId = "track:student";
    static constexpr const char* kTrackIdPrefix = "track:";

    /** The list, in order; the first entry is the lesson partner's stream. */
    static const std::vector<MidiTrack*>& all();

    /** The stream whose id equals `id` exactly, or null. */
    static MidiTrack* find (const juce::String& id);

    MidiTracks() = delete;
};
