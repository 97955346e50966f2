#include "KeyboardPaintFixture.h"

#include "look/LookContext.h"
#include "widgets/keyboard/KeyPaint.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
bool near (juce::Colour a, juce::Colour b, int tol = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tol && std::abs (a.getGreen() - b.getGreen()) <= tol
           && std::abs (a.getBlue() - b.getBlue()) <= tol && std::abs (a.getAlpha() - b.getAlpha()) <= tol;
}

std::string describe (juce::Colour c)
{
    return c.toDisplayString (true).toStdString();
}

KeyboardStyle consoleWith (float inset, float whiteCorner)
{
    auto look = KeyboardPaintFixture::style (0);
    look.keyInset = inset;
    look.whiteCorner = whiteCorner;
    return look;
}
} // namespace

TEST (KeyboardPaint, GlowPressedWhiteKeyFillsItsSlotAndKeepsFaintGapStrips)
{
    // An inset of two whole pixels makes the strips whole pixel columns.
    KeyboardPaintFixture f (consoleWith (2.0f, 2.5f), 48, 59, 20.0f, 100);
    f.keys.setHeldOverride ({ 52 });
    const auto e = f.keys.keyRectangle (52);
    const int x = (int) e.getX(), y = 85;
    const auto bg = juce::Colour (f.keys.style.background);

    // Glow on with no visible halo: the key's face covers its slot, the strips lie over it.
    const auto glowing = f.render (true, 0.0f);
    const auto face = glowing.getPixelAt (x + 10, y);
    const auto strip = face.overlaidWith (bg.withAlpha ((juce::uint8) 0x4C));
    EXPECT_TRUE (near (glowing.getPixelAt (x, y), strip)) << describe (glowing.getPixelAt (x, y)) << " vs " << describe (strip);
    EXPECT_TRUE (near (glowing.getPixelAt (x + 1, y), strip));
    EXPECT_TRUE (near (glowing.getPixelAt (x + 2, y), face));
    EXPECT_TRUE (near (glowing.getPixelAt (x + 19, y), strip));
    EXPECT_FALSE (near (face, bg, 40));

    // Glow off: the key keeps its inset, so the background shows, and there are no strips.
    const auto plain = f.render (false);
    EXPECT_TRUE (near (plain.getPixelAt (x, y), bg)) << describe (plain.getPixelAt (x, y));
    EXPECT_TRUE (near (plain.getPixelAt (x + 1, y), bg));
    EXPECT_TRUE (near (plain.getPixelAt (x + 2, y), plain.getPixelAt (x + 10, y)));
}

TEST (KeyboardPaint, PressedWinsOverHoverAndAnEmptyOverrideShowsNothingPressed)
{
    KeyboardPaintFixture f (KeyboardPaintFixture::style (0), 48, 59, 20.0f, 100);
    const auto e = f.keys.keyRectangle (52);
    const juce::Point<int> probe ((int) e.getCentreX(), 85);
    const auto idle = f.render (false).getPixelAt (probe.x, probe.y);

    f.keys.hoverNote = 52;
    const auto hovered = f.render (false).getPixelAt (probe.x, probe.y);
    EXPECT_FALSE (near (hovered, idle));

    f.keys.setHeldOverride ({ 52 });
    const auto pressedAndHovered = f.render (false).getPixelAt (probe.x, probe.y);
    f.keys.hoverNote = -1;
    const auto pressed = f.render (false).getPixelAt (probe.x, probe.y);
    EXPECT_TRUE (near (pressedAndHovered, pressed, 1)) << describe (pressedAndHovered) << " vs " << describe (pressed);
    EXPECT_FALSE (near (pressed, idle, 20));

    // The base reports the note on, but the empty override decides.
    f.keys.setHeldOverride ({});
    f.state.noteOn (1, 52, 1.0f);
    EXPECT_TRUE (near (f.render (true).getPixelAt (probe.x, probe.y), idle, 1));
}

