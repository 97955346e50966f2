// One frame of the main window's loop at 1920 x 1080: the frame time and housekeeping
// accumulators, the canvas's per-frame driver and the music feed, over a canvas of the harmony
// widgets and over the whole window on each built-in layout.
// Goals: an idle frame (a chord held, nothing changing) at most 1 ms, and with no note nothing
// dirtied at all; a chord-change frame of the whole window plus the paint it causes, software
// renderer, under 4 ms at 1920 x 1080 and under a 16.7 ms frame at a display scale of 2. "The
// paint it causes" is what the window repaints: the areas the frame dirtied, painted as the
// window's repaint manager paints them (counter dirtyPx: the pixels dirtied per frame).
// chordChangeFrameFullPaint paints the whole canvas every frame instead: the bound when every
// widget changes at once.
// editorChordChangeFrame, instructions a frame (callgrind on the Release build, a profile dumped
// at each runFrame, the mean of 16 steady frames; the particles step by the wall clock, which
// under callgrind is slow, so a run's frames vary by about 1 M): Wide, Meter, Mobile, Teaching
// 31.0, 17.3, 39.5, 32.5 M at 1920 x 1080 became 27.7, 14.5, 28.9, 26.7 M once particle circles
// were stamped in vector code over only the pixels they cover, the circle of fifths' discs drawn
// from kept pictures and the drawn keyboards' black keys at rest stamped from one; at a scale of 2
// 97, 134, 126, 100 M became 87, 130, 99, 90 M. Left at 1080p: the circle's polygon glow (5 to
// 8 M, laid anew on each chord), the particles (4 to 10 M, half of it blending their image's
// tiles), and clearing and filling the dirtied area (about 7 M for 870 k pixels).
// Images on whole device pixels (particle tiles, halos, kept image parts, the circle's discs)
// blended straight onto them rather than through the renderer's edge-table blit, the median of
// steady frames: at 1920 x 1080 Wide, Meter, Mobile, Teaching 36.5, 18.5, 42.6, 37.5 M became
// 24.3, 14.2, 26.0, 24.6 M; at a scale of 2 Meter, Mobile, Teaching 129, 142, 124 M became 118,
// 89, 81 M (Wide 81 M after).
// A chord change repainting on the circle of fifths only the box of what its chords show (lit
// discs, the polygon, their glows), and the polygon's glow summed and written eight pixels at
// once, the median of steady frames in one run each: at 1920 x 1080 Wide, Meter, Mobile, Teaching
// 24.1, 14.4, 25.3, 24.7 M became 21.0, 14.2, 22.6, 22.4 M; at a scale of 2 81, 120, 81, 81 M
// became 67, 120, 74, 69 M. Left: clearing and filling the dirtied area (about 10 instructions a
// pixel, 0.6 to 0.8 M pixels: the chord name and the staff are repainted whole), the
// particles, and the polygon's glow (3 M at 1080p). Each frame reports its median, 95th and 99th
// percentile times (ms), and the same of the process's processor time in the frame (cpu_*):
// where the wall time's tail is far above the processor time's, a busy machine kept the frame
// waiting.
#include "BenchCanvas.h"
#include "BenchGui.h"
#include "BenchWindow.h"
#include "FrameTimes.h"
#include "base/AppPaths.h"
#include "canvas/WidgetCanvas.h"
#include "engine/PluginProcessor.h"
#include "engine/midi/MidiTracks.h"
#include "engine/midi/WidgetMidiHub.h"
#include "look/HarmoFonts.h"
#include "support/DirtyAreas.h"
#include "support/ProcessorProbe.h"
#include "support/TinyPack.h"
#include "widgets/BuiltInWidgetTypes.h"
#include "widgets/harmony/ChordNameWidget.h"
#include "window/PluginEditor.h"
#include "window/frame/FramePump.h"
#include "window/layout/BuiltInLayouts.h"
#include "window/play/MusicFeed.h"
#include "window/sources/DeviceWatchdog.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
constexpr int kWidth = 1920, kHeight = 1080;

