/*
 * Drives the mixing stage without a processor and checks when and where the application's own
 * sound arrives. Each block carries either silence or a single impulse at a known sample, so the
 * place where the impulse turns up in the mix, the record tracks and the output shows both routing
 * and delay. With no captured source it must come through in the same block; with the desktop
 * source enabled, silent blocks follow until it appears. The stage carries delayed sound from one
 * block to the next, so a delay can be measured only over consecutive blocks of one rig.
 */
#include "engine/MixingStage.h"

#include "engine/audio/AudioTap.h"
#include "engine/audio/DesktopAudioSource.h"
#include "engine/audio/InputMeterTap.h"
#include "engine/audio/Metronome.h"
#include "engine/audio/PermissionRequest.h"
#include "engine/audio/SourceMixer.h"
#include "engine/recording/RecordRing.h"
#include "engine/recording/RecordTrackRouting.h"
#include "engine/recording/Recorder.h"
#include "engine/recording/VideoTakeAudio.h"
#include "engine/settings/Settings.h"

#include <gtest/gtest.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kMixBlock = 256;
constexpr int kImpulseAt = 10;
constexpr float kImpulse = 0.75f; // below the limiters' ceiling: they leave it as it is

/** The stage and everything it is wired to, without a processor. */
struct Rig
{
    SourceMixer mixer;
    PlaySettings play;
    Metronome metronome;
    InputMeterTap inputTap { mixer, SourceMixer::kInputSource };
    PermissionRequest permission;
    DesktopAudioSource desktop { mixer, permission, juce::AudioProcessor::wrapperType_Standalone };
    AudioTap tap;
    RecordTrackRouting routing;
    RecordRing ring;
    Recorder recorder { ring };
    VideoTakeAudio video;
    // Built from the members above, so it has to be declared after them; it is then also destroyed
    // before them.
    MixingStage stage { { mixer, play, metronome, inputTap, desktop, tap, routing, ring, recorder, video } };

    juce::AudioBuffer<float> output { 2, kMixBlock }, input { 2, kMixBlock }, clicks { 2, kMixBlock };

    Rig()
    {
        mixer.prepare (kRate, kMixBlock);
        stage.prepare (kRate, kMixBlock);
        // A new JUCE buffer holds undefined samples. These two stay silent from here on, so the
        // impulse in the output buffer is the only sound fed in.
        input.clear();
        clicks.clear();
    }

    /** One block whose own sound is an impulse at kImpulseAt (or silence). */
    void block (bool impulse)
    {
        output.clear();
        if (impulse)
            for (int c = 0; c < 2; ++c)
                output.setSample (c, kImpulseAt, kImpulse);

        stage.process (output, input, false, clicks, kMixBlock, kMixBlock);
    }

    float mixAt (int sample) const { return stage.mixBus.getSample (0, sample); }
};
} // namespace

TEST (MixingStage, WithoutACapturedSourceTheOwnSoundGoesUndelayedIntoTheMixAndItsTracks)
{
    Rig rig;
    // Bit 1 of the mask is T2. The record buffer holds two channels per track, so T1 is channels 0
    // and 1, and T2 is channels 2 and 3.
    rig.mixer.controls (SourceMixer::kAppSource).trackMask = 0b0010; // T2 only

    rig.block (true);
    EXPECT_EQ (rig.stage.appSourceDelay(), 0);
    EXPECT_FLOAT_EQ (rig.mixAt (kImpulseAt), kImpulse);
    EXPECT_FLOAT_EQ (rig.stage.recordTracksBuffer.getSample (2, kImpulseAt), kImpulse) << "T2 left";
    EXPECT_FLOAT_EQ (rig.stage.recordTracksBuffer.getSample (3, kImpulseAt), kImpulse) << "T2 right";
    EXPECT_FLOAT_EQ (rig.stage.recordTracksBuffer.getMagnitude (0, 0, kMixBlock), 0.0f) << "T1 is not routed";
    EXPECT_FLOAT_EQ (rig.output.getSample (0, kImpulseAt), kImpulse) << "the output keeps its sound and gets no clicks";
}

TEST (MixingStage, ACapturedSourceDelaysTheOwnSoundByABlockAndTheCaptureOffset)
{
    struct Case
    {
        int captureSyncMs;
        int delay;
    };

    // At 48 kHz 10 ms are 480 samples, which makes the second delay 256 + 480 = 736.
    for (const auto c : { Case { 0, kMixBlock }, Case { 10, kMixBlock + 480 } })
    {
        SCOPED_TRACE (c.captureSyncMs);
        Rig rig;
        rig.play.captureSyncMs = c.captureSyncMs;
        rig.mixer.controls (SourceMixer::kDesktopSource).enabled = true;
        ASSERT_EQ (rig.stage.appSourceDelay(), c.delay);

        // The delay is at least one whole block, so nothing of the impulse may show in the block
        // that brings it.
        rig.block (true);
        EXPECT_FLOAT_EQ (rig.stage.mixBus.getMagnitude (0, 0, kMixBlock), 0.0f) << "nothing yet";

        int found = -1;
        // Block 0 was the impulse's own. For a delay of 736 the impulse is due at 10 + 736 = 746,
        // which is sample 234 of block 2; the limit of 736 / 256 + 1 = 3 blocks leaves one to
        // spare.
        for (int b = 1; b <= c.delay / kMixBlock + 1 && found < 0; ++b)
        {
            rig.block (false);
            for (int i = 0; i < kMixBlock; ++i)
                if (rig.mixAt (i) > 0.5f * kImpulse)
                    found = b * kMixBlock + i;
        }

        EXPECT_EQ (found, kImpulseAt + c.delay);
    }
}
