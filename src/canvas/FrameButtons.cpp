/*
 * Implements two small clickable components that share one pattern: entering and leaving flip
 * `hovered` and request a repaint, and paint reads that flag to choose stronger or fainter
 * colours. A click is reported on release through `onClick`, which the owner assigns. Colours are
 * looked up through LookContext at every paint, so nothing about the look is stored here.
 */
#include "canvas/FrameButtons.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"

namespace
{
constexpr float kOutlineInset = 0.6f;
constexpr float kOutlineThickness = 1.2f;

// The inset is half the outline's thickness. JUCE centres a stroke on its path, so the outer edge
// of the line lands exactly on the bounds and is not clipped. A 22 px wide button gets a path from
// 0.6 to 21.4.
juce::Rectangle<float> outlineArea (juce::Rectangle<int> bounds)
{
    return { kOutlineInset, kOutlineInset, (float) bounds.getWidth() - 2.0f * kOutlineInset, (float) bounds.getHeight() - 2.0f * kOutlineInset };
}
} // namespace

//==============================================================================
WidgetGearButton::WidgetGearButton() = default;
WidgetGearButton::~WidgetGearButton() = default;

void WidgetGearButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void WidgetGearButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void WidgetGearButton::mouseDown (const juce::MouseEvent&)
{
    // Taken here so the press does not reach the frame and start a drag.
}

// A press that became a drag is not a click. The test of `onClick` matters because calling an
// empty std::function throws.
void WidgetGearButton::mouseUp (const juce::MouseEvent& e)
{
    if (onClick && ! e.mouseWasDraggedSinceMouseDown())
        onClick();
}

void WidgetGearButton::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    constexpr float kCorner = 5.0f;
    constexpr float kHubRadius = 3.41f;
    constexpr float kSpokeEnd = 5.5f;
    constexpr float kStroke = 1.4f;

    const auto b = getLocalBounds();
    g.setColour (juce::Colour (theme.panelFloat));
    g.fillRoundedRectangle (b.toFloat(), kCorner);

    g.setColour (juce::Colour (theme.accent).withAlpha (hovered ? 1.0f : 0.6f));
    g.drawRoundedRectangle (outlineArea (b), kCorner, kOutlineThickness);

    const juce::Point<float> c ((float) b.getWidth() / 2.0f, (float) b.getHeight() / 2.0f);
    juce::Path spokes;

    // Eight spokes, 45 degrees apart, run from the hub ring outwards. With y pointing down, i = 2
    // gives direction (0, 1): in a 22 px button that spoke runs from (11, 14.41) to (11, 16.5).
    for (int i = 0; i < 8; ++i)
    {
        const auto angle = juce::degreesToRadians (45.0f * (float) i);
        const juce::Point<float> direction (std::cos (angle), std::sin (angle));
        spokes.startNewSubPath (c + direction * kHubRadius);
        spokes.lineTo (c + direction * kSpokeEnd);
    }

    juce::Path stroked;
    juce::PathStrokeType (kStroke).createStrokedPath (stroked, spokes);
    g.setColour (juce::Colour (hovered ? theme.textPrimary : theme.chromeIcon));
    g.fillPath (stroked);
    g.drawEllipse (c.x - kHubRadius, c.y - kHubRadius, 2.0f * kHubRadius, 2.0f * kHubRadius, kStroke);
}

//==============================================================================
PopBackButton::PopBackButton() = default;
PopBackButton::~PopBackButton() = default;

void PopBackButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PopBackButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void PopBackButton::mouseUp (const juce::MouseEvent& e)
{
    if (onClick && ! e.mouseWasDraggedSinceMouseDown())
        onClick();
}

void PopBackButton::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    constexpr float kCorner = 6.0f;
    const auto b = getLocalBounds();
    const juce::Colour accent (theme.accent);

    // The cast selects the 0..255 overload of withAlpha; a plain int would be ambiguous between it
    // and the float one. The fill is about 24 % opaque when hovered, else 14 %.
    g.setColour (accent.withAlpha ((juce::uint8) (hovered ? 0x3D : 0x24)));
    g.fillRoundedRectangle (b.toFloat(), kCorner);

    g.setColour (accent.withAlpha (hovered ? 1.0f : 0.75f));
    g.drawRoundedRectangle (outlineArea (b), kCorner, kOutlineThickness);

    g.setColour (juce::Colour (theme.textPrimary));
    g.setFont (LookContext::of (*this).uiFont (12.0f, 600));
    // The label holds non-ASCII bytes, so it must be wrapped as UTF-8; juce::String expects plain
    // ASCII from a bare char pointer.
    g.drawText (juce::String (juce::CharPointer_UTF8 ("\xe2\x86\xa9  Bring back")), b, juce::Justification::centred, true);
}
