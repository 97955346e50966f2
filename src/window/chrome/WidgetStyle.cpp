/*
 * Writes style values into a widget's fields, each setter first bringing its value into range and
 * leaving early when nothing would change, so repeated calls cause no needless repaints. The apply
 * function reads the attributes that are present and hands them to these setters, and passes the
 * accent to the widget itself.
 */
#include "window/chrome/WidgetStyle.h"

#include "canvas/VizWidget.h"

#include <cmath>

void WidgetStyle::setFont (VizWidget& widget, const juce::String& family)
{
    if (widget.fontFamily == family)
        return;
    widget.fontFamily = family;
    widget.fontFamilyChanged();
    widget.repaint();
}

// Only the sign of the mode counts, so 5 becomes 1 and -3 becomes -1. An amount that is infinite
// or not a number keeps the current one.
void WidgetStyle::setGlow (VizWidget& widget, int mode, float amount)
{
    mode = mode > 0 ? 1 : (mode < 0 ? -1 : 0);
    amount = std::isfinite (amount) ? juce::jlimit (0.0f, 2.0f, amount) : widget.glowAmount;

    if (mode == widget.glowMode && juce::approximatelyEqual (amount, widget.glowAmount))
        return;
    widget.glowMode = mode;
    widget.glowAmount = amount;
    widget.repaint();
}

void WidgetStyle::setNoteNames (VizWidget& widget, int style)
{
    style = juce::jlimit (-1, 2, style);
    if (style == widget.noteNames)
        return;
    widget.noteNames = style;
    widget.refreshNoteNames();
    widget.repaint();
}

void WidgetStyle::apply (VizWidget& widget, const juce::XmlElement& style)
{
    if (style.hasAttribute ("font"))
        setFont (widget, style.getStringAttribute ("font"));

    // The amount is read only together with a mode, and defaults to the widget's own.
    if (style.hasAttribute ("glowMode"))
    {
        auto amount = (float) style.getDoubleAttribute ("glowAmount", widget.glowAmount);
        if (! std::isfinite (amount))
            amount = widget.glowAmount;
        setGlow (widget, style.getIntAttribute ("glowMode"), amount);
    }

    if (style.hasAttribute ("noteNames"))
        setNoteNames (widget, style.getIntAttribute ("noteNames"));

    if (style.hasAttribute ("accentPaint"))
        widget.setAccentOverride (style.getStringAttribute ("accentPaint"));
}
