#pragma once

#include "look/Theme.h"

#include <juce_core/juce_core.h>

/** The process-wide palette every painter reads.

    The colours are plain globals, read directly at paint time; `applyTheme` rewrites all of them
    for a mode and an accent. The glow switch, glow amount and interface scale belong to the main
    window, which writes them directly; `applyTheme` never touches them. The mode and the accent
    paint are kept behind `currentMode` and `accentPaint`.
    [[ message_thread ]] everything here: plain, unlocked variables.
*/
namespace HarmoTheme
{
using Mode = Theme::Mode;

// Backgrounds
extern juce::uint32 bgBase, bgDeepest, bgSurface, bgElevated, bgHover, bgSelected;
// Lines
extern juce::uint32 border, borderFocus;
// Text
extern juce::uint32 textPrimary, textSecondary, textTertiary, textDim, textFaint;
// Window and chrome
extern juce::uint32 appWindow, canvasEdit, chromeBar, chromeIcon, chromeDivider, chromeHairline,
    winbarTop, winbarBottom, navSelected, dashBorder;
// Faceplates and panels
extern juce::uint32 faceplate, faceplateBorder, faceplateBorderStrong, segActive, widgetEditBorder,
    panelFloat, panelFloatBorder, toggleTrackOff;
// Keys
extern juce::uint32 keyTopShadow, keyTarget, keyDown, keyHover;
// Derived from the accent
extern juce::uint32 accent, danger, beatDownbeat, rowSelected;

extern bool glowEnabled; // application-wide glow switch
extern float glowAmount; // application-wide glow strength
extern float uiScale;    // interface scale factor

/** Stores the mode and a copy of the paint (passing `accentPaint()` itself is fine) and rewrites
    all 39 colours. The accent-derived ones come from the paint's representative colour. */
void applyTheme (Mode mode, const AccentPaint& paint);

/** The mode last applied; dark before the first `applyTheme`. */
Mode currentMode();

/** The application's accent paint, as last applied (solid FFFF5B5B before). */
const AccentPaint& accentPaint();

/** `rowSelected` for an accent colour: the accent laid at a low weight over the selected-row
    base of the mode, always opaque; the accent's own alpha plays no part. */
juce::uint32 selectedRowColour (Mode mode, juce::uint32 accentArgb);
} // namespace HarmoTheme
