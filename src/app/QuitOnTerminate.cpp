#include "app/QuitOnTerminate.h"

#include "base/TonariumLog.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace
{
// Written by the signal handler: a lock-free atomic is safe there, and so is write().
std::atomic<bool> terminateRequested { false };
static_assert (std::atomic<bool>::is_always_lock_free);
std::atomic<int> wakeWriteFd { -1 };
static_assert (std::atomic<int>::is_always_lock_free);
// Handlers between reading the descriptor and being done with it: the pipe is closed only once
// none is, or a signal taken on another thread could write into a descriptor reused after it.
std::atomic<int> handlersWriting { 0 };

struct sigaction previousAction = {};

extern "C" void onTerminate (int)
{
    const auto savedErrno = errno;
    terminateRequested.store (true);
    handlersWriting.fetch_add (1);
    // Non-blocking: a full pipe already holds a wake-up, so a failed write loses nothing.
    if (const int fd = wakeWriteFd.load(); fd >= 0)
        (void) ! ::write (fd, "t", 1);
    handlersWriting.fetch_sub (1);
    errno = savedErrno;
}
} // namespace

QuitOnTerminate::QuitOnTerminate (std::function<void()> closeToRun)
    : close (std::move (closeToRun))
{
    terminateRequested.store (false);

    if (::pipe2 (wakeFds, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        wakeFds[0] = wakeFds[1] = -1;
        TonariumLog::write ("shutdown: no pipe for SIGTERM (" + juce::String (std::strerror (errno)) + "); a SIGTERM ends the process at once");
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (wakeFds[0], [this] (int fd)
                                              {
                                                  char drained[16];
                                                  while (::read (fd, drained, sizeof (drained)) > 0) {}
                                                  closeIfTerminated(); });
    wakeWriteFd.store (wakeFds[1]);

    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGTERM, &action, &previousAction);
}

QuitOnTerminate::~QuitOnTerminate()
{
    if (wakeFds[0] < 0)
        return;

    sigaction (SIGTERM, &previousAction, nullptr);
    wakeWriteFd.store (-1);
    // A handler that read the descriptor before it went finishes its one write in a moment; one
    // that runs on this thread cannot be waiting here.
    while (handlersWriting.load() != 0)
        std::this_thread::yield();
    juce::LinuxEventLoop::unregisterFdCallback (wakeFds[0]);
    ::close (wakeFds[0]);
    ::close (wakeFds[1]);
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
