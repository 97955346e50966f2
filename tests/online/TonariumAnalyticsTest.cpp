#include "online/TonariumAnalytics.h"
#include "LocalHttpServer.h"
#include "base/TonariumLog.h"
#include "online/BuildSettings.h"
#include "online/TonariumNet.h"
#include "online/TonariumSupabase.h"
#include "support/Mutator.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

namespace
{
namespace Analytics = TonariumAnalytics;

const juce::String kProjectKey = "phc_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH";

/** Waits until every job queued on the network pool so far has finished: two new jobs can only
    run side by side once both threads are free. */
bool drainNetworkPool()
{
    auto started = std::make_shared<std::atomic<int>> (0);
    for (int i = 0; i < TonariumNet::kNumThreads; ++i)
        TonariumNet::submit ([started]
                             {
            ++*started;
            const auto deadline = juce::Time::getMillisecondCounter() + 30000;
            while (started->load() < TonariumNet::kNumThreads && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::yield(); });

    // Generous: a request still in flight on a loaded machine may take seconds to end.
    return pumpMessagesUntil ([&]
                              { return started->load() == TonariumNet::kNumThreads; },
                              30000);
}

juce::StringArray uuidsOf (const std::vector<Analytics::Pending>& events)
{
    juce::StringArray uuids;
    for (const auto& e : events)
        uuids.add (e.uuid);
    return uuids;
}

juce::StringArray uuidsOf (const juce::var& batch)
{
    juce::StringArray uuids;
    if (const auto* events = batch.getArray())
        for (const auto& e : *events)
            uuids.add (e["uuid"].toString());
    return uuids;
}

juce::StringArray namesOf (const juce::var& object)
{
    juce::StringArray names;
    for (const auto& property : object.getDynamicObject()->getProperties())
        names.add (property.name.toString());
    return names;
}

class AnalyticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.isRunning());
        BuildSettings::overridePosthog (server.baseUrl(), kProjectKey);

        auto& s = Analytics::state();
        while (! s.owners.empty())
            Analytics::detach (s.owners.front().owner);
        s.enabled = true;
        s.failures = 0;
        s.backoffUntilMs = 0;
        s.millisecondCounter = [this]
        { return clockMs; };
        Analytics::queueFile().deleteFile();
    }

    void TearDown() override
    {
        Analytics::detach (this);
        drainNetworkPool();
        Analytics::state().millisecondCounter = nullptr;
        BuildSettings::overridePosthog ({}, {});
    }

    void attach() { Analytics::attach (this, "standalone"); }

    void trackEvents (int count)
    {
        for (int i = 0; i < count; ++i)
            Analytics::track ("test_event", "index", i);
    }

    /** Sends the next batch now and waits (generously: a loaded machine answers slowly) for its
        result on the message thread. */
    bool sendAndSettle()
    {
        Analytics::tick();
        return pumpMessagesUntil ([]
                                  { return Analytics::state().inFlight.empty(); },
                                  30000);
    }

    juce::var lastBatchBody()
    {
        const auto requests = server.requests();
        return requests.isEmpty() ? juce::var() : juce::JSON::parse (requests.getLast()["body"].toString());
    }

    LocalHttpServer server;
    juce::uint32 clockMs = 1000;
};
} // namespace

