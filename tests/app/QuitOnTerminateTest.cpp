#include "app/QuitOnTerminate.h"

#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <csignal>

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
