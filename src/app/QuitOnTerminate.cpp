#include "app/QuitOnTerminate.h"

#include "base/TonariumLog.h"

#include <atomic>
#include <csignal>

namespace
{
// Written by the signal handler: a lock-free atomic is safe there.
std::atomic<bool> terminateRequested { false };
static_assert (std::atomic<bool>::is_always_lock_free);

struct sigaction previousAction = {};

extern "C" void onTerminate (int)
{
    terminateRequested.store (true);
}
} // namespace

QuitOnTerminate::QuitOnTerminate (std::function<void()> closeToRun)
    : close (std::move (closeToRun))
{
    terminateRequested.store (false);

    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGTERM, &action, &previousAction);

    startTimer (kPollMs);
}

QuitOnTerminate::~QuitOnTerminate()
{
    stopTimer();
    sigaction (SIGTERM, &previousAction, nullptr);
}

bool QuitOnTerminate::closeIfTerminated()
{
    if (! terminateRequested.exchange (false))
        return false;

    TonariumLog::write ("shutdown: SIGTERM received; closing as the window's close button does");
    if (close)
        close();
    return true;
}
