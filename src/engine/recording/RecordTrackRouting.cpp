/*
 * Turns the track masks of the mixer's source slots into the list of record tracks that the audio
 * callback works from. The merged list is compared with the one in force, and only a difference
 * leads on to the gap between suspend and resume in which list and ring change. A wider ring is
 * allocated before that gap and the old one freed after it, which keeps the pause short. A call
 * during a take leaves only a mark, so rebuild has to be called again afterwards.
 */
#include "engine/recording/RecordTrackRouting.h"

#include "base/TonariumLog.h"
#include "engine/audio/SourceMixer.h"
#include "engine/recording/RecordRing.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <vector>

juce::Array<int> RecordTrackRouting::routedTracks (const SourceMixer& mixer)
{
    int mask = 0;
    // Bit k stands for track k: masks 0b0101 and 0b0010 merge to 0b0111, which gives tracks 0, 1
    // and 2.
    for (int s = 0; s < SourceMixer::kNumSources; ++s)
        mask |= mixer.controls (s).trackMask.load (std::memory_order_relaxed);

    juce::Array<int> tracks;
    for (int k = 0; k < SourceMixer::kNumRecordTracks; ++k)
        if ((mask & (1 << k)) != 0)
            tracks.add (k);

    return tracks;
}

void RecordTrackRouting::rebuild (const SourceMixer& mixer, RecordRing& recordRing, double preparedSampleRate, TakeState take)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The set of recorded tracks never changes under a running take.
    if (take == TakeState::running)
    {
        recordTracksDirty = true;
        return;
    }

    recordTracksDirty = false;

    const auto tracks = routedTracks (mixer);
    const int count = tracks.size();
    const int active = std::max (1, count);

    // With nothing routed T1 alone is recorded, so that is the list to compare and store.
    auto recorded = tracks;
    if (recorded.isEmpty())
        recorded.add (0);

    if (active == activeRecordTrackCount
        && std::equal (recorded.begin(), recorded.end(), activeRecordTracks.begin()))
        return;

    const int channels = 2 * active;
    RecordRing::Storage grown;
    int grownCapacity = 0;

    // The ring grows but never shrinks here: three tracks need 6 channels, and going back to one
    // keeps them. Without a sample rate no capacity can be worked out.
    if (recordRing.numChannels < channels && preparedSampleRate > 0.0)
    {
        grownCapacity = RecordRing::capacityFor (preparedSampleRate, kRingSeconds);
        // Fresh pages that read as zero; the ring's worker maps them, not this thread.
        grown = RecordRing::Storage ((size_t) channels * (size_t) grownCapacity);
    }

    const bool reallocated = grownCapacity > 0;

    if (suspendAudio)
        suspendAudio (true);

    if (reallocated)
        recordRing.install (grown, grownCapacity, channels, preparedSampleRate, RecordRing::Pages::toMap);

    // A channel pair may now belong to another track: with T1 and T3 routed, channels 2 and 3
    // carry T3, so sound from the former routing must not be mixed with it.
    recordRing.restartPosition();
    activeRecordTracks.fill (0);
    std::copy (recorded.begin(), recorded.end(), activeRecordTracks.begin());
    activeRecordTrackCount = active;

    if (suspendAudio)
        suspendAudio (false);

    grown = {}; // the old ring is freed with audio running again

    juce::StringArray names;
    for (int track : tracks)
        names.add ("T" + juce::String (track + 1));

    TonariumLog::write ("Record tracks: " + juce::String (active) + " active ("
                        + (count == 0 ? juce::String ("none routed") : names.joinIntoString (", "))
                        + "), ring " + juce::String (recordRing.numChannels) + " ch"
                        + (reallocated ? " (reallocated)" : ""));
}
