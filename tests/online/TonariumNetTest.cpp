#include "online/TonariumNet.h"
#include "LocalHttpServer.h"
#include "online/TonariumSupabase.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace
{
/** Jobs that report their start and then wait (bounded) until the test lets them finish. The
    bounds are generous: only a failing test reaches them, and a loaded machine is slow. */
struct Gate
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> started;
    std::vector<int> finished;
    std::vector<bool> mayFinish = std::vector<bool> (8, false);

    std::function<void()> job (int index)
    {
        return [this, index]
        {
            std::unique_lock<std::mutex> guard (lock);
            started.push_back (index);
            changed.notify_all();
            changed.wait_for (guard, std::chrono::seconds (60), [&]
                              { return mayFinish[(size_t) index]; });
            finished.push_back (index);
            changed.notify_all();
        };
    }

    template <typename Condition>
    bool waitFor (Condition condition)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::seconds (30), condition);
    }

    void letFinish (int index)
    {
        const std::lock_guard<std::mutex> guard (lock);
        mayFinish[(size_t) index] = true;
        changed.notify_all();
    }
};
} // namespace

TEST (TonariumNet, EmptyJobIsIgnoredWithoutStartingThePool)
{
    if (TonariumNet::isRunning())
        GTEST_SKIP() << "the pool was started by an earlier test of this process";

    TonariumNet::submit ({});
    EXPECT_FALSE (TonariumNet::isRunning());
}

TEST (TonariumNet, RunsTwoJobsAtOnceAndTheThirdWhenOneEnds)
{
    Gate gate;
    for (int i = 0; i < 3; ++i)
        TonariumNet::submit (gate.job (i));

    ASSERT_TRUE (gate.waitFor ([&]
                               { return gate.started.size() == 2; }));
    {
        const std::lock_guard<std::mutex> guard (gate.lock);
        // The two threads take jobs 0 and 1 in either order.
        auto first = gate.started;
        std::sort (first.begin(), first.end());
        EXPECT_EQ (first, (std::vector<int> { 0, 1 })) << "both threads are busy, so job 2 waits";
    }

    gate.letFinish (1);
    ASSERT_TRUE (gate.waitFor ([&]
                               { return gate.started.size() == 3; }));
    {
        const std::lock_guard<std::mutex> guard (gate.lock);
        EXPECT_EQ (gate.started.back(), 2);
        EXPECT_EQ (gate.finished, (std::vector<int> { 1 })) << "job 0 is still running";
    }

    gate.letFinish (0);
    gate.letFinish (2);
    EXPECT_TRUE (gate.waitFor ([&]
                               { return gate.finished.size() == 3; }));
}

TEST (TonariumNet, StalledRequestsHoldOnlyTheirThreadsNeverTheMessageThread)
{
    LocalHttpServer server;
    ASSERT_TRUE (server.isRunning());
    server.setScenario ("stall");

    std::atomic<int> answered { 0 };
    for (int i = 0; i < 2; ++i)
        TonariumNet::submit ([&]
                             {
            bool ok = false;
            TonariumSupabase::postJson (server.baseUrl() + "/rest/v1/rpc/f", "{}", "key", ok, 20000);
            ++answered; });

    std::atomic<bool> thirdRan { false };
    TonariumNet::submit ([&]
                         { thirdRan = true; });

    ASSERT_TRUE (server.waitForRequests (2));

    // The message thread keeps running posted calls while both pool threads wait on the server.
    bool posted = false;
    juce::MessageManager::callAsync ([&]
                                     { posted = true; });
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return posted; }));
    EXPECT_FALSE (thirdRan.load()) << "a third job waits for a free thread";
    EXPECT_EQ (answered.load(), 0);

    server.release();
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return thirdRan.load() && answered.load() == 2; }));
}
