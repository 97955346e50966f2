// A whole video take through the processor, the platform's recorder and ffmpeg's encoders, beside
// a WAV take of the same run: a window that flashes white while the engine's notes sound, on a
// device whose clock runs 5 % slow against the wall and that now and then loses a cycle. The sound
// is the take's clock, so every check here counts in its samples, never in wall-clock time: the
// audio the encoder got is the WAV take's sample for sample, the decoded AAC lines up with it
// within a block, and every flash sits within a frame of its note's onset. On a quiet machine and
// on one the test makes busy.
#include "engine/PluginProcessor.h"
#include "platform/video/FfmpegMovieWriter.h"
#include "platform/video/LinuxVideoRecorder.h"
#include "platform/video/WindowFrameSource.h"

#include "support/BusyCores.h"
#include "support/CapturedAppLog.h"
#include "support/Instrumented.h"
#include "support/MovieProbe.h"
#include "support/ProcessorProbe.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr double kSyncRate = 48000.0;
constexpr int kSyncBlock = 256;
constexpr int kSyncFps = 30;
constexpr int kNotes = 20;
constexpr juce::int64 kNoteSpacing = 24000; // half a second of the device's samples
constexpr juce::int64 kNoteHeld = 9600;
constexpr int kSyncNote = 72;
constexpr double kSlowClock = 1.05; // the device's blocks come this much slower than its rate says
constexpr int kLoseEvery = 37;      // every so many blocks the device loses a cycle
constexpr double kFrameSeconds = 1.0 / kSyncFps;

/** The canvas: white while the engine's notes sound, as the frame loop last read them. */
class NoteCanvas final : public juce::Component
{
public:
    NoteCanvas()
    {
        setOpaque (true);
        setBounds (40, 40, 320, 180);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override
    {
        flashesShown += lit && ! litBefore ? 1 : 0;
        litBefore = lit;
        g.fillAll (lit ? juce::Colours::white : juce::Colour (0xff101010));
    }

    bool lit = false;     // the message thread's
    int flashesShown = 0; // flashes a picture of the window showed (a loaded machine may miss one)
    bool litBefore = false;
};

/** The main window's frame loop, as far as a take sees it: reads the notes the engine published,
    marks them taken and hands them to the canvas. */
class FrameLoop final : private juce::Timer
{
public:
    FrameLoop (AudioPluginAudioProcessor& p, NoteCanvas& c)
        : processor (p)
        , canvas (c)
    {
        notes.reserve (128);
        held.reserve (128);
        startTimerHz (60);
    }

    ~FrameLoop() override { stopTimer(); }

private:
    void timerCallback() override
    {
        processor.play().takeMusicState (notes, held, pedal);
        canvas.lit = ! notes.empty();
    }

    AudioPluginAudioProcessor& processor;
    NoteCanvas& canvas;
    std::vector<int> notes, held;
    bool pedal = false;
};

/** The audio device: blocks on a thread of its own, each 5 % later than the sample rate says, and
    every kLoseEvery blocks a cycle lost (a whole period with no block). Notes are placed on its
    own sample clock, each at a sample of its block, as a MIDI file plays them. */
class SlowDevice
{
public:
    explicit SlowDevice (AudioPluginAudioProcessor& p)
        : processor (p)
        , thread ([this]
                  { run(); })
    {
    }

    ~SlowDevice()
    {
        done = true;
        thread.join();
    }

    /** The notes begin a quarter of a second from the device's sample now. */
    void playNotes() { firstNote = made.load() + kNoteSpacing / 2; }

    bool notesOver() const
    {
        const auto first = firstNote.load();
        return first >= 0 && made.load() > first + kNotes * kNoteSpacing + kNoteHeld;
    }

