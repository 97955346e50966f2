// The keys at rest come from a kept image; a repaint must show exactly what painting every key
// anew shows, whatever changed since the image was made.

#include "KeyboardPaintFixture.h"

#include "look/WidgetPaint.h"
#include "support/LookContextParent.h"
#include "widgets/keyboard/HarmoKeyboardComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

namespace
{
const AccentPaint kAccent { 0xFF3FB5FF, {} };

/** Two octaves and a bit (C3..D5) at 20 pixels a white key, as on a screen: each paint draws
    only the area the keyboard or its owner asked for into an image that keeps the rest. */
class Screen final : public HarmoKeyboardComponent
{
public:
    Screen (juce::MidiKeyboardState& s, const KeyboardStyle& look, float pixelScale, bool kept)
        : HarmoKeyboardComponent (s, horizontalKeyboard)
        , scale (pixelScale)
    {
        tick.stopTimer();
        externallyDriven = true;
        restLayerEnabled = kept;
        setStyle (look);
        setAvailableRange (48, 74);
        setScrollButtonsVisible (false);
        setOctaveForMiddleC (4);
        layOut (20.0f);
    }

    void layOut (float whiteWidth)
    {
        setSize (juce::roundToInt (16.0f * whiteWidth), 120);
        setKeyWidth (whiteWidth);
        pixels = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) getWidth() * scale), juce::roundToInt ((float) getHeight() * scale), true);
        asked = getLocalBounds();
    }

    /** Paints what was asked for since the last paint. */
    void update()
    {
        if (asked.isEmpty())
            return;
        // What lies behind the area goes first, as a parent paints under a see-through look.
        pixels.clear (asked.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer());
        WidgetPaint::Scope scope (true, 1.0f, kAccent);
        juce::Graphics g (pixels);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (asked);
        paintEntireComponent (g, true);
        asked = {};
    }

    /** Wider keys than fit then scroll, with buttons at the ends to do it. */
    void setScrolls (bool on)
    {
        scrolls = on;
        setScrollButtonsVisible (on);
    }

    float scale;
    bool scrolls = false;
    juce::Image pixels;
    juce::Rectangle<int> asked;

protected:
    void repaintArea (juce::Rectangle<int> area) override { asked = asked.isEmpty() ? area : asked.getUnion (area); }
};

/** The look the keyboard paints in: its window's. */
LookContext& lookOf (Screen& keys)
{
    return dynamic_cast<LookContextParent&> (*keys.getParentComponent()).context;
}

/** A change as the application makes it: to the key state, or by the owner, which then asks
    for the repaint it needs. */
struct Change
{
    std::string what;
    std::function<void (Screen&, juce::MidiKeyboardState&)> apply;
};

void press (Screen& k, juce::MidiKeyboardState& s, std::initializer_list<int> notes, bool on)
{
    for (const int n : notes)
        on ? s.noteOn (1, n, 1.0f) : s.noteOff (1, n, 0.0f);
    k.syncVisuals();
}