TEST (KeyboardPaint, NeonIdleKeysAreTransparentAndAHoveredKeyShowsAtHoverAlpha)
{
    KeyboardPaintFixture f (KeyboardPaintFixture::style (5), 48, 72, 20.0f, 100);
    f.keys.showOctaves = false;

    const auto idle = f.render (true);
    int painted = 0;
    for (int y = 0; y < idle.getHeight(); ++y)
        for (int x = 0; x < idle.getWidth(); ++x)
            painted += idle.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
    EXPECT_EQ (painted, 0);

    for (const int note : { 52, 54 })
    {
        f.keys.hoverNote = note;
        const auto image = f.render (true);
        juce::Rectangle<float> upper, lower;
        f.keys.keySilhouette (note, f.keys.style.keyInset, upper, lower);
        const auto centre = lower.getCentre().toInt();
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y).getAlpha(), 41) << note;
        // The key next door stays undrawn.
        const auto other = f.keys.keyRectangle (note + 5).getCentre().toInt();
        EXPECT_EQ (image.getPixelAt (other.x, (int) lower.getBottom() - 3).getAlpha(), 0) << note;
    }
}

TEST (KeyboardPaint, EdgeLinesAreWholePixelsWideAndNeverLeftOfTheFirstKey)
{
    struct Case
    {
        float kw;
        int width, shiftLeft;
    };
    for (const auto c : { Case { 20.0f, 1, 0 }, Case { 40.0f, 2, 1 }, Case { 60.0f, 3, 1 } })
    {
        // No inset and square corners: without edges nothing dark lies between two white keys.
        KeyboardPaintFixture f (consoleWith (0.0f, 0.0f), 48, 59, c.kw, 100);
        f.keys.keyEdge = 1.0f;
        const auto image = f.render (false);
        const auto edge = juce::Colour (f.keys.style.background);
        const int y = 90;

        const auto start = juce::roundToInt (f.keys.keyRectangle (53).getX()) - c.shiftLeft; // E | F
        for (int x = start; x < start + c.width; ++x)
            EXPECT_TRUE (near (image.getPixelAt (x, y), edge)) << c.kw << " at " << x;
        EXPECT_GT (image.getPixelAt (start - 1, y).getBrightness(), 0.5f) << c.kw;
        EXPECT_GT (image.getPixelAt (start + c.width, y).getBrightness(), 0.5f) << c.kw;
        for (int x = 0; x < 3; ++x)
            EXPECT_GT (image.getPixelAt (x, y).getBrightness(), 0.5f) << c.kw << " first key at " << x;

        f.keys.keyEdge = 0.0f;
        EXPECT_GT (f.render (false).getPixelAt (start, y).getBrightness(), 0.5f) << c.kw;
    }
}

TEST (KeyboardPaint, PressedBlackKeyCastsNoShadowWhileGlowing)
{
    struct Case
    {
        bool pressed, glow;
        bool shadow;
    };
    for (const auto c : { Case { true, true, false }, Case { true, false, true }, Case { false, true, true } })
    {
        KeyboardPaintFixture f (KeyboardPaintFixture::style (0), 48, 52, 20.0f, 100);
        if (c.pressed)
            f.keys.setHeldOverride ({ 49 });
        // Glow amount 0: the glow is on but its halos are invisible, so only shadows can darken.
        const auto image = f.render (c.glow, 0.0f);
        const auto black = f.keys.keyRectangle (49);
        const int y = juce::roundToInt (black.getBottom()) + KeyPaint::shadowOffset (20.0f) + 1;
        // Under the black key, clear of the gap between the two white keys below it.
        const auto under = image.getPixelAt ((int) black.getX() + 3, y);
        const auto clear = image.getPixelAt (f.keys.getWidth() - 3, y); // far from every black key
        if (c.shadow)
            EXPECT_LT (under.getBrightness(), clear.getBrightness() - 0.08f) << c.pressed << c.glow;
        else
            EXPECT_TRUE (near (under, clear, 2)) << describe (under) << " vs " << describe (clear);
    }
}

TEST (KeyboardPaint, LitKeyFaceIsUntouchedByItsOwnHalo)
{
    KeyboardPaintFixture f (KeyboardPaintFixture::style (0), 48, 72, 20.0f, 100);
    f.keys.setHeldOverride ({ 52, 61 });
    const auto haloed = f.render (true, 1.0f);
    const auto bare = f.render (true, 0.0f);

    for (const int note : { 52, 61 })
    {
        juce::Rectangle<float> upper, lower;
        f.keys.keySilhouette (note, 0.0f, upper, lower);
        int differing = 0;
        for (const auto part : { upper, lower })
        {
            // The rounded far corners are left to the halo, as the clip is whole-pixel rectangles.
            const auto inner = part.withTrimmedBottom (3.0f).reduced (1.0f).toNearestInt();
            for (int y = inner.getY(); y < inner.getBottom(); ++y)
                for (int x = inner.getX(); x < inner.getRight(); ++x)
                    differing += haloed.getPixelAt (x, y) != bare.getPixelAt (x, y) ? 1 : 0;
        }
        EXPECT_EQ (differing, 0) << note;
    }

    // The halo itself is there: on the neighbouring keys next to the lit ones.
    const auto f4 = f.keys.keyRectangle (53);
    EXPECT_NE (haloed.getPixelAt ((int) f4.getX() + 2, 90), bare.getPixelAt ((int) f4.getX() + 2, 90));
}

