#include "engine/plugins/WorkerReaper.h"

#include "engine/plugins/ChildProcessIds.h"

namespace
{
std::once_flag reaperCreated;
WorkerReaper* theReaper = nullptr;
} // namespace

/** Stops the reaper when the process exits, so that its thread is not torn down running. It is
    never stopped by force: JUCE would kill the thread inside a helper's teardown, which can wait
    on the helper's pipe for the whole connection time-out, and the process would end in
    std::terminate. The wait covers that time-out; a reaper that still has not finished is left
    to end with the process, and the helpers it still held are left too (each ends itself when
    its connection goes, and the system reaps it). */
struct WorkerReaper::ExitGuard
{
    ~ExitGuard()
    {
        if (theReaper == nullptr)
            return;

        theReaper->signalThreadShouldExit();
        theReaper->notify();

        if (! theReaper->waitForThreadToExit (kExitWaitMs))
            return;

        {
            const std::lock_guard<std::mutex> sl (theReaper->retiredLock);

            // Tearing these down here could block the exit once per stuck helper.
            for (auto& helper : theReaper->retired)
                juce::ignoreUnused (helper.release());

            theReaper->retired.clear();
        }

        delete theReaper;
        theReaper = nullptr;
    }
};

WorkerReaper::WorkerReaper()
    : juce::Thread ("Tonarium Scan Worker Reaper")
{
}

void WorkerReaper::retire (std::unique_ptr<ScannerSuperprocess> helper)
{
    if (helper == nullptr)
        return;

    // Lives until the process ends, like the helpers it may still be waiting for. The guard is
    // made after the reaper so that it goes first at exit.
    std::call_once (reaperCreated, []
                    {
        theReaper = new WorkerReaper();
        theReaper->startThread (juce::Thread::Priority::background); });
    static ExitGuard exitGuard;

    {
        const std::lock_guard<std::mutex> sl (theReaper->retiredLock);
        theReaper->retired.push_back (std::move (helper));
        ++theReaper->pending;
    }

    theReaper->notify();
}

int WorkerReaper::pendingCount()
{
    return theReaper == nullptr ? 0 : theReaper->pending.load();
}

int WorkerReaper::waitingCount()
{
    if (theReaper == nullptr)
        return 0;

    const std::lock_guard<std::mutex> sl (theReaper->retiredLock);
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
}
