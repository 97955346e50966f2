#include "PreparedProcessor.h"

using SourcesServiceTest = PreparedProcessor;

TEST_F (SourcesServiceTest, SlotLevelsSetThroughTheServiceAreWhatTheMixerReads)
{
    auto& sources = processor->sources();
    const auto& mixer = ProcessorProbe::mixer (*processor);

    float gain = 0.25f;
    int mask = 1;
    for (const auto& saved : SourceSlots::kSaved)
    {
        SCOPED_TRACE (saved.slot);
        sources.setSlotGain (saved.slot, gain);
        sources.setSlotTracks (saved.slot, mask);
        EXPECT_FLOAT_EQ (mixer.controls (saved.slot).gain.load(), gain);
        EXPECT_EQ (mixer.controls (saved.slot).trackMask.load(), mask);
        EXPECT_FLOAT_EQ (sources.slotLevels (saved.slot).gain, gain);
        EXPECT_EQ (sources.slotLevels (saved.slot).trackMask, mask);
        gain += 0.5f;
        mask <<= 1;
    }

    // Each slot kept its own values: no slot wrote over another.
    EXPECT_FLOAT_EQ (sources.slotLevels (SourceSlots::kApp).gain, 0.25f);
    EXPECT_EQ (sources.slotLevels (SourceSlots::kInput).trackMask, 4);

    for (const bool on : { false, true })
    {
        sources.setAppSoundEnabled (on);
        EXPECT_EQ (mixer.controls (SourceSlots::kApp).enabled.load(), on);
        EXPECT_EQ (sources.slotLevels (SourceSlots::kApp).enabled, on);
    }
    EXPECT_FALSE (sources.slotLevels (SourceSlots::kDesktop).enabled) << "only the app's slot was switched";
}

TEST_F (SourcesServiceTest, CaptureHealthCountsTheDropsOfItsOwnSlot)
{
    constexpr int kSlot = 3; // fed by nobody but this test
    auto& mixer = ProcessorProbe::mixer (*processor);
    const int tooMany = SourceMixer::capacityFor (kRate) + 100;
    std::vector<float> left ((size_t) tooMany), right ((size_t) tooMany);
    const float* channels[] { left.data(), right.data() };

    EXPECT_EQ (processor->sources().captureHealth (kSlot).pushDrops, 0);
    mixer.pushSource (kSlot, channels, 2, tooMany, kRate);

    EXPECT_EQ (processor->sources().captureHealth (kSlot).pushDrops, 1);
    EXPECT_EQ (processor->sources().captureHealth (kSlot + 1).pushDrops, 0);
}

TEST_F (SourcesServiceTest, TheInputNoticeIsTakenOnce)
{
    auto& input = ProcessorProbe::audioInput (*processor);
    auto& sources = processor->sources();
    EXPECT_TRUE (sources.takeInputNotice().isEmpty());

    input.inputFallbackNotice = "Audio input: the saved device is missing";
    input.inputFallbackPending = true;
    EXPECT_EQ (sources.takeInputNotice(), "Audio input: the saved device is missing");
    EXPECT_TRUE (sources.takeInputNotice().isEmpty()) << "shown once";

    input.inputFallbackNotice = {};
    input.inputFallbackPending = true;
    EXPECT_TRUE (sources.takeInputNotice().isEmpty()) << "nothing to say";
    EXPECT_FALSE (input.inputFallbackPending.load()) << "and still taken";
}