TEST_F (AnalyticsTest, PostsTheEnvelopeInABatchToTheBatchPath)
{
    Analytics::attach (this, "standalone", [] (juce::DynamicObject& p)
                       { p.setProperty ("layout", "default"); });

    juce::DynamicObject::Ptr properties (new juce::DynamicObject());
    properties->setProperty ("caller", 1);
    properties->setProperty ("os", "amiga");
    properties->setProperty ("distinct_id", "mine");
    Analytics::track ("app_started", properties);
    Analytics::track ("widget_added", "widget", "keyboard");

    ASSERT_TRUE (sendAndSettle());
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1);
    const auto& request = requests.getReference (0);
    EXPECT_EQ (request["method"].toString(), "POST");
    EXPECT_EQ (request["path"].toString(), "/batch/");
    EXPECT_EQ (LocalHttpServer::header (request, "Content-Type"), "application/json");
    EXPECT_EQ (LocalHttpServer::header (request, "Accept"), "application/json");

    const auto bodyText = request["body"].toString();
    EXPECT_TRUE (bodyText.startsWith ("{\"api_key\":\"" + kProjectKey + "\",\"batch\":[{")) << bodyText;
    EXPECT_TRUE (bodyText.endsWith ("}]}"));

    const auto batch = juce::JSON::parse (bodyText)["batch"];
    ASSERT_EQ (batch.size(), 2);
    const auto first = batch[0];
    EXPECT_EQ (namesOf (first), juce::StringArray ({ "event", "uuid", "timestamp", "properties" }));
    EXPECT_EQ (first["event"].toString(), "app_started");
    EXPECT_EQ (first["uuid"].toString().length(), 36);
    EXPECT_EQ (first["uuid"].toString(), first["uuid"].toString().toLowerCase());
    EXPECT_LT (std::abs ((juce::Time::getCurrentTime() - juce::Time::fromISO8601 (first["timestamp"].toString())).inSeconds()), 60.0);

    const auto props = first["properties"];
    EXPECT_EQ (namesOf (props), juce::StringArray ({ "caller", "os", "distinct_id", "environment", "app_version", "os_version", "$lib", "$process_person_profile", "wrapper", "layout" }));
    EXPECT_EQ (props["os"].toString(), "linux") << "a caller's os is replaced in place";
    EXPECT_EQ (props["distinct_id"].toString(), "mine") << "a caller's distinct_id stays";
    EXPECT_EQ (props["environment"].toString(), "production");
    EXPECT_EQ (props["app_version"].toString(), TONARIUM_VERSION_STRING);
    EXPECT_EQ (props["$lib"].toString(), "tonarium-app");
    EXPECT_TRUE (props["$process_person_profile"].isBool());
    EXPECT_EQ (props["wrapper"].toString(), "standalone");

    EXPECT_EQ (batch[1]["properties"]["widget"].toString(), "keyboard");
    EXPECT_EQ (batch[1]["properties"]["distinct_id"].toString(), TonariumSupabase::deviceHash());

    EXPECT_TRUE (Analytics::state().queue.empty());
    EXPECT_FALSE (Analytics::queueFile().exists()) << "an empty queue has no file";
}

TEST_F (AnalyticsTest, SendsAtMostOneHundredEventsPerBatch)
{
    attach();
    trackEvents (150);
    const auto all = uuidsOf (Analytics::state().queue);

    ASSERT_TRUE (sendAndSettle());
    EXPECT_EQ (uuidsOf (lastBatchBody()["batch"]), juce::StringArray (all.strings.getRawDataPointer(), 100));
    EXPECT_EQ (Analytics::state().queue.size(), 50u);
    EXPECT_EQ (Analytics::parseQueue (Analytics::queueFile().loadFileAsString()).size(), 50u) << "the file follows a delivered batch";

    ASSERT_TRUE (sendAndSettle());
    EXPECT_EQ (lastBatchBody()["batch"].size(), 50);
    EXPECT_TRUE (Analytics::state().queue.empty());
}

TEST_F (AnalyticsTest, AnswersDecideBetweenDeliveredRejectedAndRetried)
{
    TonariumLog::initialise();
    attach();

    struct Case
    {
        const char* scenario;
        bool keptForRetry;
    };
    const Case cases[] {
        { "200", false },
        { "201", true },
        { "400", false },
        { "404", false },
        { "429", true },
        { "500", true },
        { "html", true },
        { "close", true },
        { "closed port", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        auto& s = Analytics::state();
        s.queue.clear();
        s.failures = 0;
        s.backoffUntilMs = 0;

        if (juce::String (c.scenario) == "closed port")
            BuildSettings::overridePosthog (LocalHttpServer::closedPortUrl(), kProjectKey);
        else
            server.setScenario (c.scenario);

        trackEvents (1);
        ASSERT_TRUE (sendAndSettle());
        EXPECT_EQ (s.queue.size(), c.keptForRetry ? 1u : 0u);
        EXPECT_EQ (s.failures, c.keptForRetry ? 1 : 0);
        EXPECT_EQ (s.backoffUntilMs != 0, c.keptForRetry);
    }

    const auto log = TonariumLog::logFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("| Analytics: batch rejected (HTTP 404), dropped"));
    EXPECT_TRUE (log.contains ("| Analytics: batch rejected (HTTP 400), dropped"));
    EXPECT_FALSE (log.contains ("HTTP 429")) << "throttling is retried, not dropped";
    EXPECT_FALSE (log.contains (kProjectKey)) << "the key is never logged";
}

TEST_F (AnalyticsTest, BackOffDoublesUpToTenMinutesOnTheInjectedClock)
{
    server.setScenario ("500");
    attach();
    trackEvents (3);

    clockMs = 0xFFFFFFFFu - 100000; // the counter wraps during the back-off
    for (const juce::uint32 delayMs : { 60000u, 120000u, 240000u, 480000u, 600000u, 600000u })
    {
        SCOPED_TRACE ((int) delayMs);
        ASSERT_TRUE (sendAndSettle());
        const auto failedAt = clockMs;

        clockMs = failedAt + delayMs - 1;
        Analytics::tick();
        EXPECT_TRUE (Analytics::state().inFlight.empty()) << "still backing off";

        clockMs = failedAt + delayMs;
    }
    EXPECT_EQ (Analytics::state().failures, TonariumAnalytics::kMaxCountedFailures);

    server.setScenario ("200");
    ASSERT_TRUE (sendAndSettle());
    EXPECT_TRUE (Analytics::state().queue.empty());
    EXPECT_EQ (Analytics::state().failures, 0);
    EXPECT_EQ (Analytics::state().backoffUntilMs, 0u);
    EXPECT_EQ (server.requests().size(), 7);
}

