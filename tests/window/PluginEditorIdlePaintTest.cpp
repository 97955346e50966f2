// What the whole window repaints while nothing changes, on each built-in layout: nothing at all
// with no notes, and with a chord held only what animates.

#include "EditorWindowFixture.h"
#include "canvas/WidgetFrame.h"
#include "support/DirtyAreas.h"
#include "support/HeldNotes.h"
#include "window/layout/BuiltInLayouts.h"
#include "window/layout/LayoutMenu.h"

namespace
{
constexpr int kIdleWidth = 1920, kIdleHeight = 1080;
// Long enough for whatever a change starts to end: the longest is a spectrogram scrolling
// silence into its ring, a line a frame across at most the window's width.
constexpr int kSettleFrames = kIdleWidth;
constexpr int kWatchedFrames = 120; // two seconds of frames

class PluginEditorIdlePaintTest : public EditorWindowFixture
{
protected:
    /** The editor on the desktop at 1920 x 1080 with the named built-in layout chosen from the
        layout menu, every repaint below it collected. */
    void openOnLayout (const juce::String& name)
    {
        open();
        const auto names = LayoutMenu::namesIn (WidgetCanvas::presetsDir());
        ASSERT_TRUE (names.contains (name));
        editor->layouts().menuChosen (LayoutMenu::firstLayout + names.indexOf (name), names);
        editor->setSize (kIdleWidth, kIdleHeight);
        editor->addToDesktop (0);
        editor->setVisible (true);
        dirty = &DirtyAreas::install (*editor);
        particles = new RepaintRecorder();
        editor->widgetCanvas().particles.setCachedComponentImage (particles);
    }

    /** Runs frames and posted calls until whatever the last change started has ended (as many
        frames as a watch dirtying nothing outside the particles, or at most `kSettleFrames`),
        then forgets what they dirtied. */
    void settle()
    {
        for (int i = 0, quiet = 0; i < kSettleFrames && quiet < kWatchedFrames; ++i)
        {
            frame();
            if (i % 60 == 0)
                pump (1);
            quiet = repainters().isEmpty() ? quiet + 1 : 0;
        }
        dirty->forget();
        particles->clear();
    }

    /** The types of the widgets whose frames meet what was dirtied since the last call, or
        "window" for an area outside every widget; empty when nothing was dirtied. The particles
        of held notes move by design: their areas are left out. */
    juce::StringArray repainters()
    {
        auto& layer = editor->widgetCanvas().particles;
        juce::RectangleList<int> moving;
        if (particles->everything)
            moving.add (editor->getLocalArea (&layer, layer.getLocalBounds()));
        for (const auto& area : particles->areas)
            moving.add (editor->getLocalArea (&layer, area));
        particles->clear();

        juce::StringArray found;
        for (const auto& area : dirty->areas())
        {
            if (moving.containsRectangle (area))
                continue;
            bool inWidget = false;
            for (const auto* frame : editor->widgetCanvas().frames)
                if (const auto bounds = editor->getLocalArea (frame, frame->getLocalBounds()); bounds.intersects (area))
                {
                    found.addIfNotAlreadyThere (frame->type);
                    inWidget = inWidget || bounds.contains (area);
                }
            if (! inWidget)
                found.addIfNotAlreadyThere ("window " + area.toString());
        }
        dirty->forget();
        return found;
    }

    /** What repaints over a watched stretch of frames (see `repainters`). */
    juce::StringArray watch()
    {
        juce::StringArray seen;
        for (int i = 0; i < kWatchedFrames; ++i)
        {
            frame();
            seen.mergeArray (repainters());
        }
        return seen;
    }

    DirtyAreas* dirty = nullptr;
    RepaintRecorder* particles = nullptr; // owned by the particle layer
};
} // namespace

TEST_F (PluginEditorIdlePaintTest, NothingIsRepaintedWhileNoNoteSoundsOnAnyBuiltInLayout)
{
    for (const auto& layout : BuiltInLayouts::all())
    {
        SCOPED_TRACE (layout.name);
        openOnLayout (layout.name);
        settle();

        const auto seen = watch();
        EXPECT_TRUE (seen.isEmpty()) << seen.joinIntoString (", ");
    }
}

TEST_F (PluginEditorIdlePaintTest, AHeldChordRepaintsOnlyWhatAnimatesOnAnyBuiltInLayout)
{
    for (const auto& layout : BuiltInLayouts::all())
    {
        SCOPED_TRACE (layout.name);
        openOnLayout (layout.name);
        settle();
        HeldNotes::strike (*processor, { 60, 64, 67 });
        frame();
        EXPECT_FALSE (dirty->areas().isEmpty()) << "the chord itself is drawn";
        settle();

        const auto seen = watch();
        EXPECT_TRUE (seen.isEmpty()) << seen.joinIntoString (", ");
    }
}
