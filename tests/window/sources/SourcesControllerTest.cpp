#include "window/sources/SourcesController.h"
#include "../EditorTestSupport.h"
#include "engine/PluginProcessor.h"
#include "support/CapturedLog.h"
#include "support/ProcessorProbe.h"
#include "support/TestWait.h"
#include "window/takes/RecordOverlay.h"

#include <memory>

namespace
{
/** A processor's devices outside the standalone shell (no device manager), the stuck-note
    report shown in an overlay of the test's own and the hooks counted. */
class SourcesControllerTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        processor = std::make_unique<AudioPluginAudioProcessor>();
        SourcesController::Hooks hooks;
        hooks.sourcesChanged = [this]
        { ++sourceChanges; };
        hooks.clearHeldMusic = [this]
        { ++clears; };
        sources = std::make_unique<SourcesController> (*processor, overlay, false, std::move (hooks));
    }

    void TearDown() override
    {
        sources.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    RecordOverlay overlay { false };
    int sourceChanges = 0, clears = 0;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<SourcesController> sources;
};
} // namespace

TEST_F (SourcesControllerTest, AGapStartsEveryDeviceStepAfresh)
{
    sources->syncMidiInputsWhenDue (42.0);
    ASSERT_DOUBLE_EQ (sources->unitsSinceMidiSync(), 42.0);
    sources->midiInputs().knownMidiInputs.add ("in:1");
    sources->deviceWatchdog().deviceReopenAttempts = 2;
    sources->audioOutputPin().outputOpenAttempts = 5;

    sources->recoverFromGap();
    EXPECT_TRUE (sources->midiInputs().knownMidiInputs.isEmpty());
    EXPECT_EQ (sources->deviceWatchdog().deviceReopenAttempts, 0);
    EXPECT_EQ (sources->audioOutputPin().outputOpenAttempts, 0);
    EXPECT_DOUBLE_EQ (sources->unitsSinceMidiSync(), 0.0) << "the next sync waits a full period";
}

TEST_F (SourcesControllerTest, TheStuckNoteReportCountsWhatTheAudioThreadReleased)
{
    struct Case
    {
        int released;
        const char* toast;
    };
    const Case cases[] = { { 0, "No stuck notes" }, { 1, "Released 1 stuck note" }, { 3, "Released 3 stuck notes" } };

    CapturedLog log;
    for (const auto& c : cases)
    {
        ProcessorProbe::notesReleased (*processor) = 10;
        ProcessorProbe::panicRequest (*processor) = false;
        processor->midiFile().requests().flushRequest = false;
        sources->resetStuckNotes();
        EXPECT_TRUE (ProcessorProbe::panicRequest (*processor).load());
        EXPECT_TRUE (processor->midiFile().transport().flushRequest.load());
        ProcessorProbe::notesReleased (*processor) = 10 + c.released; // as the audio callback serves the request
        ASSERT_TRUE (pumpUntil ([&]
                                { return overlay.toast.message == c.toast; }))
            << c.released;
        EXPECT_TRUE (log.contains ("Panic: released " + juce::String (c.released) + " note(s)"));
    }
    EXPECT_EQ (clears, 3) << "no held chord stays on screen";

    sources->resetStuckNotes();
    sources.reset();
    pump (400);
    EXPECT_EQ (log.countContaining ("Panic: released"), 3) << "the report is dropped once the controller has gone";
}

TEST_F (SourcesControllerTest, ChoosingAMidiOutputStoresItAndTheSourcesFollow)
{
    sources->chooseMidiOutDevice ("no-such-port");
    EXPECT_EQ (processor->prefs().values().midi.hardwareMidiOutId, "no-such-port");
    EXPECT_TRUE (processor->prefs().values().midi.hardwareMidiOutName.isEmpty()) << "no device of that id";
    EXPECT_EQ (sourceChanges, 1);

    sources->chooseMidiOutDevice ({});
    EXPECT_TRUE (processor->prefs().values().midi.hardwareMidiOutId.isEmpty());
    EXPECT_EQ (sourceChanges, 2);
}

TEST_F (SourcesControllerTest, MenuChoicesOfTheDevicesAreCarriedOutAndOthersAreNot)
{
    // Outside the shell there is no device manager: no outputs and no rows to offer.
    const auto outputs = sources->outputList (true);
    EXPECT_FALSE (outputs.deviceManager);
    EXPECT_FALSE (outputs.hasDeviceType);
    EXPECT_TRUE (outputs.names.isEmpty());

    processor->prefs().edit().audioDevice.audioOutputDevicePin = "Pinned";
    EXPECT_TRUE (sources->runMenuChoice ({ TopBarMenus::Action::followDefaultOutput }, {}));
    EXPECT_TRUE (processor->prefs().values().audioDevice.audioOutputDevicePin.isEmpty()) << "the default is followed";

    ProcessorProbe::panicRequest (*processor) = false;
    EXPECT_TRUE (sources->runMenuChoice ({ TopBarMenus::Action::resetStuckNotes }, {}));
    EXPECT_TRUE (ProcessorProbe::panicRequest (*processor).load());
    EXPECT_EQ (clears, 1);
    // No audio runs here, so the report that follows the panic finds nothing released.
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return overlay.toast.message.isNotEmpty(); }));
    EXPECT_EQ (overlay.toast.message, "No stuck notes");

    for (auto action : { TopBarMenus::Action::setPluginMode, TopBarMenus::Action::loadPlugin, TopBarMenus::Action::ejectFile, TopBarMenus::Action::toggleFullScreen })
        EXPECT_FALSE (sources->runMenuChoice ({ action, 0 }, {})) << (int) action;
}

TEST_F (SourcesControllerTest, CaptureStatisticsAreLoggedOncePerPeriodForEnabledSourcesOnly)
{
    CapturedLog log;
    auto& mixer = ProcessorProbe::mixer (*processor);
    mixer.controls (SourceMixer::kInputSource).enabled = true;
    mixer.controls (SourceMixer::kDesktopSource).enabled = false;

    sources->logCaptureStatistics (3599.0);
    EXPECT_EQ (log.countContaining ("Capture source"), 0);
    sources->logCaptureStatistics (1.0);
    EXPECT_EQ (log.countContaining ("Capture source"), 1);
    EXPECT_EQ (log.countContaining ("Capture source " + juce::String (SourceMixer::kInputSource) + ": underruns=0"), 1);
    sources->logCaptureStatistics (3599.0);
    EXPECT_EQ (log.countContaining ("Capture source"), 1) << "one line a period";
}