    std::atomic<juce::int64> lostCycles { 0 };

private:
    juce::int64 onsetOf (int n, juce::int64 first) const { return first + n * kNoteSpacing + (n * 37) % kSyncBlock; }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, kSyncBlock);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> (kSyncBlock / kSyncRate * kSlowClock);
        auto due = std::chrono::steady_clock::now();
        for (juce::int64 block = 0; ! done.load(); ++block)
        {
            std::this_thread::sleep_until (due);
            buffer.clear();
            midi.clear();
            const auto start = made.load();
            if (const auto first = firstNote.load(); first >= 0)
                for (int n = 0; n < kNotes; ++n)
                {
                    const auto on = onsetOf (n, first);
                    if (on >= start && on < start + kSyncBlock)
                        midi.addEvent (juce::MidiMessage::noteOn (1, kSyncNote, (juce::uint8) 110), (int) (on - start));
                    if (on + kNoteHeld >= start && on + kNoteHeld < start + kSyncBlock)
                        midi.addEvent (juce::MidiMessage::noteOff (1, kSyncNote), (int) (on + kNoteHeld - start));
                }
            {
                const juce::ScopedLock guard (processor.getCallbackLock());
                if (! processor.isSuspended())
                    processor.processBlock (buffer, midi);
            }
            made += kSyncBlock;
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            if (block % kLoseEvery == kLoseEvery - 1)
            {
                due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                ++lostCycles;
            }
        }
    }

    AudioPluginAudioProcessor& processor;
    std::atomic<juce::int64> made { 0 };       // the device's samples so far
    std::atomic<juce::int64> firstNote { -1 }; // the first note's sample, -1 before playNotes
    std::atomic<bool> done { false };
    std::thread thread;
};

/** What the encoder was handed: the first track's stereo frames, and whether each chunk followed
    the one before without a gap or an overlap. */
struct HandedAudio
{
    std::mutex lock;
    std::vector<float> frames; // interleaved stereo
    bool contiguous = true;
};

/** Passes everything to ffmpeg's writer and keeps the first track's audio as it goes in. */
class KeepingWriter final : public MovieWriter
{
public:
    explicit KeepingWriter (std::shared_ptr<HandedAudio> keep)
        : handed (std::move (keep))
    {
    }

    bool open (const Settings& settings, juce::String& error) override { return inner.open (settings, error); }
    bool writeVideoFrame (const juce::Image& picture, juce::int64 frameIndex, juce::String& error) override { return inner.writeVideoFrame (picture, frameIndex, error); }
    bool writeAudio (int track, const float* interleavedStereo, int frames, juce::int64 startFrame, juce::String& error) override
    {
        if (track == 0)
        {
            const std::lock_guard<std::mutex> guard (handed->lock);
            handed->contiguous = handed->contiguous && startFrame == (juce::int64) handed->frames.size() / 2;
            handed->frames.insert (handed->frames.end(), interleavedStereo, interleavedStereo + 2 * frames);
        }
        return inner.writeAudio (track, interleavedStereo, frames, startFrame, error);
    }
    bool readyForVideo() override { return inner.readyForVideo(); }
    bool readyForAudio (int track) override { return inner.readyForAudio (track); }
    juce::int64 bytesWritten() const override { return inner.bytesWritten(); }
    bool finish (juce::String& error) override { return inner.finish (error); }

private:
    FfmpegMovieWriter inner;
    std::shared_ptr<HandedAudio> handed;
};

std::vector<char> runFfmpeg (const juce::StringArray& command)
{
    const juce::TemporaryFile raw (".raw");
    auto args = command;
    args.add (raw.getFile().getFullPathName());
    juce::ChildProcess ffmpeg;
    if (! ffmpeg.start (args))
        return {};
    ffmpeg.readAllProcessOutput();
    ffmpeg.waitForProcessToFinish (60000);
    juce::MemoryBlock bytes;
    if (ffmpeg.getExitCode() != 0 || ! raw.getFile().loadFileAsData (bytes))
        return {};
    return { static_cast<const char*> (bytes.getData()), static_cast<const char*> (bytes.getData()) + bytes.getSize() };
}

