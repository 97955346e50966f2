// Desktop audio against a real sound server: a private PulseAudio daemon with a null output whose
// monitor the capture records. The daemon must start, as root too (it warns, then runs): a test
// that cannot start it fails.
#include "engine/audio/DesktopAudioSource.h"
#include "engine/audio/PermissionRequest.h"
#include "engine/audio/SourceMixer.h"
#include "platform/AudioThreadPriority.h"
#include "platform/PulseDesktopCapture.h"

#include "support/CapturedLog.h"
#include "support/PrivateSoundServer.h"
#include "support/SourceMixerProbe.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"
#include "support/ThreadScheduling.h"

#include <gtest/gtest.h>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>

namespace
{
constexpr double kServerRate = PrivateSoundServer::kRate;
constexpr double kServerToneHz = 1000.0;
// The tone's peak level, a gain of about 0.251.
constexpr double kServerToneDb = -12.0;

juce::File writeTone (const juce::File& folder, double seconds)
{
    const auto file = folder.getChildFile ("tone.wav");
    const int frames = (int) (seconds * kServerRate);
    juce::AudioBuffer<float> tone (2, frames);
    const auto amplitude = (float) juce::Decibels::decibelsToGain (kServerToneDb);
    for (int i = 0; i < frames; ++i)
    {
        const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * kServerToneHz * i / kServerRate);
        tone.setSample (0, i, v);
        tone.setSample (1, i, v);
    }
    juce::WavAudioFormat wav;
    // The writer takes over the stream and completes the file when it is destroyed on return, so
    // the caller gets a finished WAV file to play.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), kServerRate, 2, 24, {}, 0));
    EXPECT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (tone, 0, frames);
    return file;
}

/** Drains slot 1 as the audio thread would, keeping what it read. */
struct SlotReader
{
    explicit SlotReader (SourceMixer& m)
        : mixer (m)
    {
    }

    void drain()
    {
        auto& slot = SourceMixerProbe::slot (mixer, SourceMixer::kDesktopSource);
        const int n = slot.fill();
        if (n <= 0)
            return;
        std::vector<float> l ((size_t) n), r ((size_t) n);
        // peek copies without removing anything, so consume then drops the same number of frames.
        // Only the frames peek delivered are kept, not the whole buffers.
        const int got = slot.peek (l.data(), r.data(), n);
        slot.consume (got);
        left.insert (left.end(), l.begin(), l.begin() + got);
        right.insert (right.end(), r.begin(), r.begin() + got);
    }

    /** Frames read since the first that is not silent. */
    int soundingFrames() const
    {
        // Silence before the onset is skipped, but quiet samples after it still count, as every
        // sine crosses zero. With 1000 frames read and the first loud one at index 200, the result
        // is 800.
        for (size_t i = 0; i < left.size(); ++i)
            if (std::abs (left[i]) > 0.01f)
                return (int) (left.size() - i);
        return 0;
    }

    SourceMixer& mixer;
    std::vector<float> left, right;
};

struct ServerFixture
{
    ServerFixture()
    {
        // Prepared at the server's rate, so that kServerRate frames read from the slot stand for
        // one second of the tone.
        mixer.prepare (kServerRate, 256);
    }

    SourceMixer mixer;
    PermissionRequest permissions;
    CapturedLog log;
    PrivateSoundServer server;
};
} // namespace

TEST (DesktopAudioServer, AToneIntoTheDefaultOutputArrivesInSlotOne)
{
    ServerFixture f;
    ASSERT_TRUE (f.server.started) << "the private sound server did not start:\n"
                                   << f.server.log();

    DesktopAudioSource source (f.mixer, f.permissions, juce::AudioProcessor::wrapperType_Standalone);
    source.setEnabled (true);
    ASSERT_TRUE (source.isRunning()) << f.log.lines().joinIntoString ("\n");
    EXPECT_FALSE (source.desktopFailed.load());
    // Played once the capture runs, so the onset is recorded too. Four seconds leave a wide margin
    // over the one second the wait below asks for.
    ASSERT_TRUE (f.server.play (writeTone (f.server.folder, 4.0)));

    SlotReader reader (f.mixer);
    // Each poll empties the slot, so it does not fill up during the wait.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        reader.drain();
                                        return reader.soundingFrames() >= (int) kServerRate; },
                                    10000));
    source.setEnabled (false);

    // A window in the middle of the sound, away from its onset.
    const auto start = reader.left.size() - (size_t) reader.soundingFrames() + (size_t) (kServerRate / 4);
    // At least one second of sound has been read, so the window from 0.25 s to 0.75 s after the
    // onset lies inside the recording, and the loop can look back at i - 1.
    const auto length = (size_t) (kServerRate / 2);
    int rising = 0;
    double power = 0.0;
    for (size_t i = start; i < start + length; ++i)
    {
        // Counts steps from negative to non-negative, one for each cycle: a 1000 Hz tone gives
        // about 500 in this half second.
        rising += reader.left[i - 1] < 0.0f && reader.left[i] >= 0.0f ? 1 : 0;
        power += (double) reader.left[i] * reader.left[i];
        EXPECT_FLOAT_EQ (reader.left[i], reader.right[i]);
    }
    // 500 crossings over 0.5 s give 1000 Hz. One crossing more or less at the window's edges moves
    // the result by 2 Hz, which the tolerance of 4 Hz allows for.
    const auto frequency = rising / (length / kServerRate);
    const auto rmsDb = juce::Decibels::gainToDecibels (std::sqrt (power / (double) length));
    EXPECT_NEAR (frequency, kServerToneHz, 4.0);
    // The expected level is -12 - 3.01, about -15.01 dB.
    EXPECT_NEAR (rmsDb, kServerToneDb - 10.0 * std::log10 (2.0), 0.5) << "a sine's RMS lies 3.01 dB under its peak";
}