TEST_F (AnalyticsTest, OverflowDropsTheOldestEventNotInFlight)
{
    server.setScenario ("stall");
    attach();
    trackEvents (500);
    const auto before = uuidsOf (Analytics::state().queue);

    Analytics::tick();
    ASSERT_EQ (Analytics::state().inFlight.size(), 100u);
    trackEvents (1);

    const auto after = uuidsOf (Analytics::state().queue);
    ASSERT_EQ (after.size(), 500);
    EXPECT_EQ (after[99], before[99]);
    EXPECT_EQ (after[100], before[101]) << "the 101st oldest went";

    server.release();
    ASSERT_TRUE (pumpMessagesUntil ([]
                                    { return Analytics::state().inFlight.empty(); }));
    EXPECT_EQ (Analytics::state().queue.size(), 400u);
}

TEST_F (AnalyticsTest, QueueSurvivesARestartWithItsUuidsAndNoDuplicates)
{
    server.setScenario ("500");
    attach();
    trackEvents (150);
    const auto recorded = uuidsOf (Analytics::state().queue);

    Analytics::detach (this); // quitting: the final batch is handed over and fails
    ASSERT_TRUE (server.waitForRequests (1));
    ASSERT_TRUE (drainNetworkPool());
    EXPECT_EQ (uuidsOf (lastBatchBody()["batch"]), juce::StringArray (recorded.strings.getRawDataPointer(), 100));
    EXPECT_EQ (uuidsOf (Analytics::parseQueue (Analytics::queueFile().loadFileAsString())), recorded) << "the file keeps all 150";
    EXPECT_TRUE (Analytics::state().queue.empty());

    server.setScenario ("200");
    attach(); // the next run
    trackEvents (1);
    const auto reloaded = uuidsOf (Analytics::state().queue);
    ASSERT_EQ (reloaded.size(), 151);
    EXPECT_EQ (juce::StringArray (reloaded.strings.getRawDataPointer(), 150), recorded);

    ASSERT_TRUE (sendAndSettle());
    ASSERT_TRUE (sendAndSettle());
    juce::StringArray sent;
    for (const auto& request : server.requests())
        if (request["body"].toString().contains (kProjectKey))
            sent.addArray (uuidsOf (juce::JSON::parse (request["body"].toString())["batch"]));
    sent.removeRange (0, 100); // the failed final batch of the first run
    EXPECT_EQ (sent, reloaded) << "each event once, in order";
    EXPECT_FALSE (Analytics::queueFile().exists());
}

TEST_F (AnalyticsTest, FinalBatchIsHandedOverWithoutWaitingAndDeletesTheFileWhenDelivered)
{
    server.setScenario ("stall");
    attach();
    trackEvents (40);

    Analytics::detach (this); // returns while the server still holds the request
    EXPECT_TRUE (Analytics::state().queue.empty());
    ASSERT_TRUE (server.waitForRequests (1));
    EXPECT_TRUE (Analytics::queueFile().existsAsFile());

    server.release();
    ASSERT_TRUE (drainNetworkPool());
    EXPECT_FALSE (Analytics::queueFile().exists()) << "the whole queue was delivered";

    // A file that changed meanwhile (a new run saved its own queue) is left alone.
    server.setScenario ("stall");
    attach();
    trackEvents (40);
    Analytics::detach (this);
    ASSERT_TRUE (server.waitForRequests (2));
    Analytics::queueFile().replaceWithText ("[]");
    server.release();
    ASSERT_TRUE (drainNetworkPool());
    EXPECT_EQ (Analytics::queueFile().loadFileAsString(), "[]");
}