TEST (KeyboardPaint, GhostModeSharesTheBendBetweenTwoKeysAndGlidesTheMarker)
{
    struct Case
    {
        int held;
        float bend;
        int lo;
        juce::uint8 loAlpha, hiAlpha; // hiAlpha of lo + 1; 0 when it gets no fill
        float frac;                   // where the marker sits between lo and lo + 1
    };
    const Case cases[] = {
        { 64, 0.25f, 64, 86, 29, 0.25f },  // 0.45 × 0.75 = 0.3375, 0.45 × 0.25 = 0.1125
        { 64, -0.25f, 63, 29, 86, 0.75f }, // down towards D sharp
        { 72, 0.5f, 72, 115, 0, 0.0f },    // the last key of the range keeps the marker
    };
    for (const auto& c : cases)
    {
        KeyboardPaintFixture f (KeyboardPaintFixture::style (0), 48, 72, 20.0f, 100);
        f.keys.setHeldOverride ({ c.held });
        f.keys.bendMode = 0;
        f.keys.bendSemitones = c.bend;
        const auto image = f.renderLayer (false, [&] (juce::Graphics& g)
                                          { f.keys.paintBendGhosts (g); });

        const auto probe = [&] (int note)
        {
            const auto r = f.keys.keyRectangle (note);
            // Black keys above, white keys in their lower part above the marker.
            const int y = HarmoKeyboardComponent::isBlackKey (note) ? 20 : 74;
            return image.getPixelAt ((int) r.getCentreX(), y).getAlpha();
        };
        EXPECT_EQ (probe (c.lo), c.loAlpha) << c.bend;
        if (c.lo < 72)
        {
            EXPECT_EQ (probe (c.lo + 1), c.hiAlpha) << c.bend;
        }

        const auto loCentre = f.keys.keyRectangle (c.lo).getCentreX();
        const auto expected = c.frac > 0.0f ? loCentre + (f.keys.keyRectangle (c.lo + 1).getCentreX() - loCentre) * c.frac : loCentre;
        int first = -1, last = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, 85).getAlpha() == 255)
            {
                first = first < 0 ? x : first;
                last = x;
            }
        ASSERT_GE (first, 0) << c.bend;
        EXPECT_NEAR ((float) (first + last + 1) / 2.0f, expected, 0.75f) << c.bend;
    }
}

TEST (KeyboardPaint, ShiftModeGhostShowsTheRestOfTheBend)
{
    struct Case
    {
        float bend;
        int ghost; // -1: none
        float t;   // share of the lifted alpha
    };
    // E4 held: +1.3 lights F4 and ghosts F#4 at 0.6; +1.0 shows no ghost; +1.5 rounds to 2 (halves
    // to even), so f = −0.5 and the ghost is one semitone up, at full strength.
    for (const auto c : { Case { 1.3f, 66, 0.6f }, Case { 1.0f, -1, 0.0f }, Case { 1.5f, 65, 1.0f } })
    {
        KeyboardPaintFixture f (KeyboardPaintFixture::style (0), 48, 72, 20.0f, 100);
        f.keys.setHeldOverride ({ 64 });
        f.keys.bendMode = 1;
        f.keys.bendSemitones = c.bend;
        const auto image = f.renderLayer (false, [&] (juce::Graphics& g)
                                          { f.keys.paintBendGhosts (g); });

        int painted = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            painted += image.getPixelAt (x, 20).getAlpha() != 0 || image.getPixelAt (x, 90).getAlpha() != 0 ? 1 : 0;
        if (c.ghost < 0)
        {
            EXPECT_EQ (painted, 0) << c.bend;
            continue;
        }
        const auto a = juce::Colour (LookContext::of (f.keys).theme().keyDown).getFloatAlpha();
        const auto expected = Bloom::opacityToAlpha (KeyPaint::liftedAlpha (a) * c.t);
        const auto r = f.keys.keyRectangle (c.ghost);
        EXPECT_NEAR (image.getPixelAt ((int) r.getCentreX(), HarmoKeyboardComponent::isBlackKey (c.ghost) ? 20 : 90).getAlpha(), expected, 1) << c.bend;
    }
}

