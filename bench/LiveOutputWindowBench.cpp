// What publishing the window costs the application: the main window on screen with the first-start
// layout at 1272 x 820, its frames run by hand at 60 a second, with the live output off, on with
// no consumer, and on with a consumer linked to a private PipeWire daemon, in three scenes: no
// note, a chord held, and the chord changing every frame (as a MIDI file playing, the most a
// frame can change). Each frame is the window's own frame loop plus, with the output on, what the
// frame loop's keeper does for it each frame and the snapshot's timer; the streams' thread works
// beside it. The screen's own paint is left out: it is the same with and without the output.
// Counters: cpuMsPerFrame, the process's processor time over the run a frame (every thread), and
// corePoints, that at 60 frames a second in percent of one core. What the output adds is a run's
// corePoints less those of the same scene with the output off.
// Goals: no consumer, at most 1 point added; one consumer with a chord held, at most 5; the chord
// changing every frame, at most 20.
#include "BenchWindow.h"
#include "FrameTimes.h"
#include "look/HarmoFonts.h"
#include "platform/PipeWireLiveOutput.h"
#include "platform/video/WindowFrameSource.h"
#include "support/PipeWireConsumer.h"
#include "support/PrivatePipeWire.h"
#include "support/ProcessorProbe.h"
#include "window/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
constexpr int kWidth = 1272, kHeight = 820, kFramesPerSecond = 60;

enum Output
{
    off = 0,
    noConsumer = 1,
    oneConsumer = 2
};

enum Scene
{
    noNote = 0,
    chordHeld = 1,
    chordChanging = 2
};

struct LiveWindowRig
{
    explicit LiveWindowRig (Output wanted)
        : output (wanted)
    {
        juce::ignoreUnused (asApplication);
        for (const auto* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME" })
            ::setenv (variable, home.getFullPathName().toRawUTF8(), 1);
        HarmoFonts::loadEmbeddedTypefaces();
        processor = std::make_unique<AudioPluginAudioProcessor>();
        ProcessorProbe::noteState (*processor).prepare();
        editor = openMainWindow (*processor, kWidth, kHeight);
        settle (500);

        if (output == off)
            return;
        juce::String error;
        live = std::make_unique<PipeWireLiveOutput>();
        live->makeFrameSource = [this] (void* view) -> std::unique_ptr<VideoFrameSource>
        {
            auto made = std::make_unique<WindowFrameSource> (view);
            made->onlyChanges = true;
            source = made.get();
            return made;
        };
        if (! daemon.start (error) || ! live->start (editor->getPeer()->getNativeHandle(), 0, "Tonarium", LiveOutput::straightAlpha, error))
        {
            problem = error;
            return;
        }
        if (output == oneConsumer && ! consumer.connect (error))
        {
            problem = error;
            return;
        }
        // Linked and a first picture through before anything is measured.
        for (int i = 0; i < 600 && output == oneConsumer && consumer.framesReceived() == 0; ++i)
        {
            frame();
            juce::Thread::sleep (16);
        }
        if (output == oneConsumer && consumer.framesReceived() == 0)
            problem = "no picture reached the consumer";
    }

    ~LiveWindowRig()
    {
        consumer.disconnect();
        live.reset();
        editor.reset();
        home.deleteRecursively();
    }

    static void settle (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    void play (const std::vector<int>& down, const std::vector<int>& up) { playNotes (*processor, down, up); }

    /** One frame of the window, and what the live output does in it. */
    void frame()
    {
        editor->runFrame();
        if (live != nullptr)
        {
            live->updateGeometry (editor->getPeer()->getNativeHandle(), 0); // the keeper's per-frame call
            if (source != nullptr)
                source->capture(); // the snapshot's timer; nothing while it is stopped
        }
    }

    Output output;
    bool asApplication = actAsApplication();
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home = juce::File::createTempFile ("live-output-bench");
    PrivatePipeWire daemon;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
    std::unique_ptr<PipeWireLiveOutput> live;
    WindowFrameSource* source = nullptr; // the live output's, while it exists
    PipeWireConsumer consumer { "Tonarium" };
    juce::String problem;
};

void liveOutputWindowFrame (benchmark::State& state)
{
    const auto output = (Output) state.range (0);
    const auto scene = (Scene) state.range (1);
    LiveWindowRig rig (output);
    if (rig.problem.isNotEmpty())
    {
        state.SkipWithError (rig.problem.toRawUTF8());
        return;
    }

    const std::vector<int> chords[] { { 60, 64, 67 }, { 57, 60, 64 } };
    int which = 0;
    if (scene != noNote)
        rig.play (chords[0], {});
    for (int i = 0; i < 30; ++i)
        rig.frame();

    // Paced at 60 frames a second, as the display drives the window: the streams' thread gets the
    // time between frames it gets in the application.
    const double frameMs = 1000.0 / kFramesPerSecond;
    const auto cpuStart = processCpuMs();
    auto next = juce::Time::getMillisecondCounterHiRes();
    for (auto _ : state)
    {
        if (scene == chordChanging)
        {
            rig.play (chords[1 - which], chords[which]);
            which = 1 - which;
        }
        rig.frame();
        next += frameMs;
        if (const auto wait = next - juce::Time::getMillisecondCounterHiRes(); wait > 0.0)
            juce::Thread::sleep ((int) wait);
    }
    const auto cpuPerFrame = (processCpuMs() - cpuStart) / (double) state.iterations();
    state.counters["cpuMsPerFrame"] = cpuPerFrame;
    state.counters["corePoints"] = cpuPerFrame * kFramesPerSecond / 10.0;
    if (output == oneConsumer)
        state.counters["consumerFrames"] = (double) rig.consumer.framesReceived();
    const char* outputs[] { "output off", "no consumer", "one consumer" };
    const char* scenes[] { "no note", "a chord held", "the chord changing every frame" };
    state.SetLabel (juce::String (outputs[output]).toStdString() + ", " + scenes[scene] + ", 1272 x 820");
}
} // namespace

// 300 frames: five seconds of the window at 60 a second.
BENCHMARK (liveOutputWindowFrame)->ArgsProduct ({ { off, noConsumer, oneConsumer }, { noNote, chordHeld, chordChanging } })->ArgNames ({ "output", "scene" })->Iterations (300)->UseRealTime()->Unit (benchmark::kMillisecond);
