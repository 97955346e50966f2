/*
 * Checks the colours that HarmoTheme keeps as global variables and that applyTheme rewrites from a
 * mode and an accent paint. One table lists the colours set by the mode alone; a second set of
 * cases covers those derived from the accent. The globals are shared by the whole process, so the
 * fixture applies the default dark theme after each test. Glow and scale are globals too, but
 * applyTheme leaves them alone, so a test that changes them has to put them back itself.
 */
#include "look/HarmoTheme.h"

#include <gtest/gtest.h>

namespace
{
struct ModeRow
{
    const char* name;
    // The address, not a copy of the value, so each check reads what the latest applyTheme wrote.
    const juce::uint32* global;
    juce::uint32 dark, light;
};

// The 32 colours that only the mode decides.
const ModeRow kModeRows[] {
    { "bgBase", &HarmoTheme::bgBase, 0xFF0D0D0F, 0xFFFFFFFF },
    { "bgDeepest", &HarmoTheme::bgDeepest, 0xFF0A0A0C, 0xFFEDEDEF },
    { "bgSurface", &HarmoTheme::bgSurface, 0xFF161619, 0xFFFFFFFF },
    { "bgElevated", &HarmoTheme::bgElevated, 0xFF1D1D21, 0xFFF7F7F9 },
    { "bgHover", &HarmoTheme::bgHover, 0xFF26262B, 0xFFEAEAEE },
    { "bgSelected", &HarmoTheme::bgSelected, 0xFF2E2E34, 0xFFE0E0E6 },
    { "border", &HarmoTheme::border, 0x16FFFFFF, 0x2E000000 },
    { "borderFocus", &HarmoTheme::borderFocus, 0x40FFFFFF, 0x55000000 },
    { "textPrimary", &HarmoTheme::textPrimary, 0xFFEDEDF0, 0xFF1A1A1E },
    { "textSecondary", &HarmoTheme::textSecondary, 0xFF9A9AA3, 0xFF5C5C66 },
    { "textTertiary", &HarmoTheme::textTertiary, 0xFF62626B, 0xFF87878F },
    { "textDim", &HarmoTheme::textDim, 0xFF7A7A83, 0xFF6C6C74 },
    { "textFaint", &HarmoTheme::textFaint, 0xFF5A5A63, 0xFF7C7C84 },
    { "appWindow", &HarmoTheme::appWindow, 0xFF0B0B0D, 0xFFFFFFFF },
    { "canvasEdit", &HarmoTheme::canvasEdit, 0xFF0C0C0F, 0xFFF7F7F9 },
    { "chromeBar", &HarmoTheme::chromeBar, 0xFF0E0E11, 0xFFF4F4F6 },
    { "chromeIcon", &HarmoTheme::chromeIcon, 0xFFB8B8C0, 0xFF56565E },
    { "chromeDivider", &HarmoTheme::chromeDivider, 0x1AFFFFFF, 0x2A000000 },
    { "chromeHairline", &HarmoTheme::chromeHairline, 0x0FFFFFFF, 0x1F000000 },
    { "faceplate", &HarmoTheme::faceplate, 0xFF000000, 0xFFFFFFFF },
    { "faceplateBorder", &HarmoTheme::faceplateBorder, 0x17FFFFFF, 0x2E000000 },
    { "faceplateBorderStrong", &HarmoTheme::faceplateBorderStrong, 0x1FFFFFFF, 0x3D000000 },
    { "segActive", &HarmoTheme::segActive, 0xFF26262C, 0xFFE0E0E6 },
    { "widgetEditBorder", &HarmoTheme::widgetEditBorder, 0x17FFFFFF, 0x2E000000 },
    { "panelFloat", &HarmoTheme::panelFloat, 0xFF101014, 0xFFFFFFFF },
    { "panelFloatBorder", &HarmoTheme::panelFloatBorder, 0x24FFFFFF, 0x33000000 },
    { "winbarTop", &HarmoTheme::winbarTop, 0xFF1A1A1E, 0xFFF7F7F9 },
    { "winbarBottom", &HarmoTheme::winbarBottom, 0xFF141417, 0xFFEDEDEF },
    { "navSelected", &HarmoTheme::navSelected, 0x12FFFFFF, 0x0E000000 },
    { "dashBorder", &HarmoTheme::dashBorder, 0x3AFFFFFF, 0x30000000 },
    { "toggleTrackOff", &HarmoTheme::toggleTrackOff, 0xFF2A2A30, 0xFFBFC1C9 },
    { "keyTopShadow", &HarmoTheme::keyTopShadow, 0x38000000, 0x14000000 },
};

// Compares the globals as they stand now, so the caller must have applied the same mode first.
void expectMode (HarmoTheme::Mode mode)
{
    for (const auto& row : kModeRows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (*row.global, mode == HarmoTheme::Mode::light ? row.light : row.dark);
    }
}

AccentPaint solid (juce::uint32 argb)
{
    // An empty stop list makes the paint a single colour with no gradient.
    return AccentPaint { argb, {} };
}

/** Puts the default dark theme back so tests do not leak state into each other. */
struct ThemeTest : ::testing::Test
{
    void TearDown() override { HarmoTheme::applyTheme (HarmoTheme::Mode::dark, AccentPaint {}); }
};
} // namespace

