// The scanner helper program, driven over its own connection the way the application drives it.

#include "engine/plugins/PluginTestSupport.h"
#include "scanmessages/ScanReply.h"
#include "scanmessages/ScanRequest.h"
#include "support/Instrumented.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace
{
constexpr int kMagic = 0x712baf04; // JUCE's coordinator-worker connection header

/** The coordinator's end of the pipes, made by hand so the test sees the helper's exit status. */
class HandMadeCoordinator final : public juce::InterprocessConnection
{
public:
    HandMadeCoordinator()
        : juce::InterprocessConnection (false, kMagic)
    {
        pipeName = "p" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        createPipe (pipeName, 5000, true);
    }

    ~HandMadeCoordinator() override { disconnect(); }

    bool launch (const juce::String& argument)
    {
        return process.start (juce::StringArray { TestPaths::scannerHelper().getFullPathName(), argument }, 0);
    }

    bool launch() { return launch ("--tonariumpluginscan:" + pipeName); }

    bool request (const juce::String& format, const juce::String& file, int budgetMs = 0)
    {
        return sendMessage (ScanRequest { format, file, budgetMs }.toMessage (budgetMs != 0 ? ScanRequest::Budget::include
                                                                                            : ScanRequest::Budget::omit));
    }

    /** The next reply as XML, or null when none came in time. */
    std::unique_ptr<juce::XmlElement> nextReply (int timeoutMs = Instrumented::scaledMs (10000))
    {
        std::unique_lock<std::mutex> sl (lock);
        if (! arrived.wait_for (sl, std::chrono::milliseconds (timeoutMs), [this]
                                { return ! replies.empty(); }))
            return nullptr;
        auto text = replies.front();
        replies.pop_front();
        return juce::parseXML (text);
    }

    int numReplies()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return (int) replies.size();
    }

    juce::ChildProcess process;
    juce::String pipeName;

private:
    void connectionMade() override {}
    void connectionLost() override {}

    void messageReceived (const juce::MemoryBlock& message) override
    {
        if (message.getSize() == 8 && message.matches ("__ipc_p_", 8))
            return; // the worker's pings

        const std::lock_guard<std::mutex> sl (lock);
        replies.push_back (message.toString());
        arrived.notify_one();
    }

    std::mutex lock;
    std::condition_variable arrived;
    std::deque<juce::String> replies;
};

juce::StringArray namesIn (const juce::XmlElement& list)
{
    juce::OwnedArray<juce::PluginDescription> found;
    ScanReply::readTypes (list, found);
    juce::StringArray names;
    for (const auto* d : found)
        names.add (d->name);
    return names;
}
} // namespace

TEST (PluginScannerHelper, EndsAtOnceWithStatusZeroWithoutItsArgument)
{
    for (const auto* argument : { "", "--otherapp:p1234", "--tonariumpluginscan:" })
    {
        SCOPED_TRACE (argument);
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { TestPaths::scannerHelper().getFullPathName(), argument }, 0));
        ASSERT_TRUE (process.waitForProcessToFinish (Instrumented::scaledMs (5000)));
        EXPECT_EQ (process.getExitCode(), 0u);
    }
}

TEST (PluginScannerHelper, AnswersRequestsInOrderWithWhatTheFormatFinds)
{
    HandMadeCoordinator coordinator;
    ASSERT_TRUE (coordinator.launch());

    const auto direct = PluginTestSupport::describe (FixturePaths::testSynth());
    ASSERT_TRUE (coordinator.request ("VST3", FixturePaths::testSynth().getFullPathName()));
    ASSERT_TRUE (coordinator.sendMessage ({})); // an empty message gets no answer at all
    ASSERT_TRUE (coordinator.request ("VST3", FixturePaths::testSynthEmpty().getFullPathName()));
    ASSERT_TRUE (coordinator.request ("vst3", FixturePaths::testSynth().getFullPathName())); // names are exact
    ASSERT_TRUE (coordinator.request ("AudioUnit", "AudioUnit:Synths/aumu,abcd,Manu"));      // no Audio Units here
    ASSERT_TRUE (coordinator.request ("VST3", FixturePaths::testSynthMono().getFullPathName(), 31500));

    auto first = coordinator.nextReply();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getTagName(), juce::String ("LIST"));
    juce::OwnedArray<juce::PluginDescription> found;
    ScanReply::readTypes (*first, found);
    ASSERT_EQ (found.size(), 1);
    EXPECT_TRUE (found[0]->isDuplicateOf (direct));
    EXPECT_EQ (found[0]->numOutputChannels, 2);
    EXPECT_TRUE (found[0]->isInstrument);

    for (int i = 0; i < 3; ++i)
    {
        auto empty = coordinator.nextReply();
        ASSERT_NE (empty, nullptr) << i;
        EXPECT_EQ (empty->getNumChildElements(), 0) << i;
    }

    auto last = coordinator.nextReply();
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (namesIn (*last), juce::StringArray ("TestSynth Mono"));
    EXPECT_EQ (coordinator.numReplies(), 0);

    // The coordinator's kill message ends the helper normally.
    ASSERT_TRUE (coordinator.sendMessage (juce::MemoryBlock ("__ipc_k_", 8)));
    ASSERT_TRUE (coordinator.process.waitForProcessToFinish (Instrumented::scaledMs (10000)));
    EXPECT_EQ (coordinator.process.getExitCode(), 0u);
}

TEST (PluginScannerHelper, AScanThatOverrunsItsBudgetEndsTheHelperWithStatusOne)
{
    // Waits are generous: a loaded machine starts the helper and loads a module slowly. Without a
    // budget of its own a request gets the helper's default of a minute, so an end well within
    // the wait below can only come from the request's one second.
    constexpr int kWellWithinTheDefaultMs = 30000;

    HandMadeCoordinator coordinator;
    ASSERT_TRUE (coordinator.launch());
    ASSERT_TRUE (coordinator.request ("VST3", FixturePaths::testSynth().getFullPathName()));
    ASSERT_NE (coordinator.nextReply (kWellWithinTheDefaultMs), nullptr); // the helper is up and the module warm

    const auto sent = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (coordinator.request ("VST3", FixturePaths::testSynthScanHang().getFullPathName(), 1000));
    ASSERT_TRUE (coordinator.process.waitForProcessToFinish (kWellWithinTheDefaultMs));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - sent;

    EXPECT_EQ (coordinator.process.getExitCode(), 1u);
    EXPECT_GE (elapsed, 1000.0);
    EXPECT_EQ (coordinator.numReplies(), 0);
}

TEST (PluginScannerHelper, APluginThatCrashesTakesOnlyTheHelperDown)
{
    HandMadeCoordinator coordinator;
    ASSERT_TRUE (coordinator.launch());
    ASSERT_TRUE (coordinator.request ("VST3", FixturePaths::testSynthScanCrash().getFullPathName(), 5000));
    ASSERT_TRUE (coordinator.process.waitForProcessToFinish (Instrumented::scaledMs (10000)));
    EXPECT_EQ (coordinator.numReplies(), 0);
    EXPECT_NE (coordinator.process.getExitCode(), 1u);
}
