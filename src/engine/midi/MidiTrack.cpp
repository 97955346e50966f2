/*
 * Publishes one stream's notes through an atomic per entry and a generation counter that grows
 * after the entries are written, so a reader that sees the new count also finds the new values.
 */
#include "engine/midi/MidiTrack.h"

MidiTrack::MidiTrack (juce::String idToUse, juce::String nameToUse)
    : id (std::move (idToUse))
    , name (std::move (nameToUse))
{
    for (auto* notes : { &velocity, &held })
        for (auto& entry : *notes)
            entry.store (0, std::memory_order_relaxed);

    // Empty text rather than null, because getStyle() dereferences the pointer without a test.
    style.store (std::make_shared<const juce::String>());
}

void MidiTrack::setNote (int note, juce::uint8 newVelocity, bool isHeld)
{
    if (! juce::isPositiveAndBelow (note, 128))
        return;

    const auto n = (size_t) note;
    const auto newVelocityClamped = juce::jmin (newVelocity, (juce::uint8) 127);
    const juce::uint8 newHeld = isHeld ? 1 : 0;
    const auto oldVelocity = velocity[n].exchange (newVelocityClamped);
    const auto oldHeld = held[n].exchange (newHeld);

    if (oldVelocity != newVelocityClamped || oldHeld != newHeld)
        generation.fetch_add (1);
}

void MidiTrack::clearNotes()
{
    bool changed = false;

    for (size_t n = 0; n < 128; ++n)
    {
        // The exchange stands left of the ||, so it runs even once changed is true; swapped round,
        // later notes would be skipped.
        changed = velocity[n].exchange (0) != 0 || changed;
        changed = held[n].exchange (0) != 0 || changed;
    }

    if (changed)
        generation.fetch_add (1);
}

void MidiTrack::setStyle (const juce::String& text)
{
    style.store (std::make_shared<const juce::String> (text));
}

juce::String MidiTrack::getStyle() const
{
    return *style.load();
}
