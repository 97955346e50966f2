#include "support/HangGuard.h"

#include <gtest/gtest.h>

// A guarded step that never ends fails the test process at the limit, naming itself and showing
// where every thread stood; one that ends in time leaves nothing behind.
TEST (HangGuardDeathTest, AStepPastItsLimitAbortsWithTheStacksOfEveryThread)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (
        {
            HangGuard guard ("a wait that never ends", 200);
            std::this_thread::sleep_for (std::chrono::minutes (2));
        },
        "hang: a wait that never ends did not end within [0-9]+ ms; the stacks of every thread follow(.|\n)*Thread 1 ");

    const auto started = std::chrono::steady_clock::now();
    {
        HangGuard guard ("a step that ends", 60000);
    }
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (30)) << "the guard's end woke its watcher";
}
