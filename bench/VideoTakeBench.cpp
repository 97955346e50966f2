// One frame of a video take of the whole main window: the picture painted at the output size on
// the message thread, then scaled to YUV and encoded with H.264 on the take's worker. Budget at
// 60 fps: the two together under 16.7 ms per frame, the snapshot alone well under a frame, as
// the message thread also runs the window.
// Baseline (8 cores at 2.1 GHz, Release, the machine loaded about 27 runnable threads deep), wall
// time per frame: snapshot 7.2 ms at 1280 x 720, 22.4 ms at 1920 x 1080; snapshot and encode
// 13.3 ms and 34.2 ms. 1080p does not fit a 60 fps frame, so Linux takes default to 30 fps.
// The writer alone at 1080p, 30 fps, a new RGB picture every frame (the worst case: the whole
// window changes): with B-frames the encoder's threads took 61-82 ms of CPU per frame and 20-49 ms
// of wall time (alternating runs, 8 cores, load 15-18); without them 37-43 ms of CPU and 16-19 ms
// of wall time. Most of the CPU is x264's; the conversion to YUV on the take's worker is 3-5 ms.
// FFmpeg 5.1's conversion in slices on several threads takes the chroma of an RGB picture's rows
// at each slice's edge from one row only, so it runs on one thread.
#include "BenchGui.h"
#include "BenchWindow.h"
#include "FrameTimes.h"
#include "WriterSlots.h"
#include "engine/PluginProcessor.h"
#include "platform/video/FfmpegMovieWriter.h"
#include "platform/video/WindowFrameSource.h"
#include "support/ProcessorProbe.h"
#include "window/PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
/** The main window on screen at the take's size, its picture source and a writer into a
    scratch movie. */
