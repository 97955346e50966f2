/*
 * Keeps one constant table of widget types and answers lookups by id from it. all() owns the
 * table, find() scans it and hands out a pointer into it, and titleOf() builds on find(), falling
 * back to the id it was given.
 */
#include "canvas/VizCatalog.h"

namespace VizCatalog
{
const std::vector<Info>& all()
{
    // Each row reads id, title, default width and height, then minimum width and height:
    // "spectrum" has a default of 6 by 3 cells and a minimum of 3 by 2.
    static const std::vector<Info> entries {
        { "keyboard", "Keyboard", 12, 1, 4, 1 },
        { "pianoRoll", "Piano Roll", 12, 3, 4, 1 },
        { "chordName", "Chord Name", 4, 2, 2, 1 },
        { "circleOfFifths", "Circle of Fifths", 4, 4, 2, 2 },
        { "notePills", "Now Playing", 6, 1, 2, 1 },
        { "chromaticStrip", "Chromatic Strip", 4, 1, 2, 1 },
        { "keyBadge", "Key Badge", 2, 1, 1, 1 },
        { "musicStaff", "Staff", 6, 4, 2, 1 },
        { "padGrid", "Pad Grid", 4, 4, 2, 2 },
        { "metronome", "Metronome", 5, 1, 1, 1 },
        { "beatBar", "Beat Bar", 5, 1, 1, 1 },
        { "spectrum", "Spectrum", 6, 3, 3, 2 },
        { "spectrogram", "Spectrogram", 8, 4, 4, 2 },
        { "oscilloscope", "Oscilloscope", 6, 3, 3, 2 },
        { "waveform", "Waveform", 8, 2, 4, 1 },
        { "vuMeter", "VU Meter", 2, 4, 1, 2 },
        { "loudness", "Loudness", 3, 3, 2, 2 },
        { "stereometer", "Stereometer", 4, 4, 2, 2 },
        { "camera", "Camera", 4, 3, 2, 2 },
    };
    return entries;
}

const Info* find (const juce::String& id)
{
    for (const auto& entry : all())
        if (entry.id == id)
            return &entry;

    return nullptr;
}

juce::String titleOf (const juce::String& id)
{
    const auto* entry = find (id);
    return entry != nullptr ? entry->title : id;
}
} // namespace VizCatalog
