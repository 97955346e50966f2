#pragma once

#include "look/paint/AccentPaint.h"

/** The glow switch, glow amount and accent of the widget being painted.

    A widget frame installs its widget's values with `begin` before the widget paints and clears
    them with `end` afterwards; a component that paints widget content outside that order opens a
    `Scope`, which puts back whatever was installed before. Painters read the effective values
    through `glowOn`, `glowAmount` and `accent`, which fall back to the theme's outside any widget.
    [[ message_thread ]] everything here.
*/
namespace WidgetPaint
{
/** Installs a widget's values until `end`. */
void begin (bool glowOn, float glowAmount, const AccentPaint& accent);

/** Stops using the installed values; the theme's apply again. */
void end();

/** The painting widget's glow switch, else `HarmoTheme::glowEnabled`. */
bool glowOn();

/** The painting widget's glow amount, else `HarmoTheme::glowAmount`. */
float glowAmount();

/** The painting widget's accent, else the application's (`HarmoTheme::accentPaint`). */
const AccentPaint& accent();

/** Installs a widget's values for its lifetime and then restores the previous state exactly:
    an enclosing widget's values, or none. */
class Scope
{
public:
    Scope (bool glowOn, float glowAmount, const AccentPaint& accent);
    ~Scope();

private:
    bool savedActive;
    bool savedGlowOn;
    float savedGlowAmount;
    AccentPaint savedAccent;

    JUCE_DECLARE_NON_COPYABLE (Scope)
};
} // namespace WidgetPaint
