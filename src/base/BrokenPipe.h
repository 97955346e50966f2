#pragma once

#include <cstddef>
#include <sys/types.h>

/** Writes to a pipe or socket whose reader may have gone: a helper process that ended, a FIFO
    whose reader closed, a service that stopped. By default such a write ends the whole process
    with SIGPIPE; through these it fails with EPIPE instead, which the writer reports as an error.
*/
namespace BrokenPipe
{
/** Makes every later write of the process to a pipe or socket without a reader fail with EPIPE
    rather than end the process, whoever writes: our code or a library's. Called by the
    application at its start; library code never changes the process's disposition.
    [[ any_thread ]] */
void ignoreInThisProcess();

/** ::write, except that a reader that has gone gives -1 with errno EPIPE whatever the process
    does with SIGPIPE, and leaves no SIGPIPE behind. The calling thread's signal mask is as it was
    on return; a SIGPIPE that was already waiting for it still waits. [[ any_thread ]] */
ssize_t write (int fd, const void* data, std::size_t bytes);
} // namespace BrokenPipe
