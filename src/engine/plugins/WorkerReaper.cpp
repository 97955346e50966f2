#include "engine/plugins/WorkerReaper.h"

#include "engine/plugins/ChildProcessIds.h"

#include <thread>

namespace
{
std::mutex reaperLock; // guards the two below
WorkerReaper* theReaper = nullptr;
bool reaperStopped = false;
} // namespace

/** Stops the reaper while JUCE shuts down, before the message manager is deleted: a helper's
    connection has a ping thread that posts to the message queue when a ping fails (as it does
    while the connection is torn down), so none may outlive the queue. The wait ends: each
    teardown is bounded by its connection time-out, and those left are torn down side by side. */
struct WorkerReaper::ShutdownHook final : private juce::DeletedAtShutdown
{
    ~ShutdownHook() override { WorkerReaper::stop (-1); }
};

/** Stops the reaper when the process exits, if JUCE's shutdown did not (a program without a
    message manager), so that its thread is not torn down running. It is never stopped by force:
    JUCE would kill the thread inside a helper's teardown, which can wait on the helper's pipe for
    the whole connection time-out, and the process would end in std::terminate. The wait covers
    that time-out; a reaper that still has not finished is left to end with the process. */
struct WorkerReaper::ExitGuard
{
    ~ExitGuard() { WorkerReaper::stop (kExitWaitMs); }
};

WorkerReaper::WorkerReaper()
    : juce::Thread ("Tonarium Scan Worker Reaper")
{
}

void WorkerReaper::retire (std::unique_ptr<ScannerSuperprocess> helper)
{
    if (helper == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> sl (reaperLock);

        if (! reaperStopped)
        {
            if (theReaper == nullptr)
            {
                // Lives until JUCE shuts down or the process ends, like the helpers it may still
                // be waiting for. The guard is made after the reaper so that it goes first at exit.
                theReaper = new WorkerReaper();
                theReaper->startThread (juce::Thread::Priority::background);
                static ExitGuard exitGuard;
                new ShutdownHook(); // owned by DeletedAtShutdown
            }

            {
                const std::lock_guard<std::mutex> rl (theReaper->retiredLock);
                theReaper->retired.push_back (std::move (helper));
                ++theReaper->pending;
            }

            theReaper->notify();
            return;
        }
    }

    // Retired while the program ends: its connection stops here and now.
    helper.reset();
}

void WorkerReaper::stop (int waitMs)
{
    WorkerReaper* reaper = nullptr;
    {
        const std::lock_guard<std::mutex> sl (reaperLock);
        reaperStopped = true;
        reaper = theReaper;
    }

    if (reaper == nullptr)
        return;

    reaper->signalThreadShouldExit();
    reaper->notify();

    if (! reaper->waitForThreadToExit (waitMs))
        return;

    {
        const std::lock_guard<std::mutex> sl (reaperLock);
        theReaper = nullptr;
    }

    delete reaper;
}

int WorkerReaper::pendingCount()
{
    const std::lock_guard<std::mutex> sl (reaperLock);
    return theReaper == nullptr ? 0 : theReaper->pending.load();
}

int WorkerReaper::waitingCount()
{
    const std::lock_guard<std::mutex> sl (reaperLock);

    if (theReaper == nullptr)
        return 0;

    const std::lock_guard<std::mutex> rl (theReaper->retiredLock);
    return (int) theReaper->retired.size();
}

void WorkerReaper::run()
{
    // Linux keeps 15 bytes of a thread's name and JUCE sets nothing when a name is longer.
    setCurrentThreadName (getThreadName().substring (0, 15));

    while (! threadShouldExit())
    {
        std::unique_ptr<ScannerSuperprocess> next;
        {
            const std::lock_guard<std::mutex> sl (retiredLock);

            if (! retired.empty())
            {
                next = std::move (retired.back());
                retired.pop_back();
            }
        }

        if (next != nullptr)
        {
            const int id = next->getProcessId();
            next.reset(); // outside the lock: the disconnect may take a while

            if (ChildProcessIds::reapIfEnded (id))
                --pending;
            else
                exiting.push_back (id);

            continue;
        }

        for (auto it = exiting.begin(); it != exiting.end();)
        {
            if (ChildProcessIds::reapIfEnded (*it))
            {
                it = exiting.erase (it);
                --pending;
            }
            else
            {
                ++it;
            }
        }

        // A wake-up given before this wait is kept by the event, so none is lost.
        wait (exiting.empty() ? -1 : kExitPollMs);
    }

    tearDownTheRest();
}

void WorkerReaper::tearDownTheRest()
{
    std::vector<std::unique_ptr<ScannerSuperprocess>> left;
    {
        const std::lock_guard<std::mutex> sl (retiredLock);
        left.swap (retired);
    }

    // Side by side, so that helpers stuck on their pipes hold the stop for one connection
    // time-out rather than one each. Their processes are left for the system to reap.
    std::vector<std::thread> teardowns;

    for (auto& helper : left)
        teardowns.emplace_back ([doomed = std::move (helper)]() mutable
                                { doomed.reset(); });

    for (auto& teardown : teardowns)
        teardown.join();
}
