#include "engine/plugins/ScannerSuperprocess.h"
#include "engine/plugins/ChildProcessIds.h"
#include "engine/plugins/OutOfProcessScanner.h"
#include "engine/plugins/PluginTestSupport.h"
#include "engine/plugins/WorkerReaper.h"
#include "scanmessages/ScanReply.h"
#include "scanmessages/ScanRequest.h"
#include "support/Instrumented.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
ScannerSuperprocess::Response waitUpTo (ScannerSuperprocess& worker, int timeoutMs)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        auto response = worker.waitForResponse();
        if (response.state != ScannerSuperprocess::ResponseState::timedOut || juce::Time::getMillisecondCounterHiRes() > until)
            return response;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // a failed ping is reported here
    }
}

juce::MemoryBlock requestFor (const juce::File& bundle, int budgetMs)
{
    return ScanRequest { "VST3", bundle.getFullPathName(), budgetMs }.toMessage (ScanRequest::Budget::include);
}
} // namespace

TEST (ScannerSuperprocess, OneHelperAnswersFileAfterFileThenLosesItsConnectionToACrash)
{
    // The connection time-out scaled: an instrumented helper on a loaded machine may take longer
    // than the plain one to open its end of the pipe.
    ScannerSuperprocess worker (TestPaths::scannerHelper(), Instrumented::scaledMs (ScannerSuperprocess::kDefaultConnectionTimeoutMs));
    ASSERT_TRUE (worker.isConnected());
    EXPECT_GT (worker.getProcessId(), 0);
    EXPECT_EQ (worker.waitForResponse().state, ScannerSuperprocess::ResponseState::timedOut);

    for (const auto& bundle : { FixturePaths::testSynth(), FixturePaths::testSynthMono(), FixturePaths::testSynthEmpty() })
    {
        ASSERT_TRUE (worker.send (requestFor (bundle, 10000)));
        auto response = waitUpTo (worker, 10000);
        ASSERT_EQ (response.state, ScannerSuperprocess::ResponseState::gotReply);
        ASSERT_NE (response.xml, nullptr);
        juce::OwnedArray<juce::PluginDescription> found;
        ScanReply::readTypes (*response.xml, found);
        EXPECT_EQ (found.size(), bundle == FixturePaths::testSynthEmpty() ? 0 : 1);
    }

    ASSERT_TRUE (worker.send (requestFor (FixturePaths::testSynthScanCrash(), 10000)));
    EXPECT_EQ (waitUpTo (worker, 10000).state, ScannerSuperprocess::ResponseState::connectionLost);
}

TEST (ScannerSuperprocess, ALostConnectionWinsOverAReplyThatCameWithIt)
{
    ScannerSuperprocess unconnected (TestPaths::homeFolder().getChildFile ("no such helper"));
    EXPECT_FALSE (unconnected.isConnected());
    EXPECT_FALSE (unconnected.send (requestFor (FixturePaths::testSynth(), 1000)));

    const juce::String reply ("<LIST><PLUGIN name=\"A\" format=\"VST3\"/></LIST>");
    unconnected.handleMessageFromWorker (juce::MemoryBlock (reply.toRawUTF8(), reply.getNumBytesAsUTF8()));
    unconnected.handleConnectionLost();
    auto response = unconnected.waitForResponse();
    EXPECT_EQ (response.state, ScannerSuperprocess::ResponseState::connectionLost);
    ASSERT_NE (response.xml, nullptr);
    EXPECT_EQ (response.xml->getNumChildElements(), 1);
    EXPECT_EQ (unconnected.waitForResponse().state, ScannerSuperprocess::ResponseState::timedOut); // taken once

    // Not XML: an answer without plug-ins. Several: the last one stands.
    unconnected.handleMessageFromWorker (juce::MemoryBlock ("garbage <", 9));
    response = unconnected.waitForResponse();
    EXPECT_EQ (response.state, ScannerSuperprocess::ResponseState::gotReply);
    EXPECT_EQ (response.xml, nullptr);
    unconnected.handleMessageFromWorker (juce::MemoryBlock ("<LIST/>", 7));
    unconnected.handleMessageFromWorker (juce::MemoryBlock (reply.toRawUTF8(), reply.getNumBytesAsUTF8()));
    response = unconnected.waitForResponse();
    ASSERT_NE (response.xml, nullptr);
    EXPECT_EQ (response.xml->getNumChildElements(), 1);
}

