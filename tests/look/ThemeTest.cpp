/*
 * Fixes the colours a Theme is built with. Theme::make takes a mode and an accent paint: one group
 * of colours depends on the mode alone and is compared with a two-column table, the other is
 * derived from a single colour that stands for the whole paint. The opaque selected-row colour is
 * a blend and is also checked directly, since its rounding matters to the last bit.
 */
#include "look/Theme.h"

#include <gtest/gtest.h>

namespace
{
struct ModeRow
{
    const char* name;
    // A pointer to member, so one loop can read a different Theme field for each row. A new
    // mode-only colour needs just another row in the table.
    juce::uint32 Theme::*colour;
    juce::uint32 dark, light;
};

// The 32 colours that only the mode decides.
const ModeRow kModeRows[] {
    { "bgBase", &Theme::bgBase, 0xFF0D0D0F, 0xFFFFFFFF },
    { "bgDeepest", &Theme::bgDeepest, 0xFF0A0A0C, 0xFFEDEDEF },
    { "bgSurface", &Theme::bgSurface, 0xFF161619, 0xFFFFFFFF },
    { "bgElevated", &Theme::bgElevated, 0xFF1D1D21, 0xFFF7F7F9 },
    { "bgHover", &Theme::bgHover, 0xFF26262B, 0xFFEAEAEE },
    { "bgSelected", &Theme::bgSelected, 0xFF2E2E34, 0xFFE0E0E6 },
    { "border", &Theme::border, 0x16FFFFFF, 0x2E000000 },
    { "borderFocus", &Theme::borderFocus, 0x40FFFFFF, 0x55000000 },
    { "textPrimary", &Theme::textPrimary, 0xFFEDEDF0, 0xFF1A1A1E },
    { "textSecondary", &Theme::textSecondary, 0xFF9A9AA3, 0xFF5C5C66 },
    { "textTertiary", &Theme::textTertiary, 0xFF62626B, 0xFF87878F },
    { "textDim", &Theme::textDim, 0xFF7A7A83, 0xFF6C6C74 },
    { "textFaint", &Theme::textFaint, 0xFF5A5A63, 0xFF7C7C84 },
    { "appWindow", &Theme::appWindow, 0xFF0B0B0D, 0xFFFFFFFF },
    { "canvasEdit", &Theme::canvasEdit, 0xFF0C0C0F, 0xFFF7F7F9 },
    { "chromeBar", &Theme::chromeBar, 0xFF0E0E11, 0xFFF4F4F6 },
    { "chromeIcon", &Theme::chromeIcon, 0xFFB8B8C0, 0xFF56565E },
    { "chromeDivider", &Theme::chromeDivider, 0x1AFFFFFF, 0x2A000000 },
    { "chromeHairline", &Theme::chromeHairline, 0x0FFFFFFF, 0x1F000000 },
    { "faceplate", &Theme::faceplate, 0xFF000000, 0xFFFFFFFF },
    { "faceplateBorder", &Theme::faceplateBorder, 0x17FFFFFF, 0x2E000000 },
    { "faceplateBorderStrong", &Theme::faceplateBorderStrong, 0x1FFFFFFF, 0x3D000000 },
    { "segActive", &Theme::segActive, 0xFF26262C, 0xFFE0E0E6 },
    { "widgetEditBorder", &Theme::widgetEditBorder, 0x17FFFFFF, 0x2E000000 },
    { "panelFloat", &Theme::panelFloat, 0xFF101014, 0xFFFFFFFF },
    { "panelFloatBorder", &Theme::panelFloatBorder, 0x24FFFFFF, 0x33000000 },
    { "winbarTop", &Theme::winbarTop, 0xFF1A1A1E, 0xFFF7F7F9 },
    { "winbarBottom", &Theme::winbarBottom, 0xFF141417, 0xFFEDEDEF },
    { "navSelected", &Theme::navSelected, 0x12FFFFFF, 0x0E000000 },
    { "dashBorder", &Theme::dashBorder, 0x3AFFFFFF, 0x30000000 },
    { "toggleTrackOff", &Theme::toggleTrackOff, 0xFF2A2A30, 0xFFBFC1C9 },
    { "keyTopShadow", &Theme::keyTopShadow, 0x38000000, 0x14000000 },
};

void expectMode (const Theme& theme, Theme::Mode mode)
{
    EXPECT_EQ (theme.mode, mode);
    // The checks do not stop at a mismatch, so one run names each wrong colour through its trace.
    for (const auto& row : kModeRows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (theme.*row.colour, mode == Theme::Mode::light ? row.light : row.dark);
    }
}

AccentPaint solid (juce::uint32 argb)
{
    return AccentPaint { argb, {} };
}

} // namespace

