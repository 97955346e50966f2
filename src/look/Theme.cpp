/*
 * Computes a complete palette from a mode and an accent paint. A table pairs Theme fields with
 * their dark and light values, and `make` copies one column of it into a fresh Theme. The
 * remaining colours come from the paint's single representative colour: as it is, with its alpha
 * replaced, or blended into a base that depends on the mode. Nothing here keeps mutable state, so
 * equal inputs give equal palettes.
 */
#include "look/Theme.h"

namespace
{
struct ModeColour
{
    // A pointer to member, so one loop can write every listed field of whichever Theme it is
    // given.
    juce::uint32 Theme::*colour;
    juce::uint32 dark, light;
};

// The 32 colours that depend on the mode alone.
const ModeColour kModeColours[] {
    { &Theme::bgBase, 0xFF0D0D0F, 0xFFFFFFFF },
    { &Theme::bgDeepest, 0xFF0A0A0C, 0xFFEDEDEF },
    { &Theme::bgSurface, 0xFF161619, 0xFFFFFFFF },
    { &Theme::bgElevated, 0xFF1D1D21, 0xFFF7F7F9 },
    { &Theme::bgHover, 0xFF26262B, 0xFFEAEAEE },
    { &Theme::bgSelected, 0xFF2E2E34, 0xFFE0E0E6 },
    { &Theme::border, 0x16FFFFFF, 0x2E000000 },
    { &Theme::borderFocus, 0x40FFFFFF, 0x55000000 },
    { &Theme::textPrimary, 0xFFEDEDF0, 0xFF1A1A1E },
    { &Theme::textSecondary, 0xFF9A9AA3, 0xFF5C5C66 },
    { &Theme::textTertiary, 0xFF62626B, 0xFF87878F },
    { &Theme::textDim, 0xFF7A7A83, 0xFF6C6C74 },
    { &Theme::textFaint, 0xFF5A5A63, 0xFF7C7C84 },
    { &Theme::appWindow, 0xFF0B0B0D, 0xFFFFFFFF },
    { &Theme::canvasEdit, 0xFF0C0C0F, 0xFFF7F7F9 },
    { &Theme::chromeBar, 0xFF0E0E11, 0xFFF4F4F6 },
    { &Theme::chromeIcon, 0xFFB8B8C0, 0xFF56565E },
    { &Theme::chromeDivider, 0x1AFFFFFF, 0x2A000000 },
    { &Theme::chromeHairline, 0x0FFFFFFF, 0x1F000000 },
    { &Theme::faceplate, 0xFF000000, 0xFFFFFFFF },
    { &Theme::faceplateBorder, 0x17FFFFFF, 0x2E000000 },
    { &Theme::faceplateBorderStrong, 0x1FFFFFFF, 0x3D000000 },
    { &Theme::segActive, 0xFF26262C, 0xFFE0E0E6 },
    { &Theme::widgetEditBorder, 0x17FFFFFF, 0x2E000000 },
    { &Theme::panelFloat, 0xFF101014, 0xFFFFFFFF },
    { &Theme::panelFloatBorder, 0x24FFFFFF, 0x33000000 },
    { &Theme::winbarTop, 0xFF1A1A1E, 0xFFF7F7F9 },
    { &Theme::winbarBottom, 0xFF141417, 0xFFEDEDEF },
    { &Theme::navSelected, 0x12FFFFFF, 0x0E000000 },
    { &Theme::dashBorder, 0x3AFFFFFF, 0x30000000 },
    { &Theme::toggleTrackOff, 0xFF2A2A30, 0xFFBFC1C9 },
    { &Theme::keyTopShadow, 0x38000000, 0x14000000 },
};

// Replaces the alpha instead of scaling it: 0xFFFF5B5B with 0xBB gives 0xBBFF5B5B.
constexpr juce::uint32 withAlpha (juce::uint32 argb, juce::uint32 alpha)
{
    return (alpha << 24) | (argb & 0x00FFFFFFu);
}
} // namespace

juce::uint32 Theme::selectedRowColour (Mode mode, juce::uint32 accentArgb)
{
    // The accent at a low weight over an opaque base, in integer steps of 1/256.
    const bool light = mode != Mode::dark;
    const juce::uint32 base = light ? 0xFFE0E0E6 : 0xFF161619;
    const int weight = light ? 0x38 : 0x29;
    // The base's share out of 256; the accent gets the rest, 42/256 in dark and 57/256 in light.
    const int k = 255 - weight;

    juce::uint32 result = 0xFF000000;

    for (int shift : { 16, 8, 0 })
    {
        const int a = (int) ((accentArgb >> shift) & 0xFF);
        const int b = (int) ((base >> shift) & 0xFF);
        const int product = (b - a) * k;
        // Division truncates toward zero, so negative products are rounded down by hand. Dark red
        // channel, accent 255 over base 22: -233 * 214 = -49862, step -195, result 60.
        const int step = product >= 0 ? product / 256 : -((-product + 255) / 256); // floor
        // The sum stays between the accent's and the base's channel, so it never spills into a
        // neighbouring one.
        result |= (juce::uint32) (a + step) << shift;
    }

    return result;
}

Theme Theme::make (Mode mode, const AccentPaint& paint)
{
    Theme theme;
    theme.mode = mode;
    theme.accentPaint = paint;

    const bool light = mode != Mode::dark;
    // A mode-dependent field without a row in the table would keep its default from the header in
    // both modes.
    for (const auto& row : kModeColours)
        theme.*row.colour = light ? row.light : row.dark;

    const auto rep = paint.representative();
    theme.accent = rep;
    theme.danger = rep;
    theme.beatDownbeat = rep;
    theme.keyTarget = withAlpha (rep, 0xBB);
    theme.keyDown = withAlpha (rep, 0xBB);
    theme.keyHover = withAlpha (rep, 0x33);
    theme.rowSelected = selectedRowColour (mode, rep);
    return theme;
}
