/*
 * Paints a small keyboard in the grand look and compares its kept images, cache keys and build
 * counters with what the held notes, size, scale and colours call for. Tests that look at kept
 * images first set the held notes and then render, because the paint is what brings those images
 * up to date; the two shadow path tests skip painting and query the geometry straight after
 * setting the notes. Shadows come from a software device, a broken one, or, with no switchboard
 * given, the processor.
 */
#include "KeyboardPaintFixture.h"

#include "look/fx/SoftwareBoard.h"
#include "support/CapturedLog.h"
#include "support/LookContextParent.h"
#include "widgets/keyboard/KeyPaint.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr int kGrand = 6;

/** Two octaves C3..C5 of the grand, 20 pixels a white key: the centre lies in the middle of C4. */
struct GrandKeyboard
{
    explicit GrandKeyboard (GpuFx::Switchboard* board = nullptr)
    {
        // The keyboard holds a plain pointer, so tests declare the board before the keyboard and
        // it is destroyed after it. Null leaves the shadows to the processor.
        f.keys.gpu = board;
    }

    juce::Rectangle<float> key (int note) const { return f.keys.keyRectangle (note); }

    // Notes 48 to 72 contain 15 white keys, 300 pixels in all. C4 spans 140 to 160, so keys from
    // D4 up are right of the centre at 150 and those below C4 left of it; the probes below rely on
    // this.
    KeyboardPaintFixture f { KeyboardPaintFixture::style (kGrand), 48, 72, 20.0f, 120 };
};

using Builds = HarmoKeyboardComponent::CacheBuilds;

Builds operator- (const Builds& a, const Builds& b)
{
    // The counters only make sense as differences, since they run on from paint to paint. The
    // values are positional, so their order must match the members of CacheBuilds.
    return { a.keyShadow - b.keyShadow, a.keyBed - b.keyBed, a.blackShadows - b.blackShadows, a.pressShadows - b.pressShadows, a.restLayer - b.restLayer, a.blackKeys - b.blackKeys };
}

} // namespace

// Two hashes describe the held notes: one folds the black keys alone, the other every held key in
// the range. That split is what lets a white press leave the black keys' shadows alone.
TEST (KeyPhoto, DownHashesStartFromTheBasisAndFoldTheDownNotesInOrder)
{
    using KeyPaint::fold;
    constexpr auto basis = KeyPaint::kHashSeed;
    struct Case
    {
        std::vector<int> down;
        juce::uint64 black, all;
    };
    // For 60, 61 and 64 the black hash folds only 61, while the other folds 60, then 61, then 64.
    // Notes 47 and 73 lie one step outside 48 to 72 and leave both hashes at the basis, as if
    // nothing were held.
    const std::vector<Case> cases {
        { {}, basis, basis },
        { { 60 }, basis, fold (basis, 60) },
        { { 61 }, fold (basis, 61), fold (basis, 61) },
        { { 60, 61, 64 }, fold (basis, 61), fold (fold (fold (basis, 60), 61), 64) },
        { { 47, 73 }, basis, basis }, // outside the range
    };
    for (const auto& c : cases)
    {
        GrandKeyboard k;
        k.f.keys.setHeldOverride (c.down);
        // The hashes are read after a paint of a keyboard made for this case alone, so no earlier
        // case can leave its notes behind.
        k.f.render (false);
        EXPECT_EQ (k.f.keys.blackDownHash, c.black) << c.down.size();
        EXPECT_EQ (k.f.keys.allDownHash, c.all) << c.down.size();
    }
}

