// What a whole video take costs the application: the main window with the first-start layout at
// 1272 x 820 on screen, its frames run at 60 a second and its message loop between them, the
// processor on an audio device of its own (a block of 256 frames at 48 kHz, at the pace a sound
// card keeps), and the take as the application makes it: the window's source painting what
// changed into kept pictures at 30 fps, the take's worker and audio threads, and FFmpeg's encoders,
// H.264 into .mp4 or ProRes 4444 with alpha into .mov, no size cap (the default). Two scenes: a
// still window (nothing played; only the take's clock changes, once a second) and a MIDI file
// playing (a chord a beat at 120 beats a minute, eight chords in turn), each also without a take.
// Counters: corePoints, the process's processor time (every thread) per second of the run in
// percent of one core, of which a take adds what the same scene's run without one lacks;
// newPicturesPerSecond and framesPerSecond, from the take's closing log line, and lostPictures and
// unfilledFrames, the pictures the take could not keep, encoderDropped those of the lost its
// encoder could not take in time, standIns the frames that show the picture before in place of
// their own (the number the take warns of). The benchmark's message loop looks for
// messages every millisecond (JUCE's loop for a given time does), the same in every run.
// Goal: a take of the still window at most 5 points above the still window without one.
#include "BenchGui.h"
#include "BenchWindow.h"
#include "FrameTimes.h"
#include "engine/services/MidiFileService.h"
#include "engine/services/PrefsService.h"
#include "engine/services/TakesService.h"
#include "support/CapturedAppLog.h"
#include "support/ProcessorProbe.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
constexpr int kWidth = 1272, kHeight = 820, kWindowFps = 60, kTakeFps = 30;
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kMeasuredFrames = 600; // ten seconds of the window

enum Take
{
    noTake = 0,
    h264 = 1,
    proRes = 2
};

enum Scene
{
    still = 0,
    filePlaying = 1
};

/** The audio device: a block on a thread of its own every 256 frames of 48 kHz. */
class PacedDevice
{
public:
    explicit PacedDevice (AudioPluginAudioProcessor& p)
        : processor (p)
        , thread ([this]
                  { run(); })
    {
    }

    ~PacedDevice()
    {
        done = true;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (kBlock / kRate));
        for (auto due = std::chrono::steady_clock::now(); ! done.load(); due += period)
        {
            std::this_thread::sleep_until (due);
            buffer.clear();
            midi.clear();
            const juce::ScopedLock guard (processor.getCallbackLock());
            if (! processor.isSuspended())
                processor.processBlock (buffer, midi);
        }
    }

    AudioPluginAudioProcessor& processor;
    std::atomic<bool> done { false };
    std::thread thread;
};

/** A type-0 file of a minute: a chord a beat at 120 beats a minute, eight chords in turn, as the
    idle measurement plays. */
juce::File writeChordsFile (const juce::File& folder)
{
    const std::vector<std::vector<int>> chords { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60, 65 }, { 55, 59, 62, 67 }, { 52, 55, 60, 64 }, { 50, 53, 57, 60 }, { 55, 59, 62, 65 }, { 48, 55, 60, 64 } };
    constexpr int kTicks = 96;
    juce::MidiMessageSequence sequence;
    sequence.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (int i = 0; i < 120; ++i)
        for (const auto note : chords[(size_t) i % chords.size()])
        {
            sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), (double) (i * kTicks));
            sequence.addEvent (juce::MidiMessage::noteOff (1, note), (double) ((i + 1) * kTicks - 1));
        }
    juce::MidiFile file;
    file.setTicksPerQuarterNote (kTicks);
    file.addTrack (sequence);
    const auto out = folder.getChildFile ("chords.mid");
    juce::FileOutputStream stream (out);
    if (! stream.openedOk() || ! file.writeTo (stream, 0))
        return {};
    return out;
}

struct WholeTakeRig
{
    WholeTakeRig()
    {
        juce::ignoreUnused (homeSet, asApplication);
        ensureGuiForBench();
        processor = std::make_unique<AudioPluginAudioProcessor>();
        processor->prefs().edit().video.videoSaveDir = home.getChildFile ("Videos").getFullPathName();
        processor->prefs().edit().video.videoFps = kTakeFps;
        ProcessorProbe::metronome (*processor).controls().running = false;
        processor->prepareToPlay (kRate, kBlock);
        ProcessorProbe::videoTake (*processor).videoAudioRing.waitUntilFilled();
        editor = openMainWindow (*processor, kWidth, kHeight);
        device = std::make_unique<PacedDevice> (*processor);
        if (editor->getPeer() == nullptr)
            problem = "the window has no display: run under an X server (tools/bench.sh starts Xvfb)";
    }

    ~WholeTakeRig()
    {
        device.reset();
        editor.reset();
        processor->releaseResources();
        processor.reset();
        home.deleteRecursively();
    }

    void playFile()
    {
        juce::String error;
        const auto file = writeChordsFile (home);
        if (file == juce::File() || ! processor->midiFile().load (file, error))
            problem = "the MIDI file did not load: " + error;
        else
            processor->midiFile().requests().start();
    }

