#pragma once

#include <juce_core/juce_core.h>

class VizWidget;

/** A widget's own style (font, glow, note names, accent) taken from an element that may hold
    any of "font", "glowMode", "glowAmount", "noteNames" and "accentPaint": each present value is
    brought into its range and, when it differs, stored with its refresh and a repaint. What the
    element lacks stays. [[ message_thread ]]
*/
namespace WidgetStyle
{
void apply (VizWidget& widget, const juce::XmlElement& style);

/** The font family, refreshed and repainted when it differs. */
void setFont (VizWidget& widget, const juce::String& family);
/** The glow mode by its sign and the amount within 0..2; repainted when either differs. */
void setGlow (VizWidget& widget, int mode, float amount);
/** The note-name style within -1..2; refreshed and repainted when it differs. */
void setNoteNames (VizWidget& widget, int style);
} // namespace WidgetStyle