TEST (KeyPhoto, EachChangeRebuildsOnlyTheLayersThatDependOnIt)
{
    SoftwareBoard sb;
    GrandKeyboard k (&sb.board);
    auto& keys = k.f.keys;
    LookContextParent window (keys); // the user's effects switch comes from the look it paints in
    struct Case
    {
        const char* what;
        std::function<void()> change;
        Builds expected; // key shadow (unused here), key bed, black shadows, press shadows, rest layer (unused), black keys
    };
    // The changes pile up on one keyboard, so the order of the rows matters. Setting the held
    // notes replaces the earlier set: the black press lists 64 again and adds 66, which alters
    // both hashes and so rebuilds both shadow layers. Switching the device rebuilds those two as
    // well, though no note changed, while new colours touch only the key bed and a new size or
    // black key width touches all four layers.
    const std::vector<Case> cases {
        { "repaint", [] {}, { 0, 0, 0, 0, 0, 0 } },
        { "hover", [&]
          { keys.hoverNote = 62; },
          { 0, 0, 0, 0, 0, 0 } },
        { "black hover", [&]
          { keys.hoverNote = 63; },
          { 0, 0, 0, 0, 0, 0 } },
        { "white press", [&]
          { keys.setHeldOverride ({ 64 }); },
          { 0, 0, 0, 1, 0, 0 } },
        { "black press", [&]
          { keys.setHeldOverride ({ 64, 66 }); },
          { 0, 0, 1, 1, 0, 0 } },
        { "device off", [&]
          { window.context.values().gpuEffects = false; },
          { 0, 0, 1, 1, 0, 0 } },
        { "device on", [&]
          { window.context.values().gpuEffects = true; },
          { 0, 0, 1, 1, 0, 0 } },
        { "white colours", [&]
          { auto look = keys.style; look.whiteTop = 0xFFFFFFFF; keys.setStyle (look); },
          { 0, 1, 0, 0, 0, 0 } },
        { "background", [&]
          { auto look = keys.style; look.background = 0xFF203040; keys.setStyle (look); },
          { 0, 1, 0, 0, 0, 0 } },
        { "size", [&]
          { keys.setSize (keys.getWidth(), 130); },
          { 0, 1, 1, 1, 0, 1 } },
        { "black key width", [&]
          { auto look = keys.style; look.blackWidth *= 0.9f; keys.setStyle (look); },
          { 0, 1, 1, 1, 0, 1 } },
    };

    // The first paint fills the caches, press shadows included although no key is held, so that
    // the rows below count only what their own change causes.
    k.f.render (true);
    const auto first = keys.cacheBuilds;
    EXPECT_EQ (first.keyBed, 1);
    EXPECT_EQ (first.blackShadows, 1);
    EXPECT_EQ (first.pressShadows, 1);
    EXPECT_EQ (first.blackKeys, 1);
    EXPECT_NE (keys.photoBlackRenderer, nullptr) << "the shadows came from the device";

    for (const auto& c : cases)
    {
        // Taken before the change rather than before the paint, so a layer built by a setter
        // itself would be counted too.
        const auto before = keys.cacheBuilds;
        c.change();
        k.f.render (true);
        const auto d = keys.cacheBuilds - before;
        EXPECT_EQ (d.keyBed, c.expected.keyBed) << c.what;
        EXPECT_EQ (d.blackShadows, c.expected.blackShadows) << c.what;
        EXPECT_EQ (d.pressShadows, c.expected.pressShadows) << c.what;
        EXPECT_EQ (d.blackKeys, c.expected.blackKeys) << c.what;
    }
}

TEST (KeyPhoto, AFailingDeviceStillShowsEveryShadowInThatPaint)
{
    CapturedLog log;
    BrokenBoard broken;
    auto& board = broken.board;
    // If the board did not count as usable up front, the paint would go to the processor at once
    // and the failure would never happen.
    ASSERT_TRUE (board.active());
    GrandKeyboard failing (&board), cpu;
    for (auto* k : { &failing, &cpu })
        k->f.keys.setHeldOverride ({ 64 });

    const auto shown = failing.f.render (false);
    // The paint in which the device fails must already equal the processor's pixel for pixel;
    // falling back only from the next paint on would show here.
    EXPECT_EQ (KeyboardPaintFixture::worstDifference (shown, cpu.f.render (false)), 0);
    // One entry, although two layers needed shadows in that paint.
    EXPECT_EQ (log.countContaining ("failure in keyboard shadows"), 1);

    // Both layers hold their shadows: right of a raised black key right of the centre, and on
    // the pressed key's side towards the centre.
    const auto& keys = failing.f.keys;
    const auto black = failing.key (66);
    // The layers were rendered at scale 1, so component coordinates serve as pixel positions. Note
    // 66 is not held and therefore casts its shadow to the right, away from the centre.
    EXPECT_GT (alphaAt (keys.photoBlackShadow, juce::roundToInt (black.getRight()) + 1, juce::roundToInt (keys.blackKeyLength() / 2.0f)), 40);
    // E4 spans 180 to 200, so its left edge is the one facing the centre at 150. Ten pixels above
    // the front edge, the shade there comes from the white key beside it.
    EXPECT_GT (alphaAt (keys.photoPressShadow, juce::roundToInt (failing.key (64).getX()), keys.getHeight() - 10), 40);
}

