/*
 * Checks that a chord label's mode survives being saved in a canvas layout and loaded back. A
 * factory builds the labels, a canvas writes its widgets out as XML, and that XML is applied
 * again, either as written or after random text damage. The damaged rounds share one canvas, so
 * each starts from whatever the last applied layout left.
 */
#include "HarmonyTestSupport.h"

#include "widgets/harmony/ChordNameWidget.h"

#include "base/SafeXml.h"
#include "canvas/WidgetCanvas.h"
#include "look/HarmoFonts.h"
#include "support/TextMutator.h"
#include "widgets/BuiltInWidgetTypes.h"

#include <gtest/gtest.h>

namespace
{
WidgetCanvas::WidgetFactory chordNameFactory()
{
    return [] (const juce::String& type) -> std::unique_ptr<VizWidget>
    {
        // Other types give null, so a widget made here is always a ChordNameWidget, as the casts
        // below expect.
        if (type == "chordName")
            return std::make_unique<ChordNameWidget> (noMidiHub());
        return nullptr;
    };
}
} // namespace

// The label mode comes from layout files the user keeps: damaged text loads as a mode in range,
// and the widget paints with it.
TEST (ChordNameLayout, MutatedLayoutsLoadAModeInRange)
{
    HarmoFonts::loadEmbeddedTypefaces();
    WidgetCanvas canvas (chordNameFactory(), builtInWidgetTypes());
    canvas.setSize (900, 500);
    for (const auto mode : { 1, 3 })
        dynamic_cast<ChordNameWidget&> (*canvas.addWidget ("chordName", 0, (float) mode, 6, 2, {})).zirovUzielMode = mode;

    const auto seed = canvas.buildLayoutXml (false)->toString();
    ASSERT_TRUE (seed.contains ("zirovUzielMode=\"3\""));

    // The alphabet mixes digits, signs and quotes with letters of the type and attribute names, so
    // damage can hit values as well as structure.
    TextMutator mutator ("0123456789-+.e\"= zirovUzielModeWidgetchordName", 20261215);
    int readModes[ChordNameWidget::kNumModes] {};

    for (int round = 0; round < 300; ++round)
    {
        const auto text = mutator.mutate (seed, 10);
        SCOPED_TRACE (text);

        // Text that no longer parses is skipped, and the frames already on the canvas are checked
        // again.
        if (const auto layout = SafeXml::parse (text))
            canvas.applyLayoutXml (*layout, false);

        for (auto* frame : canvas.frames)
        {
            auto* widget = dynamic_cast<ChordNameWidget*> (frame->widget.get());
            ASSERT_NE (widget, nullptr);
            ASSERT_GE (widget->zirovUzielMode, 0);
            ASSERT_LT (widget->zirovUzielMode, ChordNameWidget::kNumModes);
            // The range ASSERTs must come first, because the mode is an array index here.
            ++readModes[widget->zirovUzielMode];

            widget->setSize (160, 80);
            widget->setMusicState (makeMusicState ({ 60, 65, 67 }, {}, 0, {}));
            paintedImage (*widget);
        }
    }

    // The rounds reached more than the two stored modes.
    EXPECT_GT (readModes[0], 0);
    EXPECT_GT (readModes[3], 0);
}

TEST (ChordNameLayout, TheModeTravelsThroughALayout)
{
    WidgetCanvas canvas (chordNameFactory(), builtInWidgetTypes());
    canvas.setSize (900, 500);
    dynamic_cast<ChordNameWidget&> (*canvas.addWidget ("chordName", 0, 0, 6, 2, {})).zirovUzielMode = 2;
    const auto layout = canvas.buildLayoutXml (false);

    // Loading into a second canvas means the mode cannot be left over from the widget that wrote
    // it.
    WidgetCanvas other (chordNameFactory());
    other.setSize (900, 500);
    other.applyLayoutXml (*layout, false);
    ASSERT_EQ (other.frames.size(), 1);
    EXPECT_EQ (dynamic_cast<ChordNameWidget&> (*other.frames[0]->widget).zirovUzielMode, 2);
}
