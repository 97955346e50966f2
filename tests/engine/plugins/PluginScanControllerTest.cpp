#include "engine/plugins/PluginScanController.h"
#include "base/TonariumLog.h"
#include "engine/plugins/PluginTestSupport.h"
#include "support/Instrumented.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
juce::File helper()
{
    return TestPaths::appFolder().getChildFile ("TonariumPluginScanner");
}
} // namespace

TEST (PluginScanController, AFileShownInFlightIsAlwaysInThePedal)
{
    // A crash report built from the progress names what was in flight; the pedal is what the next
    // run believes. Watched from another thread, a file may never be in flight without being in
    // the pedal: the lane writes the pedal first and clears its record before it lets go.
    TonariumLog::initialise();
    juce::VST3PluginFormat vst3;
    std::vector<ScanWorkItem> items;
    for (int i = 0; i < 12; ++i)
        items.push_back ({ &vst3, (i % 2 == 0 ? FixturePaths::testSynth() : FixturePaths::testSynthMono()).getFullPathName() });

    juce::KnownPluginList list;
    const auto pedal = TestPaths::freshFolder ("controller").getChildFile ("deadMansPedal.txt");
    // Scaled as handed to the code under test: an instrumented helper on a loaded machine may take
    // longer than the plain connection time-out to open its end of the pipe.
    PluginScanController::Settings settings;
    settings.budgetMs = Instrumented::scaledMs (30000);
    settings.connectionTimeoutMs = Instrumented::scaledMs (settings.connectionTimeoutMs);
    PluginScanController controller (list, helper(), pedal, items, {}, settings);
    controller.start (1);

    int seenInFlight = 0;
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + Instrumented::scaledMs (120000); // a bound for a hang, not a target
    while (! controller.isFinished() && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
    {
        const auto before = controller.getInFlight().front();
        const auto inPedal = PluginScanController::readPedalFile (pedal);
        const auto after = controller.getInFlight().front();

        // The same record before and after the read: the file was in flight all through it.
        if (before.file.isNotEmpty() && before.file == after.file && before.startMs == after.startMs)
        {
            ++seenInFlight;
            ASSERT_TRUE (inPedal.contains (before.file)) << before.file;
        }
    }

    ASSERT_TRUE (controller.isFinished());
    EXPECT_GT (seenInFlight, 0);
    EXPECT_EQ (controller.getDoneCount(), (int) items.size());
    EXPECT_TRUE (controller.getFailedFiles().isEmpty());
    EXPECT_EQ (PluginScanController::readPedalFile (pedal), juce::StringArray());
}
