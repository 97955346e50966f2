#pragma once

#include "canvas/TrackPaint.h"
#include "look/glow/DropShadowSet.h"
#include "look/glow/Halo.h"
#include "widgets/keyboard/KeyboardStyle.h"
#include "widgets/keyboard/PhotoShadowLayer.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class MidiTrack;

namespace GpuFx
{
class GlowRenderer;
class Switchboard;
} // namespace GpuFx

/** The piano keyboard every keyboard widget shows. It lights the keys that sound, each in the
    colour of the key-colour mode, marks the key under the mouse, plays notes with the mouse into
    the shared key state (the engine's, so a clicked key sounds and a played note lights here)
    and repaints only what changed.

    The owner writes the option members directly and repaints what they affect. Unless it drives
    the component itself (`externallyDriven`), the component refreshes on its own: `tick` calls
    `syncVisuals` every 16 ms and the base's 20 Hz timer polls the key state.
    [[ message_thread ]] everything here; the shared state is also written by the audio thread
    and read here without a lock, as the base does.
*/
class HarmoKeyboardComponent : public juce::MidiKeyboardComponent
{
public:
    /** A timer that calls `callback` when it is set. */
    class Tick : public juce::Timer
    {
    public:
        std::function<void()> callback;
        void timerCallback() override;
    };

    /** How a lit key is shown. */
    struct LitKey
    {
        juce::uint32 colour = 0; // ARGB
        bool sustained = false;  // sounding but no longer held: drawn faded

        bool operator== (const LitKey&) const = default;
    };

    /** The lit keys in ascending note order, each note once. A vector with room for every note
        is kept between frames, so refreshing an unchanged keyboard allocates nothing. */
    using LitSet = std::vector<std::pair<int, LitKey>>;

    /** Changes smaller than this many semitones are no bend. */
    static constexpr float kBendThreshold = 0.03f;
    static constexpr int kTickMs = 16;
    /** Key widths added on each side of a repainted strip, room for halos and shadows. */
    static constexpr int kStripMarginKeys = 3;
    /** The black-key shadow masks of one keyboard: a few key sizes at most. */
    static constexpr size_t kShadowMaskBudgetBytes = 4u * 1024u * 1024u;

    HarmoKeyboardComponent (juce::MidiKeyboardState& sharedState, juce::KeyboardComponentBase::Orientation keyboardOrientation);
    ~HarmoKeyboardComponent() override;

    //==============================================================================
    // Options and state. The owner writes the option members and repaints what they change.

    KeyboardStyle style;                    // the applied look (`setStyle`)
    int keyColourMode = -1;                 // -1 auto, 0 fifths from the key, 1 accent, 2..7 colour maps
    juce::MidiKeyboardState* keyboardState; // the shared key state; outlives the component
    std::vector<int> heldOverride;          // ascending; shown instead of the shared state while active
    bool heldOverrideActive = false;
    std::vector<int> shownNotes; // ascending; the music state's notes, read in place of the shared state once given
    bool shownNotesGiven = false;
    std::vector<int> trackNotes;           // ascending; notes of the music state that came from `track`
    const MidiTrack* track = nullptr;      // whose colour paints `trackNotes`; not owned
    bool showOctaves = true;               // C keys carry their octave name
    float keyEdge = 0.0f;                  // 0..1, strength of the lines between keys
    bool sustainFade = false;              // sounding keys not in `heldKeys` are drawn sustained
    std::vector<int> heldKeys;             // ascending; keys physically held
    bool fadeHeld = false;                 // the shown chord is a released one: every lit key is sustained
    int noteNameStyle = 0;                 // 0..2, see NoteNames
    int keyIndex = 0;                      // index into StaffNotation::keys; tonic = keyIndex % 12
    std::map<int, juce::String> keyLabels; // on-key label text per note
    juce::String widestLabel;              // sizes the labels; empty: the longest label
    juce::String fontFamily;               // label font family; empty: the widget font
    float bendSemitones = 0.0f;            // current pitch bend
    int bendMode = 0;                      // 1 lit keys shift by the rounded bend, 0 ghost keys

    //==============================================================================
    // Painting caches.

    /** Halos of the lit white keys, the lit black keys and the glide markers, by group key. */
    std::map<juce::uint64, std::unique_ptr<Bloom::Halo>> whiteHalos;
    std::map<juce::uint64, std::unique_ptr<Bloom::Halo>> blackHalos;
    std::map<juce::uint64, std::unique_ptr<Bloom::Halo>> ghostHalos;

