// A whole video take through the processor, the platform's recorder and ffmpeg's encoders: a
// window that flashes white on each of twenty scripted notes while the synth sounds them, read
// back with ffmpeg to measure every flash against its note, on a quiet machine and on one the
// test makes busy.
#include "engine/PluginProcessor.h"
#include "platform/video/VideoAudioTracks.h"

#include "support/BusyCores.h"
#include "support/CapturedAppLog.h"
#include "support/Instrumented.h"
#include "support/MovieProbe.h"
#include "support/ProcessorProbe.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
constexpr double kSyncRate = 48000.0;
constexpr int kSyncBlock = 256;
constexpr int kSyncFps = 30;
constexpr int kNotes = 20;
constexpr double kNoteSpacing = 0.5;
constexpr double kNoteHeld = 0.2;
constexpr int kSyncNote = 72;
constexpr double kFrameSeconds = 1.0 / kSyncFps;
constexpr double kSoundDriftKept = 0.004; // the drift the take keeps before it moves the sound

double nowSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

/** The canvas: full white while a note is held, near black otherwise. Every paint is a picture
    the recorder took, as nothing else asks this window to paint during the take. */
class FlashingCanvas final : public juce::Component
{
public:
    FlashingCanvas()
    {
        setOpaque (true);
        setBounds (40, 40, 320, 180);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override
    {
        paints.fetch_add (1);
        const int n = note.load();
        const bool lit = white.load();
        if (lit && n >= 0 && n < kNotes && firstWhiteSeconds[n] == 0.0)
        {
            firstWhiteSeconds[n] = nowSeconds();
            ownFlash[n] = darkSince;
        }
        darkSince = ! lit;
        g.fillAll (lit ? juce::Colours::white : juce::Colour (0xff101010));
    }

    std::atomic<bool> white { false };
    std::atomic<int> note { -1 }; // the note the flash is for
    std::atomic<int> paints { 0 };
    double firstWhiteSeconds[kNotes] {}; // when a picture first showed each flash (message thread)
    bool ownFlash[kNotes] {};            // a dark picture came between it and the flash before
    bool darkSince = true;
};

/** The audio device: blocks at the sample clock's pace on a thread of its own. Late by more than
    a few blocks it loses the cycles it missed, as a real device does, so its sample count falls
    behind the clock; once, in the quiet after the sixth note, it drops out for a while on
    purpose. Notes asked for go into the next block, whose moment is kept; notes asked while it was
    held up past the next one sound as that one, and are counted merged. */
class ClockedDevice
{
public:
    explicit ClockedDevice (AudioPluginAudioProcessor& p)
        : processor (p)
        , thread ([this]
                  { run(); })
    {
    }

    ~ClockedDevice()
    {
        done = true;
        thread.join();
    }

    void noteOn() { ++pendingOns; }
    void noteOff() { pendingOff = true; }

