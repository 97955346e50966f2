// The glow around lit keys and the pitch-bend ghosts: both drawn around the keys, never over the
// faces of the keys that emit them.

#include "widgets/keyboard/HarmoKeyboardComponent.h"

#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "look/glow/EmitterTint.h"
#include "widgets/keyboard/KeyPaint.h"

#include <cmath>

namespace
{
constexpr float kSustainedStrength = 0.42f; // a sustained key glows, but less than a held one
constexpr float kGhostAlpha = 0.45f;        // a gliding ghost key at full weight
constexpr float kMinShown = 0.02f;          // weights below this are not drawn

// The whole pixels inside a rectangle: left and top rounded up, right and bottom down.
juce::Rectangle<int> innerPixels (juce::Rectangle<float> r)
{
    // Rounding goes inwards so that a pixel the shape covers only in part is never cut out of the
    // glow. An extent from 10.3 to 20.7 gives x 11 and width 9; one from 10.3 to 10.8 gives 11 and
    // 10, which the clamp turns into width 0.
    const auto x0 = (int) std::ceil (r.getX()), y0 = (int) std::ceil (r.getY());
    const auto x1 = (int) std::floor (r.getRight()), y1 = (int) std::floor (r.getBottom());
    return { x0, y0, juce::jmax (x1 - x0, 0), juce::jmax (y1 - y0, 0) };
}

// A bottom-rounded shape's inside, without its rounded corners.
void addRoundedInside (std::vector<juce::Rectangle<int>>& out, juce::Rectangle<float> r, float corner)
{
    // The radius can't exceed half of either side, so the two bottom corners never overlap.
    const auto radius = juce::jmin (r.getHeight() * 0.5f, r.getWidth() * 0.5f, corner);
    if (radius <= 0.5f)
    {
        out.push_back (innerPixels (r));
        return;
    }
    out.push_back (innerPixels (r.withHeight (juce::jmax (r.getHeight() - radius, 0.0f))));
    // The strip between the corners. A 20 by 50 shape with corner 4 gives a 20 by 46 block and a
    // 12 by 4 strip, leaving the two 4 by 4 corner squares open to the glow.
    out.push_back (innerPixels ({ r.getX() + radius, r.getBottom() - radius, juce::jmax (r.getWidth() - 2.0f * radius, 0.0f), radius }));
}
} // namespace

