/*
 * Builds the list of streams once and finds a stream in it by comparing ids one after another.
 */
#include "engine/midi/MidiTracks.h"

#include <memory>

namespace
{
struct Registry
{
    Registry()
    {
        owned.push_back (std::make_unique<MidiTrack> (MidiTracks::kStudentTrackId, "Lesson partner"));

        // These plain pointers stay valid because owned keeps each track on the heap as long as
        // the registry lives.
        for (auto& track : owned)
            tracks.push_back (track.get());
    }

    std::vector<std::unique_ptr<MidiTrack>> owned;
    std::vector<MidiTrack*> tracks;
};
} // namespace

const std::vector<MidiTrack*>& MidiTracks::all()
{
    static Registry registry; // thread-safe first use; destroyed at exit
    return registry.tracks;
}

MidiTrack* MidiTracks::find (const juce::String& id)
{
    for (auto* track : all())
        if (track->id == id)
            return track;

    return nullptr;
}
