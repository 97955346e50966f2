#include "app/QuitOnTerminate.h"

#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

TEST (QuitOnTerminate, ASigtermRunsTheCloseOnceOnTheMessageThread)
{
    int closes = 0;
    bool onMessageThread = false;
    {
        QuitOnTerminate quit ([&]
                              {
                                  ++closes;
                                  onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); });
        EXPECT_FALSE (quit.closeIfTerminated()) << "nothing arrived yet";

        ASSERT_EQ (std::raise (SIGTERM), 0);
        EXPECT_EQ (closes, 0) << "the handler itself only raises a flag";
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return closes > 0; },
                                        2000));
        EXPECT_TRUE (onMessageThread);
        EXPECT_FALSE (quit.closeIfTerminated()) << "one signal, one close";
        EXPECT_EQ (closes, 1);
    }

    // Gone, it puts the earlier handling back: here an ignoring one, so the process lives on.
    auto* const before = std::signal (SIGTERM, SIG_IGN);
    {
        QuitOnTerminate quit ([&]
                              { ++closes; });
    }
    EXPECT_EQ (std::signal (SIGTERM, before), SIG_IGN);
}

namespace
{
std::atomic<int> signalsOutside { 0 };
void countOutside (int)
{
    signalsOutside.fetch_add (1);
}
} // namespace

// A desktop's SIGTERM lands on any thread, also while the handling goes at shutdown. The handler
// must not write its wake-up into the pipe's descriptor once that is closed and, perhaps, reused:
// here by a pipe made at once in its place, which must stay empty.
TEST (QuitOnTerminate, ASigtermOnAnotherThreadWhileTheHandlingGoesWritesIntoNoReusedDescriptor)
{
    struct sigaction counting = {}, original = {};
    counting.sa_handler = countOutside;
    sigemptyset (&counting.sa_mask);
    ASSERT_EQ (sigaction (SIGTERM, &counting, &original), 0);

    std::atomic<bool> sending { true };
    std::thread sender ([&]
                        {
                            while (sending.load())
                                pthread_kill (pthread_self(), SIGTERM); });

    int strayBytes = 0;
    for (int round = 0; round < 300 && strayBytes == 0; ++round)
    {
        {
            QuitOnTerminate quit ([] {});
        }
        int reused[2];
        ASSERT_EQ (::pipe2 (reused, O_NONBLOCK | O_CLOEXEC), 0);
        std::this_thread::yield();
        char byte;
        while (::read (reused[0], &byte, 1) == 1)
            ++strayBytes;
        ::close (reused[0]);
        ::close (reused[1]);
    }
    // The last handling has gone: the sender's next signal reaches the one put back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (signalsOutside.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    sending.store (false);
    sender.join();
    sigaction (SIGTERM, &original, nullptr);

    EXPECT_EQ (strayBytes, 0) << "a handler wrote into the pipe made after the handling went";
    EXPECT_GT (signalsOutside.load(), 0) << "the sender's signals reached the handling put back";
}
