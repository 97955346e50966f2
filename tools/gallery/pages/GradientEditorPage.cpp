// The gradient editor on a four-stop gradient with the second stop selected.

#include "GalleryPage.h"

#include "look/GradientEditor.h"
#include "look/LookContext.h"

namespace
{
class GradientEditorSample final : public juce::Component
{
public:
    GradientEditorSample()
    {
        const SavedGradient g { "sample", "Dusk", { { 0.0f, 0xFF5B8CFF }, { 0.35f, 0xFFB45BFF }, { 0.7f, 0xFFFF5B5B }, { 1.0f, 0xFFFFC15B } } };
        editor.open (&g);
        addAndMakeVisible (editor);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (LookContext::of (*this).theme().panelFloat)); }
    void resized() override
    {
        editor.setBounds (getLocalBounds());
        // Select the second stop as a click on its handle would.
        const auto h = editor.handleBounds()[1].getCentre().toFloat();
        editor.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), h, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor, &editor, {}, h, {}, 1, false));
    }

private:
    GradientEditor editor;
};
} // namespace

GalleryPage gradientEditorPage()
{
    return { "gradient-editor", 560, 210, []
             { return std::make_unique<GradientEditorSample>(); } };
}
