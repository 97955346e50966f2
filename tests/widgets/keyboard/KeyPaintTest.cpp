#include "widgets/keyboard/KeyPaint.h"

#include <gtest/gtest.h>

TEST (KeyPaint, LiftsOverlayAlphaSoFaintPressesStillRead)
{
    struct Case
    {
        juce::uint8 in, out;
    };
    // keyDown's 0xBB shows as 0xED, keyHover's 0x33 as 0x5C; the ends stay where they are.
    for (const auto c : { Case { 0xBB, 0xED }, Case { 0x33, 0x5C }, Case { 0, 0 }, Case { 255, 255 } })
        EXPECT_EQ (KeyPaint::lifted (juce::Colour (0x112233u).withAlpha (c.in)).getAlpha(), c.out) << (int) c.in;
}

TEST (KeyPaint, WholePixelLineAndShadowSizesFollowTheKeyWidth)
{
    struct Case
    {
        float kw;
        int line, radius, offset;
    };
    const Case cases[] = {
        { 5.0f, 1, 2, 1 },    // everything at its floor
        { 20.0f, 1, 6, 2 },   // round (0.9) = 1
        { 40.0f, 2, 12, 3 },  // round (1.8) = 2, round (3.2) = 3
        { 60.0f, 3, 18, 5 },  // round (2.7) = 3, round (4.8) = 5
        { 100.0f, 3, 30, 8 }, // lines stop at 3
        { 33.4f, 2, 10, 3 },  // 1.503 → 2, 10.02 → 10, 2.672 → 3
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (KeyPaint::edgeLineWidth (c.kw), c.line) << c.kw;
        EXPECT_EQ (KeyPaint::shadowRadius (c.kw), c.radius) << c.kw;
        EXPECT_EQ (KeyPaint::shadowOffset (c.kw), c.offset) << c.kw;
    }
}

TEST (KeyPaint, ShadowImageKeyChangesWithEveryInputAndOnlyThen)
{
    const KeyPaint::ShadowKeyInputs base { 1600, 180, 0x1234, 18.18f, 1.0f, 21, 108, 2.0f };
    const auto key = KeyPaint::shadowImageKey (base);
    EXPECT_EQ (KeyPaint::shadowImageKey (base), key);

    std::vector<KeyPaint::ShadowKeyInputs> changed (8, base);
    changed[0].width = 1601;
    changed[1].height = 181;
    changed[2].notesHash = KeyPaint::fold (base.notesHash, 61);
    changed[3].keyWidth = 18.2f; // 1/64 pixel apart is enough
    changed[4].scale = 2.0f;
    changed[5].rangeStart = 22;
    changed[6].rangeEnd = 107;
    changed[7].blackCorner = 1.5f;
    for (size_t i = 0; i < changed.size(); ++i)
        EXPECT_NE (KeyPaint::shadowImageKey (changed[i]), key) << i;

    // Width and height are packed, not added: a swapped size is another key.
    auto swapped = base;
    std::swap (swapped.width, swapped.height);
    EXPECT_NE (KeyPaint::shadowImageKey (swapped), key);
}

TEST (KeyPaint, PerceivedBrightnessWeighsGreenMost)
{
    EXPECT_NEAR (KeyPaint::perceivedBrightness (juce::Colours::white), 1.0f, 1e-4f);
    EXPECT_NEAR (KeyPaint::perceivedBrightness (juce::Colours::black), 0.0f, 1e-6f);
    EXPECT_NEAR (KeyPaint::perceivedBrightness (juce::Colour (0xff00ff00)), std::sqrt (0.691f), 1e-4f);
    EXPECT_NEAR (KeyPaint::perceivedBrightness (juce::Colour (0xff0000ff)), std::sqrt (0.068f), 1e-4f);
    // Alpha plays no part.
    EXPECT_NEAR (KeyPaint::perceivedBrightness (juce::Colour (0x00ff0000)), std::sqrt (0.241f), 1e-4f);
}

TEST (KeyPaint, LabelSizeFitsTheNarrowestKeyAndDropsBlackLabelsBelowEight)
{
    struct Case
    {
        float kw, inset, blackWidth, sampleWidth;
        float size;
        bool black;
    };
    const Case cases[] = {
        // (20 − 2 − 1.2) / 170 × 100 = 9.88 for white; black (12 − 2) / 170 × 100 = 5.88 < 8.
        { 20.0f, 0.6f, 0.6f, 200.0f, 9.882f, false },
        // Short labels on wide keys stop at the cap 0.62 × kw.
        { 30.0f, 0.6f, 0.7f, 50.0f, 18.6f, true },
        // The cap never passes 22.
        { 60.0f, 0.6f, 0.7f, 50.0f, 22.0f, true },
        // Below 0.62 × kw = 8 the cap is 8.
        { 12.0f, 0.0f, 0.7f, 20.0f, 8.0f, true },
        // Both fit: the smaller (black) size wins so all labels line up.
        { 40.0f, 0.6f, 0.7f, 200.0f, (28.0f - 2.0f) / 170.0f * 100.0f, true },
        // A key too narrow for anything.
        { 2.0f, 0.6f, 0.7f, 200.0f, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        const auto s = KeyPaint::labelSize (c.kw, c.inset, c.blackWidth, c.sampleWidth);
        EXPECT_NEAR (s.size, c.size, 0.01f) << c.kw;
        EXPECT_EQ (s.blackLabels, c.black) << c.kw;
    }
}

TEST (KeyPaint, OctaveLabelSizeIsClampedBetweenEightAndTwentySix)
{
    for (const auto& [kw, size] : { std::pair { 10.0f, 8.0f }, std::pair { 13.0f, 8.0f }, std::pair { 20.0f, 12.0f }, std::pair { 43.0f, 25.8f }, std::pair { 43.4f, 26.0f }, std::pair { 80.0f, 26.0f } })
        EXPECT_NEAR (KeyPaint::octaveLabelSize (kw), size, 1e-4f) << kw;
}
