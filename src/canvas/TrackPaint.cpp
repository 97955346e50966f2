#include "canvas/TrackPaint.h"

#include "engine/midi/MidiTrack.h"

const AccentPaint& TrackPaint::of (const MidiTrack& track)
{
    // The track replaces its text whole, so a new text is a new pointer.
    auto style = track.style.load();
    if (&track != parsedTrack || style != parsedStyle)
    {
        paint = parse (style != nullptr ? *style : juce::String());
        parsedTrack = &track;
        parsedStyle = std::move (style);
    }

    return paint;
}

AccentPaint TrackPaint::parse (const juce::String& style)
{
    return AccentPaint::fromString (style, AccentPaint { MidiTrack::kDefaultColour, {} });
}
