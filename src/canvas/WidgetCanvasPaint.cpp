// The canvas's edit-mode drawing: the dot grid under the frames, guides and spacing pills over
// them. Outside edit mode the canvas draws nothing; the backdrop belongs to the main window.

#include "canvas/WidgetCanvas.h"

#include "look/LookContext.h"

void WidgetCanvas::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    if (! editMode)
        return;

    // A dark halo under each light dot keeps the grid visible on light and dark backdrops.
    const DotGrid::Look look { (float) (gridPx < 9 ? CanvasGeometry::kMinGridStepPx : gridPx),
                               juce::Colour (theme.bgBase).withAlpha ((juce::uint8) 0x73),
                               juce::Colour (theme.textPrimary).withAlpha ((juce::uint8) 0x6B) };
    dotGrid.paint (g, getLocalBounds(), look);
}

void WidgetCanvas::paintOverChildren (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    if (! editMode || (guides.empty() && spacingPills.empty()))
        return;

    const juce::Colour accent (theme.accent);
    g.setColour (accent);

    for (const auto& guide : guides)
    {
        if (guide.vertical)
            g.drawLine (guide.pos, guide.from, guide.pos, guide.to, 1.0f);
        else
            g.drawLine (guide.from, guide.pos, guide.to, guide.pos, 1.0f);
    }

    g.setColour (accent.withAlpha ((juce::uint8) 0xE6));

    for (const auto& pill : spacingPills)
        g.fillRoundedRectangle (pill.area, 3.0f);
}
