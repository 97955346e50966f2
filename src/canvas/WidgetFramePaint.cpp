// How a frame paints: its widget's glow and accent installed around the widget's own paint, the
// placeholder of a popped-out widget, and the edit-mode border and selection ring.

#include "canvas/WidgetFrame.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"

void WidgetFrame::paint (juce::Graphics& g)
{
    const auto& look = LookContext::of (*this);
    const auto& theme = look.theme();
    // Installed until paintOverChildren, so everything the widget (a child) draws uses them.
    if (widget != nullptr)
        WidgetPaint::begin (widget->effectiveGlowOn (look.values().glowEnabled),
                            widget->effectiveGlowAmount (look.values().glowAmount),
                            widget->effectiveAccent (theme.accentPaint),
                            look.values().gpuEffects);

    if (! poppedOut)
        return;

    const int w = getWidth(), h = getHeight();
    g.setColour (juce::Colour (theme.widgetEditBorder));
    g.drawRoundedRectangle (2.0f, 2.0f, (float) std::max (0, w - 4), (float) std::max (0, h - 4), 6.0f, 1.2f);

    g.setColour (juce::Colour (theme.textFaint));
    g.setFont (LookContext::of (*this).uiFont (12.0f, 400));
    const auto caption = juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x97  ")) + title
                         + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 popped out"));
    g.drawText (caption, juce::Rectangle<int> (0, 0, w, h - h / 2), juce::Justification::centredBottom, true);
}

void WidgetFrame::paintOverChildren (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    WidgetPaint::end();

    if (! editMode)
        return;

    const juce::Rectangle<float> r (1.0f, 1.0f, (float) std::max (0, getWidth() - 2), (float) std::max (0, getHeight() - 2));
    const juce::Colour accent (theme.accent);

    if (selected)
    {
        // The outer ring lies partly outside the frame and is clipped by it.
        g.setColour (accent.withAlpha ((juce::uint8) 0x2E));
        g.drawRoundedRectangle (-0.5f, -0.5f, r.getWidth() + 3.0f, r.getHeight() + 3.0f, 5.0f, 3.0f);
        g.setColour (accent);
        g.drawRoundedRectangle (r, 4.0f, 1.5f);
        return;
    }

    g.setColour (juce::Colour (hovered ? theme.borderFocus : theme.widgetEditBorder));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}
