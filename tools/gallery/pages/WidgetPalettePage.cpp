// The widget palette at its usual 210 px: full height beside a short one that scrolls.

#include "GalleryPage.h"

#include "canvas/WidgetPalette.h"
#include "look/LookContext.h"
#include "widgets/BuiltInWidgetTypes.h"

namespace
{
// Places two palettes built from the same widget types side by side, one 675 px tall and one 360
// px, and scrolls the short one.
class PaletteSample final : public juce::Component
{
public:
    PaletteSample()
    {
        addAndMakeVisible (full);
        addAndMakeVisible (shortOne);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (LookContext::of (*this).theme().canvasEdit)); }
    void resized() override
    {
        full.setBounds (16, 16, 210, 675);
        shortOne.setBounds (250, 16, 210, 360);
        // Comes after the bounds, since a viewport limits its position to what its size and
        // content allow.
        shortOne.getViewport().setViewPosition (0, 120);
    }

private:
    WidgetPalette full { builtInWidgetTypes() }, shortOne { builtInWidgetTypes() };
};
} // namespace

GalleryPage widgetPalettePage()
{
    return { "widget-palette", 476, 707, []
             { return std::make_unique<PaletteSample>(); } };
}
