#include "app/QuitRetry.h"

#include "support/CapturedLog.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

namespace
{
/** A wait long enough for several retries that were wrongly scheduled to have run. */
constexpr int kSeveralRetriesMs = QuitRetry::kRetryMs * 4;

/** The application's quit request as it stands: close the modals, else quit. `beforeClosing`
    runs at the top of every request, the first one included. */
struct QuitRig
{
    int asks = 0;  // requests, the first one included
    int quits = 0; // requests that found nothing modal and quit
    std::function<void()> beforeClosing;
    QuitRetry retry { [this]
                      { request(); } };

    void request()
    {
        ++asks;
        if (beforeClosing != nullptr)
            beforeClosing();
        if (! retry.closeModals())
            ++quits;
    }

    bool quitWithin (int timeoutMs)
    {
        return pumpMessagesUntil ([this]
                                  { return quits > 0; },
                                  timeoutMs);
    }
};

void pumpFor (int ms)
{
    pumpMessagesUntil ([]
                       { return false; },
                       ms);
}
} // namespace

TEST (QuitRetry, WithNothingModalTheRequestQuitsAtOnce)
{
    QuitRig rig;
    rig.request();
    EXPECT_EQ (rig.quits, 1);
    EXPECT_FALSE (rig.retry.pending());
    pumpFor (kSeveralRetriesMs);
    EXPECT_EQ (rig.asks, 1) << "no retry follows a quit";
}

TEST (QuitRetry, AQuitThatClosedAMenuQuitsOnceTheMenuHasGone)
{
    CapturedLog log;
    QuitRig rig;
    juce::Component menu;
    menu.enterModalState (false);

    rig.request();
    EXPECT_FALSE (menu.isCurrentlyModal()) << "the request closes what is modal";
    EXPECT_EQ (rig.quits, 0) << "it waits for the close to finish";
    EXPECT_TRUE (rig.retry.pending());
    EXPECT_TRUE (log.contains ("shutdown: quit waits for open menus and dialogs to close"));

    ASSERT_TRUE (rig.quitWithin (5000));
    EXPECT_EQ (rig.asks, 2);
    EXPECT_FALSE (rig.retry.pending());
}

TEST (QuitRetry, RequestsWhileARetryIsPendingAddNone)
{
    QuitRig rig;
    juce::Component first, second;
    first.enterModalState (false);
    rig.request();
    // A second dialog opens, and the desktop asks again, before the retry runs.
    second.enterModalState (false);
    rig.request();
    EXPECT_FALSE (second.isCurrentlyModal());
    EXPECT_EQ (rig.quits, 0);

    ASSERT_TRUE (rig.quitWithin (5000));
    pumpFor (kSeveralRetriesMs);
    EXPECT_EQ (rig.asks, 3) << "two requests and one retry";
    EXPECT_EQ (rig.quits, 1);
}

TEST (QuitRetry, ARetryThatFindsAnotherDialogWaitsAgain)
{
    // Each request until the third finds a dialog that opened meanwhile: the retry starts its
    // timer again from inside its own run.
    QuitRig rig;
    std::vector<std::unique_ptr<juce::Component>> dialogs;
    rig.beforeClosing = [&]
    {
        if (rig.asks <= 3)
            dialogs.emplace_back (std::make_unique<juce::Component>())->enterModalState (false);
    };
    rig.request();

    ASSERT_TRUE (rig.quitWithin (5000)) << "asked " << rig.asks << " times";
    EXPECT_EQ (rig.asks, 4);
    for (const auto& dialog : dialogs)
        EXPECT_FALSE (dialog->isCurrentlyModal());
}

TEST (QuitRetry, GoneBeforeItsRetryNothingRuns)
{
    int asks = 0;
    {
        QuitRetry retry ([&]
                         { ++asks; });
        juce::Component menu;
        menu.enterModalState (false);
        ASSERT_TRUE (retry.closeModals());
        ASSERT_TRUE (retry.pending());
    }
    pumpFor (kSeveralRetriesMs);
    EXPECT_EQ (asks, 0);
}