    int hoverNote = -1;            // the key under the mouse, -1 for none
    bool externallyDriven = false; // the owner refreshes once per frame; own timers do nothing
    LitSet lastLit;                // the lit set as last shown
    int lastHover = -1;            // hoverNote as last shown
    Tick tick;                     // own refresh every kTickMs (idle while externally driven)

    /** Black-key shadows on the processor path: blurred masks of this keyboard's black-key sizes
        (emptied when the key geometry changes, so resizing never grows it) and one drop-shadow
        set per key size, drawn at the origin and moved under each key. */
    BlurMaskCache keyShadowMasks { kShadowMaskBudgetBytes };
    std::map<juce::uint64, std::unique_ptr<DropShadowSet>> keyShadowSets;
    juce::uint64 keyShadowGeometry = 0;
    /** Rendered shadows of all black keys (GPU path), in physical pixels, and their cache key
        (0: no valid image). Kept until destruction. */
    std::unique_ptr<GpuFx::GlowRenderer> keyShadowRenderer;
    juce::Image keyShadowImage;
    juce::uint64 keyShadowKey = 0;

    /** The GPU-effects switchboard the shadows and halos ask and render through; tests give
        their own. */
    GpuFx::Switchboard* gpu;
    /** The switchboard is there, works, and the look this keyboard paints in allows it. */
    bool deviceEffects() const;

    /** The photographic look's image layers. */
    enum class PhotoLayer
    {
        keyBed,       // the background and all white keys with their shading and seams, without shadows
        blackShadows, // the shadows the raised black keys cast on the white keys
        pressShadows  // the shadows cast onto pressed white keys by their raised neighbours
    };

    /** The photographic layers at the physical pixel scale, each under the key it was built for;
        all released when another look is applied. */
    juce::Image photoBase;
    juce::uint64 photoBaseKey = 0;
    /** Every black key at rest (up and not hovered) over a clear image: a key at rest is drawn
        from here, a pressed or hovered one anew. */
    juce::Image photoBlackKeys;
    juce::uint64 photoBlackKeysKey = 0;
    juce::Image photoBlackShadow;
    juce::Image photoPressShadow;
    juce::uint64 photoBlackShadowKey = 0;
    juce::uint64 photoPressShadowKey = 0;
    std::unique_ptr<GpuFx::GlowRenderer> photoBlackRenderer;
    std::unique_ptr<GpuFx::GlowRenderer> photoPressRenderer;
    /** The shadow layers as the processor draws them, kept to redraw only what a change reaches. */
    PhotoShadowLayer photoBlackLayer;
    PhotoShadowLayer photoPressLayer;
    /** Where each shadow image can be other than clear, in its pixels. */
    juce::Rectangle<int> photoBlackContent, photoPressContent;
    /** Hashes of the black keys and of all keys that are down, computed at the start of a paint. */
    juce::uint64 blackDownHash = 0;
    juce::uint64 allDownHash = 0;
    /** The key of the background colours under the keys, computed at the start of a paint. */
    juce::uint64 photoBackgroundKey = 0;

    /** The drawn looks' keys at rest as the base paint draws them (background, white keys with
        their octave names, the black keys' first faces), at the physical pixel scale, under the
        key of everything that picture depends on. A paint draws it everywhere except over the
        keys that are down, hovered or labelled, which it paints anew. The neon look draws no
        idle keys and the grand's are images already: they go without. */
    juce::Image restLayer;
    juce::uint64 restLayerKey = 0;
    /** The drawn looks' black keys at rest with their shadows, stamped over the white keys'
        halos, at the physical pixel scale over a clear image, under the rest layer's key and the
        shadows' size. */
    juce::Image restBlackKeys;
    juce::uint64 restBlackKeysKey = 0;
    /** Off, every paint draws every key anew, the drawn looks' black keys over the halos too,
        and the grand its black keys at rest and the background under its keys (tests compare
        the two). */
    bool restLayerEnabled = true;

    /** How often each cached image was built: tests and the benchmark read these. */
    struct CacheBuilds
    {
        int keyShadow = 0, keyBed = 0, blackShadows = 0, pressShadows = 0, restLayer = 0, blackKeys = 0, restBlackKeys = 0;
    };
    CacheBuilds cacheBuilds;

    //==============================================================================
    // Lit-key model.

    /** Whether a key is shown down: the override or the shared state, after the bend shift. */
    bool noteIsDown (int note) const;

    /** The colour of a lit key: track colour, else by `keyColourMode`. */
    juce::Colour heldColour (int note) const;

    /** The lit set now, over the range in ascending order. */
    LitSet buildLitSet() const;
    /** The same into `out`, reusing its storage. */
    void buildLitSet (LitSet& out) const;