TEST (KeyPhoto, APressedKeyIsShadedByItsRaisedNeighbourOnTheSideOfTheCentre)
{
    GrandKeyboard k;
    const auto& keys = k.f.keys;
    const auto L = keys.blackKeyLength();
    const auto H = (float) keys.getHeight();
    struct Case
    {
        const char* what;
        std::vector<int> down;
        juce::Point<float> probe;
        bool shaded;
    };
    // The shade comes from the neighbour on the centre's side, if that one is raised. For E4 it is
    // D#4 down to the black length L and D4 beyond it, hence the probes at L - 3 and L + 3: with
    // D#4 down only the second is shaded. F4 has no black key on that side, so E4 decides along
    // its whole length. A tenth of a 20-pixel key is 2 pixels, which puts the probe at 1 inside
    // the reach and the one at 2.5 outside.
    const std::vector<Case> cases {
        { "F4 below a raised E4", { 65 }, { k.key (65).getX() + 1.0f, 2.0f }, true },
        { "F4 lower down", { 65 }, { k.key (65).getX() + 1.0f, H - 2.0f }, true },
        { "F4 right edge", { 65 }, { k.key (65).getRight() - 1.0f, H / 2.0f }, false },
        // Near the centre the shade reaches under a tenth of a key into the pressed key.
        { "F4 beyond its reach", { 65 }, { k.key (65).getX() + 2.5f, H / 2.0f }, false },
        { "over E4, which the blur carries in", { 65 }, { k.key (65).getX() - 3.0f, H / 2.0f }, true },
        { "E4 with D#4 down: not above the black length", { 64, 63 }, { k.key (64).getX() + 1.0f, L - 3.0f }, false },
        { "E4 with D#4 down: below it", { 64, 63 }, { k.key (64).getX() + 1.0f, L + 3.0f }, true },
        { "E4 with D#4 raised", { 64 }, { k.key (64).getX() + 1.0f, L - 3.0f }, true },
        { "E3, left of the centre, towards F3", { 52 }, { k.key (52).getRight() - 1.0f, 2.0f }, true },
        { "E3 on its far side", { 52 }, { k.key (52).getX() + 1.0f, H / 2.0f }, false },
        { "F4 beside a pressed E4", { 64, 65 }, { k.key (65).getX() + 1.0f, H - 2.0f }, false },
    };
    for (const auto& c : cases)
    {
        // The path is worked out from the notes held at the time of the call, so no paint is
        // needed between the two lines.
        k.f.keys.setHeldOverride (c.down);
        EXPECT_EQ (keys.photoPressShadowPath().contains (c.probe), c.shaded) << c.what;
    }
}

TEST (KeyPhoto, RaisedBlackKeysCastShadowsAwayFromTheCentreAndPressedOnesNone)
{
    GrandKeyboard k;
    auto& keys = k.f.keys;
    const auto L = keys.blackKeyLength();
    const auto right = k.key (70), left = k.key (49);
    const auto kw = keys.getKeyWidth();
    // How far a shadow extends past its key, growing with the key's distance from the centre: 6.8
    // pixels for a 20-pixel white key times the absolute centre position. Dropping the sign lets
    // one formula serve both sides; the probes add or subtract it.
    const auto reach = [&] (juce::Rectangle<float> r)
    { return 0.34f * kw * std::abs (KeyPaint::centrePosition (r.getX(), r.getWidth(), (float) keys.getWidth())); };

    auto path = keys.photoBlackShadowPath();
    // One pixel short of the shadow's tip is still inside. One pixel past the key's opposite edge,
    // towards the centre, must be outside.
    EXPECT_TRUE (path.contains (right.getRight() + reach (right) - 1.0f, L / 2.0f));
    EXPECT_FALSE (path.contains (right.getX() - 1.0f, L / 2.0f));
    EXPECT_TRUE (path.contains (left.getX() - reach (left) + 1.0f, L / 2.0f));
    EXPECT_FALSE (path.contains (left.getRight() + 1.0f, L / 2.0f));

    keys.setHeldOverride ({ 70 });
    path = keys.photoBlackShadowPath();
    // A raised key's shadow also covers the area under the key itself, so probing the key's centre
    // tells whether it casts one at all. Pressing 70 must remove its part and leave that of 49.
    EXPECT_FALSE (path.contains (right.getCentreX(), L / 2.0f));
    EXPECT_TRUE (path.contains (left.getCentreX(), L / 2.0f));
}

