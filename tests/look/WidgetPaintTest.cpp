#include "look/WidgetPaint.h"
#include "look/HarmoTheme.h"

#include <gtest/gtest.h>

namespace
{
const AccentPaint kThemeAccent { 0xFF3DDC8A, {} };
const AccentPaint kFrameAccent { 0xFF5B8CFF, { { 0.0f, 0xFF5B8CFF }, { 1.0f, 0xFFB45BFF } } };
const AccentPaint kKeyboardAccent { 0xFFEAB308, {} };

struct WidgetPaintTest : ::testing::Test
{
    void SetUp() override
    {
        HarmoTheme::applyTheme (HarmoTheme::Mode::dark, kThemeAccent);
        HarmoTheme::glowEnabled = true;
        HarmoTheme::glowAmount = 0.8f;
    }

    void TearDown() override
    {
        WidgetPaint::end();
        HarmoTheme::glowAmount = 1.0f;
        HarmoTheme::applyTheme (HarmoTheme::Mode::dark, AccentPaint {});
    }

    static void expectTheme()
    {
        EXPECT_EQ (WidgetPaint::accent(), HarmoTheme::accentPaint());
        EXPECT_EQ (WidgetPaint::glowOn(), HarmoTheme::glowEnabled);
        EXPECT_FLOAT_EQ (WidgetPaint::glowAmount(), HarmoTheme::glowAmount);
    }

    static void expectValues (bool glowOn, float amount, const AccentPaint& accent)
    {
        EXPECT_EQ (WidgetPaint::glowOn(), glowOn);
        EXPECT_FLOAT_EQ (WidgetPaint::glowAmount(), amount);
        EXPECT_EQ (WidgetPaint::accent(), accent);
    }
};
} // namespace

TEST_F (WidgetPaintTest, OutsideAnyWidgetTheThemeApplies)
{
    expectTheme();
    EXPECT_EQ (WidgetPaint::accent(), kThemeAccent);

    // Read at every call: a theme change shows at once.
    HarmoTheme::applyTheme (HarmoTheme::Mode::light, kKeyboardAccent);
    HarmoTheme::glowEnabled = false;
    expectTheme();
    EXPECT_EQ (WidgetPaint::accent(), kKeyboardAccent);
}

TEST_F (WidgetPaintTest, BeginInstallsAndEndClears)
{
    WidgetPaint::begin (false, 1.6f, kFrameAccent);
    expectValues (false, 1.6f, kFrameAccent);
    // The accent colour global stays the application's inside a widget.
    EXPECT_EQ (HarmoTheme::accent, 0xFF3DDC8Au);

    WidgetPaint::end();
    expectTheme();
}

TEST_F (WidgetPaintTest, ScopeOutsideAnyWidgetRestoresTheTheme)
{
    {
        WidgetPaint::Scope scope (false, 0.3f, kKeyboardAccent);
        expectValues (false, 0.3f, kKeyboardAccent);
    }

    expectTheme();
    // Inactive again, not merely holding the theme's values: a later theme change shows.
    HarmoTheme::applyTheme (HarmoTheme::Mode::dark, kFrameAccent);
    EXPECT_EQ (WidgetPaint::accent(), kFrameAccent);
}

TEST_F (WidgetPaintTest, NestedScopesRestoreTheEnclosingWidget)
{
    WidgetPaint::begin (true, 1.4f, kFrameAccent);
    {
        WidgetPaint::Scope outer (false, 0.5f, kKeyboardAccent);
        {
            WidgetPaint::Scope inner (true, 2.0f, kThemeAccent);
            expectValues (true, 2.0f, kThemeAccent);
        }
        expectValues (false, 0.5f, kKeyboardAccent);
    }
    expectValues (true, 1.4f, kFrameAccent);
    EXPECT_EQ (WidgetPaint::accent().stops.size(), 2u);

    WidgetPaint::end();
    expectTheme();
}

TEST_F (WidgetPaintTest, ScopeTakesTheCurrentAccentByReference)
{
    WidgetPaint::begin (true, 1.0f, kFrameAccent);
    {
        WidgetPaint::Scope same (false, 0.2f, WidgetPaint::accent());
        expectValues (false, 0.2f, kFrameAccent);
    }
    expectValues (true, 1.0f, kFrameAccent);
}
