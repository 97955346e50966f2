#include "look/MiniKeyboard.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "support/LookContextParent.h"

#include "LookTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Counts the repaints a component asks for: `repaint` invalidates a cached image first.
struct RepaintCounter final : juce::CachedComponentImage
{
    int* count;
    explicit RepaintCounter (int* c)
        : count (c)
    {
    }
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++*count, true; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++*count, true; }
    void releaseResources() override {}
};

int countColour (const juce::Image& image, juce::Colour colour)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y) == colour ? 1 : 0;
    return n;
}

struct MiniKeyboardPaint : ::testing::Test
{
};
} // namespace

TEST (MiniKeyboard, SetVoicingDedupesDropsNegativesAndRepaintsOnlyOnChange)
{
    MiniKeyboard kb;
    kb.setVisible (true);
    int repaints = 0;
    kb.setCachedComponentImage (new RepaintCounter (&repaints));
    repaints = 0; // installing the counter repaints once

    kb.setVoicing ({ 4, 4, -2, 7 });
    EXPECT_EQ (kb.notes, (std::set<int> { 4, 7 }));
    EXPECT_EQ (repaints, 1);

    kb.setVoicing ({ 7, 4 });
    EXPECT_EQ (repaints, 1);

    kb.setVoicing ({ 7, 4, 11 });
    EXPECT_EQ (kb.notes, (std::set<int> { 4, 7, 11 }));
    EXPECT_EQ (repaints, 2);

    kb.setVoicing ({});
    EXPECT_TRUE (kb.notes.empty());
    EXPECT_EQ (repaints, 3);
    kb.setVoicing ({ -1, -5 });
    EXPECT_EQ (repaints, 3);
}

TEST (MiniKeyboard, AutomaticOctavesCoverTheHighestKeyUpToSix)
{
    struct Case
    {
        std::vector<int> notes;
        int octaves, shown;
    };
    const Case cases[] { { {}, 0, 1 }, { { 0, 11 }, 0, 1 }, { { 12 }, 0, 2 }, { { 30 }, 0, 3 }, { { 71 }, 0, 6 }, { { 80 }, 0, 6 }, { { 80 }, 2, 2 }, { {}, 3, 3 }, { { 40 }, -1, 4 } };
    for (const auto& c : cases)
    {
        MiniKeyboard kb;
        kb.setVoicing (c.notes);
        kb.octaves = c.octaves;
        SCOPED_TRACE (c.shown);
        EXPECT_EQ (kb.shownOctaves(), c.shown);
    }
}

TEST (MiniKeyboard, KeyGeometryForSevenPixelWhiteKeys)
{
    MiniKeyboard kb; // one octave in 49 px: white keys 7 px wide
    const auto e = kb.keyBounds (4, 49.0f, 30.0f);
    EXPECT_FLOAT_EQ (e.getX(), 14.0f);
    EXPECT_NEAR (e.getWidth(), 7.0f - 0.84f, 1e-5f);
    EXPECT_FLOAT_EQ (e.getHeight(), 30.0f);

    const auto cSharp = kb.keyBounds (1, 49.0f, 30.0f);
    EXPECT_NEAR (cSharp.getWidth(), 4.34f, 1e-5f);
    EXPECT_NEAR (cSharp.getHeight(), 0.62f * 30.0f, 1e-5f);
    // Centred on the gap between C and D: boundary 7 minus half the key and half the gap.
    EXPECT_NEAR (cSharp.getX(), 7.0f - 2.17f - 0.42f, 1e-5f);
    const auto aSharp = kb.keyBounds (10, 49.0f, 30.0f);
    EXPECT_NEAR (aSharp.getX(), 42.0f - 2.17f - 0.42f, 1e-5f);

    EXPECT_TRUE (kb.keyBounds (12, 49.0f, 30.0f).isEmpty());
    EXPECT_TRUE (kb.keyBounds (-1, 49.0f, 30.0f).isEmpty());

    // Narrow keys keep a width of at least 1 (white) and 2 (black).
    kb.octaves = 6;
    EXPECT_FLOAT_EQ (kb.keyBounds (0, 42.0f, 10.0f).getWidth(), 1.0f);
    EXPECT_FLOAT_EQ (kb.keyBounds (1, 42.0f, 10.0f).getWidth(), 2.0f);
}

TEST_F (MiniKeyboardPaint, LitKeysTakeTheAccentAndOthersTheirFixedColours)
{
    MiniKeyboard kb;
    kb.setBounds (0, 0, 140, 40); // two octaves of 10 px white keys
    kb.octaves = 2;
    kb.setVoicing ({ 4, 13 });     // E and the C# of the second octave
    LookContextParent window (kb); // outside a widget: the accent of the look it stands in
    window.context.setTheme (Theme::make (Theme::Mode::dark, AccentPaint { 0xFF3DDC8A, {} }));
    const auto image = LookTestSupport::render (kb);
    const juce::Colour accent (0xFF3DDC8A);

    EXPECT_EQ (image.getPixelAt (25, 35), accent);                                 // E, below the black keys
    EXPECT_EQ (image.getPixelAt (5, 35), juce::Colour (MiniKeyboard::kWhiteKey));  // C
    EXPECT_EQ (image.getPixelAt (80, 10), accent);                                 // C# of octave 2
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (MiniKeyboard::kBlackKey)); // C# of octave 1
    // The black key's backing (1 px each side) darkens the white key beside it.
    EXPECT_LT (image.getPixelAt (13, 10).getBrightness(), juce::Colour (MiniKeyboard::kWhiteKey).getBrightness() - 0.3f);
    EXPECT_EQ (image.getPixelAt (14, 10), juce::Colour (MiniKeyboard::kWhiteKey));

    // Inside a widget's paint scope its own accent lights the keys.
    WidgetPaint::Scope widget (true, 1.0f, AccentPaint { 0xFF2060F0, {} });
    EXPECT_EQ (LookTestSupport::render (kb).getPixelAt (25, 35), juce::Colour (0xFF2060F0));
    window.removeChildComponent (&kb);
}

TEST_F (MiniKeyboardPaint, KeysPastTheLastOctaveStayDark)
{
    MiniKeyboard kb;
    kb.setBounds (0, 0, 252, 30);
    kb.setVoicing ({ 80 });
    EXPECT_EQ (kb.shownOctaves(), 6);
    EXPECT_EQ (countColour (LookTestSupport::render (kb), juce::Colour (LookContext::defaults().theme().accent)), 0);

    kb.setVoicing ({ 71 });
    EXPECT_GT (countColour (LookTestSupport::render (kb), juce::Colour (LookContext::defaults().theme().accent)), 0);
}

TEST_F (MiniKeyboardPaint, TooSmallToDrawDrawsNothing)
{
    for (auto size : { juce::Point<int> (13, 30), juce::Point<int> (60, 5) })
    {
        MiniKeyboard kb;
        kb.setBounds (0, 0, size.x, size.y);
        kb.setVoicing ({ 0, 4, 7 });
        const auto image = LookTestSupport::render (kb);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
    }
    MiniKeyboard fits;
    fits.setBounds (0, 0, 14, 6);
    EXPECT_GT (LookTestSupport::render (fits).getPixelAt (1, 5).getAlpha(), 0);
}