TEST (DesktopAudioServer, NoCallbackAfterStopWhileAudioFlows)
{
    ServerFixture f;
    ASSERT_TRUE (f.server.started) << f.server.log();
    ASSERT_TRUE (f.server.play (writeTone (f.server.folder, 4.0)));

    PulseDesktopCapture capture;
    // Atomic because the callback runs on the capture's own thread while the test thread polls the
    // count.
    std::atomic<int> calls { 0 };
    double formatRate = 0.0;
    ASSERT_TRUE (capture.start ([&calls] (const float* const*, int, int, double)
                                { ++calls; },
                                [&formatRate] (double rate, int)
                                { formatRate = rate; },
                                [] (const juce::String&) {}));
    // The rate is read as soon as start() returns, so the format callback has to have run by then.
    EXPECT_EQ (formatRate, kServerRate);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return calls.load() > 20; },
                                    10000));
    capture.stop();
    // Taken after stop() has returned: from here on not one more callback may arrive, and the
    // sleep gives a late one time to show itself.
    const auto atStop = calls.load();
    juce::Thread::sleep (300);
    EXPECT_EQ (calls.load(), atStop);
    EXPECT_FALSE (capture.isRunning());
}

// The capture's own thread, which a loaded machine would hold back past the source's cushion,
// runs real-time from its first delivery, where the system lets it.
TEST (DesktopAudioServer, TheCaptureThreadRunsRealTime)
{
    if (! ThreadScheduling::realTimeGranted())
        GTEST_SKIP() << "this system grants no real-time scheduling";

    ServerFixture f;
    ASSERT_TRUE (f.server.started) << f.server.log();
    ASSERT_TRUE (f.server.play (writeTone (f.server.folder, 4.0)));

    PulseDesktopCapture capture;
    // -1 is neither a scheduling policy nor a real-time priority, so values that were not filled
    // in cannot pass the checks.
    std::atomic<int> calls { 0 }, policy { -1 }, priority { -1 };
    ASSERT_TRUE (capture.start ([&] (const float* const*, int, int, double)
                                {
                                    // Asked inside the callback, because the answer describes
                                    // whichever thread is calling.
                                    const auto now = ThreadScheduling::ofThisThread();
                                    policy = now.policy;
                                    priority = now.priority;
                                    // Counted last, so once the wait sees a call, the policy and
                                    // priority of that call are already stored.
                                    ++calls; },
                                {},
                                [] (const juce::String&) {}));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return calls.load() > 2; },
                                    10000));
    capture.stop();
    EXPECT_EQ (policy.load(), SCHED_FIFO);
    EXPECT_EQ (priority.load(), AudioThreadPriority::kPriority);
}

TEST (DesktopAudioServer, ASecondStartKeepsTheFirstCallbacks)
{
    ServerFixture f;
    ASSERT_TRUE (f.server.started) << f.server.log();
    ASSERT_TRUE (f.server.play (writeTone (f.server.folder, 4.0)));

    PulseDesktopCapture capture;
    std::atomic<int> first { 0 }, second { 0 };
    ASSERT_TRUE (capture.start ([&first] (const float* const*, int, int, double)
                                { ++first; },
                                {},
                                {}));
    // Starting a running capture reports success but leaves the callbacks as they are, so second
    // has to stay at zero.
    EXPECT_TRUE (capture.start ([&second] (const float* const*, int, int, double)
                                { ++second; },
                                {},
                                {}));
    // The first callback must still be counting after the second start, which shows that it was
    // not replaced.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return first.load() > 20; },
                                    10000));
    capture.stop();
    EXPECT_EQ (second.load(), 0);
}

