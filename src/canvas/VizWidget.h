#pragma once

#include "canvas/CanvasHost.h"
#include "canvas/TrackPaint.h"
#include "engine/midi/WidgetMidiInput.h"
#include "look/LookContext.h"
#include "look/paint/AccentPaint.h"
#include "music/BassKeep.h"
#include "music/ChordDefinition.h"
#include "music/ChordHold.h"
#include "music/MusicState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class MidiTrack;

namespace Fx
{
struct BurstSpec;
struct HitLineSpec;
} // namespace Fx

/** The base of every widget that stands on the canvas.

    It carries what every widget instance has in common (a unique id, font family, glow, accent
    and note-name overrides, an own MIDI source with its own chord-hold and bass-keep state) and
    declares the hooks through which the canvas, the per-frame driver and the main window talk to
    a widget. Each hook's default is what a widget that ignores it wants.

    Owned by its `WidgetFrame`; `host` and `shownTrack` point to objects that outlive it.
    [[ message_thread ]]
*/
class VizWidget : public juce::Component,
                  public LookContext::Provider
{
public:
    /** What a widget asks the main window to do about user chord labels. */
    struct ZirovUzielRequest
    {
        enum class Action : int
        {
            newLabel = 0,       // open the label dialog for a new definition of `notes`
            editLabel = 1,      // open it on the enabled definition for `notes`
            adoptReading = 2,   // add `definition`, replacing the one with its mask
            switchOff = 3,      // switch off every definition with `definition`'s mask
            openDefinitions = 4 // open the options at the chord definitions
        };

        Action action = Action::newLabel;
        std::vector<int> notes; // the sounding MIDI notes
        ChordDefinition definition;
    };

    /** The widget's own input device, when it chooses one, is reached through `midiHub`. */
    explicit VizWidget (WidgetMidiHub& midiHub = WidgetMidiHub::system());
    ~VizWidget() override;

    //==============================================================================
    /** Free pixels above the widget's frame up to the nearest frame above it; written each frame
        by the per-frame driver. */
    float headroom = 1000000.0f;

    CanvasHost* host = nullptr;

    /** Installed by the canvas: after the user changed one of the widget's own settings. */
    std::function<void()> onSettingsChanged;
    /** Installed by the canvas: store this element as the defaults of the widget's type. */
    std::function<void (const juce::XmlElement&)> onSaveAsDefaults;
    /** Installed by the canvas: make this key index the global key. */
    std::function<void (int)> onGlobalKeyChanged;
    /** Installed by the canvas: chord-label editing for the main window. */
    std::function<void (const ZirovUzielRequest&)> onZirovUzielRequest;

    juce::String fontFamily;               // empty follows the application's widget font
    juce::String uid;                      // dashed UUID given by the canvas or stored in the layout
    int glowMode = -1;                     // -1 follows the application, 0 off, 1 on
    float glowAmount = 1.0f;               // 0..2, used while glowMode is 0 or 1
    int noteNames = -1;                    // -1 follows the application, else a NoteNames style 0..2
    juce::String accentText;               // the widget's own accent as paint text; empty follows the application
    AccentPaint accentPaint;               // accentText parsed; meaningful only while accentText is not empty
    const MidiTrack* shownTrack = nullptr; // the track whose notes the last state carried
    int keyIndex = 0;                      // global key index used to spell note names

    WidgetMidiInput midiInput;
    std::vector<int> ownNotes, ownHeld; // the own source's notes, rebuilt by the per-frame driver
    ChordHold::Latch chordHold;
    BassKeep::Keeper bassKeep;
    bool bassWasKept = false;

    /** The own source: empty follows the main input, "track:..." a MidiTrack by id, anything
        else a hardware input by identifier. */
    juce::String deviceId;
    juce::String deviceName;

    /** Generation of the own source at the driver's last rebuild. Unsigned, like the counters it
        is compared with, so their wrap-around is defined. */
    juce::uint32 lastGeneration = 0;

    //==============================================================================
    /** The widget's music, from the main window or, with an own source, the per-frame driver. */
    virtual void setMusicState (const MusicState&) {}
    /** Once per frame while showing, after setWheels. */
    virtual void audioTick() {}
    // The effect hooks are handed the particle style in force (0 .. Fx::kParticleStyles - 1).
    /** Particle bursts for newly struck notes. */
    virtual void effectBursts (const MusicState&, const std::vector<int>& /*newNotes*/, int /*style*/, std::vector<Fx::BurstSpec>&) const {}
    /** Continuous emission for held notes. */
    virtual void effectSustain (const MusicState&, int /*style*/, std::vector<Fx::BurstSpec>&) const {}
    /** Fills the widget's live hit line; true when it has one. */
    virtual bool effectHitLine (const MusicState&, int /*style*/, Fx::HitLineSpec&) const { return false; }
    /** A colour-map index of 0 or more. */
    virtual void setColorTheme (int) {}
    /** The key this widget would set as the global key, or -1. */
    virtual int getGlobalKey() const { return -1; }
    /** The widget's own settings, after the common attributes of its layout element. */
    virtual void writeSettings (juce::XmlElement&) const {}
    /** Reads them back; a missing attribute keeps the current value. */
    virtual void readSettings (const juce::XmlElement&) {}
    /** Removes attributes that only make sense for this instance from a defaults element. */
    virtual void stripFromDefaults (juce::XmlElement&) const {}
    /** A uid whose frame this widget's frame takes its horizontal position and width from. */
    virtual juce::String followsWidthOf() const { return {}; }
    virtual bool usesMidi() const { return false; }
    virtual bool followsChordHold() const { return true; }
    virtual bool isChordHoldLabel() const { return false; }
    virtual bool usesGlow() const { return true; }
    /** Binds the own source (see the .cpp); the same id and name again changes nothing. */
    virtual void setDevice (const juce::String& id, const juce::String& name);
    /** The wheel positions of the widget's source, once per frame while showing. */
    virtual void setWheels (int, int) {}
    /** The widget's settings editor; it calls onChanged after each edit. Null: none. */
    virtual std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged);
    virtual bool usesNoteNames() const { return false; }
    /** True keeps the widget's accent when it shows a MidiTrack's notes. */
    virtual bool coloursTrackNotesItself() const { return false; }
    /** The effective accent may have changed. */
    virtual void accentPaintChanged() { repaint(); }
    virtual bool usesAccent() const { return true; }
    /** After keyIndex or noteNames changed. */
    virtual void refreshNoteNames() {}
    /** After fontFamily changed. */
    virtual void fontFamilyChanged() {}

    //==============================================================================
    /** Sets the widget's own accent; an empty or unreadable text gives solid FFFF5B5B while
        accentText keeps the text. The same text again changes nothing. */
    void setAccentOverride (const juce::String& text);

    /** The glow switch to paint with, given the application's. */
    bool effectiveGlowOn (bool applicationGlowOn) const;
    /** The glow amount to paint with, given the application's. */
    float effectiveGlowAmount (float applicationGlowAmount) const;
    /** The accent to paint with: the widget's own, else its bound track's colour, else the shown
        track's colour (unless the widget colours track notes itself), else the application's. */
    const AccentPaint& effectiveAccent (const AccentPaint& applicationAccent) const;

    /** The context it is shown in: its canvas's or pop-out window's; the defaults while it stands
        nowhere. On a canvas with a known backdrop its palette is one whose text reads on what
        lies behind the widget (the other theme's, where the theme's own text would vanish). */
    const LookContext& lookContext() const { return LookContext::of (*this); }
    const LookContext& providedLookContext() const override;
    /** The note-name style it shows: its own setting when 0 or more (above 2 taken as 2), else
        its context's. */
    int namingStyle() const;

private:
    // The palette for the backdrop behind the widget, worked out again when its keys change.
    mutable LookContext inked;
    mutable const LookContext* inkedBase = nullptr;
    mutable juce::uint32 inkedGeneration = 0;
    mutable juce::Rectangle<int> inkedArea;

    // The tracks' paints, parsed again only when their style text changes.
    mutable TrackPaint boundTrackPaint, shownTrackPaint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VizWidget)
};
