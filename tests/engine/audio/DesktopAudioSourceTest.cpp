/*
 * Tests how the desktop source joins a platform capture to the mixer's desktop slot. The fixture
 * hands the source a factory that makes a fake capture; switching on makes and starts it, blocks
 * played through it land in the slot, and errors return through the callback given to start(). The
 * tests then read the source's flags, the slot's switch, the log and the permission request. One
 * test runs the platform's own capture instead, and others build a source for a plug-in host,
 * where no capture is made.
 */
#include "engine/audio/DesktopAudioSource.h"
#include "engine/audio/PermissionRequest.h"
#include "engine/audio/SourceMixer.h"

#include "support/CapturedLog.h"
#include "support/SourceMixerProbe.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
/** A platform capture that starts or refuses as told and plays blocks when a test asks. */
class FakeCapture final : public DesktopAudioCapture
{
public:
    // Counts each call, even one that finds the capture running. The callbacks are kept only on
    // success; a refusal reports its cause through newError before it returns false, so the source
    // hears the cause first and the refusal second.
    bool start (AudioCallback newAudio, FormatCallback, ErrorCallback newError) override
    {
        ++starts;
        if (running)
            return true;

        if (startError.isNotEmpty())
        {
            newError (startError);
            return false;
        }

        audio = std::move (newAudio);
        error = std::move (newError);
        running = true;
        return true;
    }

    // Drops the callbacks as well, so that a block or a failure played after a stop reaches
    // nobody.
    void stop() override
    {
        running = false;
        audio = nullptr;
        error = nullptr;
    }

    bool isRunning() const override { return running; }

    /** One IO cycle of two planar channels, on a thread of the capture's own. */
    void playOnCaptureThread (const std::vector<float>& left, const std::vector<float>& right)
    {
        // Joined before returning, because the lambda holds the vectors by reference and the tests
        // read the slot right afterwards. The left channel's size sets the block length, so right
        // needs at least as many samples.
        std::thread io ([&]
                        {
            const float* channels[] { left.data(), right.data() };
            if (audio)
                audio (channels, 2, (int) left.size(), 48000.0); });
        io.join();
    }

    void failLater (const juce::String& message)
    {
        if (error)
            error (message);
    }

    // Anything but an empty text makes start() refuse with it.
    juce::String startError;
    int starts = 0;

private:
    AudioCallback audio;
    ErrorCallback error;
    bool running = false;
};

struct DesktopFixture
{
    // The lambda captures the fixture itself and runs only when the source asks for a capture, not
    // while the fixture is being built.
    explicit DesktopFixture (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Standalone)
        : source (mixer, permissions, wrapper, [this]
                  { return makeCapture(); })
    {
        mixer.prepare (48000.0, 256);
    }

    // The source owns the capture; fake is a plain pointer into it, usable only as long as the
    // source keeps that object. startError is copied here, so a test has to set it before the
    // first switch-on.
    std::unique_ptr<DesktopAudioCapture> makeCapture()
    {
        ++created;
        auto capture = std::make_unique<FakeCapture>();
        capture->startError = startError;
        fake = capture.get();
        return capture;
    }

    bool slotEnabled() const { return mixer.controls (SourceMixer::kDesktopSource).enabled.load(); }

    // The order of declaration matters: the source refers to the mixer and permissions, and its
    // factory writes fake and created, so all of them come before it and are destroyed after it.
    SourceMixer mixer;
    PermissionRequest permissions;
    juce::String startError;
    FakeCapture* fake = nullptr;
    int created = 0;
    DesktopAudioSource source;
    CapturedLog log;
};

// Checked for absence when a real backend fails and for presence in a plug-in host, which tells
// the two kinds of failure apart.
const juce::String kUnavailableLine = "Desktop capture unavailable (not Standalone, or the OS backend reports unsupported).";
} // namespace

