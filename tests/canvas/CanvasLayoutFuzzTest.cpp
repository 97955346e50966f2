#include "CanvasTestSupport.h"

#include "support/TextMutator.h"

// Layouts and undo snapshots are files the user keeps: a damaged one must load with clamped
// values or be dropped, never crash the canvas.
TEST (WidgetCanvasLayout, MutatedLayoutsLoadClampedOrAreDropped)
{
    WidgetCanvas canvas (testFactory());
    canvas.setSize (1200, 800);
    canvas.addWidget ("chordName", 3, 0, 6, 2, "IBM Plex Sans");
    canvas.addWidget ("keyboard", 0, 6.5f, 12, 1.5f, {});
    canvas.frames[0]->widget->glowMode = 1;
    canvas.frames[0]->widget->setAccentOverride ("0.0000:FFFF0000,1.0000:FF0000FF");
    canvas.frames[1]->widget->setDevice ("track:student", "Lesson partner");
    const auto seed = canvas.buildLayoutXml (true)->toString();

    TextMutator mutator ("0123456789-.e+\"<>/= abcglowModeWidgetcolsrows", 20261213);

    for (int round = 0; round < 400; ++round)
    {
        const auto text = mutator.mutate (seed, 12);
        SCOPED_TRACE (text);

        if (const auto layout = juce::parseXML (text))
            canvas.applyLayoutXml (*layout, false);

        // A damaged snapshot on the undo stack is dropped the same way.
        canvas.undoStack.push_back (mutator.mutate (seed, 12));
        canvas.undo();

        ASSERT_GE (canvas.cols, 2);
        ASSERT_LE (canvas.cols, 48);
        ASSERT_GE (canvas.rows, 2);
        ASSERT_LE (canvas.rows, 32);

        for (auto* frame : canvas.frames)
        {
            const auto& w = *frame->widget;
            ASSERT_GE (w.glowMode, -1);
            ASSERT_LE (w.glowMode, 1);
            if (w.glowMode >= 0)
            {
                ASSERT_GE (w.glowAmount, 0.0f);
                ASSERT_LE (w.glowAmount, 2.0f);
            }
            ASSERT_GE (w.noteNames, -1);
            ASSERT_LE (w.noteNames, 2);
            ASSERT_FALSE (w.uid.isEmpty());
        }

        canvas.redoStack.clear();
    }
}