const std::vector<Change>& changes()
{
    static const std::vector<Change> all {
        { "a white key goes down", [] (Screen& k, auto& s)
          { press (k, s, { 60 }, true); } },
        { "a chord goes down", [] (Screen& k, auto& s)
          { press (k, s, { 60, 64, 67, 70 }, true); } },
        { "a black key goes down", [] (Screen& k, auto& s)
          { press (k, s, { 61 }, true); } },
        { "the chord is released", [] (Screen& k, auto& s)
          { press (k, s, { 60, 64, 67, 70 }, false); } },
        { "the mouse is over a key", [] (Screen& k, auto&)
          { k.hoverNote = 62; k.syncVisuals(); } },
        { "the mouse is over a black key", [] (Screen& k, auto&)
          { k.hoverNote = 66; k.syncVisuals(); } },
        { "the mouse leaves", [] (Screen& k, auto&)
          { k.hoverNote = -1; k.syncVisuals(); } },
        { "the theme turns light", [] (Screen& k, auto&)
          { lookOf (k).setTheme (Theme::make (Theme::Mode::light, kAccent)); k.asked = k.getLocalBounds(); } },
        { "a C key carries a label", [] (Screen& k, auto&)
          { k.keyLabels[60] = "C"; k.asked = k.getLocalBounds(); } },
        { "octave names are switched off", [] (Screen& k, auto&)
          { k.showOctaves = false; k.asked = k.getLocalBounds(); } },
        { "the keys get wider", [] (Screen& k, auto&)
          { k.layOut (24.0f); } },
        { "the keys get wider than the keyboard", [] (Screen& k, auto&)
          { k.setScrolls (true); k.setKeyWidth (26.0f); k.asked = k.getLocalBounds(); } },
        { "the keys scroll", [] (Screen& k, auto&)
          { k.setLowestVisibleKey (50); k.asked = k.getLocalBounds(); } },
        { "the keys end short of the right edge", [] (Screen& k, auto&)
          { k.setScrolls (false); k.setKeyWidth (17.3f); k.asked = k.getLocalBounds(); } },
        { "the key colour changes", [] (Screen& k, auto&)
          { auto look = k.style; look.whiteBottom ^= 0x00203040u; look.blackTop ^= 0x00304050u; k.setStyle (look); } },
        { "the background colour changes", [] (Screen& k, auto&)
          { auto look = k.style; look.background ^= 0x00F0C0A0u; k.setStyle (look); } },
    };
    return all;
}

} // namespace

/** One look at one pixel scale: each case is a test of its own, so that a busy machine runs them
    side by side and no single one holds the whole table's time. */
class KeyRestLayerLook : public ::testing::TestWithParam<std::tuple<float, int>>
{
};