/** The frame's engine side and canvas, in a scratch home so that nothing touches the user's files. */
struct FrameRig : BenchCanvas
{
    FrameRig()
        : BenchCanvas (kWidth, kHeight)
    {
        canvas->addWidget ("chordName", 0, 0, 6, 3, {});
        canvas->addWidget ("circleOfFifths", 6, 0, 6, 5, {});
        canvas->addWidget ("notePills", 0, 3, 6, 1, {});
        canvas->addWidget ("chromaticStrip", 0, 4, 6, 1, {});
        canvas->addWidget ("keyBadge", 0, 5, 3, 2, {});
        canvas->relayout();
        dirty = &DirtyAreas::install (*canvas);
        feed = std::make_unique<MusicFeed> (processor->play(), processor->midiFile(), processor->prefs(), MidiTracks::all().front(), LookContext::of (*canvas));

        pump.hiResMs = [this]
        { return nowMs; };
    }

    void play (const std::vector<int>& down, const std::vector<int>& up) { playNotes (*processor, down, up); }

    /** The frame's steps that run without a window: frame time, the housekeeping accumulators,
        the canvas's audio frame and the music feed. */
    void frame()
    {
        nowMs += 1000.0 / 60.0;
        pump.beginFrame();
        pump.commitWallClock();
        watchdog.check ({ processor->play().blocksProcessed(), processor->play().deviceStarts() }, pump.units(), DeviceWatchdog::TakeRecording::no, nullptr);
        benchmark::DoNotOptimize (pump.takeLayoutSave());
        benchmark::DoNotOptimize (FramePump::advance (midiSync, pump.units(), 60.0));
        canvas->mainBend = ProcessorProbe::noteState (*processor).published().pitchBend.load();
        canvas->mainMod = ProcessorProbe::noteState (*processor).published().modWheel.load();
        canvas->pushAudioFrame();
        feed->run (canvas.get(), nullptr, pump.units(), nowMs);
    }

    DirtyAreas* dirty = nullptr;
    std::unique_ptr<MusicFeed> feed;
    FramePump pump;
    DeviceWatchdog watchdog;
    double nowMs = 100000.0, midiSync = 0.0;
};

/** A chord held, nothing changing: what most frames are. */
void idleFrame (benchmark::State& state)
{
    FrameRig rig;
    rig.play ({ 60, 64, 67 }, {});
    for (int i = 0; i < 10; ++i)
        rig.frame();

    for (auto _ : state)
        rig.frame();
    state.SetLabel ("five harmony widgets, chord held");
}

const std::vector<int> kChords[] { { 52, 60, 67, 71 }, { 50, 57, 60, 65 } };

/** Two chords alternating every frame, without the paint. */
void chordChangeFrameOnly (benchmark::State& state)
{
    FrameRig rig;
    int which = 0;
    rig.play (kChords[0], {});
    rig.frame();

    for (auto _ : state)
    {
        rig.play (kChords[1 - which], kChords[which]);
        which = 1 - which;
        rig.frame();
    }
    state.SetLabel ("five harmony widgets");
}

/** Two chords alternating every frame, each frame followed by the paint it causes at
    1920 x 1080 on the software renderer. */
void chordChangeFrame (benchmark::State& state)
{
    FrameRig rig;
    juce::Image target (juce::Image::ARGB, kWidth, kHeight, true, juce::SoftwareImageType());
    int which = 0;
    juce::int64 pixels = 0;
    const auto step = [&]
    {
        rig.play (kChords[1 - which], kChords[which]);
        which = 1 - which;
        rig.frame();
        return rig.dirty->paintInto (target);
    };
    rig.play (kChords[0], {});
    rig.frame();
    // The first paints build the widgets' cached images; a running window has them.
    for (int i = 0; i < 4; ++i)
        step();

    for (auto _ : state)
        pixels += step();
    state.counters["dirtyPx"] = benchmark::Counter ((double) pixels, benchmark::Counter::kAvgIterations);
    state.SetLabel ("five harmony widgets, 1920 x 1080, software renderer");
}

/** As chordChangeFrame, but painting the whole canvas every frame. */
void chordChangeFrameFullPaint (benchmark::State& state)
{
    FrameRig rig;
    juce::Image target (juce::Image::ARGB, kWidth, kHeight, true, juce::SoftwareImageType());
    int which = 0;
    const auto step = [&]
    {
        rig.play (kChords[1 - which], kChords[which]);
        which = 1 - which;
        rig.frame();
        rig.dirty->forget();
        juce::Graphics g (target);
        rig.canvas->paintEntireComponent (g, true);
    };
    rig.play (kChords[0], {});
    rig.frame();
    for (int i = 0; i < 4; ++i)
        step();

    for (auto _ : state)
        step();
    state.SetLabel ("five harmony widgets, 1920 x 1080, software renderer");
}

