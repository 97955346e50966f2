// One frame of the main window's loop over a canvas of the harmony widgets at 1920 x 1080: the
// frame time and housekeeping accumulators, the canvas's per-frame driver and the music feed.
// Goals: an idle frame (a chord held, nothing changing) at most 1 ms; a chord-change frame plus
// the paint it causes, software renderer, at most 8 ms.
#include "BenchGui.h"
#include "canvas/WidgetCanvas.h"
#include "engine/PluginProcessor.h"
#include "engine/midi/MidiTracks.h"
#include "look/HarmoFonts.h"
#include "widgets/harmony/ChordNameWidget.h"
#include "widgets/harmony/HarmonyWidgets.h"
#include "window/DeviceWatchdog.h"
#include "window/FramePump.h"
#include "window/MusicFeed.h"
#include "window/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
/** The frame's engine side and canvas, in a scratch home so that nothing touches the user's files. */
struct FrameRig
{
    FrameRig()
    {
        for (const auto* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME" })
            ::setenv (variable, home.getFullPathName().toRawUTF8(), 1);
        HarmoFonts::loadEmbeddedTypefaces();

        processor = std::make_unique<AudioPluginAudioProcessor>();
        processor->noteState.prepare();
        canvas = std::make_unique<WidgetCanvas> ([this] (const juce::String& type) -> std::unique_ptr<VizWidget>
                                                 {
                                                     if (type == "chordName")
                                                         return std::make_unique<ChordNameWidget> (ports);
                                                     return makeHarmonyWidget (type, ports); });
        canvas->setBounds (0, 0, 1920, 1080);
        // On screen, as in the window: the canvas's driver ticks only widgets that are showing.
        canvas->addToDesktop (0);
        canvas->setVisible (true);
        canvas->addWidget ("chordName", 0, 0, 6, 3, {});
        canvas->addWidget ("circleOfFifths", 6, 0, 6, 5, {});
        canvas->addWidget ("notePills", 0, 3, 6, 1, {});
        canvas->addWidget ("chromaticStrip", 0, 4, 6, 1, {});
        canvas->addWidget ("keyBadge", 0, 5, 3, 2, {});
        canvas->relayout();
        feed = std::make_unique<MusicFeed> (*processor, MidiTracks::all().front());

        pump.hiResMs = [this]
        { return nowMs; };
    }

    void play (const std::vector<int>& down, const std::vector<int>& up)
    {
        juce::MidiBuffer midi;
        for (auto note : up)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        for (auto note : down)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        processor->noteState.firstPass (midi);
        processor->noteState.afterMerge (midi, true, processor->keyboardState, 256);
    }

    /** The frame's steps that run without a window: frame time, the housekeeping accumulators,
        the canvas's audio frame and the music feed. */
    void frame()
    {
        nowMs += 1000.0 / 60.0;
        pump.beginFrame();
        pump.commitWallClock();
        watchdog.check (processor->blocksProcessed.load(), pump.units(), DeviceWatchdog::TakeRecording::no, nullptr);
        benchmark::DoNotOptimize (pump.takeLayoutSave());
        benchmark::DoNotOptimize (FramePump::advance (midiSync, pump.units(), 60.0));
        canvas->mainBend = processor->noteState.published().pitchBend.load();
        canvas->mainMod = processor->noteState.published().modWheel.load();
        canvas->pushAudioFrame();
        feed->run (canvas.get(), nullptr, pump.units(), nowMs);
    }

    // JUCE installs its forgiving X error handler only inside an application; without it the
    // first window on a display with no window manager aborts in Xlib.
    bool asApplication = []
    {
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
        { return nullptr; };
        return true;
    }();
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home = juce::File::createTempFile ("bench-home");
    NoMidiPorts ports;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<WidgetCanvas> canvas;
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

/** The whole window's frame on its start-up layout, on screen, a chord held. */
void editorIdleFrame (benchmark::State& state)
{
    FrameRig rig; // the scratch home and the fonts
    auto editor = std::make_unique<AudioPluginAudioProcessorEditor> (*rig.processor);
    editor->stopTimer();
    editor->vblankAttachment.reset();
    editor->addToDesktop (0);
    editor->setVisible (true);
    rig.play ({ 60, 64, 67 }, {});
    for (int i = 0; i < 10; ++i)
        editor->runFrame();

    for (auto _ : state)
        editor->runFrame();
    state.SetLabel ("start-up layout, chord held");
    editor.reset();
}

/** Two chords alternating every frame, without the paint. */
void chordChangeFrameOnly (benchmark::State& state)
{
    FrameRig rig;
    const std::vector<int> chords[] { { 52, 60, 67, 71 }, { 50, 57, 60, 65 } };
    int which = 0;
    rig.play (chords[0], {});
    rig.frame();

    for (auto _ : state)
    {
        rig.play (chords[1 - which], chords[which]);
        which = 1 - which;
        rig.frame();
    }
    state.SetLabel ("five harmony widgets");
}

/** Two chords alternating every frame, each frame followed by painting the canvas at 1920 x 1080
    on the software renderer. */
void chordChangeFrame (benchmark::State& state)
{
    FrameRig rig;
    juce::Image target (juce::Image::ARGB, 1920, 1080, true, juce::SoftwareImageType());
    const std::vector<int> chords[] { { 52, 60, 67, 71 }, { 50, 57, 60, 65 } };
    int which = 0;
    const auto step = [&]
    {
        rig.play (chords[1 - which], chords[which]);
        which = 1 - which;
        rig.frame();
        juce::Graphics g (target);
        rig.canvas->paintEntireComponent (g, true);
    };
    rig.play (chords[0], {});
    rig.frame();
    // The first paints build the widgets' cached images; a running window has them.
    for (int i = 0; i < 4; ++i)
        step();

    for (auto _ : state)
        step();
    state.SetLabel ("1920 x 1080, software renderer");
}
} // namespace

BENCHMARK (idleFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorIdleFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (chordChangeFrameOnly)->Unit (benchmark::kMicrosecond);
BENCHMARK (chordChangeFrame)->Unit (benchmark::kMillisecond);
