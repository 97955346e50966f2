// The prompt card in both modes: naming a layout, and an information card with two buttons.

#include "GalleryPage.h"

#include "window/prompts/PromptDialog.h"

namespace
{
// Places two prompt cards side by side, each inside its own backdrop. The constructor fills both
// once, and resized lays out the backdrops before the cards.
class PromptDialogs final : public juce::Component
{
public:
    PromptDialogs()
    {
        addAndMakeVisible (backdropText);
        addAndMakeVisible (backdropInfo);
        // addChildComponent leaves visibility alone, unlike addAndMakeVisible, so showing the
        // cards is left to show and showInfo below.
        backdropText.addChildComponent (text);
        backdropInfo.addChildComponent (info);
        text.show ("Save Layout As", "Name this layout", "My Layout", "Save");
        info.showInfo ("Tonarium quit unexpectedly",
                       "The last session ended with a crash. Sending the report helps us find the cause; it holds no recordings and no personal files.",
                       "Send report",
                       "Not now");
    }

    void resized() override
    {
        backdropText.setBounds (0, 0, 560, 420);
        backdropInfo.setBounds (580, 0, 560, 420);
        text.setBounds (backdropText.getLocalBounds());
        // Local bounds start at 0, 0, as a child's position must; getBounds() would shift this
        // card by another 580.
        info.setBounds (backdropInfo.getLocalBounds());
    }

private:
    ChordBackdrop backdropText, backdropInfo;
    PromptDialog text, info;
};
} // namespace

GalleryPage promptDialogPage()
{
    return { "prompt-dialog", 1140, 420, []
             { return std::make_unique<PromptDialogs>(); } };
}