    /** The entry of a note in a lit set, or null. */
    static const LitKey* findLit (const LitSet& lit, int note);

    /** Whole semitones the lit keys move by: the bend rounded half to even in shift mode on a
        horizontal keyboard, else 0. */
    int bendShift() const;

    /** Whether a down key is shown as sustained (fadeHeld, or sustainFade and not physically held). */
    bool isShownSustained (int note) const;

    /** The note's place along the range, 0..1 (0.5 for a range of one key). */
    float rangePosition (int note) const;

    /** Compares the lit set and hover with what was last shown and repaints what changed. Runs
        every frame; allocates nothing while nothing changes. */
    void syncVisuals();

    /** Repaints the keys' area: one full-height strip, or the whole component where halos or
        ghosts reach further (neon, fixed-step frames, visible bend ghosts). */
    void repaintKeys (const std::vector<int>& notes);

    /** Shows `notes` as down instead of the shared state (the owner switches it off). */
    void setHeldOverride (const std::vector<int>& notes);

    /** The notes of the music state the owner shows: from now on the keys light from these, not
        from the shared state as it stands when they paint. The audio thread moves the shared state
        on between the moment the window takes its music and its paint, and a picture of a video
        take goes where its music was taken in the sound: keys read at the paint would show there
        before they sound. `syncVisuals` repaints what changed. */
    void setShownNotes (const std::vector<int>& notes);

    /** Whether a note is down by the music state given, or else by the shared state. */
    bool sharedDown (int note) const;

    /** Applies a look: colours and proportions to the base, halo caches emptied, full repaint. */
    void setStyle (const KeyboardStyle& newStyle);

    /** The base's key-state poll (repaints keys whose down state changed); an owner that drives
        the component calls it each frame before `syncVisuals`. */
    void pollKeyState();

    /** Hands the refresh to the owner for good: sets `externallyDriven` and stops both own
        timers (`tick` and the base's 20 Hz poll), so an idle keyboard wakes nothing. */
    void driveFromOwner();
    /** Whether either own timer still runs. */
    bool ownTimersRunning() const;

    //==============================================================================
    // Geometry.

    static bool isBlackKey (int note) noexcept;

    /** The key's rectangle as the base lays it out; empty outside the range. */
    juce::Rectangle<float> keyRectangle (int note) const;

    /** The white key's face (inset unless glowing and down); a black key's rectangle. */
    juce::Rectangle<float> keyShape (int note) const;

    /** The key's outline in the current look as two rectangles, either possibly empty. */
    void keySilhouette (int note, float inset, juce::Rectangle<float>& upper, juce::Rectangle<float>& lower) const;

    /** Adds the key's outline in the current look to `path` (up to two sub-paths). */
    void addLitKeyPath (juce::Path& path, int note) const;

    /** The photographic look's black-key outline `r` grown on the side away from the centre by
        the whole-pixel part of the top face's perspective shift beyond a tenth of its width. */
    juce::Rectangle<float> withPerspectiveSide (juce::Rectangle<float> r, bool down) const;

    /** Adds a rectangle whose two far corners are rounded by min (w / 2, h / 2, corner); a plain
        rectangle when that radius is 0.5 or less. */
    static void addBottomRounded (juce::Path& path, juce::Rectangle<float> r, float corner);

    /** The glow switch painters follow (the painting widget's, else the application's). */
    static bool effectiveGlow();

    /** The black keys' length in pixels. */
    float blackKeyLength() const;

    //==============================================================================
    // Base overrides.

    juce::Range<float> getKeyPosition (int midiNoteNumber, float targetKeyWidth) const override;
    juce::String getWhiteNoteText (int midiNoteNumber) override;
    void timerCallback() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    //==============================================================================
    // Painting.

