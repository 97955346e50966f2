// The edit bar at three window widths: everything at 1200 px, the size fields gone at 900 and
// a narrow window's icon-only buttons at 600; a 16:9 lock and 1280 x 720, snap off at 900.

#include "GalleryPage.h"

#include "canvas/EditBar.h"
#include "look/LookContext.h"

namespace
{
class EditBarSample final : public juce::Component
{
public:
    EditBarSample()
    {
        for (auto& bar : bars)
        {
            bar.resolutionW = 1280;
            bar.resolutionH = 720;
            bar.refreshResolutionText (true);
            bar.ratio = 16.0 / 9.0;
            bar.refreshRatioText();
            addAndMakeVisible (bar);
        }
        // The narrow window as the owner sets it up: no caption, no grid, icon-only buttons.
        auto& narrow = bars[2];
        narrow.showArrangeCaption = false;
        narrow.arrangeCaption.setVisible (false);
        narrow.showGridControls = false;
        for (juce::Component* c : { (juce::Component*) &narrow.gridCaption, (juce::Component*) &narrow.gridSlider, (juce::Component*) &narrow.gridValueLabel })
            c->setVisible (false);
        for (auto* b : { &narrow.tidyButton, &narrow.snapButton, &narrow.addButton })
            b->iconOnly = true;
        narrow.roomyButtons = false;
        // Snap off, as the owner restores it from the preferences at start-up.
        bars[1].snapOn = false;
        bars[1].snapButton.style = IconTextButton::faceplate;
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (LookContext::of (*this).theme().canvasEdit)); }
    void resized() override
    {
        bars[0].setBounds (0, 0, 1200, 48);
        bars[1].setBounds (0, 64, 900, 48);
        bars[2].setBounds (0, 128, 600, 48);
    }

private:
    std::array<EditBar, 3> bars;
};
} // namespace

GalleryPage editBarPage()
{
    return { "edit-bar", 1200, 176, []
             { return std::make_unique<EditBarSample>(); } };
}
