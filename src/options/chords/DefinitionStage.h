#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** Where the making of one chord definition stands: idle, listening for a chord, holding the chord
    it caught, or labelling in the editor. It keeps the caught notes and the id of the definition
    being edited, and reports through `onCaptureActive` whenever the window's chord capture must be
    armed (entering listening) or disarmed (leaving listening or a caught chord for idle or the
    editor), so the capture never stays armed behind the editor. Lives as long as the options
    panel; closing the options or turning the page keeps the stage. [[ message_thread ]]
*/
class DefinitionStage
{
public:
    enum class Mode
    {
        idle = 0,
        listening = 1,
        captured = 2,
        editing = 3
    };

    std::function<void (bool armed)> onCaptureActive; // called only when set

    Mode mode() const noexcept { return current; }
    const std::vector<int>& notes() const noexcept { return captured; }
    const juce::String& editingId() const noexcept { return editedId; }

    /** "Add definition": listens for a new definition; notes and id are cleared. */
    void addDefinition();
    /** "Cancel" on the listening or caught card: back to idle, notes and id cleared. */
    void cancelListening();
    /** "Recapture" and the editor's recapture: listens again, keeping the id being edited. */
    void recapture();
    /** A chord from the window: kept only while listening. Returns whether it was kept. */
    bool take (const std::vector<int>& notes);
    /** "Add label": from a caught chord to the editor. */
    void addLabel();
    /** "Edit" on a list row: the editor opens on a stored definition and its notes. */
    void editExisting (const juce::String& id, std::vector<int> notes);
    /** The editor's "Cancel": idle, id cleared, the notes kept. */
    void cancelLabelling();
    /** The editor's "Save": idle, id cleared. */
    void saved();

    /** The notes a stored definition is edited with: 48 + i for each bit i of its 12-bit mask, in
        ascending order; the single note 48 for an empty mask. */
    static std::vector<int> notesForMask (std::uint16_t mask);

private:
    static bool armed (Mode m) noexcept { return m == Mode::listening || m == Mode::captured; }
    void moveTo (Mode next);

    Mode current = Mode::idle;
    std::vector<int> captured;
    juce::String editedId;
};