struct TakeRig
{
    TakeRig (int width, int height)
    {
        for (const auto* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME" })
            ::setenv (variable, home.getFullPathName().toRawUTF8(), 1);
        // As in the application, which JUCE's X11 error handling asks for.
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
        { return nullptr; };
        ensureGuiForBench();
        processor = std::make_unique<AudioPluginAudioProcessor>();
        ProcessorProbe::noteState (*processor).prepare();
        editor = openMainWindow (*processor, width, height);
        editor->runFrame();

        // Without an X display the window gets no native handle and the source finds no window
        // to paint: every snapshot would be an empty call, so the benches refuse to run.
        auto* peer = editor->getPeer();
        void* view = peer != nullptr ? peer->getNativeHandle() : nullptr;
        if (view == nullptr)
        {
            problem = "the window has no display: run under an X server (tools/bench.sh starts Xvfb)";
            return;
        }
        source = std::make_unique<WindowFrameSource> (view);
        juce::String error;
        if (! source->start (
                editor->getLocalBounds(), width, height, 60, false, [this] (const juce::Image& p, double)
                { picture = p; },
                error))
        {
            problem = "the window's picture source did not start: " + error;
            return;
        }

        opened = writer.open ({ .file = movie.getFile(), .container = MovieWriter::Container::mpeg4, .width = width, .height = height, .fps = 60, .audioTracks = 1 }, error);
        if (! opened)
            problem = error;
    }

    ~TakeRig()
    {
        juce::String error;
        if (opened)
            writer.finish (error);
        source.reset();
        editor.reset();
        processor.reset();
        home.deleteRecursively();
    }

    juce::File home = juce::File::createTempFile ("video-bench");
    juce::TemporaryFile movie { ".mp4" };
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
    std::unique_ptr<WindowFrameSource> source;
    FfmpegMovieWriter writer;
    juce::Image picture;
    bool opened = false;
    juce::String problem; // why the rig cannot measure, empty when it can
};

juce::String sizeLabel (const benchmark::State& state)
{
    return juce::String (state.range (0)) + " x " + juce::String (state.range (1));
}

/** Paints one picture; false (with the benchmark stopped) when none came. */
bool snapshot (benchmark::State& state, TakeRig& rig)
{
    rig.picture = {};
    rig.source->capture();
    if (rig.picture.isValid())
        return true;
    state.SkipWithError ("the window gave no picture");
    return false;
}

void videoSnapshot (benchmark::State& state)
{
    TakeRig rig ((int) state.range (0), (int) state.range (1));
    if (rig.problem.isNotEmpty())
    {
        state.SkipWithError (rig.problem.toRawUTF8());
        return;
    }
    for (auto _ : state)
    {
        if (! snapshot (state, rig))
            break;
        benchmark::DoNotOptimize (rig.picture);
    }
    state.SetLabel ((sizeLabel (state) + ", the whole window painted, budget well under 16.7 ms").toStdString());
}

void videoSnapshotAndEncode (benchmark::State& state)
{
    TakeRig rig ((int) state.range (0), (int) state.range (1));
    if (rig.problem.isNotEmpty())
    {
        state.SkipWithError (rig.problem.toRawUTF8());
        return;
    }
    const auto cpuStart = processCpuMs();
    // The time is the snapshot and the encode at the encoder's pace.
    writeSlots (state, rig.writer, EncoderWait::timed, [&] (juce::int64)
                { return snapshot (state, rig) ? &rig.picture : nullptr; });
    reportCpuPerIteration (state, cpuStart);
    state.SetItemsProcessed (state.iterations());
    state.SetLabel ((sizeLabel (state) + ", H.264 at 60 fps, wall time per frame at the encoder's pace, budget 16.7 ms").toStdString());
}

/** A writer into a scratch movie without the window: only the scaling to YUV and the encoder. */
struct WriterRig
{
    WriterRig (int width, int height, int fps)
    {
        juce::String error;
        opened = writer.open ({ .file = movie.getFile(), .container = MovieWriter::Container::mpeg4, .width = width, .height = height, .fps = fps }, error);
        if (! opened)
            problem = error;

        // Pictures that differ everywhere, as a window full of moving keys and light would, in
        // the format the window's source paints for a take without alpha.
        juce::Random random (3);
        for (int i = 0; i < 8; ++i)
        {
            juce::Image picture (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
            juce::Graphics g (picture);
            g.setGradientFill (juce::ColourGradient (juce::Colour (random.nextInt()).withAlpha (1.0f), 0.0f, 0.0f, juce::Colour (random.nextInt()).withAlpha (1.0f), (float) width, (float) height, false));
            g.fillAll();
            for (int k = 0; k < 200; ++k)
            {
                g.setColour (juce::Colour (random.nextInt()).withAlpha (1.0f));
                g.fillRect (random.nextInt (width), random.nextInt (height), 40, 40);
            }
            pictures.push_back (picture);
        }
    }

    ~WriterRig()
    {
        juce::String error;
        if (opened)
            writer.finish (error);
    }

    juce::TemporaryFile movie { ".mp4" };
    FfmpegMovieWriter writer;
    std::vector<juce::Image> pictures;
    bool opened = false;
    juce::String problem; // why the rig cannot measure, empty when it can
};

void videoWriterNewPictures (benchmark::State& state)
{
    WriterRig rig ((int) state.range (0), (int) state.range (1), 30);
    if (rig.problem.isNotEmpty())
    {
        state.SkipWithError (rig.problem.toRawUTF8());
        return;
    }
    const auto cpuStart = processCpuMs();
    writeSlots (state, rig.writer, EncoderWait::timed, [&] (juce::int64 slot)
                { return &rig.pictures[(size_t) (slot % (juce::int64) rig.pictures.size())]; });
    reportCpuPerIteration (state, cpuStart);
    state.SetItemsProcessed (state.iterations());
    state.SetLabel ((sizeLabel (state) + ", H.264 at 30 fps on the encoder's threads, a new picture every frame, "
                                         "wall time per frame at the encoder's pace, budget 10 ms")
                        .toStdString());
}

void videoWriterRepeatedPicture (benchmark::State& state)
{
    WriterRig rig ((int) state.range (0), (int) state.range (1), 30);
    juce::String error;
    if (rig.problem.isEmpty() && ! rig.writer.writeVideoFrame (rig.pictures[0], 0, error))
        rig.problem = error;
    if (rig.problem.isNotEmpty())
    {
        state.SkipWithError (rig.problem.toRawUTF8());
        return;
    }
    const auto samePicture = [&] (juce::int64)
    { return &rig.pictures[0]; };
    writeSlots (state, rig.writer, EncoderWait::untimed, samePicture, 1); // slot 0 holds it already
    state.SetItemsProcessed (state.iterations());
    state.SetLabel ((sizeLabel (state) + ", the same picture again: the caller's cost, no conversion").toStdString());
}
} // namespace

BENCHMARK (videoWriterNewPictures)->Args ({ 1920, 1080 })->Unit (benchmark::kMillisecond)->MinTime (3.0)->UseRealTime();
BENCHMARK (videoWriterRepeatedPicture)->Args ({ 1920, 1080 })->Unit (benchmark::kMicrosecond)->Iterations (300); // the waits are untimed: a time target would take minutes
BENCHMARK (videoSnapshot)->Args ({ 1280, 720 })->Args ({ 1920, 1080 })->Unit (benchmark::kMillisecond);
BENCHMARK (videoSnapshotAndEncode)->Args ({ 1280, 720 })->Args ({ 1920, 1080 })->Unit (benchmark::kMillisecond)->MinTime (3.0)->UseRealTime();
