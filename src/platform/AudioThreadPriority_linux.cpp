/*
 * Moves the calling thread to SCHED_FIFO, for good or for a scope that then puts its earlier
 * policy and priority back.
 */
#include "platform/AudioThreadPriority.h"

#include <juce_events/juce_events.h>

#include <pthread.h>
#include <sched.h>

namespace
{
bool raiseThisThread() noexcept
{
    int policy = SCHED_OTHER;
    sched_param current {};
    if (pthread_getschedparam (pthread_self(), &policy, &current) == 0 && (policy == SCHED_FIFO || policy == SCHED_RR))
        return true;

    const sched_param wanted { AudioThreadPriority::kPriority };
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &wanted) == 0;
}
} // namespace

bool AudioThreadPriority::raiseCurrentThread() noexcept
{
    // The message thread is no audio thread, even where a callback is driven from it (a test's).
    if (juce::MessageManager::existsAndIsCurrentThread())
        return false;

    return raiseThisThread();
}

AudioThreadPriority::ScopedRaise::ScopedRaise() noexcept
{
    sched_param current {};
    // Without the earlier scheduling nothing could be restored, so the thread stays unraised.
    if (pthread_getschedparam (pthread_self(), &policy, &current) != 0)
        return;
    priority = current.sched_priority;
    // Also true for a thread already real-time; the destructor then sets its own values again.
    raised = raiseThisThread();
}

AudioThreadPriority::ScopedRaise::~ScopedRaise()
{
    if (! raised)
        return;
    const sched_param previous { priority };
    // Acts on pthread_self(), so the object must end on the thread that made it.
    pthread_setschedparam (pthread_self(), policy, &previous);
}