    std::atomic<int> notesStarted { 0 };
    std::atomic<int> mergedNotes { 0 };          // asked and ended before the device made a block
    double noteBlockSeconds[kNotes] {};          // when each note-on's block was made
    std::atomic<bool> lostDuringNote[kNotes] {}; // the device lost cycles while the note was held
    std::atomic<juce::int64> lostBlocks { 0 };
    // How far behind its clock the device stayed, through every block of two of the take's
    // pulls: the take knows the device's clock only by when blocks come, and takes the earlier
    // of two pulls' word for it, so it may place a sound that late. (A block merely called late
    // moves nothing; cycles lost are placed anew.)
    std::atomic<double> worstLateSeconds { 0.0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, kSyncBlock);
        juce::MidiBuffer midi;
        const double period = kSyncBlock / kSyncRate;
        double due = nowSeconds();
        while (! done.load())
        {
            const double now = nowSeconds();
            if (now < due)
            {
                std::this_thread::sleep_for (std::chrono::microseconds ((juce::int64) ((due - now) * 1.0e6)));
                continue;
            }
            const bool lost = now - due > kMaxLateBlocks * period;
            if (lost)
            {
                const auto missed = (juce::int64) ((now - due) / period);
                lostBlocks += missed;
                due += (double) missed * period;
                if (const int held = notesStarted.load(); held > 0 && (sounding || pendingOns.load() > 0))
                    lostDuringNote[held - 1] = true;
            }

            if (! droppedOut && ! sounding && notesStarted.load() == kDropOutAfterNote + 1)
            {
                droppedOut = true;
                std::this_thread::sleep_for (std::chrono::milliseconds (kDropOutMs));
                continue;
            }

            buffer.clear();
            midi.clear();
            const int ons = pendingOns.exchange (0);
            const bool on = ons > 0;
            if (pendingOff.exchange (false))
            {
                midi.addEvent (juce::MidiMessage::noteOff (1, kSyncNote), 0);
                sounding = false;
            }
            sounding = sounding || on;
            if (on)
                midi.addEvent (juce::MidiMessage::noteOn (1, kSyncNote, (juce::uint8) 110), 0);
            const double made = nowSeconds();
            lateness[latenessIndex++ % lateness.size()] = lost ? 0.0 : made - due;
            worstLateSeconds = juce::jmax (worstLateSeconds.load(), *std::min_element (lateness.begin(), lateness.end()));
            {
                const juce::ScopedLock guard (processor.getCallbackLock());
                if (! processor.isSuspended())
                    processor.processBlock (buffer, midi);
            }
            for (int k = 0; k < ons && notesStarted.load() < kNotes; ++k)
            {
                // The block's moment on the device's clock: one made late in a catch-up still
                // plays at its own. A note that came and went while the device was held up has
                // no sound of its own: the block's note is the last one asked.
                const int n = notesStarted.load();
                noteBlockSeconds[n] = juce::jmin (made, due);
                if (k + 1 < ons)
                {
                    lostDuringNote[n] = true;
                    ++mergedNotes;
                }
                notesStarted.fetch_add (1);
            }
            due += period;
        }
    }

    static constexpr int kMaxLateBlocks = 4;
    std::array<double, 2 * VideoAudioTracks::kPullFrames / kSyncBlock> lateness {};
    size_t latenessIndex = 0;
    static constexpr int kDropOutAfterNote = 5;
    static constexpr int kDropOutMs = 120;
    bool sounding = false, droppedOut = false; // the device thread's own
    AudioPluginAudioProcessor& processor;
    std::atomic<int> pendingOns { 0 };
    std::atomic<bool> pendingOff { false }, done { false };
    std::thread thread;
};

/** What ffmpeg decodes of a movie: a mean grey level per video frame, the first audio track as
    mono samples, and where each starts in the movie. */
struct DecodedTake
{
    std::vector<float> frameLevels;
    std::vector<float> samples;
    double videoStart = 0.0, audioStart = 0.0;

    static std::vector<char> run (const juce::StringArray& command)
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

    static DecodedTake of (const juce::File& movie)
    {
        DecodedTake take;
        const auto path = movie.getFullPathName();
        constexpr int side = 8;
        const auto grey = run ({ "ffmpeg", "-v", "error", "-y", "-i", path, "-map", "0:v:0", "-vf", "scale=8:8", "-pix_fmt", "gray", "-f", "rawvideo" });
        for (size_t f = 0; f + side * side <= grey.size(); f += side * side)
        {
            float sum = 0.0f;
            for (size_t i = 0; i < side * side; ++i)
                sum += (float) (unsigned char) grey[f + i];
            take.frameLevels.push_back (sum / (side * side));
        }
        const auto pcm = run ({ "ffmpeg", "-v", "error", "-y", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", "48000", "-f", "f32le" });
        take.samples.resize (pcm.size() / sizeof (float));
        std::memcpy (take.samples.data(), pcm.data(), take.samples.size() * sizeof (float));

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

    /** Movie times where a note starts: the sound rises past a quarter of the synth's level
        after at least 30 ms below it (the release of the note before fades under it). */
    std::vector<double> onsets() const
    {
        constexpr float threshold = 0.04f;
        const auto quietNeeded = (size_t) (0.03 * kSyncRate);
        std::vector<double> found;
        size_t quiet = quietNeeded;
        for (size_t i = 0; i < samples.size(); ++i)
        {
            if (std::abs (samples[i]) < threshold)
            {
                ++quiet;
                continue;
            }
            if (quiet >= quietNeeded)
                found.push_back (audioStart + (double) i / kSyncRate);
            quiet = 0;
        }
        return found;
    }

    /** The sound's loudest level between two movie times. */
    float peakBetween (double from, double to) const
    {
        float peak = 0.0f;
        for (auto i = (size_t) juce::jmax (0.0, (from - audioStart) * kSyncRate); i < samples.size() && (double) i < (to - audioStart) * kSyncRate; ++i)
            peak = juce::jmax (peak, std::abs (samples[i]));
        return peak;
    }
};

class VideoTakeSyncTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        AudioPluginAudioProcessor::getAppPrefsFile().deleteFile();
        processor = std::make_unique<AudioPluginAudioProcessor>();
        processor->prefs().edit().video.videoSaveDir = folder.getFullPathName();
        processor->prefs().edit().video.videoFps = kSyncFps;
        ProcessorProbe::metronome (*processor).controls().running = false;
        processor->prepareToPlay (kSyncRate, kSyncBlock);
        ProcessorProbe::videoTake (*processor).videoAudioRing.waitUntilFilled();
    }

    void TearDown() override
    {
        processor->releaseResources();
        processor.reset();
    }

    juce::File folder = TestPaths::freshFolder ("video take sync");
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    CapturedAppLog log;
};
} // namespace