// Handles either the black or the white lit keys: it gathers a tint, merges the key outlines into
// one path per group, cuts all the faces out of the clip, then renders one halo per group. Cache
// entries are created on demand and outlive the call. Their key doesn't contain blackPass, so a
// cache given to both passes would share halos between them.
void HarmoKeyboardComponent::renderKeyHalos (juce::Graphics& g, const LitSet& lit, bool blackPass, std::map<juce::uint64, std::unique_ptr<Bloom::Halo>>& cache)
{
    const auto kw = getKeyWidth();
    // The tint has to see every lit key of this pass before the next loop reads tint.mixed, which
    // is why the keys are walked twice.
    Bloom::EmitterTint tint (juce::jmax (kw, 1.0f));
    for (const auto& [note, key] : lit)
        if (isBlackKey (note) == blackPass)
            if (const auto r = keyRectangle (note); ! r.isEmpty())
                tint.addRect (r, juce::Colour (key.colour));

    std::map<juce::uint64, juce::Path> groups;
    std::vector<juce::Rectangle<int>> faces;
    const bool neon = style.kind == KeyboardStyle::kNeon;
    const bool glow = effectiveGlow();
    for (const auto& [note, key] : lit)
    {
        const auto r = keyRectangle (note);
        if (isBlackKey (note) != blackPass || r.isEmpty())
            continue;

        // With several colours one tinted halo carries them all; sustained keys glow apart.
        const juce::uint64 colourPart = tint.mixed ? 1u : key.colour;
        // The low 32 bits hold the colour, or 1 for mixed colours, and bit 32 holds the sustain
        // flag. A sustained key of colour 0xff3366cc gets 0x1ff3366cc.
        const auto groupKey = colourPart | ((juce::uint64) (key.sustained ? 1 : 0) << 32);
        addLitKeyPath (groups[groupKey], note);

        const auto inset = (! neon && glow && noteIsDown (note)) ? 0.0f : style.keyInset;
        juce::Rectangle<float> upper, lower;
        keySilhouette (note, inset, upper, lower);
        faces.push_back (innerPixels (upper));
        if (! blackPass && ! neon)
            faces.push_back (innerPixels (lower));
        else if (! (blackPass && style.kind == KeyboardStyle::kPhoto))
            addRoundedInside (faces, lower, blackPass ? style.blackCorner : style.whiteCorner);
        else
        {
            // The grand's side faces end at its lip; below it only the key itself shows.
            const auto lipTop = (float) juce::roundToInt (KeyPaint::photoLipTop (r.getY(), r.getWidth(), r.getHeight(), noteIsDown (note)));
            // The lip is rounded to a whole pixel, so innerPixels ends this part and starts the
            // next on the same row, with no line of glow between them.
            faces.push_back (innerPixels (lower.withBottom (juce::jmax (lipTop, lower.getY()))));
            faces.push_back (innerPixels (r.withTop (juce::jmin (lipTop, r.getBottom()))));
        }
    }
    if (groups.empty())
        return;

    // Halos never cover the faces of the keys that throw them.
    juce::Graphics::ScopedSaveState saved (g);
    // All faces leave the clip before the first halo is drawn, so one group's glow can't spill
    // onto another group's keys either. The saved state brings the old clip back on return.
    g.reduceClipRegion (getLocalBounds());
    for (const auto& face : faces)
        if (! face.isEmpty())
            g.excludeClipRegion (face);

    for (const auto& [groupKey, path] : groups)
    {
        auto& halo = cache[groupKey];
        if (halo == nullptr)
        {
            halo = std::make_unique<Bloom::Halo> (Bloom::Profile::Key);
            halo->gpu = gpu;
        }

        // A colour with any alpha is at least 0x01000000, so the mark 1 can't be confused with a
        // visible key colour.
        const bool tinted = (groupKey & 0xffffffffu) == 1u;
        auto colour = juce::Colour ((juce::uint32) groupKey);
        if (tinted)
        {
            halo->area = getLocalBounds();
            // Applied on each call, because the halo is cached while the tint is rebuilt from the
            // current keys. Held and sustained groups receive the same tint, made from both.
            tint.applyTo (*halo);
            colour = juce::Colour (0x00000001u);
        }
        const bool sustained = (groupKey >> 32) != 0;
        halo->render (g, path, colour, kw, sustained ? kSustainedStrength : 1.0f);
    }
}

// Returns the notes in ascending order, limited to the displayed range. An active override
// replaces the shared state completely, even when it is empty.
std::vector<int> HarmoKeyboardComponent::heldNotesForBend() const
{
    std::vector<int> held;
    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
    {
        // The binary search relies on heldOverride being sorted in ascending order.
        const bool on = heldOverrideActive ? std::binary_search (heldOverride.begin(), heldOverride.end(), note) : sharedDown (note);
        if (on)
            held.push_back (note);
    }
    return held;
}