TEST_F (ThemeTest, ModeTablesRoundTrip)
{
    const AccentPaint paint = solid (0xFF3DDC8A);

    HarmoTheme::applyTheme (HarmoTheme::Mode::dark, paint);
    expectMode (HarmoTheme::Mode::dark);
    EXPECT_EQ (HarmoTheme::currentMode(), HarmoTheme::Mode::dark);

    HarmoTheme::applyTheme (HarmoTheme::Mode::light, paint);
    expectMode (HarmoTheme::Mode::light);
    EXPECT_EQ (HarmoTheme::currentMode(), HarmoTheme::Mode::light);

    // Going back to dark after light shows that no light value is left behind.
    HarmoTheme::applyTheme (HarmoTheme::Mode::dark, paint);
    expectMode (HarmoTheme::Mode::dark);
    EXPECT_EQ (HarmoTheme::currentMode(), HarmoTheme::Mode::dark);
}

TEST_F (ThemeTest, AccentRowsFollowTheRepresentativeColour)
{
    struct Case
    {
        const char* label;
        AccentPaint paint;
        HarmoTheme::Mode mode;
        juce::uint32 accent, keyTarget, keyHover, rowSelected;
    };

    // The paint's own colour is red and its first stop grey, yet the accent expected from it is
    // the blue of the second stop. This tells the representative colour apart from the paint's
    // first field.
    const AccentPaint blueGradient { 0xFFFF5B5B, { { 0.0f, 0xFF808080 }, { 1.0f, 0xFF5B8CFF } } };
    // The key colours take the accent's RGB with a fixed alpha, 0xBB for target and 0x33 for
    // hover, so 0x80FF5B5B gives 0xBBFF5B5B and 0x33FF5B5B. The selected row is an opaque blend
    // with a base that depends on the mode, so black and white accents mark its two extremes.
    const Case cases[] {
        { "default dark", solid (0xFFFF5B5B), HarmoTheme::Mode::dark, 0xFFFF5B5B, 0xBBFF5B5B, 0x33FF5B5B, 0xFF3C2123 },
        { "default light", solid (0xFFFF5B5B), HarmoTheme::Mode::light, 0xFFFF5B5B, 0xBBFF5B5B, 0x33FF5B5B, 0xFFE6C2C7 },
        { "gradient dark", blueGradient, HarmoTheme::Mode::dark, 0xFF5B8CFF, 0xBB5B8CFF, 0x335B8CFF, HarmoTheme::selectedRowColour (HarmoTheme::Mode::dark, 0xFF5B8CFF) },
        // A translucent accent keeps its alpha where it is used whole, but not in rowSelected.
        { "translucent dark", solid (0x80FF5B5B), HarmoTheme::Mode::dark, 0x80FF5B5B, 0xBBFF5B5B, 0x33FF5B5B, 0xFF3C2123 },
        { "translucent light", solid (0x80FF5B5B), HarmoTheme::Mode::light, 0x80FF5B5B, 0xBBFF5B5B, 0x33FF5B5B, 0xFFE6C2C7 },
        { "black dark", solid (0xFF000000), HarmoTheme::Mode::dark, 0xFF000000, 0xBB000000, 0x33000000, 0xFF121214 },
        { "black light", solid (0xFF000000), HarmoTheme::Mode::light, 0xFF000000, 0xBB000000, 0x33000000, 0xFFAEAEB2 },
        { "white dark", solid (0xFFFFFFFF), HarmoTheme::Mode::dark, 0xFFFFFFFF, 0xBBFFFFFF, 0x33FFFFFF, 0xFF3C3C3E },
        { "white light", solid (0xFFFFFFFF), HarmoTheme::Mode::light, 0xFFFFFFFF, 0xBBFFFFFF, 0x33FFFFFF, 0xFFE6E6EB },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The cases run one after another without a reset, so each must overwrite what the one
        // before it set.
        HarmoTheme::applyTheme (c.mode, c.paint);
        EXPECT_EQ (HarmoTheme::accent, c.accent);
        // The danger and downbeat colours are the accent itself, alpha included.
        EXPECT_EQ (HarmoTheme::danger, c.accent);
        EXPECT_EQ (HarmoTheme::beatDownbeat, c.accent);
        EXPECT_EQ (HarmoTheme::keyTarget, c.keyTarget);
        EXPECT_EQ (HarmoTheme::keyDown, c.keyTarget);
        EXPECT_EQ (HarmoTheme::keyHover, c.keyHover);
        EXPECT_EQ (HarmoTheme::rowSelected, c.rowSelected);
    }
}

