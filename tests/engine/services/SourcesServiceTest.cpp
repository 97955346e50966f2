#include "PreparedProcessor.h"

using SourcesServiceTest = PreparedProcessor;

TEST_F (SourcesServiceTest, TheAppSoundSwitchIsTheMixersAndOnlyItsSlots)
{
    auto& sources = processor->sources();
    auto& mixer = ProcessorProbe::mixer (*processor);

    for (const bool on : { false, true, false })
    {
        SCOPED_TRACE (on);
        sources.setAppSoundEnabled (on);
        EXPECT_EQ (mixer.controls (SourceSlots::kApp).enabled.load(), on);
        EXPECT_EQ (sources.slotEnabled (SourceSlots::kApp), on);
    }

    // The other slots read as the mixer holds them, whatever the app's switch does.
    mixer.controls (SourceSlots::kDesktop).enabled = true;
    sources.setAppSoundEnabled (true);
    EXPECT_TRUE (sources.slotEnabled (SourceSlots::kDesktop));
    EXPECT_FALSE (sources.slotEnabled (SourceSlots::kInput));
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