TEST (DesktopAudioSource, CaptureFeedsSlotOneUntilSwitchedOff)
{
    DesktopFixture f;
    f.source.setEnabled (true);

    ASSERT_NE (f.fake, nullptr);
    EXPECT_TRUE (f.fake->isRunning());
    EXPECT_TRUE (f.source.desktopRunning.load());
    EXPECT_FALSE (f.source.desktopFailed.load());
    EXPECT_TRUE (f.slotEnabled());

    const std::vector<float> left { 1.0f, 2.0f, 3.0f }, right { -1.0f, -2.0f, -3.0f };
    f.fake->playOnCaptureThread (left, right);
    auto& slot = SourceMixerProbe::slot (f.mixer, SourceMixer::kDesktopSource);
    std::vector<float> outLeft (3), outRight (3);
    // Asks for up to 10 samples and gets the 3 that were pushed. Peeking leaves them in the slot,
    // so fill() still gives 3 further down.
    ASSERT_EQ (slot.peek (outLeft.data(), outRight.data(), 10), 3);
    EXPECT_EQ (outLeft, left);
    EXPECT_EQ (outRight, right);
    EXPECT_EQ (slot.sampleRate.load(), 48000.0);

    // A second switch-on reuses the running capture.
    f.source.setEnabled (true);
    EXPECT_EQ (f.created, 1);
    EXPECT_EQ (slot.fill(), 3);

    f.source.setEnabled (false);
    EXPECT_FALSE (f.fake->isRunning());
    EXPECT_FALSE (f.source.desktopRunning.load());
    EXPECT_FALSE (f.slotEnabled());
    EXPECT_TRUE (f.log.lines().isEmpty());
}

TEST (DesktopAudioSource, StopKeepsTheSlotSwitchSoStartResumesTheSameCapture)
{
    DesktopFixture f;
    CaptureSource& source = f.source;
    source.start();
    ASSERT_TRUE (source.isRunning());
    EXPECT_EQ (source.slot(), SourceMixer::kDesktopSource);

    source.stop();
    EXPECT_FALSE (source.isRunning());
    EXPECT_FALSE (f.fake->isRunning());
    EXPECT_TRUE (f.slotEnabled()) << "a device restart starts it again";

    // The same object starts again: created stays at 1 while starts goes from 1 to 2.
    source.start();
    EXPECT_TRUE (f.fake->isRunning());
    EXPECT_EQ (f.created, 1);
    EXPECT_EQ (f.fake->starts, 2);
}

TEST (DesktopAudioSource, RefusedStartLeavesTheSourceOffAndAsksForPermission)
{
    DesktopFixture f;
    f.startError = "Could not create the audio tap.";
    f.source.setEnabled (true);

    EXPECT_TRUE (f.source.desktopFailed.load());
    EXPECT_FALSE (f.source.desktopRunning.load());
    EXPECT_FALSE (f.slotEnabled());
    // The first line carries the text from the error callback, the second follows from start()
    // returning false. The whole list is compared, so an extra line or another order fails.
    EXPECT_EQ (f.log.lines(), juce::StringArray ({ "Desktop capture failed: Could not create the audio tap.", "Desktop capture: start() refused (permission denied, or no"
                                                                                                              " capturable output device)." }));
    EXPECT_EQ (f.permissions.take(), Permission::desktopAudio);
}

TEST (DesktopAudioSource, ALaterFailureTurnsTheSourceOffWithItsCauseAndItCanStartAgain)
{
    DesktopFixture f;
    f.source.setEnabled (true);
    // The start had succeeded, so this error arrives through the callback the fake kept, not as a
    // refused start.
    f.fake->failLater ("The capture device went away.");

    EXPECT_TRUE (f.source.desktopFailed.load());
    EXPECT_FALSE (f.slotEnabled());
    EXPECT_FALSE (f.source.isRunning());
    EXPECT_TRUE (f.log.contains ("Desktop capture failed: The capture device went away."));
    const auto taken = f.permissions.takeWithReason();
    EXPECT_EQ (taken.permission, Permission::desktopAudio);
    EXPECT_EQ (taken.reason, "The capture device went away.");

    // startError is still empty, so this start succeeds, and the failure flag from before has to
    // clear.
    f.source.setEnabled (true);
    EXPECT_TRUE (f.slotEnabled());
    EXPECT_TRUE (f.source.isRunning());
    EXPECT_FALSE (f.source.desktopFailed.load());
}

