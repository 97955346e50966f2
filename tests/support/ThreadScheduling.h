#pragma once

#include <pthread.h>
#include <sched.h>

#include <thread>

/** The calling thread's scheduling policy and priority. */
struct ThreadScheduling
{
    int policy = SCHED_OTHER;
    int priority = 0;

    static ThreadScheduling ofThisThread()
    {
        ThreadScheduling s;
        sched_param param {};
        if (pthread_getschedparam (pthread_self(), &s.policy, &param) == 0)
            s.priority = param.sched_priority;
        return s;
    }

    /** Whether this system lets a thread of the tests run real-time at all (a real-time limit or
        the capability); where it does not, nothing can ask for it. */
    static bool realTimeGranted()
    {
        bool granted = false;
        std::thread probe ([&granted]
                           {
            const sched_param lowest { 1 };
            granted = pthread_setschedparam (pthread_self(), SCHED_FIFO, &lowest) == 0; });
        probe.join();
        return granted;
    }
};
