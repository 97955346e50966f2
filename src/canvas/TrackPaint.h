#pragma once

#include "look/paint/AccentPaint.h"

#include <juce_core/juce_core.h>

#include <memory>

class MidiTrack;

/** A track's colour as paint, for the widgets that draw its notes. The track keeps only its style
    text; this parses it again only when the track holds a new text, so a paint pass that asks
    per key costs a pointer compare. A text that gives no paint (empty or unreadable) paints in
    the track's default colour. [[ message_thread ]] */
class TrackPaint
{
public:
    /** The paint of the track's current style text. The reference stays valid until the next call. */
    const AccentPaint& of (const MidiTrack& track);

    /** The paint a style text gives. */
    static AccentPaint parse (const juce::String& style);

private:
    const MidiTrack* parsedTrack = nullptr;
    std::shared_ptr<const juce::String> parsedStyle;
    AccentPaint paint;
};