/** The whole window at 1920 x 1080 on a built-in layout, chosen from the layout menu as a user
    would, on screen, with what it dirties collected and painted each frame. */
struct WindowRig
{
    WindowRig (int layoutIndex, int displayScale)
        : scale (displayScale)
    {
        installTinyPack (AppPaths::appDataFolder().getChildFile ("Instruments"), "E-Pianos/CP80/CP80.sfz");
        editor = openMainWindow (*frame.processor, kWidth, kHeight);

        const auto names = LayoutMenu::namesIn (WidgetCanvas::presetsDir());
        name = BuiltInLayouts::all()[(size_t) layoutIndex].name;
        editor->layouts().menuChosen (LayoutMenu::firstLayout + names.indexOf (name), names);
        for (int i = 0; i < 500 && ! ProcessorProbe::sampledInstrument (*frame.processor).loaded.load(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        dirty = &DirtyAreas::install (*editor);
        dirty->invalidateAll();
    }

    ~WindowRig() { editor.reset(); }

    /** A frame, then the paint it causes; returns the pixels dirtied. */
    juce::int64 frameAndPaint()
    {
        editor->runFrame();
        return dirty->paintInto (target, scale);
    }

    int scale = 1;  // the display's scale factor: a HiDPI screen paints every area at twice the size
    FrameRig frame; // the scratch home, the fonts and the processor
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
    juce::String name;
    DirtyAreas* dirty = nullptr;
    juce::Image target { juce::Image::ARGB, kWidth* scale, kHeight* scale, true, juce::SoftwareImageType() };
};

/** The whole window's frame and its paint, nothing changing: with no note when the second
    argument is 0, else a chord held. */
void editorIdleFrame (benchmark::State& state)
{
    WindowRig rig ((int) state.range (0), 1);
    const bool chordHeld = state.range (1) != 0;
    if (chordHeld)
        rig.frame.play ({ 60, 64, 67 }, {});
    for (int i = 0; i < 10; ++i)
        rig.frameAndPaint();

    juce::int64 pixels = 0;
    for (auto _ : state)
        pixels += rig.frameAndPaint();
    state.counters["dirtyPx"] = benchmark::Counter ((double) pixels, benchmark::Counter::kAvgIterations);
    state.SetLabel ((rig.name + (chordHeld ? ", chord held" : ", no note")).toStdString());
}

/** The whole window's frame and its paint, two chords alternating every frame, at the display
    scale of the second argument (2: 3840 x 2160 pixels). */
void editorChordChangeFrame (benchmark::State& state)
{
    WindowRig rig ((int) state.range (0), (int) state.range (1));
    int which = 0;
    const auto step = [&]
    {
        rig.frame.play (kChords[1 - which], kChords[which]);
        which = 1 - which;
        return rig.frameAndPaint();
    };
    rig.frame.play (kChords[0], {});
    for (int i = 0; i < 6; ++i)
        step();

    juce::int64 pixels = 0;
    std::vector<double> frameMs, cpuMs;
    frameMs.reserve (4096);
    cpuMs.reserve (4096);
    for (auto _ : state)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        const auto cpuStart = processCpuMs();
        pixels += step();
        frameMs.push_back (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1000.0);
        cpuMs.push_back (processCpuMs() - cpuStart);
    }
    state.counters["dirtyPx"] = benchmark::Counter ((double) pixels, benchmark::Counter::kAvgIterations);
    reportFrameTimes (state, frameMs);
    reportFrameTimes (state, cpuMs, "cpu_");
    state.SetLabel ((rig.name + ", " + juce::String (kWidth * rig.scale) + " x " + juce::String (kHeight * rig.scale)).toStdString());
}
} // namespace

BENCHMARK (idleFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (chordChangeFrameOnly)->Unit (benchmark::kMicrosecond);
BENCHMARK (chordChangeFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (chordChangeFrameFullPaint)->Unit (benchmark::kMillisecond);
// One run per built-in layout, in the order of BuiltInLayouts::all().
BENCHMARK (editorIdleFrame)->ArgsProduct ({ benchmark::CreateDenseRange (0, 3, 1), { 0, 1 } })->ArgNames ({ "layout", "held" })->Unit (benchmark::kMicrosecond);
BENCHMARK (editorChordChangeFrame)->ArgsProduct ({ benchmark::CreateDenseRange (0, 3, 1), { 1, 2 } })->ArgNames ({ "layout", "scale" })->Unit (benchmark::kMillisecond);
