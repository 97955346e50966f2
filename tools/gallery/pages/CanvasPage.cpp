// The widget canvas in edit mode: three simple widgets on the dot grid, one of them selected
// (ring and gear), one with its own accent, and a popped-out frame's placeholder; and a canvas
// in the middle of a drag, with alignment guides and equal-spacing pills.

#include "GalleryPage.h"

#include "canvas/WidgetCanvas.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "widgets/BuiltInWidgetTypes.h"

namespace
{
/** A plain widget: a surface with its name and an accent bar, painted with the paint scope's
    accent so a widget's own accent shows. */
class SampleWidget final : public VizWidget
{
public:
    explicit SampleWidget (juce::String nameToShow)
        : name (std::move (nameToShow))
    {
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        const auto area = getLocalBounds().toFloat();
        g.setColour (juce::Colour (theme.bgSurface));
        g.fillRoundedRectangle (area, 6.0f);

        g.setColour (juce::Colour (WidgetPaint::accent().colour));
        g.fillRoundedRectangle (area.reduced (14.0f).removeFromBottom (6.0f), 3.0f);

        g.setColour (juce::Colour (theme.textPrimary));
        g.setFont (HarmoFonts::sans ({}, 18.0f, 500));
        g.drawText (name, getLocalBounds().reduced (14), juce::Justification::centredLeft, true);
    }

private:
    juce::String name;
};

/** The canvas over the backdrop the main window paints behind it in edit mode. */
class CanvasOnBackdrop final : public juce::Component
{
public:
    CanvasOnBackdrop()
    {
        canvas.gutter = 8;
        addAndMakeVisible (canvas);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (LookContext::of (*this).theme().canvasEdit)); }

    void resized() override
    {
        canvas.setBounds (getLocalBounds());
        arrange();
    }

private:
    void arrange()
    {
        if (! canvas.frames.isEmpty())
            return;

        canvas.addWidget ("chordName", 0, 0, 5, 3, {});
        auto* selected = canvas.addWidget ("keyBadge", 5, 0, 4, 3, {});
        auto* accented = canvas.addWidget ("notePills", 0, 3, 6, 3, {});
        accented->setAccentOverride ("FF22C55E");
        auto* away = canvas.frameOf (canvas.addWidget ("spectrum", 6, 3, 6, 5, {}));

        canvas.setEditMode (true);
        canvas.selectFrame (canvas.frameOf (selected), {});

        // A frame whose widget lives in a pop-out window shows its placeholder.
        away->poppedOut = true;
        away->widget->setVisible (false);
        away->popBackButton.setVisible (true);
        away->resized();
        canvas.relayout();
    }

    WidgetCanvas canvas { [] (const juce::String& type) -> std::unique_ptr<VizWidget>
                          { return std::make_unique<SampleWidget> (builtInWidgetTypes().titleOf (type)); },
                          builtInWidgetTypes() };
};

/** A frame caught mid-drag between two others: its top edge meets theirs, its centre the
    canvas's middle, and its gaps to both are evened out. */
class CanvasMidDrag final : public juce::Component
{
public:
    CanvasMidDrag()
    {
        canvas.gutter = 8;
        canvas.snapEnabled = false;
        addAndMakeVisible (canvas);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (LookContext::of (*this).theme().canvasEdit)); }

    void resized() override
    {
        canvas.setBounds (getLocalBounds());

        if (! canvas.frames.isEmpty())
            return;

        canvas.addWidget ("chordName", 0, 1, 4, 3, {});
        canvas.addWidget ("keyBadge", 8, 1, 4, 3, {});
        canvas.addWidget ("keyboard", 0, 5.5f, 12, 2.5f, {});
        auto* dragged = canvas.frameOf (canvas.addWidget ("notePills", 4, 4, 3, 3, {}));
        canvas.relayout();
        canvas.setEditMode (true);
        canvas.selectFrame (dragged, {});

        // Where the mouse has taken it: a few pixels off every line it is about to meet.
        dragged->setBounds (dragged->getBounds().withPosition (270, 61));
        canvas.frameDragging (dragged);
    }

private:
    WidgetCanvas canvas { [] (const juce::String& type) -> std::unique_ptr<VizWidget>
                          { return std::make_unique<SampleWidget> (builtInWidgetTypes().titleOf (type)); },
                          builtInWidgetTypes() };
};
} // namespace

GalleryPage canvasDragPage()
{
    return { "canvas-mid-drag", 720, 480, []
             { return std::make_unique<CanvasMidDrag>(); } };
}

GalleryPage canvasPage()
{
    return { "canvas-edit-mode", 720, 480, []
             { return std::make_unique<CanvasOnBackdrop>(); } };
}
