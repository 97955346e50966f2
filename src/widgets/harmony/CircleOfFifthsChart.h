#pragma once

#include "look/glow/EmitterTint.h"
#include "look/glow/Halo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

/** The twelve pitch classes on one ring in circle-of-fifths order (C at the top, clockwise G, D,
    A ...), the sounding ones lit and joined by a polygon that glows with them.

    Position j (0..11) shows pitch class (7 × j) mod 12, so pitch class p sits at position
    (7 × p) mod 12. The owner writes the fields and repaints when a value changed; paths, tint and
    colours are rebuilt on every paint. Each position keeps the glow of its own disc and the edges
    keep one glow of the polygon, so a chord change lays only the polygon's glow anew: the discs'
    glows are drawn from their kept images, and so are the discs, each in the few looks it takes
    as chords come and go. [[ message_thread ]]
*/
class CircleOfFifthsChart : public juce::Component
{
public:
    /** Where the discs go for a chart size. */
    struct Geometry
    {
        bool valid = false; // false when nothing is drawn: a side below 60 px or discs too big for the ring
        float s = 0.0f;     // the shorter side
        float r = 0.0f;     // disc radius
        float R = 0.0f;     // ring radius
        float cx = 0.0f, cy = 0.0f;

        /** The centre of position j, in chart pixels. */
        juce::Point<float> centre (int position) const;
    };

    /** How one disc is drawn. */
    struct DiscLook
    {
        float radius = 0.0f;
        bool lit = false, emphasised = false;
        juce::Colour fill, outline, label;
        float outlineWidth = 1.0f;
        juce::String text;
    };

    static constexpr int kMinSide = 60;
    static constexpr int kPositions = 12;

    CircleOfFifthsChart();

    std::vector<int> pitchClasses; // distinct, ascending; values outside 0..11 are ignored
    int rootPc = -1;               // -1 without a chord
    bool highlightRoot = false;    // the root's disc 1.2 times larger and the only emphasised one
    juce::String chordName;        // the owner's change test; never drawn
    juce::String fontFamily;       // empty: the widget monospaced font
    int nameStyle = 0;             // NoteNames style, clamped to 0..2
    bool sharps = false;           // sharp spellings instead of flat ones
    std::function<void (int)> onKeyPicked;

    Bloom::Halo lineGlow { Bloom::Profile::Node };

    /** How often the discs' glows were rendered anew, over all positions. */
    int discGlowRenders() const;

    /** Off, every paint draws every disc anew rather than from its kept picture (tests compare
        the two). */
    bool discPicturesEnabled = true;
    /** How often a disc's picture was drawn anew, over all positions. */
    int discPictureRenders() const { return pictureRenders; }

    static Geometry geometryFor (int width, int height);
    static int positionOf (int pitchClass) { return (7 * pitchClass) % 12; }
    static int pitchClassAt (int position) { return (7 * position) % 12; }

    bool isLit (int position) const;
    /** The root's position, or -1 without a root in 0..11. */
    int rootPosition() const;
    /** Lit positions in ascending order joined as a chain: one edge for two, a closed polygon for
        three or more, none for fewer. */
    std::vector<std::pair<int, int>> edges() const;
    /** The disc at a position as this chart's fields and the effective accent draw it. */
    DiscLook discLook (int position, const Geometry& geometry) const;

    /** The tint of both glows: every lit disc and every edge in its accent colours. */
    Bloom::EmitterTint glowTint (const Geometry& geometry) const;
    /** The glow's colour: the tint's when all its emitters share one colour, else the theme accent. */
    juce::Colour glowColourOf (const Bloom::EmitterTint& tint) const;

    /** The pitch class of the disc under a point: among the discs within 6 px of their rim the
        nearest, ties to the lower position; -1 for none or a chart that draws nothing. */
    int pickAt (juce::Point<float> point) const;

    /** The pixels the chord shows, in chart pixels: each lit disc (and a highlighted root) with
        its glow, and each edge with the polygon's glow. The rest of the chart is the same for
        every chord, so a chord change need repaint only this area before and after it. */
    juce::RectangleList<int> chordArea() const;
    /** Changes the chord and repaints what it shows, before and after, not the whole chart. */
    void showChord (std::vector<int>& newPitchClasses, int newRootPc);

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    /** A disc drawn in one look into an image at device pixels, from `origin` (device pixels of
        the chart), and the key of everything it shows. */
    struct DiscPicture
    {
        juce::uint64 key = 0;
        juce::Image image;
        juce::Point<int> origin;
    };
    /** Looks a disc keeps: unlit, lit, and lit as the highlighted root. */
    static constexpr int kLooksKept = 3;

    void paintDiscGlows (juce::Graphics& g, const Geometry& geometry, const std::array<DiscLook, kPositions>& discs, const Bloom::EmitterTint& tint, juce::Colour glowColour);
    juce::Font discFont (const DiscLook& disc) const;
    /** Draws the disc itself: backing, fill, outline and name. */
    void paintDisc (juce::Graphics& g, const DiscLook& disc, juce::Point<float> centre) const;
    /** Draws the disc from the picture of its look at position j, made first if it has none. */
    void drawDiscPicture (juce::Graphics& g, int j, const DiscLook& disc, juce::Point<float> centre, int scale);

    // One per position: a disc's glow is rendered when its size, colour or place changes, not
    // when the chord does, and a lit disc draws it from the kept image.
    std::array<std::unique_ptr<Bloom::Halo>, kPositions> discGlows;
    std::array<std::array<DiscPicture, kLooksKept>, kPositions> discPictures;
    std::array<int, kPositions> nextPicture {}; // the look a new picture replaces, in turn
    int pictureRenders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CircleOfFifthsChart)
};