    bool startTake (Take take)
    {
        auto& video = processor->prefs().edit().video;
        video.videoAlpha = take == proRes;
        video.videoAlphaCodec = 0;
        video.videoFormat = take == proRes ? VideoContainer::mov : VideoContainer::mp4;
        return processor->takes().startVideoRecording (editor->getPeer()->getNativeHandle(), 0);
    }

    /** Frames of the window at 60 a second, the message loop run between them. */
    void runFrames (int count)
    {
        const double frameMs = 1000.0 / kWindowFps;
        auto next = juce::Time::getMillisecondCounterHiRes();
        for (int i = 0; i < count; ++i)
        {
            editor->runFrame();
            next += frameMs;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (0, (int) (next - juce::Time::getMillisecondCounterHiRes())));
        }
    }

    /** Runs frames until the condition holds, at most timeoutMs. */
    template <typename Condition>
    bool framesUntil (Condition condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            runFrames (1);
        }
        return true;
    }

    /** The settings, the log and the movies go to a folder of the run's own. */
    static bool useHome (const juce::File& folder)
    {
        for (const auto* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME" })
            ::setenv (variable, folder.getFullPathName().toRawUTF8(), 1);
        return true;
    }

    juce::File home = juce::File::createTempFile ("whole-take-bench");
    bool homeSet = useHome (home);
    bool asApplication = actAsApplication();
    CapturedAppLog log; // the take's closing line
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
    std::unique_ptr<PacedDevice> device;
    juce::String problem;
};

/** A number in the take's closing line, read from just before `after`. */
double numberBefore (const juce::String& line, const juce::String& after)
{
    return line.upToFirstOccurrenceOf (after, false, false).fromLastOccurrenceOf (" ", false, false).getDoubleValue();
}

void wholeVideoTake (benchmark::State& state)
{
    const auto take = (Take) state.range (0);
    const auto scene = (Scene) state.range (1);
    WholeTakeRig rig;
    if (scene == filePlaying && rig.problem.isEmpty())
        rig.playFile();
    if (rig.problem.isNotEmpty())
    {
        state.SkipWithError (rig.problem.toRawUTF8());
        return;
    }
    rig.runFrames (kWindowFps); // the first frames' layout and fonts settle

    if (take != noTake)
    {
        if (! rig.startTake (take)
            || ! rig.framesUntil ([&rig]
                                  { return rig.log.countContaining ("Video: take started") > 0; },
                                  20000))
        {
            state.SkipWithError (("the take did not start: " + rig.log.lines().joinIntoString (" / ")).toRawUTF8());
            return;
        }
        rig.runFrames (kWindowFps / 2); // the encoders' first pictures
    }

    const auto cpuStart = processCpuMs();
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    for (auto _ : state)
        rig.runFrames (1);
    const auto cpuMs = processCpuMs() - cpuStart;
    const auto wallMs = juce::Time::getMillisecondCounterHiRes() - wallStart;
    state.counters["corePoints"] = 100.0 * cpuMs / wallMs;

    if (take != noTake)
    {
        rig.processor->takes().stopVideoTake();
        rig.framesUntil ([&rig]
                         { return ! rig.processor->takes().videoTakeRunning(); },
                         60000);
        const auto all = rig.log.lines().joinIntoString ("\n");
        const auto stats = all.fromFirstOccurrenceOf ("Video take stats: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        if (stats.isEmpty())
        {
            state.SkipWithError ("the take ended without its closing line");
            return;
        }
        const auto seconds = numberBefore (stats, " s of video");
        if (seconds > 0.0)
        {
            state.counters["newPicturesPerSecond"] = numberBefore (stats, " distinct pictures") / seconds;
            state.counters["framesPerSecond"] = numberBefore (stats, " frames (constant") / seconds;
        }
        state.counters["lostPictures"] = numberBefore (stats, " pictures lost");
        state.counters["unfilledFrames"] = stats.contains (" UNFILLED") ? numberBefore (stats, " UNFILLED") : 0.0;
        // "... pictures lost (12 DROPPED -- the encoder could not keep up); ..."
        state.counters["encoderDropped"] = stats.contains (" DROPPED") ? stats.upToFirstOccurrenceOf (" DROPPED", false, false).fromLastOccurrenceOf ("(", false, false).getDoubleValue() : 0.0;
        // "... 40 slots repeat a picture (9 IN PLACE OF THEIR OWN -- ...) ..."
        state.counters["standIns"] = stats.contains (" IN PLACE OF THEIR OWN") ? stats.upToFirstOccurrenceOf (" IN PLACE OF THEIR OWN", false, false).fromLastOccurrenceOf ("(", false, false).getDoubleValue() : 0.0;
    }
    const char* takes[] { "no take", "H.264 .mp4", "ProRes 4444 .mov" };
    const char* scenes[] { "a still window", "a MIDI file playing" };
    state.SetLabel (juce::String (takes[take]).toStdString() + ", " + scenes[scene] + ", 1272 x 820, takes at 30 fps");
}
} // namespace

BENCHMARK (wholeVideoTake)->ArgsProduct ({ { noTake, h264, proRes }, { still, filePlaying } })->ArgNames ({ "take", "scene" })->Iterations (kMeasuredFrames)->UseRealTime()->Unit (benchmark::kMillisecond);