TEST (KeyPhoto, LayersAreRenderedAtThePhysicalScaleAndDrawnBackToSize)
{
    GrandKeyboard k;
    const auto one = k.f.render (false, 1.0f, 1.0f);
    // The second render replaces the layers of the first, so the sizes checked next belong to
    // scale 2: 600 by 240 pixels for a keyboard of 300 by 120.
    const auto two = k.f.render (false, 1.0f, 2.0f);
    EXPECT_EQ (k.f.keys.photoBase.getWidth(), 2 * k.f.keys.getWidth());
    EXPECT_EQ (k.f.keys.photoBase.getHeight(), 2 * k.f.keys.getHeight());
    EXPECT_EQ (k.f.keys.photoPressShadow.getWidth(), 2 * k.f.keys.getWidth());

    // A seam between two white keys and a key's middle lie where they lie at scale 1.
    const auto seamX = juce::roundToInt (k.key (65).getX());
    const auto middleX = juce::roundToInt (k.key (67).getCentreX());
    const int y = k.f.keys.getHeight() - 20;
    // Takes the minimum over neighbouring columns because the dark line may fall on either side of
    // the rounded edge. F4 starts at 200, so columns 199 and 200 are searched at scale 1, and 399
    // and 400 at scale 2.
    const auto darkest = [y] (const juce::Image& image, int from, int to)
    {
        auto least = 1.0f;
        for (int x = from; x <= to; ++x)
            least = std::min (least, image.getPixelAt (x, y).getBrightness());
        return least;
    };
    const auto middle1 = one.getPixelAt (middleX, y).getBrightness(), middle2 = two.getPixelAt (2 * middleX, 2 * y).getBrightness();
    EXPECT_NEAR (middle1, middle2, 0.03f);
    EXPECT_LT (darkest (one, seamX - 1, seamX), middle1 - 0.2f);
    EXPECT_LT (darkest (two, 2 * seamX - 1, 2 * seamX), middle2 - 0.2f);
    // Beside the seam the key bed is light again.
    EXPECT_NEAR (two.getPixelAt (2 * seamX + 6, 2 * y).getBrightness(), one.getPixelAt (seamX + 3, y).getBrightness(), 0.05f);
}

TEST (KeyPhoto, LeavingTheGrandFreesItsCachesAndComingBackRebuildsThem)
{
    SoftwareBoard sb;
    GrandKeyboard k (&sb.board);
    auto& keys = k.f.keys;
    keys.setHeldOverride ({ 64 });
    k.f.render (false);
    ASSERT_TRUE (keys.photoBase.isValid());

    // The images, renderers and keys must be gone as soon as the style is set; no paint happens
    // before the checks that follow.
    keys.setStyle (KeyboardPaintFixture::style (2));
    EXPECT_FALSE (keys.photoBase.isValid());
    EXPECT_FALSE (keys.photoBlackShadow.isValid());
    EXPECT_FALSE (keys.photoPressShadow.isValid());
    EXPECT_EQ (keys.photoBlackRenderer, nullptr);
    EXPECT_EQ (keys.photoPressRenderer, nullptr);
    // The combined value is zero only if each of the three keys is. A key left over could match on
    // the way back to the grand and keep the layer from being rebuilt.
    EXPECT_EQ (keys.photoBaseKey | keys.photoBlackShadowKey | keys.photoPressShadowKey, 0u);
    k.f.render (false);
    EXPECT_FALSE (keys.photoBase.isValid()) << "the drawn look builds none";

    const auto before = keys.cacheBuilds;
    keys.setStyle (KeyboardPaintFixture::style (kGrand));
    k.f.render (false);
    const auto d = keys.cacheBuilds - before;
    EXPECT_EQ (d.keyBed, 1);
    EXPECT_EQ (d.blackShadows, 1);
    EXPECT_EQ (d.pressShadows, 1);
}

TEST (KeyPhoto, PressedAndHoveredWhiteKeysAreTintedByStrength)
{
    struct Case
    {
        const char* what;
        bool down, hover;
        float least, most; // distance from the idle key's colour, 0..1 per channel summed
    };
    // The ranges for hover and pressed meet at 0.35, so a pressed key always has to differ from
    // the idle one at least as much as a hovered key may. The upper limit of 3 is the largest sum
    // three channels can reach.
    for (const auto& c : { Case { "idle", false, false, 0.0f, 0.01f }, Case { "hover", false, true, 0.02f, 0.35f }, Case { "pressed", true, false, 0.35f, 3.0f } })
    {
        GrandKeyboard k, idle;
        if (c.down)
            k.f.keys.setHeldOverride ({ 67 });
        if (c.hover)
            k.f.keys.hoverNote = 67;
        const auto probe = juce::Point<int> (juce::roundToInt (k.key (67).getCentreX()), k.f.keys.getHeight() - 15);
        // Both keyboards are read at the same pixel, so whatever the two paints share cancels out
        // and the tint remains.
        const auto a = k.f.render (false).getPixelAt (probe.x, probe.y), b = idle.f.render (false).getPixelAt (probe.x, probe.y);
        const auto distance = std::abs (a.getFloatRed() - b.getFloatRed()) + std::abs (a.getFloatGreen() - b.getFloatGreen()) + std::abs (a.getFloatBlue() - b.getFloatBlue());
        EXPECT_GE (distance, c.least) << c.what;
        EXPECT_LE (distance, c.most) << c.what;
    }
}

