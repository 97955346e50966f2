#include "look/HarmoTheme.h"

namespace HarmoTheme
{
// Initial values: the dark column, except the three text colours (an older dark palette that
// `applyTheme` never brings back) and the accent-derived rows.
juce::uint32 bgBase = 0xFF0D0D0F, bgDeepest = 0xFF0A0A0C, bgSurface = 0xFF161619, bgElevated = 0xFF1D1D21,
             bgHover = 0xFF26262B, bgSelected = 0xFF2E2E34;
juce::uint32 border = 0x16FFFFFF, borderFocus = 0x40FFFFFF;
juce::uint32 textPrimary = 0xFFE8E8EC, textSecondary = 0xFF8B8B94, textTertiary = 0xFF5C5C66,
             textDim = 0xFF7A7A83, textFaint = 0xFF5A5A63;
juce::uint32 appWindow = 0xFF0B0B0D, canvasEdit = 0xFF0C0C0F, chromeBar = 0xFF0E0E11, chromeIcon = 0xFFB8B8C0,
             chromeDivider = 0x1AFFFFFF, chromeHairline = 0x0FFFFFFF, winbarTop = 0xFF1A1A1E,
             winbarBottom = 0xFF141417, navSelected = 0x12FFFFFF, dashBorder = 0x3AFFFFFF;
juce::uint32 faceplate = 0xFF000000, faceplateBorder = 0x17FFFFFF, faceplateBorderStrong = 0x1FFFFFFF,
             segActive = 0xFF26262C, widgetEditBorder = 0x17FFFFFF, panelFloat = 0xFF101014,
             panelFloatBorder = 0x24FFFFFF, toggleTrackOff = 0xFF2A2A30;
juce::uint32 keyTopShadow = 0x38000000, keyTarget = 0xBBFF5B5B, keyDown = 0xBBFF5B5B, keyHover = 0x33FF5B5B;
juce::uint32 accent = 0xFFFF5B5B, danger = 0xFFFF5B5B, beatDownbeat = 0xFFFF5B5B, rowSelected = 0xFF2A1618;

bool glowEnabled = true;
float glowAmount = 1.0f;
float uiScale = 1.0f;

namespace
{
    Mode g_mode = Mode::dark;

    AccentPaint& storedAccent()
    {
        static AccentPaint paint; // solid FFFF5B5B until the first applyTheme
        return paint;
    }

    struct ModeColour
    {
        juce::uint32* global;
        juce::uint32 dark, light;
    };

    // The 32 colours that depend on the mode alone.
    const ModeColour kModeColours[] {
        { &bgBase, 0xFF0D0D0F, 0xFFFFFFFF },
        { &bgDeepest, 0xFF0A0A0C, 0xFFEDEDEF },
        { &bgSurface, 0xFF161619, 0xFFFFFFFF },
        { &bgElevated, 0xFF1D1D21, 0xFFF7F7F9 },
        { &bgHover, 0xFF26262B, 0xFFEAEAEE },
        { &bgSelected, 0xFF2E2E34, 0xFFE0E0E6 },
        { &border, 0x16FFFFFF, 0x2E000000 },
        { &borderFocus, 0x40FFFFFF, 0x55000000 },
        { &textPrimary, 0xFFEDEDF0, 0xFF1A1A1E },
        { &textSecondary, 0xFF9A9AA3, 0xFF5C5C66 },
        { &textTertiary, 0xFF62626B, 0xFF87878F },
        { &textDim, 0xFF7A7A83, 0xFF6C6C74 },
        { &textFaint, 0xFF5A5A63, 0xFF7C7C84 },
        { &appWindow, 0xFF0B0B0D, 0xFFFFFFFF },
        { &canvasEdit, 0xFF0C0C0F, 0xFFF7F7F9 },
        { &chromeBar, 0xFF0E0E11, 0xFFF4F4F6 },
        { &chromeIcon, 0xFFB8B8C0, 0xFF56565E },
        { &chromeDivider, 0x1AFFFFFF, 0x2A000000 },
        { &chromeHairline, 0x0FFFFFFF, 0x1F000000 },
        { &faceplate, 0xFF000000, 0xFFFFFFFF },
        { &faceplateBorder, 0x17FFFFFF, 0x2E000000 },
        { &faceplateBorderStrong, 0x1FFFFFFF, 0x3D000000 },
        { &segActive, 0xFF26262C, 0xFFE0E0E6 },
        { &widgetEditBorder, 0x17FFFFFF, 0x2E000000 },
        { &panelFloat, 0xFF101014, 0xFFFFFFFF },
        { &panelFloatBorder, 0x24FFFFFF, 0x33000000 },
        { &winbarTop, 0xFF1A1A1E, 0xFFF7F7F9 },
        { &winbarBottom, 0xFF141417, 0xFFEDEDEF },
        { &navSelected, 0x12FFFFFF, 0x0E000000 },
        { &dashBorder, 0x3AFFFFFF, 0x30000000 },
        { &toggleTrackOff, 0xFF2A2A30, 0xFFBFC1C9 },
        { &keyTopShadow, 0x38000000, 0x14000000 },
    };

    constexpr juce::uint32 withAlpha (juce::uint32 argb, juce::uint32 alpha)
    {
        return (alpha << 24) | (argb & 0x00FFFFFFu);
    }
} // namespace

juce::uint32 selectedRowColour (Mode mode, juce::uint32 accentArgb)
{
    // The accent at a low weight over an opaque base, in integer steps of 1/256.
    const bool light = mode != Mode::dark;
    const juce::uint32 base = light ? 0xFFE0E0E6 : 0xFF161619;
    const int weight = light ? 0x38 : 0x29;
    const int k = 255 - weight;

    juce::uint32 result = 0xFF000000;

    for (int shift : { 16, 8, 0 })
    {
        const int a = (int) ((accentArgb >> shift) & 0xFF);
        const int b = (int) ((base >> shift) & 0xFF);
        const int product = (b - a) * k;
        const int step = product >= 0 ? product / 256 : -((-product + 255) / 256); // floor
        result |= (juce::uint32) (a + step) << shift;
    }

    return result;
}

void applyTheme (Mode mode, const AccentPaint& paint)
{
    g_mode = mode;

    auto& stored = storedAccent();
    if (&paint != &stored)
        stored = paint;

    const auto rep = stored.representative();
    const bool light = mode != Mode::dark;

    for (const auto& row : kModeColours)
        *row.global = light ? row.light : row.dark;

    accent = rep;
    danger = rep;
    beatDownbeat = rep;
    keyTarget = withAlpha (rep, 0xBB);
    keyDown = withAlpha (rep, 0xBB);
    keyHover = withAlpha (rep, 0x33);
    rowSelected = selectedRowColour (mode, rep);
}

Mode currentMode()
{
    return g_mode;
}

const AccentPaint& accentPaint()
{
    return storedAccent();
}
} // namespace HarmoTheme
