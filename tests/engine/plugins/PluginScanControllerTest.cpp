#include "engine/plugins/PluginScanController.h"
#include "base/TonariumLog.h"
#include "engine/plugins/PluginTestSupport.h"
#include "support/HangGuard.h"
#include "support/Instrumented.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
juce::File helper()
{
    return TestPaths::appFolder().getChildFile ("TonariumPluginScanner");
}
} // namespace

// The pedal is read back at every scan's start on the message thread: whatever stands in its place
// reads as no entries, at once.
TEST (PluginScanController, APedalThatIsNoRegularFileOfItsBoundReadsAsEmpty)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& pedal)> make;
        juce::StringArray entries;
    };
    const Case cases[] {
        { "as written", [] (const juce::File& pedal)
          { PluginScanController::writePedalFile (pedal, { "/a/A.vst3", "/b/B.vst3" }); },
          { "/a/A.vst3", "/b/B.vst3" } },
        { "a FIFO", [] (const juce::File& pedal)
          { ASSERT_EQ (::mkfifo (pedal.getFullPathName().toRawUTF8(), 0600), 0); },
          {} },
        { "a link to /dev/zero", [] (const juce::File& pedal)
          { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (pedal, true)); },
          {} },
        { "a folder", [] (const juce::File& pedal)
          { ASSERT_TRUE (pedal.createDirectory()); },
          {} },
        { "just over the bound", [] (const juce::File& pedal)
          { ASSERT_TRUE (pedal.replaceWithText ("/a/A.vst3\n" + juce::String::repeatedString ("x", (int) PluginScanController::kMaxPedalBytes - 9), false, false, nullptr)); },
          {} },
        { "at the bound", [] (const juce::File& pedal)
          { ASSERT_TRUE (pedal.replaceWithText ("/a/A.vst3\n" + juce::String::repeatedString ("x", (int) PluginScanController::kMaxPedalBytes - 10), false, false, nullptr)); },
          { "/a/A.vst3", juce::String::repeatedString ("x", (int) PluginScanController::kMaxPedalBytes - 10) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto pedal = TestPaths::freshFolder ("pedal").getChildFile ("deadMansPedal.txt");
        c.make (pedal);
        const HangGuard guard (c.what, 10000);
        EXPECT_EQ (PluginScanController::readPedalFile (pedal), c.entries);
    }
}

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
