#pragma once

#include "canvas/SettingsStack.h"
#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "engine/midifile/MidiFileTransport.h"
#include "widgets/timeline/RollBackdrop.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KeyboardWidget;
class RollGlow;

/** The piano roll (type id "pianoRoll"): notes as bars in lanes laid out like piano keys.

    In the live trail a bar starts at an edge when a note of the widget's music starts, grows
    while it sounds and, once released, travels away and leaves after `rollSpeed` seconds. In
    falling mode the loaded MIDI file's notes approach a hit line at the edge while it plays.

    Attached to a keyboard widget (`rollAnchor`), the roll takes its range and lines each lane up
    with the keyboard's key; the attachment is resolved afresh at every tick and paint, so a
    keyboard deleted, resized or popped out into another window counts at the next frame.

    Time is wall-clock seconds from `clockSeconds`, never the frame clock: the trail and the
    falling notes move at the same speed whatever the display does. [[ message_thread ]]
*/
class PianoRollWidget final : public VizWidget
{
public:
    enum class Mode
    {
        liveTrail = 0,
        falling = 1
    };

    /** Which way the notes move: a trail moving down starts at the top edge, notes falling
        down meet a hit line at the bottom. */
    enum class Direction
    {
        down = 0,
        up = 1
    };

    /** One bar of the live trail; times in clock seconds. */
    struct Bar
    {
        int note = 0;
        double start = 0.0;
        double end = 0.0; // equals start while held
        bool held = true;
    };

    /** Where a keyboard's x coordinates land in the roll: k × scale + offset. */
    struct KeyMap
    {
        const KeyboardWidget* keyboard = nullptr;
        float scale = 1.0f;
        float offset = 0.0f;
    };

    /** The values one paint (or one scan) works with. */
    struct Frame
    {
        KeyMap map;
        int low = 36, high = 96; // the notes shown, inclusive
        float laneWidth = 4.0f;
        bool edgeAtTop = true;
        float edgeY = 0.0f;
        float height = 1.0f; // at least 1
        float pixelsPerSecond = 1.0f;
    };

    /** One bar to draw, in roll pixels. */
    struct Drawn
    {
        float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
        float radius = 0.0f;
        juce::uint32 colour = 0;
        bool edgeSquare = false; // it touches the edge: a held trail note or a sounding file note
        bool black = false;
        int glowLevel = 15; // the fade quantised to 0..15, for grouping the glow
    };

    /** Receives one bar: its note, its near and far ends in pixels from the edge, and whether it
        touches the edge. */
    using BarSink = std::function<void (int note, float nearPx, float farPx, bool edgeSquare)>;

    static constexpr size_t kMaxBars = 512;
    static constexpr double kMinSpeedSeconds = 0.25;
    static constexpr double kMaxSpeedSeconds = 10.0;

    /** `midiFile` is the file player's transport, which outlives the widget; null shows no file. */
    explicit PianoRollWidget (const MidiFileTransport* midiFile, WidgetMidiHub& midiHub = WidgetMidiHub::system());
    ~PianoRollWidget() override;

    /** The type the canvas and the palette know this widget by. */
    static WidgetType widgetType();

    /** Wall-clock seconds; tests replace it. */
    std::function<double()> clockSeconds;

    //==============================================================================
    // Settings, stored in the layout as the attributes of the same names.

    Mode rollMode = Mode::liveTrail;
    Direction rollFallDir = Direction::down;
    juce::String rollAnchor; // uid of the attached keyboard; empty: own range
    int rollLow = 36, rollHigh = 96;
    Direction rollDir = Direction::down;
    double rollSpeed = 3.0; // seconds the height stands for; double, so it saves as typed
    bool rollFade = false;
    int rollColor = -1; // -1 Auto, 0 Rainbow (fifths), 1 Accent, 2..7 colour map rollColor - 2
    bool rollBlackDark = true;
    bool rollBorder = true;
    double rollCorner = 0.35; // corner radius as a fraction of half the lane width
    BackdropOptions backdrop;

    //==============================================================================
    void setMusicState (const MusicState& state) override;
    void audioTick() override;
    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    void stripFromDefaults (juce::XmlElement& element) const override;
    juce::String followsWidthOf() const override { return rollAnchor; }
    bool usesMidi() const override { return rollMode == Mode::liveTrail; }
    bool followsChordHold() const override { return false; }
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;
    bool usesNoteNames() const override { return false; }