    void paint (juce::Graphics& g) override;
    void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver, juce::Colour noteFillColour) override;

    void paintBlackKeyFace (juce::Graphics& g, juce::Rectangle<float> area, int note, bool down, bool hover);
    void paintNeonKey (juce::Graphics& g, int note, bool down, bool hover);
    /** A lit key's colour in the current look, passed through `sustainedFace`. */
    juce::Colour downColour (int note) const;
    /** The colour faded (less saturated, brighter) when the key is shown sustained. */
    juce::Colour sustainedFace (juce::Colour colour, int note) const;
    /** Paints every black key again, with its shadow. */
    void restampBlackKeys (juce::Graphics& g);
    /** The lines between keys (`keyEdge` above 0, not neon). */
    void paintKeyEdges (juce::Graphics& g);

    /** Draws the part of a photographic layer under `area`, rebuilding the layer first when its
        key changed (either shadow layer brings both up to date). */
    void paintPhotoSlice (juce::Graphics& g, juce::Rectangle<float> area, PhotoLayer layer);
    /** A shadow of the union of `shapes` in physical pixels, by the GPU renderer when active,
        else by the processor into `layer`; a failed GPU render falls back in the same call.
        `content` receives the part of the image that can hold shadow. */
    juce::Image renderPhotoShadow (std::unique_ptr<GpuFx::GlowRenderer>& renderer, PhotoShadowLayer& layer, const std::vector<juce::Rectangle<float>>& shapes, float radius, float offsetY, float alpha, float scale, juce::Rectangle<int>& content);
    /** What the raised black keys cast onto the white keys, and what raised neighbours cast onto
        the pressed white keys (straddling their edges; drawn clipped to each pressed key). */
    std::vector<juce::Rectangle<float>> photoBlackShadowShapes() const;
    std::vector<juce::Rectangle<float>> photoPressShadowShapes() const;
    juce::Path photoBlackShadowPath() const;
    juce::Path photoPressShadowPath() const;
    /** Computes `blackDownHash` and `allDownHash`. */
    void updateDownHashes();
    /** The down hashes and `photoBackgroundKey`, once at the start of a paint. */
    void updatePhotoInputs();
    /** Rebuilds whichever photographic layers no longer match their keys. */
    void updatePhotoLayers (float scale);
    /** The key of everything the rest layer shows, at a physical pixel scale. */
    juce::uint64 restLayerKeyFor (float scale) const;

    void renderKeyHalos (juce::Graphics& g, const LitSet& lit, bool blackPass, std::map<juce::uint64, std::unique_ptr<Bloom::Halo>>& cache);
    void paintBendGhosts (juce::Graphics& g);
    void paintKeyLabels (juce::Graphics& g);

protected:
    /** Every repaint the component asks for itself goes through here. */
    virtual void repaintArea (juce::Rectangle<int> area);

private:
    /** The base's 20 Hz key-state poll. */
    juce::Timer& baseTimer() noexcept;
    const juce::Timer& baseTimer() const noexcept;

    // Painting helpers.
    /** The base paint: the rest layer where every key is at rest, the keys anew elsewhere. */
    void paintKeys (juce::Graphics& g);
    void buildRestLayer (float scale);
    void paintBaseKeys (juce::Graphics& g);
    bool paintingRest = false; // the rest layer is being drawn: every key is painted up and unhovered
    bool keyTouchesClip (juce::Graphics& g, juce::Rectangle<float> area) const;
    bool effectiveDown (int note, bool baseDown) const;
    void paintKeyShadow (juce::Graphics& g, juce::Rectangle<float> key, int radius, float dy);
    /** The GPU path of the black-key shadows: one image of all of them, kept under its key. */
    void paintGpuKeyShadows (juce::Graphics& g);
    void releasePhotoCaches();
    juce::uint64 photoSliceKey (float scale) const;
    void buildPhotoBase (float scale);
    void paintPhotoBed (juce::Graphics& g, float scale);
    /** Whether the key bed alone fills the clip: it is opaque, with the background in it, and
        the white keys drawing it reach over the whole clip. */
    bool photoBedCoversClip (juce::Graphics& g);
    void drawPhotoWhiteKey (juce::Graphics& g, int note, juce::Rectangle<float> area, bool down, bool hover);
    void paintPhotoBlackKey (juce::Graphics& g, juce::Rectangle<float> area, int note, bool down, bool hover);
    /** The grand's black keys that touch the clip: those at rest from their kept image. */
    void paintPhotoBlackKeys (juce::Graphics& g);
    /** The pixels a grand black key in `area` can paint. */
    juce::Rectangle<int> photoBlackKeyBounds (juce::Rectangle<float> area, bool down) const;
    void paintPhotoTopBand (juce::Graphics& g);
    std::vector<int> heldNotesForBend() const;
    juce::Font labelFont (float size) const;
    juce::Colour autoLabelColour() const;
    void paintOctaveLabel (juce::Graphics& g, int note, juce::Rectangle<float> area, juce::Colour textColour);

    void updateHover (const juce::MouseEvent& e, bool leaving);
    void repaintHoverKey (int note);

    LitSet scratchLit; // built each frame, swapped with lastLit on a change
    std::vector<int> changedNotes;

    mutable TrackPaint trackPaint; // `track`'s style text parsed, again only when it changes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmoKeyboardComponent)
};