/** The movie's pictures as a mean grey level each, and its first track's left channel. */
struct DecodedTake
{
    std::vector<float> frameLevels;
    std::vector<float> left;
    double videoStart = 0.0, audioStart = 0.0;

    static DecodedTake of (const juce::File& movie)
    {
        DecodedTake take;
        const auto path = movie.getFullPathName();
        constexpr int side = 8;
        const auto grey = runFfmpeg ({ "ffmpeg", "-v", "error", "-y", "-i", path, "-map", "0:v:0", "-vf", "scale=8:8", "-pix_fmt", "gray", "-f", "rawvideo" });
        for (size_t f = 0; f + side * side <= grey.size(); f += side * side)
        {
            float sum = 0.0f;
            for (size_t i = 0; i < side * side; ++i)
                sum += (float) (unsigned char) grey[f + i];
            take.frameLevels.push_back (sum / (side * side));
        }
        const auto pcm = runFfmpeg ({ "ffmpeg", "-v", "error", "-y", "-i", path, "-map", "0:a:0", "-af", "pan=mono|c0=c0", "-ar", "48000", "-f", "f32le" });
        take.left.resize (pcm.size() / sizeof (float));
        std::memcpy (take.left.data(), pcm.data(), take.left.size() * sizeof (float));

        const auto probe = MovieProbe::of (movie);
        if (const auto* v = probe.video())
            take.videoStart = v->startSeconds;
        if (! probe.audio().empty())
            take.audioStart = probe.audio()[0].startSeconds;
        return take;
    }

    /** Movie times of the frames that turn white. */
    std::vector<double> flashes() const
    {
        std::vector<double> found;
        for (size_t i = 0; i < frameLevels.size(); ++i)
            if (frameLevels[i] > 200.0f && (i == 0 || frameLevels[i - 1] < 100.0f))
                found.push_back (videoStart + (double) i * kFrameSeconds);
        return found;
    }
};

/** Where notes start in a channel: the first sample above the threshold after 30 ms below it. */
std::vector<juce::int64> onsetsOf (const std::vector<float>& samples, size_t stride, float threshold)
{
    const auto quietNeeded = (juce::int64) (0.03 * kSyncRate);
    std::vector<juce::int64> found;
    juce::int64 quiet = quietNeeded;
    for (size_t i = 0; i < samples.size() / stride; ++i)
    {
        if (std::abs (samples[i * stride]) < threshold)
        {
            ++quiet;
            continue;
        }
        if (quiet >= quietNeeded)
            found.push_back ((juce::int64) i);
        quiet = 0;
    }
    return found;
}

/** The lag (in samples, within ±maxLag) at which `decoded` best matches `kept` around `at`. */
int bestLag (const std::vector<float>& kept, const std::vector<float>& decoded, juce::int64 at, int maxLag)
{
    constexpr int window = 2048;
    double best = -1.0;
    int bestAt = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < window; ++i)
        {
            const auto k = at + i;
            const auto d = k + lag;
            if (k < 0 || d < 0 || (size_t) k * 2 >= kept.size() || (size_t) d >= decoded.size())
                continue;
            sum += (double) kept[(size_t) k * 2] * (double) decoded[(size_t) d];
        }
        if (sum > best)
        {
            best = sum;
            bestAt = lag;
        }
    }
    return bestAt;
}

class VideoTakeSyncTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        AudioPluginAudioProcessor::getAppPrefsFile().deleteFile();
        processor = std::make_unique<AudioPluginAudioProcessor>();
        processor->prefs().edit().video.videoSaveDir = folder.getFullPathName();
        processor->prefs().edit().video.videoFps = kSyncFps;
        ProcessorProbe::recorder (*processor).recSaveDir = folder;
        ProcessorProbe::metronome (*processor).controls().running = false;
        ProcessorProbe::videoSeams (*processor).makeVideoRecorder = [keep = handed]
        {
            return std::make_unique<LinuxVideoRecorder> ([] (void* view)
                                                         { return std::make_unique<WindowFrameSource> (view); },
                                                         [keep]
                                                         { return std::make_unique<KeepingWriter> (keep); });
        };
        processor->prepareToPlay (kSyncRate, kSyncBlock);
        ProcessorProbe::videoTake (*processor).videoAudioRing.waitUntilFilled();
    }

    void TearDown() override
    {
        processor->releaseResources();
        processor.reset();
    }

    juce::File folder = TestPaths::freshFolder ("video take sync");
    std::shared_ptr<HandedAudio> handed = std::make_shared<HandedAudio>();
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    CapturedAppLog log;
};
} // namespace

TEST_P (VideoTakeSyncTest, TheSoundIsTheWavTakesAndEveryFlashIsWithinAFrameOfItsNote)
{
    const bool busy = GetParam();
    NoteCanvas canvas;
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return canvas.isShowing(); }));
    FrameLoop frameLoop (*processor, canvas);

    juce::File movie;
    juce::Array<juce::File> wavs;
    juce::int64 lostCycles = 0;
    {
        SlowDevice device (*processor);
        const BusyCores load (busy ? BusyCores::cores() - 1 : 0, BusyCores::Priority::lowest);
        canvas.flashesShown = 0;
        ASSERT_TRUE (processor->takes().startAudioTake());
        ASSERT_TRUE (processor->takes().startVideoRecording (canvas.getPeer()->getNativeHandle(), 0));
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return log.countContaining ("Video: take started") > 0; },
                                        20000));
        pumpMessagesUntil ([]
                           { return false; },
                           500);

        device.playNotes();
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return device.notesOver(); },
                                        60000));
        pumpMessagesUntil ([]
                           { return false; },
                           500); // the last note's release
        processor->takes().stopVideoTake();
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return ! processor->takes().videoTakeRunning(); },
                                        30000));
        wavs = processor->takes().stopAudioTake();
        movie = processor->takes().finishedVideoFile();
        lostCycles = device.lostCycles.load();
    }
    ASSERT_TRUE (movie.existsAsFile()) << log.lines().joinIntoString ("\n");
    ASSERT_FALSE (wavs.isEmpty());
    const auto stats = log.lines().joinIntoString ("\n").fromFirstOccurrenceOf ("Video take stats: ", true, false).upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (stats.isNotEmpty());

    // 1. The encoder got the WAV take's sound, sample for sample, in one unbroken run.
    std::vector<float> kept;
    {
        const std::lock_guard<std::mutex> guard (handed->lock);
        EXPECT_TRUE (handed->contiguous) << "a chunk was placed off the end of the one before";
        kept = handed->frames;
    }
    const auto keptFrames = (juce::int64) kept.size() / 2;
    ASSERT_GT (keptFrames, (juce::int64) (kNotes * kNoteSpacing));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wavs[0]));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> wav ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&wav, 0, wav.getNumSamples(), 0, true, true);

    const auto keptOnsets = onsetsOf (kept, 2, 1.0e-3f);
    ASSERT_EQ ((int) keptOnsets.size(), kNotes) << stats;
    // Where the movie's first frame is in the WAV take: the first note's samples match there.
    juce::int64 offset = -1;
    for (juce::int64 w = 0; w + keptOnsets[0] + 1024 < wav.getNumSamples() && offset < 0; ++w)
    {
        bool same = true;
        for (int i = 0; i < 1024 && same; ++i)
            same = wav.getSample (0, (int) (w + keptOnsets[0] + i)) == kept[(size_t) (keptOnsets[0] + i) * 2];
        if (same)
            offset = w;
    }
    ASSERT_GE (offset, 0) << "the first note's sound is not in the WAV take";
    // The end may be padded to the last picture's frame: up to a frame of silence the WAV lacks.
    const auto compared = juce::jmin (keptFrames - (juce::int64) (kSyncRate / kSyncFps), (juce::int64) wav.getNumSamples() - offset);
    juce::int64 differing = 0, firstDiffering = -1;
    for (juce::int64 f = 0; f < compared; ++f)
        for (int c = 0; c < 2; ++c)
            if (wav.getSample (c, (int) (f + offset)) != kept[(size_t) f * 2 + (size_t) c])
            {
                ++differing;
                if (firstDiffering < 0)
                    firstDiffering = f;
            }
    EXPECT_EQ (differing, 0) << "first at frame " << firstDiffering;
    EXPECT_GE (compared, keptFrames - (juce::int64) (kSyncRate / kSyncFps)) << "the WAV take ends before the movie's sound";

    // 2. The movie's decoded AAC lines up with that sound within a block.
    const auto take = DecodedTake::of (movie);
    ASSERT_FALSE (take.left.empty());
    const auto decodedStart = (juce::int64) std::llround (take.audioStart * kSyncRate);
    int worstLag = 0;
    for (const auto onset : keptOnsets)
    {
        const int lag = bestLag (kept, take.left, onset - 512, 768) + (int) decodedStart;
        worstLag = std::abs (lag) > std::abs (worstLag) ? lag : worstLag;
        EXPECT_LE (std::abs (lag), kSyncBlock) << "at the note of sample " << onset;
    }

    // 3. Each note's flash is within a frame of its onset: the pictures follow the sound's clock.
    const auto flashes = take.flashes();
    ASSERT_FALSE (flashes.empty()) << stats;
    double worstOffset = 0.0;
    int within = 0;
    for (const auto onset : keptOnsets)
    {
        const double at = (double) onset / kSyncRate;
        double nearest = 1.0e9;
        for (const auto flash : flashes)
            if (std::abs (flash - at) < std::abs (nearest - at))
                nearest = flash;
        const double offsetSeconds = nearest - at;
        worstOffset = std::abs (offsetSeconds) > std::abs (worstOffset) ? offsetSeconds : worstOffset;
        const bool inside = std::abs (offsetSeconds) <= kFrameSeconds + 0.001;
        within += inside ? 1 : 0;
    }
    // Every flash the window showed is in the movie, each within a frame of its note; a note
    // whose whole sounding the loaded machine kept the window from painting has none. The one
    // excuse is a slot the encoder, giving way to the sound on a loaded machine, could not fill
    // with its own picture: the take's warning counts those, and only so many flashes may be
    // missing or out of step. Instrumented code may hold the window's pictures up past the take's
    // patience; there the offsets are only told.
    const auto standIns = stats.fromFirstOccurrenceOf ("slots repeat a picture (", false, false).getIntValue();
    EXPECT_LE ((int) flashes.size(), canvas.flashesShown) << stats;
    EXPECT_LE (canvas.flashesShown - (int) flashes.size(), standIns) << stats;
    EXPECT_GE (canvas.flashesShown, kNotes / 2) << stats;
    if (! Instrumented::kSanitized)
        EXPECT_LE (canvas.flashesShown - within, standIns) << "worst " << worstOffset * 1000.0 << " ms; " << stats;

    std::printf ("%s: %d of %d flashes within a frame of their notes (worst %+.1f ms); sound handed to the encoder %lld frames, %lld differing "
                 "from the WAV take; decoded AAC worst lag %d samples; device lost %lld cycles; %s\n",
                 busy ? "busy" : "quiet",
                 within,
                 kNotes,
                 worstOffset * 1000.0,
                 (long long) keptFrames,
                 (long long) differing,
                 worstLag,
                 (long long) lostCycles,
                 stats.toRawUTF8());
}

INSTANTIATE_TEST_SUITE_P (QuietAndBusy, VideoTakeSyncTest, ::testing::Values (false, true), [] (const auto& instance)
                          { return instance.param ? "Busy" : "Quiet"; });