TEST_F (ThemeTest, SelectedRowBlendRoundsTowardsMinusInfinity)
{
    // Channels above and below the base exercise both signs of the blend step.
    EXPECT_EQ (HarmoTheme::selectedRowColour (HarmoTheme::Mode::dark, 0xFF5B8CFF), 0xFF21293Eu);
    // These values fit a base of 0xFFE0E0E6 moved by 56/255 of the difference. Green 0x8C is 84
    // below 0xE0, a step of -18.4; rounded down to -19 it gives 224 - 19 = 205 = 0xCD, where
    // cutting towards zero would give 0xCE.
    EXPECT_EQ (HarmoTheme::selectedRowColour (HarmoTheme::Mode::light, 0xFF5B8CFF), 0xFFC2CDEBu);
}

TEST_F (ThemeTest, KeepsTheAccentPaintPassedInIncludingItself)
{
    const AccentPaint gradient { 0xFFFF5B5B, { { 0.0f, 0xFF5B8CFF }, { 1.0f, 0xFFFF5BA8 } } };
    HarmoTheme::applyTheme (HarmoTheme::Mode::dark, gradient);
    // The gradient is kept with its stops, not reduced to the one accent colour.
    EXPECT_EQ (HarmoTheme::accentPaint(), gradient);

    // The argument is the theme's own paint. If accentPaint() returns a reference, applyTheme must
    // not clear its stored paint before it has finished reading the argument.
    HarmoTheme::applyTheme (HarmoTheme::Mode::light, HarmoTheme::accentPaint());
    EXPECT_EQ (HarmoTheme::accentPaint(), gradient);
    EXPECT_EQ (HarmoTheme::currentMode(), HarmoTheme::Mode::light);
    expectMode (HarmoTheme::Mode::light);
}

TEST_F (ThemeTest, LeavesGlowAndScaleAlone)
{
    // Each value differs from the one restored at the end, so a reset inside applyTheme would
    // show.
    HarmoTheme::glowEnabled = false;
    HarmoTheme::glowAmount = 1.7f;
    HarmoTheme::uiScale = 1.25f;

    HarmoTheme::applyTheme (HarmoTheme::Mode::light, solid (0xFF112233));
    HarmoTheme::applyTheme (HarmoTheme::Mode::dark, solid (0xFF445566));

    EXPECT_FALSE (HarmoTheme::glowEnabled);
    EXPECT_FLOAT_EQ (HarmoTheme::glowAmount, 1.7f);
    EXPECT_FLOAT_EQ (HarmoTheme::uiScale, 1.25f);

    // TearDown applies only a mode and an accent, so these three are restored by hand. The EXPECT
    // checks above do not stop the test, so this runs even when one of them fails.
    HarmoTheme::glowEnabled = true;
    HarmoTheme::glowAmount = 1.0f;
    HarmoTheme::uiScale = 1.0f;
}
