// The witness of held-back threads sees a real-time thread that a busier one keeps from its core,
// and not one that sleeps as long: a sound test that took sleeping for the machine's hold would
// forgive the application's own stalls.
#include "support/HeldBackThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int kHoldMs = 150;

/** Runs the calling thread on one core at a FIFO priority; false where the system refuses. */
bool pinRealTime (int core, int priority)
{
    cpu_set_t cores;
    CPU_ZERO (&cores);
    CPU_SET (core, &cores);
    const sched_param param { priority };
    return pthread_setaffinity_np (pthread_self(), sizeof (cores), &cores) == 0
           && pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
}

int firstAllowedCore()
{
    cpu_set_t cores;
    CPU_ZERO (&cores);
    sched_getaffinity (0, sizeof (cores), &cores);
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET (core, &cores))
            return core;
    return 0;
}

/** A real-time thread that wakes every ms for a while, on one core, and halfway through is either
    kept from the core by a higher priority spinning there (held) or sleeps (sleeps); the longest
    span the witness saw it held back. */
double longestHoldOfVictim (bool held, bool& ranRealTime)
{
    const int core = firstAllowedCore();
    std::atomic<int> victimTid { 0 };
    std::atomic<bool> victimReady { false }, spin { false };
    bool victimRealTime = false, hogRealTime = false;
    HeldBackThreads witness ({ (int) getpid() }, {});
    std::thread victim ([&]
                        {
        victimRealTime = pinRealTime (core, 5);
        victimTid = (int) syscall (SYS_gettid);
        victimReady = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (4 * kHoldMs);
        while (std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (held || ! spin.load() ? 1 : kHoldMs)); });
    while (! victimReady.load())
        std::this_thread::yield();
    // The witness looks for new threads every 100 ms.
    std::this_thread::sleep_for (std::chrono::milliseconds (2 * kHoldMs));
    std::thread hog ([&]
                     {
        hogRealTime = ! held || pinRealTime (core, 20);
        spin = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHoldMs);
        if (held)
            while (std::chrono::steady_clock::now() < end) {} });
    hog.join();
    victim.join();
    witness.stop();
    ranRealTime = victimRealTime && hogRealTime && witness.witnesses();
    double longest = 0.0;
    for (const auto& span : witness.held())
        if (span.tid == victimTid.load())
            longest = std::max (longest, span.toMs - span.fromMs);
    return longest;
}
} // namespace

TEST (HeldBackThreads, SeesARealTimeThreadKeptFromItsCoreButNotOneThatSleeps)
{
    bool realTime = false;
    const double heldMs = longestHoldOfVictim (true, realTime);
    if (! realTime)
        GTEST_SKIP() << "the system grants no real-time threads, or its kernel keeps no figures of waits";
    EXPECT_GE (heldMs, 0.7 * kHoldMs) << "kept from its core for " << kHoldMs << " ms";
    EXPECT_LE (heldMs, 3.0 * kHoldMs);

    const double sleptMs = longestHoldOfVictim (false, realTime);
    EXPECT_LT (sleptMs, 0.5 * kHoldMs) << "it slept " << kHoldMs << " ms, and was never held back that long";
}
