#pragma once

#include "music/ChordDefinition.h"
#include "music/HoldOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** What widgets read to show the music the way the user set the window up: the frame pacing and
    the chord-display values (note-name style, chord hold and bass keep, the user's chord
    definitions).

    The main window owns one and updates it when settings change; the canvas hands it down to its
    widgets and their pop-outs, as JUCE hands down a LookAndFeel, so two canvases in one process
    can each follow their own. [[ message_thread ]] */
class LookContext
{
public:
    /** The chord-display values. `definitions` is never null: an immutable snapshot, replaced
        whole, so a reader may keep the pointer while the window installs a new list. */
    struct ChordDisplay
    {
        int noteNameStyle = 0; // NoteNames style, 0..2
        HoldOptions hold;
        std::shared_ptr<const std::vector<ChordDefinition>> definitions;
    };

    /** How a frame counts for animation: its measured time, or one sixtieth of a second whatever
        the display does (frames then come from the timer alone). */
    enum class FramePace
    {
        measured,
        fixedStep
    };

    LookContext();

    FramePace framePace() const noexcept { return pace; }
    void setFramePace (FramePace newPace) { pace = newPace; }

    const ChordDisplay& chordDisplay() const noexcept { return chord; }

    /** The application's note-name style, clamped to 0..2; widgets with a style of their own
        keep it. */
    void setNoteNameStyle (int style);
    void setHoldOptions (const HoldOptions& options);

    /** Installs a new snapshot of the list, each entry brought to canonical form. */
    void setChordDefinitions (std::vector<ChordDefinition> definitions);

    /** A component that hands a context down to everything inside it (the canvas, a pop-out
        window). */
    class Provider
    {
    public:
        virtual ~Provider() = default;
        virtual const LookContext& lookContext() const = 0;
    };

    /** The context of the nearest provider up the component's parent chain, the component
        included; the defaults when there is none (a widget not placed on a canvas yet). */
    static const LookContext& of (const juce::Component& component);

    /** The values before the user set anything: never changes. */
    static const LookContext& defaults();

private:
    FramePace pace = FramePace::measured;
    ChordDisplay chord;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookContext)
};
