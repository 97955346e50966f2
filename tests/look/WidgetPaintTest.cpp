/*
 * Checks the paint settings that painters read through static calls: glow on or off, glow amount,
 * accent and GPU effects. A begin call installs a set and end clears it, while a Scope installs
 * one for its lifetime and then puts back what held before, be it an outer set or none. As the
 * settings are static, the fixture's teardown calls end after each test.
 */
#include "look/WidgetPaint.h"
#include "look/LookContext.h"

#include <gtest/gtest.h>

namespace
{
const AccentPaint kThemeAccent { 0xFF3DDC8A, {} };
// The one accent here with gradient stops, so it shows whether stops are carried along with the
// solid colour.
const AccentPaint kFrameAccent { 0xFF5B8CFF, { { 0.0f, 0xFF5B8CFF }, { 1.0f, 0xFFB45BFF } } };
const AccentPaint kKeyboardAccent { 0xFFEAB308, {} };

struct WidgetPaintTest : ::testing::Test
{
    // A test may leave its begin open, as the last one does. Others have already ended, so end
    // must also bear being called with nothing installed.
    void TearDown() override { WidgetPaint::end(); }

    /** Outside any widget painters see the look's defaults, never a user's setting. */
    static void expectDefaults()
    {
        const auto& defaults = LookContext::defaults();
        EXPECT_EQ (WidgetPaint::accent(), defaults.theme().accentPaint);
        EXPECT_EQ (WidgetPaint::glowOn(), defaults.values().glowEnabled);
        EXPECT_FLOAT_EQ (WidgetPaint::glowAmount(), defaults.values().glowAmount);
        EXPECT_EQ (WidgetPaint::gpuEffects(), defaults.values().gpuEffects);
        // A component painting outside a widget passes its own look's accent.
        EXPECT_EQ (WidgetPaint::accent (kThemeAccent), kThemeAccent);
    }

    static void expectValues (bool glowOn, float amount, const AccentPaint& accent, bool gpuEffects = true)
    {
        EXPECT_EQ (WidgetPaint::glowOn(), glowOn);
        EXPECT_FLOAT_EQ (WidgetPaint::glowAmount(), amount);
        EXPECT_EQ (WidgetPaint::accent(), accent);
        EXPECT_EQ (WidgetPaint::accent (kThemeAccent), accent) << "inside a widget its own accent wins";
        EXPECT_EQ (WidgetPaint::gpuEffects(), gpuEffects);
    }
};
} // namespace

TEST_F (WidgetPaintTest, OutsideAnyWidgetTheDefaultsApply)
{
    expectDefaults();
}

TEST_F (WidgetPaintTest, BeginInstallsAndEndClears)
{
    WidgetPaint::begin (false, 1.6f, kFrameAccent, false);
    expectValues (false, 1.6f, kFrameAccent, false);

    WidgetPaint::end();
    expectDefaults();
}

// The fallback check in expectDefaults decides this: a scope that left its saved defaults
// installed would return their accent instead of the one passed in.
TEST_F (WidgetPaintTest, ScopeOutsideAnyWidgetRestoresTheDefaults)
{
    {
        WidgetPaint::Scope scope (false, 0.3f, kKeyboardAccent, false);
        expectValues (false, 0.3f, kKeyboardAccent, false);
    }

    // Inactive again, not merely holding the values it saved.
    expectDefaults();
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
    expectDefaults();
}

TEST_F (WidgetPaintTest, ScopeTakesTheCurrentAccentByReference)
{
    WidgetPaint::begin (true, 1.0f, kFrameAccent);
    {
        // The argument may refer to the very accent being replaced, so the scope has to read it
        // before it overwrites the installed set.
        WidgetPaint::Scope same (false, 0.2f, WidgetPaint::accent());
        expectValues (false, 0.2f, kFrameAccent);
    }
    expectValues (true, 1.0f, kFrameAccent);
}
