#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

/** Threads that keep cores busy while they live, as other programs on a loaded machine. At the
    lowest priority they take only what the test's own threads leave: the machine these tests
    share is often loaded several times over already, and at an equal share a test's window could
    wait half a second for a turn. */
class BusyCores
{
public:
    enum class Priority
    {
        equal,
        lowest
    };

    BusyCores (int threads, Priority priority)
    {
        for (int i = 0; i < threads; ++i)
            spinners.emplace_back ([this, priority]
                                   {
                                       if (priority == Priority::lowest)
                                           setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 19);
                                       volatile juce::uint64 spin = 0;
                                       while (! done.load (std::memory_order_relaxed))
                                           spin = spin + 1; });
    }

    ~BusyCores()
    {
        done = true;
        for (auto& t : spinners)
            t.join();
    }

    static int cores() { return (int) juce::jmax (1u, std::thread::hardware_concurrency()); }

private:
    std::atomic<bool> done { false };
    std::vector<std::thread> spinners;
};