TEST_P (KeyRestLayerLook, EveryRepaintShowsWhatPaintingAllKeysAnewShows)
{
    // The look goes through every change in turn, painting only what was asked for, beside a
    // twin without kept keys going through the same paints, and beside keyboards painted whole,
    // with and without kept keys. All must agree within the two steps by which shapes and
    // shadows cut at a clip's edge (a strip's, a lit key's) may round apart from those drawn
    // whole; anything a kept image failed to follow differs by far more. The grand's black keys
    // at rest come from an image of them: along their anti-aliased edges, blending that image
    // rounds up to four steps apart from drawing the keys' shapes one by one.
    const auto [scale, lookIndex] = GetParam();
    const auto& look = KeyboardStyles::all()[(size_t) lookIndex];
    const int anew = look.kind == KeyboardStyle::kPhoto ? 4 : 2;
    juce::MidiKeyboardState state;
    Screen kept (state, look, scale, true), plain (state, look, scale, false);
    LookContextParent window; // the look all of them paint in
    window.addChildComponent (kept);
    window.addChildComponent (plain);
    kept.update();
    plain.update();

    for (const auto& change : changes())
    {
        change.apply (kept, state);
        const auto pressed = change.what.find ("down") != std::string::npos || change.what.find ("released") != std::string::npos;
        if (! pressed) // the key state is shared: the twin only needs the rest of the change
            change.apply (plain, state);
        else
            plain.syncVisuals();
        kept.update();
        plain.update();
        ASSERT_LE (KeyboardPaintFixture::worstDifference (kept.pixels, plain.pixels), anew) << look.name << " at scale " << scale << " after: " << change.what;

        for (const bool keeps : { true, false })
        {
            Screen whole (state, kept.style, scale, keeps);
            window.addChildComponent (whole);
            whole.keyLabels = kept.keyLabels;
            whole.showOctaves = kept.showOctaves;
            whole.hoverNote = kept.hoverNote;
            whole.setScrolls (kept.scrolls);
            whole.layOut (kept.getKeyWidth());
            whole.setSize (kept.getWidth(), kept.getHeight());
            whole.setLowestVisibleKey (kept.getLowestVisibleKey());
            whole.pixels = juce::Image (juce::Image::ARGB, kept.pixels.getWidth(), kept.pixels.getHeight(), true);
            whole.asked = whole.getLocalBounds();
            whole.update();
            ASSERT_LE (KeyboardPaintFixture::worstDifference (kept.pixels, whole.pixels), keeps ? 2 : anew)
                << look.name << " at scale " << scale << " after: " << change.what << (keeps ? ", beside a fresh keyboard's kept images" : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P (KeyRestLayer, KeyRestLayerLook, ::testing::Combine (::testing::Values (1.0f, 2.0f), ::testing::Range (0, (int) KeyboardStyles::all().size())), [] (const auto& info)
                          {
                              auto name = KeyboardStyles::all()[(size_t) std::get<1> (info.param)].name.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
                              return name.toStdString() + "AtScale" + std::to_string ((int) std::get<0> (info.param)); });

TEST (KeyRestLayer, AOneKeyRepaintLeavesThePictureAWholePaintShows)
{
    // A chord glows; then one key changes and only its strip is painted. Every look at both
    // scales, the strip's halos, shadows and black keys included, must leave the keyboard as a
    // whole paint of the new state shows it, but for the one step by which anti-aliased edges
    // cut at the strip's edges round apart (two on the grand, whose shadow slices are cut there too).
    struct OneKey
    {
        const char* what;
        int note;
        bool down;
    };
    const OneKey cases[] { { "a lit white key is released", 64, false }, { "a white key goes down", 62, true }, { "a black key goes down", 66, true }, { "a lit black key is released", 70, false } };
    for (const auto scale : { 1.0f, 2.0f })
        for (const auto& look : KeyboardStyles::all())
            for (const auto& c : cases)
            {
                juce::MidiKeyboardState state;
                Screen strip (state, look, scale, true);
                LookContextParent window;
                window.addChildComponent (strip);
                press (strip, state, { 60, 64, 67, 70 }, true);
                strip.asked = strip.getLocalBounds();
                strip.update();
                press (strip, state, { c.note }, c.down);
                const auto asked = strip.asked;
                strip.update();

                Screen whole (state, look, scale, true);
                window.addChildComponent (whole);
                whole.syncVisuals();
                whole.asked = whole.getLocalBounds();
                whole.update();
                const auto trace = look.name + " at scale " + juce::String (scale) + " after: " + c.what;
                if (look.kind != KeyboardStyle::kNeon)
                    EXPECT_LT (asked.getWidth(), strip.getWidth() / 2) << trace << ": a strip, not the whole keyboard";
                EXPECT_LE (KeyboardPaintFixture::worstDifference (strip.pixels, whole.pixels), look.kind == KeyboardStyle::kPhoto ? 2 : 1) << trace;
            }
}

TEST (KeyRestLayer, IsMadeOnceWhileOnlyKeysChangeAndAgainWhenTheKeysAtRestChange)
{
    juce::MidiKeyboardState state;
    Screen keys (state, KeyboardStyles::all().front(), 1.0f, true);
    keys.update();
    ASSERT_EQ (keys.cacheBuilds.restLayer, 1);
    ASSERT_EQ (keys.cacheBuilds.restBlackKeys, 1);

    for (const int note : { 60, 61, 64 })
    {
        press (keys, state, { note }, true);
        keys.update();
    }
    keys.hoverNote = 65;
    keys.syncVisuals();
    keys.update();
    EXPECT_EQ (keys.cacheBuilds.restLayer, 1) << "keys going down or hovered are painted over the kept image";
    EXPECT_EQ (keys.cacheBuilds.restBlackKeys, 1) << "black keys going down or hovered are stamped over the kept picture";

    keys.showOctaves = false;
    keys.asked = keys.getLocalBounds();
    keys.update();
    EXPECT_EQ (keys.cacheBuilds.restLayer, 2);

    // The neon look draws no idle keys and the grand's are images already: neither keeps one.
    for (const size_t other : { 5u, 6u })
    {
        keys.setStyle (KeyboardStyles::all()[other]);
        keys.update();
        EXPECT_FALSE (keys.restLayer.isValid()) << KeyboardStyles::all()[other].name;
        EXPECT_FALSE (keys.restBlackKeys.isValid()) << KeyboardStyles::all()[other].name;
    }
    EXPECT_EQ (keys.cacheBuilds.restLayer, 2);
}