TEST (Theme, ModeTablesGiveEachModesColours)
{
    const AccentPaint paint = solid (0xFF3DDC8A);
    expectMode (Theme::make (Theme::Mode::dark, paint), Theme::Mode::dark);
    expectMode (Theme::make (Theme::Mode::light, paint), Theme::Mode::light);
}

TEST (Theme, AccentRowsFollowTheRepresentativeColour)
{
    struct Case
    {
        const char* label;
        AccentPaint paint;
        Theme::Mode mode;
        juce::uint32 accent, keyTarget, keyHover, rowSelected;
    };

    // The base colour and the first stop both differ from the expected 0xFF5B8CFF, so taking
    // either of them as the representative colour would fail.
    const AccentPaint blueGradient { 0xFFFF5B5B, { { 0.0f, 0xFF808080 }, { 1.0f, 0xFF5B8CFF } } };
    // keyTarget and keyHover replace the accent's alpha with 0xBB and 0x33 rather than scaling it,
    // which is why the translucent rows match the opaque ones there. Black and white push the row
    // blend to its two extremes.
    const Case cases[] {
        { "default dark", solid (0xFFFF5B5B), Theme::Mode::dark, 0xFFFF5B5B, 0xBBFF5B5B, 0x33FF5B5B, 0xFF3C2123 },
        { "default light", solid (0xFFFF5B5B), Theme::Mode::light, 0xFFFF5B5B, 0xBBFF5B5B, 0x33FF5B5B, 0xFFE6C2C7 },
        { "gradient dark", blueGradient, Theme::Mode::dark, 0xFF5B8CFF, 0xBB5B8CFF, 0x335B8CFF, Theme::selectedRowColour (Theme::Mode::dark, 0xFF5B8CFF) },
        // A translucent accent keeps its alpha where it is used whole, but not in rowSelected.
        { "translucent dark", solid (0x80FF5B5B), Theme::Mode::dark, 0x80FF5B5B, 0xBBFF5B5B, 0x33FF5B5B, 0xFF3C2123 },
        { "translucent light", solid (0x80FF5B5B), Theme::Mode::light, 0x80FF5B5B, 0xBBFF5B5B, 0x33FF5B5B, 0xFFE6C2C7 },
        { "black dark", solid (0xFF000000), Theme::Mode::dark, 0xFF000000, 0xBB000000, 0x33000000, 0xFF121214 },
        { "black light", solid (0xFF000000), Theme::Mode::light, 0xFF000000, 0xBB000000, 0x33000000, 0xFFAEAEB2 },
        { "white dark", solid (0xFFFFFFFF), Theme::Mode::dark, 0xFFFFFFFF, 0xBBFFFFFF, 0x33FFFFFF, 0xFF3C3C3E },
        { "white light", solid (0xFFFFFFFF), Theme::Mode::light, 0xFFFFFFFF, 0xBBFFFFFF, 0x33FFFFFF, 0xFFE6E6EB },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto theme = Theme::make (c.mode, c.paint);
        EXPECT_EQ (theme.accent, c.accent);
        EXPECT_EQ (theme.danger, c.accent);
        EXPECT_EQ (theme.beatDownbeat, c.accent);
        EXPECT_EQ (theme.keyTarget, c.keyTarget);
        EXPECT_EQ (theme.keyDown, c.keyTarget);
        EXPECT_EQ (theme.keyHover, c.keyHover);
        EXPECT_EQ (theme.rowSelected, c.rowSelected);
    }
}

// The expected bytes fit base + floor((accent − base) × weight / 256), with base 0x161619 and
// weight 42 in dark, base 0xE0E0E6 and weight 57 in light. Dark red: (91 − 22) × 42 / 256 is 11.3,
// so 22 + 11 = 33, or 0x21.
TEST (Theme, SelectedRowBlendRoundsTowardsMinusInfinity)
{
    // Channels above and below the base exercise both signs of the blend step.
    EXPECT_EQ (Theme::selectedRowColour (Theme::Mode::dark, 0xFF5B8CFF), 0xFF21293Eu);
    // Red lies below the base here: (91 − 224) × 57 / 256 is -29.6, which goes down to -30 and
    // gives 194, or 0xC2. Plain integer division would cut it to -29 and give 0xC3.
    EXPECT_EQ (Theme::selectedRowColour (Theme::Mode::light, 0xFF5B8CFF), 0xFFC2CDEBu);
}

TEST (Theme, KeepsTheAccentPaintItWasMadeWith)
{
    const AccentPaint gradient { 0xFFFF5B5B, { { 0.0f, 0xFF5B8CFF }, { 1.0f, 0xFFFF5BA8 } } };
    const auto theme = Theme::make (Theme::Mode::light, gradient);
    // The whole paint is compared, base colour and stops, so a theme that kept only its
    // representative colour would fail.
    EXPECT_EQ (theme.accentPaint, gradient);
    expectMode (theme, Theme::Mode::light);
}