TEST (DesktopAudioSource, FailsWithoutASoundServerAndIsUnavailableOutsideTheStandalone)
{
    // This platform's own capture, with no sound server to record from.
    ::setenv ("PULSE_SERVER", "unix:/nonexistent/tonarium-no-server", 1);
    SourceMixer mixer;
    PermissionRequest permissions;
    CapturedLog log;
    // Without a factory argument the source makes the platform's own capture. PULSE_SERVER has to
    // be set while setEnabled() runs, and since it holds for the whole process it is removed
    // straight afterwards.
    DesktopAudioSource platform (mixer, permissions, juce::AudioProcessor::wrapperType_Standalone);
    platform.setEnabled (true);
    ::unsetenv ("PULSE_SERVER");

    EXPECT_TRUE (platform.desktopFailed.load());
    EXPECT_FALSE (platform.desktopRunning.load());
    // A capture was made and then failed to start, unlike the hosted case below, where the factory
    // is not even called.
    EXPECT_NE (platform.desktopCapture, nullptr);
    ASSERT_FALSE (log.lines().isEmpty());
    EXPECT_TRUE (log.lines()[0].startsWith ("Desktop audio: No PulseAudio or PipeWire sound server runs (")) << log.lines()[0];
    EXPECT_FALSE (log.contains (kUnavailableLine));
    EXPECT_EQ (permissions.pending(), Permission::desktopAudio);

    DesktopFixture hosted { juce::AudioProcessor::wrapperType_VST3 };
    hosted.source.setEnabled (true);
    EXPECT_EQ (hosted.created, 0);
    EXPECT_TRUE (hosted.source.desktopFailed.load());
    EXPECT_TRUE (hosted.log.contains (kUnavailableLine));
}

TEST (DesktopAudioSource, SwitchingOffWhatWasNeverCreatedOnlyDisablesTheSlot)
{
    DesktopFixture f;
    // Set by hand, so the switch has something to turn off; otherwise a slot that was off from the
    // beginning would pass too.
    f.mixer.controls (SourceMixer::kDesktopSource).enabled = true;
    f.source.setEnabled (false);

    EXPECT_FALSE (f.slotEnabled());
    EXPECT_EQ (f.created, 0);
    EXPECT_FALSE (f.source.desktopFailed.load());
    EXPECT_TRUE (f.log.lines().isEmpty());
}

TEST (DesktopAudioSource, FirstPermissionReportWinsUntilTaken)
{
    // The microphone was refused first; the desktop's refusal must not replace that prompt.
    DesktopFixture f;
    f.permissions.report (Permission::microphone);
    f.startError = "Could not start the capture callback.";
    f.source.setEnabled (true);

    EXPECT_EQ (f.permissions.take(), Permission::microphone);
    // The desktop's refusal was dropped, not queued behind the microphone's, so nothing is left
    // after one take().
    EXPECT_EQ (f.permissions.pending(), Permission::none);

    f.source.setEnabled (true); // refused again, now reported
    EXPECT_EQ (f.permissions.take(), Permission::desktopAudio);
}

TEST (DesktopAudioSource, IsAvailableOnlyInTheStandaloneWithACaptureToMake)
{
    EXPECT_TRUE (DesktopFixture().source.available());
    EXPECT_FALSE (DesktopFixture (juce::AudioProcessor::wrapperType_VST3).source.available());

    SourceMixer mixer;
    PermissionRequest permissions;
    EXPECT_TRUE (DesktopAudioSource (mixer, permissions, juce::AudioProcessor::wrapperType_Standalone).available()) << "this platform's own capture";
    // A null factory leaves no capture to make, so even the Standalone reports the source as
    // unavailable.
    EXPECT_FALSE (DesktopAudioSource (mixer, permissions, juce::AudioProcessor::wrapperType_Standalone, nullptr).available());
}
