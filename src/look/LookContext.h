#pragma once

#include "look/Theme.h"
#include "look/paint/SavedGradient.h"
#include "music/ChordDefinition.h"
#include "music/HoldOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** What painters and widgets read to show the music the way the user set the window up: the
    theme, the look values (glow, scale, particles, effects, fonts, gradients), the frame pacing
    and the chord-display values (note-name style, chord hold and bass keep, the user's chord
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

    /** How the window looks beyond its colours. */
    struct Values
    {
        bool glowEnabled = true;
        float glowAmount = 1.0f;
        float uiScale = 1.0f;                 // interface scale factor
        bool particles = true;                // the user's switch: off, no particle flies
        int particleStyle = 0;                // 0 .. Fx::kParticleStyles - 1
        bool gpuEffects = true;               // the user's switch; the device decides whether it runs
        juce::String interfaceFamily;         // empty: the embedded faces
        juce::String widgetFamily;            // empty: the embedded faces
        std::vector<SavedGradient> gradients; // the user's saved list, in stored order
    };

    /** What the canvas shows behind its widgets: the colour it is filled with and, over it, the
        backdrop picture as drawn (the canvas's size times `pictureScale`, clear where it does not
        cover). Widgets pick their ink by what lies behind them. */
    struct Backdrop
    {
        const juce::Component* canvas = nullptr; // what it lies behind; none: nothing is known
        juce::Colour colour;
        juce::Image picture;
        float pictureScale = 1.0f;

        bool operator== (const Backdrop& other) const;
    };

    LookContext();

    const Theme& theme() const noexcept { return palette; }
    void setTheme (const Theme& newTheme)
    {
        palette = newTheme;
        ++changes;
    }

    const Values& values() const noexcept { return source().look; }
    Values& values() noexcept { return look; }

    FramePace framePace() const noexcept { return source().pace; }
    void setFramePace (FramePace newPace) { pace = newPace; }

    const ChordDisplay& chordDisplay() const noexcept { return source().chord; }

    const Backdrop& backdrop() const noexcept { return source().behind; }
    /** A new backdrop; the same one again changes nothing. */
    void setBackdrop (const Backdrop& newBackdrop);
    /** Grows with every new theme or backdrop: what was worked out from them is stale. */
    juce::uint32 generation() const noexcept { return changes; }
    /** The opaque colour the backdrop shows, on average, behind `area` of its canvas. */
    juce::Colour backdropBehind (juce::Rectangle<int> area) const;

    /** Makes this a view of `base`: its values, fonts, pace, chord display and backdrop, with a
        palette of its own. `base` must outlive the view. */
    void viewOf (const LookContext& base, const Theme& ownPalette);

    /** Interface text: the user's interface family, else the embedded sans or mono face. */
    juce::Font uiFont (float size, int weight) const;
    juce::Font uiMonoFont (float size, int weight) const;

    /** Widget text: the widget's own family when it has one, else the user's widget family, else
        the embedded sans or mono face. */
    juce::Font widgetFont (const juce::String& ownFamily, float size, int weight) const;
    juce::Font widgetMonoFont (const juce::String& ownFamily, float size, int weight) const;

    /** The application's note-name style, clamped to 0..2; widgets with a style of their own
        keep it. */
    void setNoteNameStyle (int style);
    void setHoldOptions (const HoldOptions& options);

    /** Installs a new snapshot of the list, each entry brought to canonical form. */
    void setChordDefinitions (std::vector<ChordDefinition> definitions);

    /** A component that hands a context down to everything inside it (the canvas, a pop-out
        window). Derive from it publicly: `of` finds providers with a dynamic_cast, which never
        sees a private base. */
    class Provider
    {
    public:
        virtual ~Provider() = default;
        virtual const LookContext& providedLookContext() const = 0;
    };

    /** A provider that hands down the context its owner gives it, else its surroundings': for a
        canvas, and for pop-ups and windows on the desktop, which sit outside their owner's tree.
        Mix it into a component. */
    class Carrier : public Provider
    {
    public:
        /** The context to hand down; it must outlive this object. */
        void setLookContext (const LookContext& context) { carried = &context; }

        const LookContext& providedLookContext() const override;

    private:
        const LookContext* carried = nullptr;
    };

    /** The context of the nearest provider up the component's parent chain, the component
        included; the defaults when there is none (a widget not placed on a canvas yet). */
    static const LookContext& of (const juce::Component& component);

    /** The values before the user set anything: never changes. */
    static const LookContext& defaults();

private:
    const LookContext& source() const noexcept { return base != nullptr ? *base : *this; }

    const LookContext* base = nullptr;
    Theme palette;
    Backdrop behind;
    juce::uint32 changes = 0;
    Values look;
    FramePace pace = FramePace::measured;
    ChordDisplay chord;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookContext)
};
