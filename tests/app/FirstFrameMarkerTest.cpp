/*
 * Attaches the marker to a plain editor and checks that it covers the editor, lets clicks through,
 * logs one line at the first paint and is deleted with the editor. Snapshots stand in for frames,
 * since taking one paints the component and its children. The marker's log lines are therefore
 * counted before the first snapshot, after it and after a second one.
 */
#include "app/FirstFrameMarker.h"

#include "support/CapturedLog.h"

#include <gtest/gtest.h>

namespace
{
int markerLines (const CapturedLog& log)
{
    int count = 0;
    for (const auto& line : log.lines())
        count += line == "window: first frame painted" ? 1 : 0;
    return count;
}
} // namespace

TEST (FirstFrameMarker, LogsTheFirstPaintOnceAndLeavesWithItsWindow)
{
    CapturedLog log;
    // A SafePointer turns null when its component is deleted, so it can still be asked after the
    // inner scope has destroyed the editor.
    juce::Component::SafePointer<juce::Component> marker;
    {
        juce::Component editor;
        editor.setSize (300, 200);
        FirstFrameMarker::attachTo (editor);
        ASSERT_EQ (editor.getNumChildComponents(), 1);
        marker = editor.getChildComponent (0);

        EXPECT_EQ (marker->getBounds(), editor.getLocalBounds());
        bool self = true, children = true;
        marker->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children) << "clicks go through to the window";
        EXPECT_EQ (markerLines (log), 0) << "nothing is painted yet";

        editor.setSize (500, 400);
        EXPECT_EQ (marker->getBounds(), editor.getLocalBounds());

        // The marker is transparent: the editor's picture does not change under it.
        const auto first = editor.createComponentSnapshot (editor.getLocalBounds());
        EXPECT_EQ (first.getPixelAt (10, 10).getAlpha(), 0);
        EXPECT_EQ (markerLines (log), 1);

        editor.createComponentSnapshot (editor.getLocalBounds());
        EXPECT_EQ (markerLines (log), 1) << "only the first frame is marked";
    }
    EXPECT_EQ (marker.getComponent(), nullptr) << "the marker goes with its editor";
}