TEST_P (VideoTakeSyncTest, EveryFlashIsWithinAFrameOfItsNoteAndTheSoundLastsToTheEnd)
{
    const bool busy = GetParam();
    FlashingCanvas canvas;
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return canvas.isShowing(); }));

    double scripted[kNotes] {};
    juce::File movie;
    juce::int64 lostBlocks = 0;
    double deviceLate = 0.0;
    int mergedNotes = 0;
    bool lostDuringNote[kNotes] {};
    double noteBlockSeconds[kNotes] {};
    int paintsBefore = 0;
    {
        ClockedDevice device (*processor);
        const BusyCores load (busy ? BusyCores::cores() - 1 : 0, BusyCores::Priority::lowest);
        paintsBefore = canvas.paints.load();
        ASSERT_TRUE (processor->takes().startVideoRecording (canvas.getPeer()->getNativeHandle(), 0));
        // The encoders open and the first picture comes.
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return log.countContaining ("Video: take started") > 0; },
                                        20000));
        pumpMessagesUntil ([]
                           { return false; },
                           1000);

        std::atomic<bool> scriptDone { false };
        std::thread script ([&]
                            {
                                const auto begin = std::chrono::steady_clock::now();
                                for (int n = 0; n < kNotes; ++n)
                                {
                                    std::this_thread::sleep_until (begin + std::chrono::duration<double> (n * kNoteSpacing));
                                    canvas.note = n;
                                    canvas.white = true;
                                    device.noteOn();
                                    scripted[n] = nowSeconds();
                                    std::this_thread::sleep_until (begin + std::chrono::duration<double> (n * kNoteSpacing + kNoteHeld));
                                    canvas.white = false;
                                    device.noteOff();
                                }
                                scriptDone = true; });
        pumpMessagesUntil ([&]
                           { return scriptDone.load(); },
                           60000);
        script.join();
        pumpMessagesUntil ([]
                           { return false; },
                           700); // the last note's release
        processor->takes().stopVideoTake();
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return ! processor->takes().videoTakeRunning(); },
                                        30000));
        movie = processor->takes().finishedVideoFile();
        lostBlocks = device.lostBlocks.load();
        deviceLate = device.worstLateSeconds.load();
        mergedNotes = device.mergedNotes.load();
        std::copy (std::begin (device.noteBlockSeconds), std::end (device.noteBlockSeconds), std::begin (noteBlockSeconds));
        for (int n = 0; n < kNotes; ++n)
            lostDuringNote[n] = device.lostDuringNote[n].load();
        ASSERT_EQ (device.notesStarted.load(), kNotes);
        // Notes run together only when the device lost the cycles between them.
        EXPECT_TRUE (mergedNotes == 0 || lostBlocks > 0) << mergedNotes << " notes merged";
    }
    ASSERT_TRUE (movie.existsAsFile()) << log.lines().joinIntoString ("\n");

    const auto take = DecodedTake::of (movie);
    const auto stats = log.lines().joinIntoString ("\n").fromFirstOccurrenceOf ("Video take stats: ", true, false).upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (stats.isNotEmpty());
    // A flash the window's pictures never showed apart from the one before (the machine held
    // the message loop through it) cannot be measured.
    std::vector<int> seen;
    for (int n = 0; n < kNotes; ++n)
        if (canvas.firstWhiteSeconds[n] > 0.0 && canvas.ownFlash[n])
            seen.push_back (n);
    const auto shownOnGrid = [&canvas] (int n)
    { return std::floor (canvas.firstWhiteSeconds[n] * kSyncFps + 1.0e-6) / kSyncFps; };
    const auto movieFlashes = take.flashes();
    ASSERT_FALSE (movieFlashes.empty()) << stats;

    // Each flash in the movie pairs with the window's flash it shows. The movie's clock starts
    // where the test cannot see, so each pairing of the first flash in the movie is tried, and
    // the one that pairs the most kept: the notes are far enough apart for only one to fit.
    std::vector<int> flashNote;
    for (const int first : seen)
    {
        const double origin = movieFlashes.front() - shownOnGrid (first);
        std::vector<int> pairs;
        for (const double flash : movieFlashes)
            for (const int n : seen)
                if (std::abs (flash - origin - shownOnGrid (n)) < kNoteSpacing / 2 && std::find (pairs.begin(), pairs.end(), n) == pairs.end())
                {
                    pairs.push_back (n);
                    break;
                }
        if (pairs.size() > flashNote.size())
            flashNote = pairs;
    }
    ASSERT_EQ (flashNote.size(), movieFlashes.size()) << "a flash in the movie that the window never showed; " << stats;
    // A flash the movie lacks had every picture of it dropped while the writer or the window
    // was held up by the load, and the stats say so.
    const int lostPicturesSaid = stats.upToFirstOccurrenceOf (" pictures lost", false, false).fromLastOccurrenceOf (" ", false, false).getIntValue();
    const int refusals = stats.fromFirstOccurrenceOf ("Writer refused ", false, false).getIntValue();
    const int stalls = stats.fromFirstOccurrenceOf (" out of order. ", false, false).getIntValue();
    if (const auto vanished = (int) (seen.size() - flashNote.size()); vanished > 0)
    {
        EXPECT_GT (refusals + stalls, 0) << vanished << " flashes missing from the movie with nothing held up; " << stats;
        EXPECT_LE (vanished * (int) (kNoteHeld * kSyncFps - 1), lostPicturesSaid) << stats;
    }
    seen = flashNote;
    const auto& flashes = movieFlashes;
    ASSERT_GE ((int) seen.size(), kNotes / 2) << stats;
    const auto allOnsets = take.onsets();

    // The movie shows each as it happened: the flash in the frame whose moment on the grid came
    // last before the picture showing it was painted (or later, when that picture was dropped),
    // the sound where its block was made.
    std::vector<double> shownAt, onsets, pictureGap, soundGap;
    for (size_t k = 0; k < seen.size(); ++k)
    {
        const int n = seen[k];
        const double shown = shownOnGrid (n);
        const double expected = shown - noteBlockSeconds[n];
        // The note's onset: the one nearest where it should be (cycles the device lost inside a
        // note make more than one).
        double onset = -1.0;
        for (const auto o : allOnsets)
            if (onset < 0.0 || std::abs (flashes[k] - o - expected) < std::abs (flashes[k] - onset - expected))
                onset = o;
        shownAt.push_back (shown);
        onsets.push_back (onset);
        pictureGap.push_back (flashes[k] - shown);
        soundGap.push_back (onset - noteBlockSeconds[n]);
    }
    const double pictureClock = *std::min_element (pictureGap.begin(), pictureGap.end());
    auto sortedSound = soundGap;
    std::sort (sortedSound.begin(), sortedSound.end());
    const double soundClock = sortedSound[sortedSound.size() / 2];

    // The sound keeps the take's drift, or the device's own lateness where the machine held the
    // device up for longer.
    const double soundKept = juce::jmax (kSoundDriftKept, deviceLate);
    // Instrumented code on a loaded machine loses the device hundreds of cycles and holds the
    // window and its pictures up by tens of milliseconds at a time, below what the line counts as
    // a stall: there the millisecond claims below are only told.
    const bool keepsTime = ! Instrumented::kSanitized;
    double worst = 0.0;
    int prompt = 0, lateFlashes = 0, misplacedSounds = 0;
    for (size_t k = 0; k < seen.size(); ++k)
    {
        const int n = seen[k];
        SCOPED_TRACE ("note " + std::to_string (n));
        const auto flash = flashes[k];
        const auto onset = onsets[k];
        const double offset = flash - onset;
        const bool soundOff = std::abs (soundGap[k] - soundClock) > soundKept + 0.002;
        misplacedSounds += soundOff ? 1 : 0;
        if (keepsTime)
            EXPECT_NEAR (soundGap[k], soundClock, soundKept + 0.002) << "the sound is not where its block was made: at " << onset << " s";
        const bool flashOnTime = pictureGap[k] - pictureClock <= 0.001;
        lateFlashes += flashOnTime ? 0 : 1;

        // When the machine let the window and the device keep time, within a frame of each other.
        // A device behind its clock makes the note's block in a catch-up, at a moment before the
        // script asked for it: that is not keeping time either.
        const double pictureLate = canvas.firstWhiteSeconds[n] - shownAt[k];
        const double soundLate = noteBlockSeconds[n] - scripted[n];
        if (flashOnTime && pictureLate <= 0.005 && std::abs (soundLate) <= 0.005 && canvas.firstWhiteSeconds[n] - scripted[n] <= kFrameSeconds)
        {
            ++prompt;
            worst = juce::jmax (worst, std::abs (offset));
            if (keepsTime)
                EXPECT_LE (std::abs (offset), kFrameSeconds + 0.001) << "flash at " << flash << " s, sound at " << onset << " s; picture " << pictureLate * 1000.0 << " ms and sound "
                                                                     << soundLate * 1000.0 << " ms after the script";
        }

        // The sound lasts while the note is held: no hole in the track but those the device made.
        // Where an instrumented build moved a note's sound off its block's moment, the onset found
        // is no sure start to measure from.
        if (lostDuringNote[n] || (! keepsTime && soundOff))
            continue;
        for (double t = onset + 0.01; t < onset + kNoteHeld - 0.02; t += 0.01)
            EXPECT_GT (take.peakBetween (t, t + 0.01), 0.005f) << "silent " << (t - onset) * 1000.0 << " ms in";
    }
    // The notes keep their spacing in the sound as the device made them.
    if (keepsTime)
        EXPECT_NEAR (onsets.back() - onsets.front(), noteBlockSeconds[seen.back()] - noteBlockSeconds[seen.front()], 0.003 + soundKept);
    // The sound reaches past the last note's release.
    EXPECT_GT (take.peakBetween (onsets.back() + kNoteHeld - 0.02, onsets.back() + kNoteHeld), 0.005f);
    EXPECT_GE ((double) take.samples.size() / kSyncRate + take.audioStart, onsets.back() + kNoteHeld + 0.3);

    // Every picture taken is in the movie or counted lost.
    const int pictures = stats.fromFirstOccurrenceOf (" s; ", false, false).getIntValue();
    const int taken = stats.fromFirstOccurrenceOf ("Capture callbacks: ", false, false).getIntValue();
    EXPECT_LE (taken, canvas.paints.load() - paintsBefore) << stats;
    EXPECT_NEAR (pictures + lostPicturesSaid, canvas.paints.load() - paintsBefore, 3) << stats; // the window may paint itself once or twice
    // A flash shows late only when the picture that first showed it was dropped, or taken late by
    // a stall of the window, and the line says so: a stall holds back at most the pictures of its
    // worst gap.
    const double worstGapMs = stats.fromFirstOccurrenceOf ("worst gap ", false, false).getDoubleValue();
    const int heldByStalls = stalls * (int) std::ceil (worstGapMs / (1000.0 * kFrameSeconds));
    if (keepsTime)
        EXPECT_LE (lateFlashes, lostPicturesSaid + heldByStalls) << stats;
    // The slots no new picture reached are the repeats the line gives.
    EXPECT_EQ (stats.fromFirstOccurrenceOf ("Video take stats: ", false, false).getLargeIntValue(), MovieProbe::of (movie).video()->frames) << stats;

    std::printf ("%s: %d flashes late by dropped pictures; worst flash-to-note offset %.1f ms over the %d notes the machine let keep time; %d sounds off their blocks' moments; device lost %lld blocks, merged %d notes and ran up to %.1f ms late; %s\n", busy ? "busy" : "quiet", lateFlashes, worst * 1000.0, prompt, misplacedSounds, (long long) lostBlocks, mergedNotes, deviceLate * 1000.0, stats.toRawUTF8());
}

INSTANTIATE_TEST_SUITE_P (QuietAndBusy, VideoTakeSyncTest, ::testing::Values (false, true), [] (const auto& instance)
                          { return instance.param ? "Busy" : "Quiet"; });