TEST (KeyPhoto, TheGrainIsEvenlyLightAndDarkAndTheSameInEveryRun)
{
    const auto& grain = KeyPaint::photoGrain();
    ASSERT_EQ (grain.getWidth(), 128);
    ASSERT_EQ (grain.getHeight(), 128);

    // The first pixel from the first step of the generator.
    const juce::uint64 state = 0x5EEDull * 0x5DEECE66Dull + 0xB;
    // The cast keeps bits 16 to 47 of the state, and the scaling maps them to the range from -1 up
    // to but not including 1. Here they are 759848429, about 0.177 of the full range, so v is
    // about -0.646: a dark pixel with alpha 165.
    const auto v = 2.0 * ((double) (juce::uint32) (state >> 16) / 4294967296.0) - 1.0;
    const auto first = grain.getPixelAt (0, 0);
    EXPECT_EQ (first.getAlpha(), juce::roundToInt (std::abs (v) * 255.0));
    EXPECT_EQ (first.getRed() > 128, v > 0.0);

    int light = 0, dark = 0;
    juce::uint64 sum = KeyPaint::kHashSeed;
    const juce::Image::BitmapData bits (grain, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const auto* p = bits.getPixelPointer (x, y);
            // Packs the four bytes of a pixel, lowest first, and folds them row by row. The sum
            // therefore depends on the order of visiting and on the byte layout in memory as well
            // as on the grain.
            sum = KeyPaint::fold (sum, (juce::uint64) p[0] | ((juce::uint64) p[1] << 8) | ((juce::uint64) p[2] << 16) | ((juce::uint64) p[3] << 24));
            // Pixels are premultiplied, so a dark grain has no red left while a light one does.
            // Fully transparent pixels count for neither side.
            if (p[3] > 0)
                (p[2] > 0 ? light : dark) += 1;
        }
    EXPECT_NEAR ((double) light / (light + dark), 0.5, 0.03);
    // Pins the whole pattern, so an intended change to the generator needs a new value here; a
    // failure prints the actual sum in hex.
    EXPECT_EQ (sum, 0xc599b16fd8b61212ull) << std::hex << sum;
}

TEST (KeyPhoto, ShadowsKeptThroughPressesAndReleasesMatchThoseOfAFreshKeyboard)
{
    // Each step changes a few keys, so the processor redraws only the columns around them.
    const std::vector<std::vector<int>> steps { { 60 }, { 60, 64, 67 }, { 60, 61, 64, 67, 70 }, { 61, 70 }, { 49, 50, 51, 70 }, { 49, 71, 72 }, {}, { 48, 54, 66, 72 } };
    for (const auto scale : { 1.0f, 2.0f })
    {
        // Lives through all steps of one scale and so carries its layers from one to the next,
        // while its counterpart is made anew in each step and has nothing to reuse.
        GrandKeyboard kept;
        int partial = 0;
        for (const auto& down : steps)
        {
            kept.f.keys.setHeldOverride (down);
            const auto shown = kept.f.render (true, 1.0f, scale);
            const auto& keys = kept.f.keys;
            // Zero columns means the layer was left as it was, the full physical width means it
            // was drawn whole; only what lies between counts as partial.
            for (const auto* layer : { &keys.photoBlackLayer, &keys.photoPressLayer })
                partial += layer->columnsDrawn() > 0 && layer->columnsDrawn() < keys.photoBase.getWidth() ? 1 : 0;

            GrandKeyboard fresh;
            fresh.f.keys.setHeldOverride (down);
            const auto expected = fresh.f.render (true, 1.0f, scale);
            EXPECT_EQ (KeyboardPaintFixture::worstDifference (keys.photoBlackShadow, fresh.f.keys.photoBlackShadow), 0) << down.size() << " down at scale " << scale;
            EXPECT_EQ (KeyboardPaintFixture::worstDifference (keys.photoPressShadow, fresh.f.keys.photoPressShadow), 0) << down.size() << " down at scale " << scale;
            EXPECT_EQ (KeyboardPaintFixture::worstDifference (shown, expected), 0) << down.size() << " down at scale " << scale;
        }
        // Eight steps with two layers give 16 chances. Without this floor, a keyboard that redrew
        // everything each time would pass the comparisons too.
        EXPECT_GE (partial, 8) << "the kept layers were redrawn in part";
    }
}
