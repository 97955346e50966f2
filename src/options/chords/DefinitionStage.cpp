/*
 * Moves one chord definition between its modes. Handlers that change the notes or the id do so
 * before calling `moveTo`, which sets the mode before it calls the hook. A hook that reads the
 * stage therefore finds it complete.
 */
#include "options/chords/DefinitionStage.h"

namespace
{
constexpr int kEditBaseNote = 48; // C3: stored shapes are shown from here
} // namespace

void DefinitionStage::moveTo (Mode next)
{
    const bool wasArmed = armed (current);
    current = next;
    if (! onCaptureActive)
        return;
    // Listening arms even from a caught chord, which is armed already; listening to captured calls
    // nothing, and captured to editing disarms.
    if (next == Mode::listening)
        onCaptureActive (true);
    else if (wasArmed && ! armed (next))
        onCaptureActive (false);
}

void DefinitionStage::addDefinition()
{
    captured.clear();
    editedId.clear();
    moveTo (Mode::listening);
}

void DefinitionStage::cancelListening()
{
    captured.clear();
    editedId.clear();
    moveTo (Mode::idle);
}

void DefinitionStage::recapture()
{
    captured.clear();
    moveTo (Mode::listening);
}

bool DefinitionStage::take (const std::vector<int>& notes)
{
    if (current != Mode::listening)
        return false;
    captured = notes;
    moveTo (Mode::captured);
    return true;
}

void DefinitionStage::addLabel()
{
    moveTo (Mode::editing);
}

void DefinitionStage::editExisting (const juce::String& id, std::vector<int> notes)
{
    editedId = id;
    captured = std::move (notes);
    moveTo (Mode::editing);
}

void DefinitionStage::cancelLabelling()
{
    editedId.clear();
    moveTo (Mode::idle);
}

void DefinitionStage::saved()
{
    editedId.clear();
    moveTo (Mode::idle);
}

std::vector<int> DefinitionStage::notesForMask (std::uint16_t mask)
{
    // Mask 0x91 has bits 0, 4 and 7 set and gives 48, 52, 55.
    std::vector<int> notes;
    for (int i = 0; i < 12; ++i)
        if ((mask >> i) & 1)
            notes.push_back (kEditBaseNote + i);
    if (notes.empty())
        notes.push_back (kEditBaseNote);
    return notes;
}