// Mode 1 fades in a single neighbour of each shifted key. Other modes spread each held note over
// the two keys around its bent pitch and add a marker that slides between them.
void HarmoKeyboardComponent::paintBendGhosts (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    if (std::abs (bendSemitones) < HarmoKeyboardComponent::kBendThreshold || getOrientation() != horizontalKeyboard || getHeight() <= 0)
        return;

    const auto held = heldNotesForBend();
    const auto first = getRangeStart(), last = getRangeEnd();

    if (bendMode == 1)
    {
        // The lit keys already moved by the whole semitones; the ghost shows the rest.
        const auto n = bendShift();
        const auto f = bendSemitones - (float) n;
        // Full weight is reached half a semitone away from the shifted key. A bend of 1.7 with a
        // shift of 2 leaves f at -0.3, so t is 0.6 and the ghost is the key below, i + 1.
        const auto t = juce::jmin (2.0f * std::abs (f), 1.0f);
        if (t < kMinShown)
            return;
        const int d = f > 0.0f ? 1 : -1;
        for (const auto i : held)
        {
            const auto ghost = i + n + d;
            // A ghost that would land on a key already down is left out, as is one beyond the
            // range.
            if (ghost < first || ghost > last || noteIsDown (ghost))
                continue;
            juce::Path outline;
            addLitKeyPath (outline, ghost);
            auto base = heldColour (ghost);
            base = style.kind == KeyboardStyle::kNeon ? base.withMultipliedSaturation (style.neonSaturation)
                                                      : base.withAlpha ((juce::uint8) (theme.keyDown >> 24));
            // The sustain lookup uses i + n, the key lit for this held note, not the ghost's own
            // number.
            const auto c = sustainedFace (base, i + n);
            g.setColour (c.withAlpha (Bloom::opacityToAlpha (KeyPaint::liftedAlpha (c.getFloatAlpha()) * t)));
            g.fillPath (outline);
        }
        return;
    }

    if (held.empty())
        return;

    // The glide marker sits in the middle of the white keys' lower part.
    const auto H = (float) getHeight();
    const auto kw = getKeyWidth();
    const auto L = blackKeyLength();
    float top = 0.0f, Lb = L, spanBottom = juce::jmax (H, 2.0f);
    if (style.kind == KeyboardStyle::kNeon)
    {
        // Neon keys keep a margin above and below, so the black key length shrinks in proportion.
        // With H 200, kw 30 and L 120, top is 21, Hn 158, Lb 94.8 and spanBottom 179.
        top = juce::jmin (0.11f * H, 0.7f * kw);
        if (top > 0.0f)
        {
            const auto Hn = juce::jmax (H - 2.0f * top, 2.0f);
            Lb = L / H * Hn;
        }
        spanBottom = juce::jmax (H - top, top + 2.0f);
    }
    const auto lh = juce::jmax (spanBottom - (top + Lb), 2.0f);
    // jlimit needs its lower limit not to exceed the upper one, so narrow keys, where 0.45 * kw is
    // under 3, take 3 directly.
    const auto dm = 0.45f * kw < 3.0f ? 3.0f : juce::jlimit (3.0f, 0.45f * kw, 0.6f * lh);
    const auto pw = juce::jmax (0.6f * kw, 4.0f);
    const auto markerTop = top + Lb + lh / 2.0f - dm / 2.0f;

    struct Marker
    {
        juce::Rectangle<float> r;
        juce::Colour colour;
    };
    std::vector<Marker> markers;
    std::map<juce::uint32, juce::Path> groups;
    for (const auto i : held)
    {
        const auto c = heldColour (i);
        // The clamp stops ghosts and marker at the outermost keys however far the bend goes.
        const auto target = juce::jlimit ((float) first, (float) last, (float) i + bendSemitones);
        const auto lo = (int) std::floor (target);
        // The fraction is the upper key's share. Note 60 bent by 1.25 gives lo 61 and frac 0.25,
        // so key 61 is drawn at opacity 0.3375 and key 62 at 0.1125. On the last key it is 0, so
        // lo + 1 is never looked up outside the range.
        const auto frac = lo < last ? target - (float) lo : 0.0f;

        if (1.0f - frac >= kMinShown)
        {
            juce::Path outline;
            addLitKeyPath (outline, lo);
            g.setColour (c.withAlpha (Bloom::opacityToAlpha (kGhostAlpha * (1.0f - frac))));
            g.fillPath (outline);
        }
        if (frac >= kMinShown && lo < last)
        {
            juce::Path outline;
            addLitKeyPath (outline, lo + 1);
            g.setColour (c.withAlpha (Bloom::opacityToAlpha (kGhostAlpha * frac)));
            g.fillPath (outline);
        }

        auto centre = keyRectangle (lo).getCentreX();
        if (frac > 0.0f)
            centre += (keyRectangle (lo + 1).getCentreX() - centre) * frac;
        const juce::Rectangle<float> marker (centre - pw / 2.0f, markerTop, pw, dm);
        // Full alpha keeps the marker solid and lets notes of the same RGB share one path and one
        // halo.
        const auto opaque = c.withAlpha ((juce::uint8) 255);
        markers.push_back ({ marker, opaque });
        groups[opaque.getARGB()].addRoundedRectangle (marker, dm / 2.0f);
    }

    // Halos come before the markers, so the solid pills cover the glow beneath them.
    if (effectiveGlow())
        for (const auto& [argb, path] : groups)
        {
            auto& halo = ghostHalos[argb];
            if (halo == nullptr)
            {
                halo = std::make_unique<Bloom::Halo> (Bloom::Profile::Pill);
                halo->gpu = gpu;
            }
            halo->render (g, path, juce::Colour (argb), kw, 1.0f);
        }

    const auto outline = juce::Colour (style.background).withAlpha ((juce::uint8) 0x8C);
    for (const auto& m : markers)
    {
        g.setColour (m.colour);
        g.fillRoundedRectangle (m.r, dm / 2.0f);
        if (style.kind != KeyboardStyle::kNeon)
        {
            g.setColour (outline);
            g.drawRoundedRectangle (m.r, dm / 2.0f, 1.0f);
        }
    }
}
