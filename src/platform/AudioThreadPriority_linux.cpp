#include "platform/AudioThreadPriority.h"

#include <juce_events/juce_events.h>

#include <pthread.h>
#include <sched.h>

bool AudioThreadPriority::raiseCurrentThread() noexcept
{
    // The message thread is no audio thread, even where a callback is driven from it (a test's).
    if (juce::MessageManager::existsAndIsCurrentThread())
        return false;

    int policy = SCHED_OTHER;
    sched_param current {};
    if (pthread_getschedparam (pthread_self(), &policy, &current) == 0 && (policy == SCHED_FIFO || policy == SCHED_RR))
        return true;

    const sched_param wanted { kPriority };
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &wanted) == 0;
}