TEST_F (AnalyticsTest, SwitchingOffDropsTheQueueTheFileAndLateResults)
{
    server.setScenario ("stall");
    attach();
    trackEvents (120);
    Analytics::tick();
    ASSERT_FALSE (Analytics::state().inFlight.empty());
    Analytics::saveQueue();
    Analytics::state().failures = 2; // from earlier batches; a late delivery would reset it

    Analytics::setEnabled (false);
    EXPECT_FALSE (Analytics::isEnabled());
    EXPECT_TRUE (Analytics::state().queue.empty());
    EXPECT_FALSE (Analytics::queueFile().exists());

    trackEvents (5);
    EXPECT_TRUE (Analytics::state().queue.empty()) << "nothing is recorded while off";

    server.release(); // the batch sent before switching off now answers 200
    ASSERT_TRUE (drainNetworkPool());
    ASSERT_TRUE (runPostedMessages());
    EXPECT_TRUE (Analytics::state().queue.empty());
    EXPECT_FALSE (Analytics::queueFile().exists());
    EXPECT_EQ (Analytics::state().failures, 2) << "the late result was ignored";

    Analytics::setEnabled (true);
    trackEvents (1);
    EXPECT_EQ (Analytics::state().queue.size(), 1u);
}

TEST_F (AnalyticsTest, LoadingKeepsTheNewest500BeforeEventsRecordedEarlier)
{
    attach();
    trackEvents (2);
    const auto early = uuidsOf (Analytics::state().queue);

    std::vector<Analytics::Pending> stored;
    for (int i = 0; i < 800; ++i)
    {
        const auto uuid = juce::Uuid().toDashedString();
        stored.push_back ({ uuid, "{\"event\":\"old\",\"uuid\":\"" + uuid + "\",\"properties\":{\"i\":" + juce::String (i) + "}}" });
    }
    stored.push_back (stored.front()); // a duplicate and entries without a uuid are skipped
    stored.push_back ({ "", "{\"event\":\"no uuid\"}" });
    Analytics::queueFile().replaceWithText (Analytics::queueAsJson (stored));

    Analytics::state().queueLoaded = false;
    Analytics::loadQueue();

    const auto queue = uuidsOf (Analytics::state().queue);
    ASSERT_EQ (queue.size(), 500);
    EXPECT_EQ (queue[0], stored[302].uuid);
    EXPECT_EQ (queue[497], stored[799].uuid);
    EXPECT_EQ (queue[498], early[0]);
    EXPECT_EQ (queue[499], early[1]);
}

TEST_F (AnalyticsTest, AQueueFileFarLargerThanAnyQueueIsNotRead)
{
    // 500 events take well under a megabyte; a runaway file must not be read whole at start-up.
    attach();
    const juce::String event ("{\"event\":\"old\",\"uuid\":\"a8f2c1d0-0000-4000-8000-000000000001\"}");
    const auto padding = juce::String::repeatedString (" ", (int) Analytics::kMaxQueueFileBytes);
    Analytics::queueFile().replaceWithText ("[" + event + padding + "]");
    ASSERT_GT (Analytics::queueFile().getSize(), Analytics::kMaxQueueFileBytes);

    Analytics::state().queueLoaded = false;
    Analytics::loadQueue();
    EXPECT_TRUE (Analytics::state().queue.empty());
}

TEST_F (AnalyticsTest, UnconfiguredBuildRecordsAndSendsNothing)
{
    BuildSettings::overridePosthog ({}, {});
    if (Analytics::isConfigured())
        GTEST_SKIP() << "this build has an analytics host";

    attach();
    trackEvents (3);
    EXPECT_TRUE (Analytics::state().queue.empty());
    Analytics::tick();
    EXPECT_TRUE (Analytics::state().inFlight.empty());
}

TEST_F (AnalyticsTest, DetachedOrDisabledTrackingIsDropped)
{
    trackEvents (3);
    EXPECT_TRUE (Analytics::state().queue.empty()) << "no owner";

    attach();
    ASSERT_NE (Analytics::state().flushTimer, nullptr);
    EXPECT_EQ (Analytics::state().flushTimer->getTimerInterval(), TonariumAnalytics::kFlushPeriodMs);
    Analytics::attach (&clockMs, "vst3");
    Analytics::detach (this);
    trackEvents (1);
    EXPECT_EQ (Analytics::state().queue.size(), 1u) << "an owner remains";
    Analytics::detach (&clockMs);
    EXPECT_EQ (Analytics::state().flushTimer, nullptr);
}

TEST (TonariumAnalyticsQueue, ParsingSurvivesMutatedFiles)
{
    std::vector<Analytics::Pending> events;
    for (int i = 0; i < 3; ++i)
        events.push_back ({ "u" + juce::String (i), R"({"event":"e","uuid":"u)" + juce::String (i) + R"(","properties":{"n":[1,2.5,true,null]}})" });
    const auto seed = Analytics::queueAsJson (events);
    ASSERT_EQ (Analytics::parseQueue (seed).size(), 3u);

    fuzzRounds (5000, [&] (juce::Random& random)
                {
        for (const auto& event : Analytics::parseQueue (mutated (seed, random)))
            ASSERT_TRUE (event.uuid.isNotEmpty()); });
}
