// The checkerboard behind a transparent main window, on a dark and a light canvas colour, and
// the floating "Leave focus mode" button.

#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "window/chrome/CanvasBackdrop.h"
#include "window/chrome/FloatingControls.h"

namespace
{
juce::Image backdropImage (juce::Colour colour, int w, int h)
{
    CanvasBackdrop backdrop;
    backdrop.colour = colour;
    backdrop.rebuildTile();
    backdrop.setSize (w, h);
    return backdrop.createComponentSnapshot (backdrop.getLocalBounds(), true, 1.0f);
}

class BackdropsAndButton final : public juce::Component
{
public:
    BackdropsAndButton()
    {
        controls.setSize (28, 28);
        addChildComponent (controls); // hidden: drawn from a snapshot, in the page's look
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        g.drawImageAt (dark, 20, 40);
        g.drawImageAt (light, 400, 40);
        g.drawImageAt (controls.createComponentSnapshot (controls.getLocalBounds(), true, 1.0f), 20 + 340 - 40, 48);
        g.setColour (juce::Colour (theme.textSecondary));
        g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
        g.drawText ("backdrop on a dark and a light canvas colour, with the floating button", 20, 12, 700, 16, juce::Justification::centredLeft);
    }

private:
    const juce::Image dark = backdropImage (juce::Colour (0xFF15171C), 340, 200);
    const juce::Image light = backdropImage (juce::Colour (0xFFF2EFE8), 340, 200);
    FloatingControls controls;
};
} // namespace

GalleryPage canvasBackdropPage()
{
    return { "canvas-backdrop", 760, 260, []
             { return std::make_unique<BackdropsAndButton>(); } };
}
