#pragma once

#include "look/LookContext.h"

#include <juce_core/juce_core.h>

class PrefsService;

/** The look the window shows and hands down: the look context the canvas gives its widgets and
    the frame pump paces frames by, and the interface values a layout carries (the widgets' font
    family, the interface size and its scale). Puts the stored look and behaviour in force.
    [[ message_thread ]]
*/
class LookController
{
public:
    /** The preferences outlive the controller. Nothing is applied until asked. */
    explicit LookController (PrefsService& prefs);

    /** What the canvas and the pump are given; tests set the frame pacing here. */
    LookContext& context() noexcept { return look; }
    const LookContext& context() const noexcept { return look; }

    /** Copies the stored look and behaviour into the look context: theme and accent, glow,
        effects, fonts, gradients, frame pacing, note names, chord hold and bass keep and the
        chord definitions. The window runs it before any child exists and again whenever a
        layout is applied. Returns true, so it can initialise a member. */
    bool applyStored();

    /** The widgets' font family; empty follows the interface font. */
    const juce::String& noteFont() const noexcept { return font; }
    /** The interface size, 0..2, and its scale (see LayoutLevelState::scaleFor). */
    int uiSize() const noexcept { return size; }
    float uiScale() const noexcept { return scale; }
    /** Takes the interface values a layout carried into the context. */
    void setInterface (const juce::String& noteFont, int uiSize, float uiScale);

private:
    PrefsService& prefs;
    LookContext look;
    juce::String font;
    int size = 1;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookController)
};
