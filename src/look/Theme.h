#pragma once

#include "look/paint/AccentPaint.h"

#include <juce_core/juce_core.h>

/** The palette every painter reads: a mode, an accent paint and the 39 colours they decide.

    A plain value. The window keeps one in its look context, which hands it down to everything it
    paints; `make` computes the whole palette for a mode and an accent. A default-constructed
    theme is the dark palette with the default accent, except three text colours (an older dark
    palette that `make` never gives), which is what a component sees before any window set one.
    [[ message_thread ]] (copies may be read anywhere)
*/
struct Theme
{
    enum class Mode
    {
        dark = 0,
        light = 1
    };

    Mode mode = Mode::dark;
    AccentPaint accentPaint; // solid FFFF5B5B

    // Backgrounds
    juce::uint32 bgBase = 0xFF0D0D0F;
    juce::uint32 bgDeepest = 0xFF0A0A0C;
    juce::uint32 bgSurface = 0xFF161619;
    juce::uint32 bgElevated = 0xFF1D1D21;
    juce::uint32 bgHover = 0xFF26262B;
    juce::uint32 bgSelected = 0xFF2E2E34;
    // Lines
    juce::uint32 border = 0x16FFFFFF;
    juce::uint32 borderFocus = 0x40FFFFFF;
    // Text
    juce::uint32 textPrimary = 0xFFE8E8EC;
    juce::uint32 textSecondary = 0xFF8B8B94;
    juce::uint32 textTertiary = 0xFF5C5C66;
    juce::uint32 textDim = 0xFF7A7A83;
    juce::uint32 textFaint = 0xFF5A5A63;
    // Window and chrome
    juce::uint32 appWindow = 0xFF0B0B0D;
    juce::uint32 canvasEdit = 0xFF0C0C0F;
    juce::uint32 chromeBar = 0xFF0E0E11;
    juce::uint32 chromeIcon = 0xFFB8B8C0;
    juce::uint32 chromeDivider = 0x1AFFFFFF;
    juce::uint32 chromeHairline = 0x0FFFFFFF;
    juce::uint32 winbarTop = 0xFF1A1A1E;
    juce::uint32 winbarBottom = 0xFF141417;
    juce::uint32 navSelected = 0x12FFFFFF;
    juce::uint32 dashBorder = 0x3AFFFFFF;
    // Faceplates and panels
    juce::uint32 faceplate = 0xFF000000;
    juce::uint32 faceplateBorder = 0x17FFFFFF;
    juce::uint32 faceplateBorderStrong = 0x1FFFFFFF;
    juce::uint32 segActive = 0xFF26262C;
    juce::uint32 widgetEditBorder = 0x17FFFFFF;
    juce::uint32 panelFloat = 0xFF101014;
    juce::uint32 panelFloatBorder = 0x24FFFFFF;
    juce::uint32 toggleTrackOff = 0xFF2A2A30;
    // Keys
    juce::uint32 keyTopShadow = 0x38000000;
    juce::uint32 keyTarget = 0xBBFF5B5B;
    juce::uint32 keyDown = 0xBBFF5B5B;
    juce::uint32 keyHover = 0x33FF5B5B;
    // Derived from the accent
    juce::uint32 accent = 0xFFFF5B5B;
    juce::uint32 danger = 0xFFFF5B5B;
    juce::uint32 beatDownbeat = 0xFFFF5B5B;
    juce::uint32 rowSelected = 0xFF2A1618;

    /** The palette of a mode and an accent. The accent-derived colours come from the paint's
        representative colour. */
    static Theme make (Mode mode, const AccentPaint& paint);

    /** `rowSelected` for an accent colour: the accent laid at a low weight over the selected-row
        base of the mode, always opaque; the accent's own alpha plays no part. */
    static juce::uint32 selectedRowColour (Mode mode, juce::uint32 accentArgb);
};
