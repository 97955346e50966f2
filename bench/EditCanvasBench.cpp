// The canvas in edit mode beside the same canvas outside it: one widget of every kind on a
// 1920 x 1080 canvas, a chord held, painted on the software renderer as the window's repaint
// manager paints (each area cleared, the canvas painted clipped to it).
// - canvasPaint: the whole canvas, or a small area (48 x 48, inside one widget) dirtied alone, as
//   an animated widget dirties it.
// - canvasFrame: a frame of the canvas's driver with the chord held, and the paint of what it
//   dirtied (counter dirtyPx).
// - dotGridPaint: the edit-mode dot grid alone, drawn dot by dot or copied from its kept picture.
// Goal: edit mode costs about what the canvas costs outside it, whatever the area asked for.
// Release build, a loaded 8-core machine, the median of runs: the grid drawn dot by dot (about
// 3,500 dots, two ellipses each, whatever the clip) took 31 ms over the whole canvas and 2.1 ms
// for a 48 x 48 area; kept as a picture and copied in bands across the clip, 3.7 ms and 0.005 ms.
// With it, outside and in edit mode: a small area 0.19 and 0.11 ms, a frame 1.2 and 1.6 ms (about
// 500 k pixels dirtied), the whole canvas 3.7 and 7.2 ms. A first copy of the whole picture for
// each band cost 0.16 ms for the small area, the renderer working out its coverage over the whole
// picture each time.
#include "BenchCanvas.h"
#include "canvas/DotGrid.h"
#include "engine/midi/MidiTracks.h"
#include "support/DirtyAreas.h"
#include "window/play/MusicFeed.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
constexpr int kCanvasWidth = 1920, kCanvasHeight = 1080;

/** A canvas of one widget of every kind, on screen, with the chord C E G held. */
struct EditCanvasRig : BenchCanvas
{
    explicit EditCanvasRig (bool editing)
        : BenchCanvas (kCanvasWidth, kCanvasHeight)
    {
        // Two cells by two, six a row, on the canvas's 12 x 8 cells.
        int i = 0;
        for (const auto& type : builtInWidgetTypes().all())
        {
            canvas->addWidget (type.id, (float) (i % 6 * 2), (float) (i / 6 * 2), 2.0f, 2.0f, {});
            ++i;
        }
        kinds = i;
        canvas->relayout();
        canvas->setEditMode (editing);
        dirty = &DirtyAreas::install (*canvas);
        feed = std::make_unique<MusicFeed> (processor->play(), processor->midiFile(), processor->prefs(), MidiTracks::all().front(), LookContext::of (*canvas));
        playNotes (*processor, { 60, 64, 67 }, {});
        for (int f = 0; f < 10; ++f)
            frame();
        dirty->invalidateAll();
        paint(); // the widgets' kept pictures and the grid's, as a running window has them
    }

    void frame()
    {
        nowMs += 1000.0 / 60.0;
        canvas->pushAudioFrame();
        feed->run (canvas.get(), nullptr, 1, nowMs);
    }

    juce::int64 paint() { return dirty->paintInto (target); }

    DirtyAreas* dirty = nullptr;
    std::unique_ptr<MusicFeed> feed;
    juce::Image target { juce::Image::ARGB, kCanvasWidth, kCanvasHeight, true, juce::SoftwareImageType() };
    double nowMs = 100000.0;
    int kinds = 0;
};

juce::String labelOf (const EditCanvasRig& rig, bool editing)
{
    return juce::String (rig.kinds) + " widget kinds, chord held, " + (editing ? "edit mode" : "outside edit mode");
}

/** The paint of the whole canvas (second argument 0) or of a small area inside a widget (1). */
void canvasPaint (benchmark::State& state)
{
    const bool editing = state.range (0) != 0, small = state.range (1) != 0;
    EditCanvasRig rig (editing);
    const auto* first = rig.canvas->frames.getFirst();
    const auto area = small ? juce::Rectangle<int> (48, 48).withCentre (first->getBounds().getCentre()) : rig.canvas->getLocalBounds();

    for (auto _ : state)
    {
        rig.dirty->invalidate (area);
        benchmark::DoNotOptimize (rig.paint());
    }
    state.SetLabel ((labelOf (rig, editing) + (small ? ", 48 x 48" : ", whole canvas")).toStdString());
}

/** A frame of the driver with the chord held, and the paint of what it dirtied. */
void canvasFrame (benchmark::State& state)
{
    const bool editing = state.range (0) != 0;
    EditCanvasRig rig (editing);

    juce::int64 pixels = 0;
    for (auto _ : state)
    {
        rig.frame();
        pixels += rig.paint();
    }
    state.counters["dirtyPx"] = benchmark::Counter ((double) pixels, benchmark::Counter::kAvgIterations);
    state.SetLabel (labelOf (rig, editing).toStdString());
}
/** The grid alone on the canvas's size: drawn dot by dot (first argument 0) or copied from the kept
    picture (1), over the whole canvas (second argument 0) or a small area (1). */
void dotGridPaint (benchmark::State& state)
{
    const bool kept = state.range (0) != 0, small = state.range (1) != 0;
    const juce::Rectangle<int> size (kCanvasWidth, kCanvasHeight);
    const auto area = small ? juce::Rectangle<int> (48, 48).withCentre (size.getCentre()) : size;
    const DotGrid::Look look { 24.0f, juce::Colour (0x730B0C10), juce::Colour (0x6BF2F3F5) };
    juce::Image target (juce::Image::ARGB, kCanvasWidth, kCanvasHeight, true, juce::SoftwareImageType());
    DotGrid grid;

    for (auto _ : state)
    {
        target.clear (area);
        juce::Graphics g (target);
        g.reduceClipRegion (area);
        if (kept)
            grid.paint (g, size, look);
        else
            DotGrid::drawDots (g, size, look);
    }
    state.SetLabel (std::string (kept ? "kept picture" : "dot by dot") + (small ? ", 48 x 48" : ", 1920 x 1080"));
}
} // namespace

BENCHMARK (dotGridPaint)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->ArgNames ({ "kept", "small" })->Unit (benchmark::kMillisecond);
BENCHMARK (canvasPaint)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->ArgNames ({ "edit", "small" })->Unit (benchmark::kMillisecond);
BENCHMARK (canvasFrame)->ArgsProduct ({ { 0, 1 } })->ArgNames ({ "edit" })->Unit (benchmark::kMillisecond);