TEST (KeyboardPaint, AutomaticLabelColourContrastsWithTheLitColoursAndATintIsUsedAsItIs)
{
    struct Case
    {
        juce::uint32 accent, tint;
        juce::Colour expected;
    };
    const Case cases[] = {
        { 0xFFFFE000, 0, juce::Colours::black }, // bright yellow keys: black text
        { 0xFF101040, 0, juce::Colours::white }, // dark navy keys: white text
        // Grey keys: light over the white keys (0.60) but dark over the black ones (0.39), and the
        // darkest composite is further from white than the lightest is from black.
        { 0xFF808080, 0, juce::Colours::white },
        { 0xFFFFE000, 0xFFFF0000, juce::Colour (0xFFFF0000) }, // a tint wins
    };
    for (const auto& c : cases)
    {
        KeyboardPaintFixture f (KeyboardPaintFixture::style (0), 48, 72, 30.0f, 120);
        f.keys.style.labelTint = c.tint;
        f.keys.keyLabels = { { 52, "E" } };
        const AccentPaint accent { c.accent, {} };
        juce::Image image (juce::Image::ARGB, f.keys.getWidth(), f.keys.getHeight(), true);
        {
            WidgetPaint::Scope scope (true, 1.0f, accent);
            juce::Graphics g (image);
            f.keys.paintKeyLabels (g);
        }
        juce::Colour strongest;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);
        EXPECT_EQ (strongest.getAlpha(), 255) << describe (c.expected);
        EXPECT_TRUE (near (strongest, c.expected, 2)) << describe (strongest) << " vs " << describe (c.expected);
    }
}

TEST (KeyboardPaint, OctaveNameShowsOnCKeysUnlessSwitchedOffOrTheKeyCarriesALabel)
{
    struct Case
    {
        bool showOctaves;
        bool labelOnC;
        bool octaveShown;
    };
    for (const auto c : { Case { true, false, true }, Case { false, false, false }, Case { true, true, false } })
    {
        // Neon: idle keys are transparent, so everything painted is text.
        KeyboardPaintFixture f (KeyboardPaintFixture::style (5), 48, 59, 30.0f, 120);
        f.keys.showOctaves = c.showOctaves;
        f.keys.style.labelTint = 0xFFFF0000;
        if (c.labelOnC)
            f.keys.keyLabels = { { 48, "X" } };
        const auto image = f.render (false);

        int octavePixels = 0, otherPixels = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto px = image.getPixelAt (x, y);
                if (px.getAlpha() == 0)
                    continue;
                // The octave name is in the style's grey-white label colour, labels in the red tint.
                (px.getGreen() > 200 && px.getRed() > 200 ? octavePixels : otherPixels) += 1;
            }
        EXPECT_EQ (octavePixels > 0, c.octaveShown) << c.showOctaves << c.labelOnC;
        EXPECT_EQ (otherPixels > 0, c.labelOnC) << c.showOctaves << c.labelOnC;
    }
}

TEST (KeyboardPaint, BlackKeysOfOneSizeShareOneShadowMaskAndResizingDoesNotGrowTheCache)
{
    KeyboardPaintFixture f (KeyboardPaintFixture::style (0), 21, 108, 18.0f, 120);
    const auto distinctSizes = [&]
    {
        std::set<std::pair<int, int>> sizes;
        for (int n = 21; n <= 108; ++n)
            if (HarmoKeyboardComponent::isBlackKey (n))
            {
                const auto r = f.keys.keyRectangle (n);
                sizes.insert ({ juce::roundToInt (r.getWidth() * 64.0f), juce::roundToInt (r.getHeight() * 64.0f) });
            }
        return sizes.size();
    };

    f.render (false);
    const auto& masks = f.keys.keyShadowMasks;
    EXPECT_EQ (masks.size(), distinctSizes());
    EXPECT_EQ (masks.misses(), masks.size());
    const auto misses = masks.misses();
    f.render (false);
    EXPECT_EQ (masks.misses(), misses); // a second paint blurs nothing
    EXPECT_GT (masks.hits(), 0u);

    for (int i = 0; i < 12; ++i)
    {
        const auto kw = 12.0f + 1.7f * (float) i;
        f.keys.setSize (juce::roundToInt (52.0f * kw), 90 + 5 * i);
        f.keys.setKeyWidth (kw);
        f.render (false);
        EXPECT_EQ (masks.size(), distinctSizes()) << kw;
    }
}
