#pragma once

#include "engine/plugins/ScannerSuperprocess.h"
#include "scanmessages/ScanConnection.h"

#include <memory>
#include <mutex>
#include <vector>

/** Ends scanner helpers that a lane gave up, off the lanes: destroys each one (kill message,
    disconnect) and then waits for its process to exit, so none is left as a zombie. A helper stuck
    in a plug-in ends itself when its own budget runs out.

    One reaper serves the whole process; it is created on first use and stopped, never by force,
    when JUCE shuts down (before the message manager is deleted: a helper's connection posts to
    its queue when a ping fails) or else when the process exits. Stopping tears down every helper
    still held; a helper retired after that is torn down at once on the caller's thread.
*/
class WorkerReaper final : private juce::Thread
{
public:
    /** [[ any_thread ]] Takes ownership of a helper; an empty pointer is ignored. */
    static void retire (std::unique_ptr<ScannerSuperprocess> helper);

    /** Helpers retired whose process has not been waited for yet. [[ any_thread ]] */
    static int pendingCount();

    /** Helpers retired that the reaper has not begun to tear down. [[ any_thread ]] */
    static int waitingCount();

private:
    WorkerReaper();
    void run() override;
    void tearDownTheRest();

    struct ShutdownHook;
    struct ExitGuard;

    /** Asks the reaper to stop and waits for it at most waitMs (-1: until it has); deletes it
        once it has stopped. Later retired helpers are torn down by the caller. */
    static void stop (int waitMs);

    static constexpr int kExitPollMs = 100;
    // At exit: a teardown may wait on a helper's pipe for the whole connection time-out.
    static constexpr int kExitWaitMs = ScanConnection::kPingTimeoutMs + 2000;

    std::mutex retiredLock;
    std::vector<std::unique_ptr<ScannerSuperprocess>> retired;
    std::vector<int> exiting; // ids of destroyed helpers whose process has not ended yet
    std::atomic<int> pending { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkerReaper)
};
