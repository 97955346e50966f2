#include "base/DelayedCall.h"

#include "support/TestWait.h"

#include <gtest/gtest.h>

TEST (DelayedCall, CallsOnceAfterItsDelayAndNeverOnceDeleted)
{
    int calls = 0;
    {
        DelayedCall call (20, [&calls]
                          { ++calls; });
        EXPECT_TRUE (pumpMessagesUntil ([&calls]
                                        { return calls > 0; }));
        pumpMessagesUntil ([]
                           { return false; },
                           100);
    }
    EXPECT_EQ (calls, 1) << "once only";

    // Deleted before its time, as its owner may be: the call never comes and nothing of it is
    // left behind (the sanitizers' leak check sees what a self-deleting timer would leave).
    auto pending = std::make_unique<DelayedCall> (50, [&calls]
                                                  { ++calls; });
    pending.reset();
    pumpMessagesUntil ([]
                       { return false; },
                       150);
    EXPECT_EQ (calls, 1);
}
