#include "platform/AudioThreadPriority.h"

#include "support/ThreadScheduling.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <thread>

// A thread of normal priority asks, and runs real-time just below a sound server's threads.
TEST (AudioThreadPriority, ANormalThreadRunsRealTimeBelowTheSoundServer)
{
    if (! ThreadScheduling::realTimeGranted())
        GTEST_SKIP() << "this system grants no real-time scheduling";

    bool raised = false;
    ThreadScheduling before, after;
    std::thread audio ([&]
                       {
        before = ThreadScheduling::ofThisThread();
        raised = AudioThreadPriority::raiseCurrentThread();
        after = ThreadScheduling::ofThisThread(); });
    audio.join();

    EXPECT_EQ (before.policy, SCHED_OTHER);
    EXPECT_TRUE (raised);
    EXPECT_EQ (after.policy, SCHED_FIFO);
    EXPECT_EQ (after.priority, AudioThreadPriority::kPriority);
    EXPECT_LT (AudioThreadPriority::kPriority, 5) << "PulseAudio's threads run at 5";
}

// A thread its driver already runs real-time (a JACK client's, higher than ours) keeps its place.
TEST (AudioThreadPriority, AThreadAlreadyRealTimeKeepsItsPriority)
{
    if (! ThreadScheduling::realTimeGranted())
        GTEST_SKIP() << "this system grants no real-time scheduling";

    bool raised = false;
    ThreadScheduling after;
    std::thread audio ([&]
                       {
        const sched_param jack { 20 };
        if (pthread_setschedparam (pthread_self(), SCHED_RR, &jack) != 0)
            return;
        raised = AudioThreadPriority::raiseCurrentThread();
        after = ThreadScheduling::ofThisThread(); });
    audio.join();

    EXPECT_TRUE (raised);
    EXPECT_EQ (after.policy, SCHED_RR);
    EXPECT_EQ (after.priority, 20);
}

// The message thread is never raised, even where it drives an audio callback (as tests do): a
// real-time thread waiting in a loop would hold back every thread it starts.
TEST (AudioThreadPriority, TheMessageThreadStaysAsItIs)
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto before = ThreadScheduling::ofThisThread();
    EXPECT_FALSE (AudioThreadPriority::raiseCurrentThread());
    EXPECT_EQ (ThreadScheduling::ofThisThread().policy, before.policy);
}
