/*
 * Holds the live palette as plain colour globals, next to one stored Theme from which they are
 * refreshed. A theme change builds a complete Theme from a mode and an accent paint, stores it,
 * then copies its colours out one by one. The mode and paint are read back from the stored Theme,
 * the colours from the globals, so both sides agree only once `applyTheme` has run.
 */
#include "look/HarmoTheme.h"

namespace HarmoTheme
{
// Initial values: the dark column, except the three text colours (an older dark palette that
// `applyTheme` never brings back) and the accent-derived rows.
juce::uint32 bgBase = 0xFF0D0D0F, bgDeepest = 0xFF0A0A0C, bgSurface = 0xFF161619, bgElevated = 0xFF1D1D21,
             bgHover = 0xFF26262B, bgSelected = 0xFF2E2E34;
// Both lines are white at low alpha, with the alpha in the top byte: 0x16 is 22 of 255, about 9 %.
// They have to be blended over what lies beneath; drawn opaque they would be pure white.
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
    // Built on the first call, so it is ready even when the first caller runs during static
    // initialisation.
    Theme& stored()
    {
        static Theme theme;
        return theme;
    }
} // namespace

juce::uint32 selectedRowColour (Mode mode, juce::uint32 accentArgb)
{
    return Theme::selectedRowColour (mode, accentArgb);
}

// Each global needs its own line here: one that is left out keeps its previous colour when the
// theme changes.
void applyTheme (Mode mode, const AccentPaint& paint)
{
    auto& theme = stored();
    // `make` returns a finished Theme before the assignment overwrites the stored one, so `paint`
    // may refer to the stored Theme's own accent paint.
    theme = Theme::make (mode, paint);
    bgBase = theme.bgBase;
    bgDeepest = theme.bgDeepest;
    bgSurface = theme.bgSurface;
    bgElevated = theme.bgElevated;
    bgHover = theme.bgHover;
    bgSelected = theme.bgSelected;
    border = theme.border;
    borderFocus = theme.borderFocus;
    textPrimary = theme.textPrimary;
    textSecondary = theme.textSecondary;
    textTertiary = theme.textTertiary;
    textDim = theme.textDim;
    textFaint = theme.textFaint;
    appWindow = theme.appWindow;
    canvasEdit = theme.canvasEdit;
    chromeBar = theme.chromeBar;
    chromeIcon = theme.chromeIcon;
    chromeDivider = theme.chromeDivider;
    chromeHairline = theme.chromeHairline;
    winbarTop = theme.winbarTop;
    winbarBottom = theme.winbarBottom;
    navSelected = theme.navSelected;
    dashBorder = theme.dashBorder;
    faceplate = theme.faceplate;
    faceplateBorder = theme.faceplateBorder;
    faceplateBorderStrong = theme.faceplateBorderStrong;
    segActive = theme.segActive;
    widgetEditBorder = theme.widgetEditBorder;
    panelFloat = theme.panelFloat;
    panelFloatBorder = theme.panelFloatBorder;
    toggleTrackOff = theme.toggleTrackOff;
    keyTopShadow = theme.keyTopShadow;
    keyTarget = theme.keyTarget;
    keyDown = theme.keyDown;
    keyHover = theme.keyHover;
    accent = theme.accent;
    danger = theme.danger;
    beatDownbeat = theme.beatDownbeat;
    rowSelected = theme.rowSelected;
}

Mode currentMode()
{
    return stored().mode;
}

const AccentPaint& accentPaint()
{
    // The reference stays valid for the life of the process, but what it refers to changes with
    // the next `applyTheme`; copy it to keep an earlier paint.
    return stored().accentPaint;
}
} // namespace HarmoTheme
