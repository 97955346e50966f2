#include "base/BrokenPipe.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace BrokenPipe
{
void ignoreInThisProcess()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    sigaction (SIGPIPE, &ignore, nullptr);
}

ssize_t write (int fd, const void* data, std::size_t bytes)
{
    // The kernel sends the SIGPIPE of a failed write to the writing thread: blocked here, it
    // waits instead of acting, and is taken back below. A pipe has no MSG_NOSIGNAL to ask for.
    sigset_t pipeOnly, previous, waiting;
    sigemptyset (&pipeOnly);
    sigaddset (&pipeOnly, SIGPIPE);
    sigemptyset (&waiting);
    pthread_sigmask (SIG_BLOCK, &pipeOnly, &previous);
    sigpending (&waiting);
    const bool alreadyWaiting = sigismember (&waiting, SIGPIPE) == 1; // someone else's: kept

    const auto written = ::write (fd, data, bytes);
    const int writeError = errno;

    if (written < 0 && writeError == EPIPE && ! alreadyWaiting)
    {
        const timespec none = {};
        while (sigtimedwait (&pipeOnly, nullptr, &none) < 0 && errno == EINTR)
        {
        }
    }
    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    errno = writeError;
    return written;
}
} // namespace BrokenPipe
