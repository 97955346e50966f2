#pragma once

#include "look/paint/AccentPaint.h"

/** The glow switch, glow amount, accent and effects-device switch of the widget being painted.

    A widget frame installs its widget's values with `begin` before the widget paints and clears
    them with `end` afterwards; a component that paints widget content outside that order opens a
    `Scope`, which puts back whatever was installed before. Painters read the effective values
    through `glowOn`, `glowAmount`, `accent` and `gpuEffects`, which fall back to the look's
    defaults outside any widget; a component that paints outside a widget passes its own look's
    accent to `accent`.
    [[ message_thread ]] everything here.
*/
namespace WidgetPaint
{
/** Installs a widget's values until `end`. */
void begin (bool glowOn, float glowAmount, const AccentPaint& accent, bool gpuEffects = true);

/** Stops using the installed values; the defaults apply again. */
void end();

/** The painting widget's glow switch, else the default (on). */
bool glowOn();

/** The painting widget's glow amount, else the default (1). */
float glowAmount();

/** The painting widget's accent, else the default accent. */
const AccentPaint& accent();

/** The painting widget's accent, else `outside` (the painter's own look). */
const AccentPaint& accent (const AccentPaint& outside);

/** Whether the look the widget paints in lets effects use the device, else the default (yes). */
bool gpuEffects();

/** Installs a widget's values for its lifetime and then restores the previous state exactly:
    an enclosing widget's values, or none. */
class Scope
{
public:
    Scope (bool glowOn, float glowAmount, const AccentPaint& accent, bool gpuEffects = true);
    ~Scope();

private:
    bool savedActive;
    bool savedGlowOn;
    float savedGlowAmount;
    AccentPaint savedAccent;
    bool savedGpuEffects;

    JUCE_DECLARE_NON_COPYABLE (Scope)
};
} // namespace WidgetPaint