TEST (ScannerSuperprocess, AReplyNestedDeeperThanAnyListIsAnAnswerWithoutPlugins)
{
    // A helper runs plug-in code, which may scribble over its reply: the parser must not follow
    // such a text down until the connection thread's stack runs out.
    ScannerSuperprocess unconnected (TestPaths::homeFolder().getChildFile ("no such helper"));
    const auto deep = "<LIST>" + juce::String::repeatedString ("<a>", 200000) + juce::String::repeatedString ("</a>", 200000) + "</LIST>";
    unconnected.handleMessageFromWorker (juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()));
    const auto response = unconnected.waitForResponse();
    EXPECT_EQ (response.state, ScannerSuperprocess::ResponseState::gotReply);
    EXPECT_EQ (response.xml, nullptr);
}

TEST (OutOfProcessScanner, ScansInTheHelperAndReportsAFileThatKilledIt)
{
    juce::VST3PluginFormat vst3;
    // The default connection time-out, scaled for an instrumented helper: a loaded machine may take
    // seconds to start a helper. A crash is noticed when the helper's pings stop, within the same time.
    OutOfProcessScanner scanner (TestPaths::scannerHelper(), true);
    scanner.connectionTimeoutMs = Instrumented::scaledMs (ScannerSuperprocess::kDefaultConnectionTimeoutMs);

    juce::OwnedArray<juce::PluginDescription> found;
    EXPECT_TRUE (scanner.findPluginTypesFor (vst3, found, FixturePaths::testSynth().getFullPathName()));
    EXPECT_TRUE (scanner.findPluginTypesFor (vst3, found, FixturePaths::testSynthMono().getFullPathName()));
    ASSERT_EQ (found.size(), 2);
    EXPECT_EQ (found[1]->name, juce::String ("TestSynth Mono"));

    EXPECT_FALSE (scanner.findPluginTypesFor (vst3, found, FixturePaths::testSynthScanCrash().getFullPathName()));
    EXPECT_TRUE (scanner.findPluginTypesFor (vst3, found, FixturePaths::testSynth().getFullPathName())); // a fresh helper
    EXPECT_EQ (found.size(), 3);
    scanner.scanFinished();
}

TEST (OutOfProcessScanner, WithoutAHelperItScansHereAndStartsNoProcess)
{
    juce::VST3PluginFormat vst3;
    OutOfProcessScanner scanner (TestPaths::scannerHelper(), false);
    juce::OwnedArray<juce::PluginDescription> found;
    EXPECT_TRUE (scanner.findPluginTypesFor (vst3, found, FixturePaths::testSynth().getFullPathName()));
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (ChildProcessIds::claimNewChild (TestPaths::scannerHelper()), 0);
}

TEST (WorkerReaper, RetiredHelpersEndAndLeaveNoZombie)
{
    WorkerReaper::retire (nullptr); // ignored

    std::vector<int> ids;
    for (int i = 0; i < 3; ++i)
    {
        auto worker = std::make_unique<ScannerSuperprocess> (TestPaths::scannerHelper());
        ASSERT_TRUE (worker->isConnected());
        ids.push_back (worker->getProcessId());
        EXPECT_GT (ids.back(), 0);
        WorkerReaper::retire (std::move (worker));
    }

    // A bound for a hang, not a target: a starved machine takes seconds to end each helper.
    EXPECT_TRUE (PluginTestSupport::pumpUntil ([]
                                               { return WorkerReaper::pendingCount() == 0; },
                                               120000));
    for (const int id : ids)
        EXPECT_FALSE (juce::File ("/proc/" + juce::String (id)).exists()) << id; // gone, not a zombie
}
