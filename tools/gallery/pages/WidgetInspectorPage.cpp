// The widget inspector open on a widget that overrides its glow and accent, so the inherited
// section is open with every row, above a settings editor of its own.

#include "GalleryPage.h"

#include "canvas/SettingsStack.h"
#include "canvas/VizWidget.h"
#include "canvas/WidgetInspector.h"
#include "look/LookContext.h"

namespace
{
// Fills a widget inspector with sample content and shows it on a canvas-coloured page. The
// widget's overrides are set first, then a settings editor is filled with rows and handed to the
// inspector together with a pointer to the widget. Widget and backdrop are declared ahead of the
// inspector, so they are destroyed after it.
class InspectedWidget final : public VizWidget
{
public:
    bool usesMidi() const override { return true; }
    bool usesNoteNames() const override { return true; }
};

class InspectorSample final : public juce::Component
{
public:
    InspectorSample()
    {
        widget.glowMode = 1;
        widget.glowAmount = 1.5f;
        widget.setAccentOverride ("FF5BC0FF");

        auto editor = std::make_unique<SettingsStack>();
        editor->addGroup ("Keyboard");
        editor->addChoice ("Range", { "61 keys", "76 keys", "88 keys" }, 2, [] (int) {});
        editor->addSlider ("Key depth", 0.0, 1.0, 0.05, 0.6, {}, {}, [] (double v)
                           { return juce::String (juce::roundToInt (v * 100)) + "%"; });
        const int labels = editor->addToggle ("Note labels", true, {});
        const int octaves = editor->addToggle ("Only C", false, {});
        // Uses the row numbers addToggle returned to put Only C under Note labels.
        editor->setParentRow (octaves, labels);
        addBackdropRows (*editor, backdrop, widget, {}, false);

        // Ownership of the editor moves here and the local pointer is null afterwards, so rows
        // must be added above this line.
        inspector.show ("Keyboard", {}, std::move (editor), &widget);
        addAndMakeVisible (inspector);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (LookContext::of (*this).theme().canvasEdit)); }
    void resized() override { inspector.setBounds (20, 20, 300, inspector.preferredHeight()); }

private:
    InspectedWidget widget;
    BackdropOptions backdrop;
    WidgetInspector inspector;
};
} // namespace

GalleryPage widgetInspectorPage()
{
    return { "widget-inspector", 340, 780, []
             { return std::make_unique<InspectorSample>(); } };
}