TEST (DesktopAudioServer, AKilledServerGivesOneErrorAndAFailedSourceWithoutHanging)
{
    ServerFixture f;
    ASSERT_TRUE (f.server.started) << f.server.log();

    DesktopAudioSource source (f.mixer, f.permissions, juce::AudioProcessor::wrapperType_Standalone);
    source.setEnabled (true);
    ASSERT_TRUE (source.isRunning());

    f.server.kill();
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return source.desktopFailed.load(); },
                                    10000));
    // The condition is never true, so this pumps messages for the full 300 ms; its result does not
    // matter.
    pumpMessagesUntil ([]
                       { return false; },
                       300); // a second report would have arrived by now

    const auto failures = f.log.lines().joinIntoString ("\n");
    // Counts whole lines that match exactly, so other messages in the log do not disturb the
    // result.
    int reports = 0;
    for (const auto& line : f.log.lines())
        reports += line == "Desktop capture failed: The sound server went away; desktop audio stopped." ? 1 : 0;
    EXPECT_EQ (reports, 1) << failures;
    const auto taken = f.permissions.takeWithReason();
    EXPECT_EQ (taken.permission, Permission::desktopAudio);
    EXPECT_EQ (taken.reason, "The sound server went away; desktop audio stopped.");
    EXPECT_FALSE (f.mixer.controls (SourceMixer::kDesktopSource).enabled.load()) << "a lost server turns the source off";
    EXPECT_FALSE (source.isRunning());

    // The server back, the source switches on again.
    ASSERT_TRUE (f.server.start()) << f.server.log();
    // A start that hangs on the lost connection would show in this time. The counter is unsigned,
    // so the difference stays right even if it wraps in between.
    const auto before = juce::Time::getMillisecondCounter();
    source.setEnabled (true);
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 5000u);
    EXPECT_TRUE (source.isRunning());
    // A successful start clears the failure left by the killed server.
    EXPECT_FALSE (source.desktopFailed.load());
    EXPECT_TRUE (f.mixer.controls (SourceMixer::kDesktopSource).enabled.load());
    source.setEnabled (false);
}

TEST (DesktopAudioServer, OurOwnStreamOnTheOutputIsLoggedOnceAtStart)
{
    ServerFixture f;
    ASSERT_TRUE (f.server.started) << f.server.log();

    // Counts over the whole log, so each later expectation includes the lines of the starts before
    // it.
    const auto ownLines = [&f]
    {
        int n = 0;
        for (const auto& line : f.log.lines())
            n += line == "Desktop audio: this application plays through tonarium_test, so its own sound is captured too." ? 1 : 0;
        return n;
    };

    // Another process playing is no reason to say so.
    ASSERT_TRUE (f.server.play (writeTone (f.server.folder, 4.0)));
    PulseDesktopCapture capture;
    ASSERT_TRUE (capture.start ([] (const float* const*, int, int, double) {}, {}, {}));
    capture.stop();
    EXPECT_EQ (ownLines(), 0);

    // A playback stream of this process on the default output, as our own sound would be.
    const pa_sample_spec format { PA_SAMPLE_FLOAT32LE, (uint32_t) kServerRate, 2 };
    int error = 0;
    // The first null leaves the choice of server to the library, the second asks for the default
    // output, which is the one the capture records.
    auto* own = pa_simple_new (nullptr, "Tonarium test", PA_STREAM_PLAYBACK, nullptr, "own output", &format, nullptr, nullptr, &error);
    ASSERT_NE (own, nullptr) << pa_strerror (error);
    std::vector<float> silence (4800 * 2, 0.0f);
    // The length is in bytes: 4800 stereo frames are 9600 floats of 4 bytes, 38400 in all. Silence
    // is enough, because the check is about the stream being there and not its sound.
    ASSERT_EQ (pa_simple_write (own, silence.data(), silence.size() * sizeof (float), &error), 0);

    // Started anew after the stop above, so the streams are looked up again. The process's own
    // stream has to stay open until this has happened, which is why it is freed at the very end.
    ASSERT_TRUE (capture.start ([] (const float* const*, int, int, double) {}, {}, {}));
    EXPECT_EQ (ownLines(), 1);
    EXPECT_TRUE (capture.start ([] (const float* const*, int, int, double) {}, {}, {})) << "already running: nothing is looked up again";
    EXPECT_EQ (ownLines(), 1);
    capture.stop();
    pa_simple_free (own);
}
