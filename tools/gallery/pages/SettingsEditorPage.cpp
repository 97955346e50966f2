// Two widget settings editors on the inspector's panel colour: one at the minimum width with a
// switch whose dependent rows show, one wider with that switch off and a disabled row.

#include "GalleryPage.h"

#include "canvas/SettingsStack.h"
#include "look/LookContext.h"

namespace
{
// Fills two settings stacks with the same rows through one loop, where the index decides the two
// differences: the first has Trail on, the second has it off and its Smoothing row disabled. The
// add calls return row numbers, which later calls use to tie rows together or disable them.
class SettingsEditorSample final : public juce::Component
{
public:
    SettingsEditorSample()
    {
        for (int i = 0; i < 2; ++i)
        {
            auto& stack = stacks[(size_t) i];
            stack.addGroup ("Display");
            stack.addChoice ("Layout", { "Horizontal", "", "Vertical" }, 2, [] (int) {});
            stack.addSlider ("Size", 0.5, 2.0, 0.05, 1.25, {}, {}, [] (double v)
                             { return juce::String (v, 2) + "x"; });
            const int trail = stack.addToggle ("Trail", i == 0, {});
            const int length = stack.addSlider ("Length", 0.1, 4.0, 0.1, 1.5, {}, {}, [] (double v)
                                                { return juce::String (v, 1) + "s"; });
            const int fade = stack.addToggle ("Fade out", true, {});
            // Length and Fade out both hang on the Trail row, so its state decides how they appear
            // in each stack.
            stack.setParentRow (length, trail);
            stack.setParentRow (fade, trail);
            stack.addGroup ("Backdrop");
            addBackdropRows (stack, backdrop, *this, {}, true);
            const int smoothing = stack.addSlider ("Smoothing", 0.0, 1.0, 0.1, 0.3, {}, {}, {});
            if (i == 1)
                stack.setRowEnabled (smoothing, false);
            addAndMakeVisible (stack);
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (LookContext::of (*this).theme().panelFloat)); }
    void resized() override
    {
        // Just position and width are chosen here; the height is read back from the stack and kept
        // as it is.
        stacks[0].setBounds (16, 16, 220, stacks[0].getHeight());
        stacks[1].setBounds (276, 16, 300, stacks[1].getHeight());
    }

private:
    // Both stacks' backdrop rows are given this one object. Declared before the stacks, it is
    // destroyed after them.
    BackdropOptions backdrop;
    std::array<SettingsStack, 2> stacks;
};
} // namespace

GalleryPage settingsEditorPage()
{
    return { "settings-editor", 600, 480, []
             { return std::make_unique<SettingsEditorSample>(); } };
}