    void paint (juce::Graphics& g) override;

    //==============================================================================
    /** The live trail, oldest first. */
    const std::vector<Bar>& trail() const noexcept { return bars; }

    /** Drops released bars older than the window (max (rollSpeed, 0.25) s), then the oldest
        beyond the newest kMaxBars; held bars never age. */
    void pruneTrail (double now);

    /** Changes the mode: empties the trail and lets the playhead start afresh. */
    void setMode (Mode mode);

    /** Takes an own range (low 0..126, high above low, at most 127); repaints when it moved. */
    void setRange (int low, int high);

    /** The attached keyboard: rollAnchor names a keyboard on this canvas, in the same window,
        wider than 0 px. Null otherwise. */
    const KeyboardWidget* attachedKeyboard() const;

    /** The key map of the attached keyboard, or the identity. */
    KeyMap keyMap() const;

    /** The paint-wide values for this size and the current settings. */
    Frame frame() const;

    /** A note's lane [x0, x1] in roll pixels; empty when x0 = x1. */
    juce::Range<float> keySpan (int note, const KeyMap& map) const;

    /** Without a keyboard: a white key's width in the own range, in pixels (0 when too narrow). */
    float ownWhiteWidth() const;

    /** The live trail's bars at `now`. */
    void collectTrail (const BarSink& sink, const Frame& f, double now) const;

    /** The file's notes inside the fall window; moves the smoothed playhead. */
    void collectFalling (const BarSink& sink, const Frame& f);

    /** One pass over the sorted spans for one time offset (the loop's second pass uses the
        file's length): every note playback would sound that lies in from..to. */
    void scanSpans (const std::vector<MidiFileSchedule::NoteSpan>& spans, double offset, double from, double to, double playhead, double rate, const Frame& f, const BarSink& sink) const;

    /** The playhead a paint at `now` shows: the published position, smoothed between blocks. */
    double smoothedPlayhead (double now);

    /** Turns one bar into what is drawn; nothing when it falls outside the lanes or the height. */
    std::optional<Drawn> emit (int note, float nearPx, float farPx, bool edgeSquare, const Frame& f) const;

    /** How the glow of a radius is stacked: `count` layers of `opacity` each, which together
        reach 40 % of a bar's alpha; no layer for a radius of half a pixel or less. */
    struct GlowLayers
    {
        int count = 0;
        float opacity = 0.0f;
    };
    static GlowLayers glowLayers (float radius);

    /** The glow radius for a lane width at a glow amount. */
    static float glowRadius (float laneWidth, float amount);

    /** The fingerprint of the attached keyboard's geometry; 0 when not attached. */
    juce::uint64 keyboardGeometryPrint() const;

    // The smoothed playhead: what the last paint saw and showed.
    double anchorPos = 0.0, anchorTime = 0.0, lastReportedPos = 0.0, shownPos = 0.0;
    juce::uint32 lastCounter = 0;

private:
    double now() const;
    bool fileActive() const;
    juce::Colour barColour (int note, const Frame& f) const;
    void paintBars (juce::Graphics& g, const std::vector<Drawn>& drawn, const Frame& f) const;
    void paintEmptyFileMessage (juce::Graphics& g) const;

    const MidiFileTransport* file;
    std::vector<Bar> bars;
    std::unique_ptr<juce::XmlElement> carried; // the element last read: what it holds that the roll
                                               // does not know is written back, so nothing is lost
    juce::uint64 geometryPrint = 0;
    unsigned lastStamp = 0;
    std::unique_ptr<RollGlow> glow; // kept between paints, so the glow image is not made anew
    RollBackdrop keptBackdrop;      // the backdrop and guides, drawn anew only when they change
    std::vector<Drawn> glowDrawn;   // the trail where its glow is laid, kept for its memory

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollWidget)
};

/** What the roll's backdrop and guides are drawn from at its size and settings: what it keeps
    as a picture, or paints directly where a picture would blur. */
RollBackdrop::Look rollBackdropLook (const PianoRollWidget& roll, const PianoRollWidget::Frame& f);
