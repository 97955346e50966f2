#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <pthread.h>
#include <set>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

/** A witness of the machine: from a real-time thread of its own it reads, every few ms, how long
    each real-time thread of the watched processes has waited runnable for a core (the kernel's
    schedstat), and notes each span in which one spent most of the time so waiting: the machine
    held it back. No priority a program takes mends that (the host of a virtual machine takes its
    cores away for a tenth of a second and more under load), and no fault of a program's makes it:
    a thread that waits on a lock, a device or a server sleeps, and sleeping is not held back. */
class HeldBackThreads
{
public:
    struct Span
    {
        double fromMs, toMs; // on Time::getMillisecondCounterHiRes's clock
        int pid, tid;
    };

    /** Watches the real-time threads of `pids` (a thread's policy is read again as it runs, so a
        thread raised later counts from then on), but for the threads in `ignored`. */
    HeldBackThreads (std::vector<int> pids, std::set<int> ignored)
        : watched (std::move (pids))
        , ignoredTids (std::move (ignored))
    {
        sampler = std::thread ([this]
                               { run(); });
    }

    ~HeldBackThreads() { stop(); }

    /** Ends the watch; what it noted may be read from then on. */
    void stop()
    {
        done = true;
        if (sampler.joinable())
            sampler.join();
    }

    /** Whether it watched from a real-time thread and could read the kernel's figures: without
        either it witnesses nothing. Read after stop. */
    bool witnesses() const { return realTime && readable; }

    /** The longest span of a watched thread held back that overlaps [fromMs, toMs]. Read after stop. */
    double longestHoldMs (double fromMs, double toMs) const
    {
        double longest = 0.0;
        for (const auto& span : spans)
            if (span.toMs >= fromMs && span.fromMs <= toMs)
                longest = std::max (longest, span.toMs - span.fromMs);
        return longest;
    }

    const std::vector<Span>& held() const { return spans; }

    /** The ids of the threads of a process now. */
    static std::set<int> threadsOf (int pid)
    {
        std::set<int> tids;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/" + juce::String (pid) + "/task"), false, "*", juce::File::findDirectories))
            tids.insert (entry.getFile().getFileName().getIntValue());
        return tids;
    }

    static constexpr double kPeriodMs = 4.0;
    static constexpr double kShortestMs = 20.0; // shorter holds are a busy machine's ordinary turns

private:
    struct Watch
    {
        int pid = 0;
        bool realTime = false;
        double lastMs = 0.0, waitedMs = 0.0, heldFromMs = -1.0, heldToMs = -1.0;
    };

    static bool readLine (const juce::String& path, char* line, size_t size)
    {
        auto* file = std::fopen (path.toRawUTF8(), "r");
        if (file == nullptr)
            return false;
        const bool read = std::fgets (line, (int) size, file) != nullptr;
        std::fclose (file);
        return read;
    }

    /** The thread's policy from its stat line: the 41st field, counted after the name's parenthesis. */
    static bool runsRealTime (const juce::String& task)
    {
        char line[1024];
        if (! readLine (task + "/stat", line, sizeof (line)))
            return false;
        const auto fields = juce::StringArray::fromTokens (juce::String (line).fromLastOccurrenceOf (")", false, false), " ", {});
        return fields[39].getIntValue() != 0; // fields[0] is the state, the 3rd of the line
    }

    /** The time the thread has waited runnable, in ms; negative when it cannot be read. */
    static double waitedMs (const juce::String& task)
    {
        char line[256];
        unsigned long long ran = 0, waited = 0;
        if (! readLine (task + "/schedstat", line, sizeof (line)) || std::sscanf (line, "%llu %llu", &ran, &waited) != 2)
            return -1.0;
        return (double) waited / 1.0e6;
    }

    void close (Watch& watch, int tid)
    {
        if (watch.heldFromMs >= 0.0 && watch.heldToMs - watch.heldFromMs >= kShortestMs)
            spans.push_back ({ watch.heldFromMs, watch.heldToMs, watch.pid, tid });
        watch.heldFromMs = -1.0;
    }

    void run()
    {
        const sched_param priority { kPriority };
        realTime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) == 0;
        ignoredTids.insert ((int) syscall (SYS_gettid));
        std::map<int, Watch> watches;
        for (int round = 0; ! done.load(); ++round)
        {
            const double now = juce::Time::getMillisecondCounterHiRes();
            for (const int pid : watched)
            {
                const auto folder = "/proc/" + juce::String (pid) + "/task/";
                // Threads come and are raised now and then: looked for every 25 rounds.
                if (round % 25 == 0)
                    for (const int tid : threadsOf (pid))
                        if (ignoredTids.count (tid) == 0)
                        {
                            auto& watch = watches[tid];
                            watch.pid = pid;
                            watch.realTime = runsRealTime (folder + juce::String (tid));
                        }
                for (auto& [tid, watch] : watches)
                {
                    if (watch.pid != pid || ! watch.realTime)
                        continue;
                    const double waited = waitedMs (folder + juce::String (tid));
                    if (waited < 0.0)
                    {
                        close (watch, tid);
                        watch.realTime = false; // gone
                        continue;
                    }
                    readable = true;
                    const double interval = now - watch.lastMs, grew = waited - watch.waitedMs;
                    if (watch.lastMs > 0.0 && grew >= 0.5 * interval && grew >= 1.0)
                    {
                        if (watch.heldFromMs < 0.0)
                            watch.heldFromMs = now - grew;
                        watch.heldToMs = now;
                    }
                    else
                        close (watch, tid);
                    watch.lastMs = now;
                    watch.waitedMs = waited;
                }
            }
            juce::Thread::sleep ((int) kPeriodMs);
        }
        for (auto& [tid, watch] : watches)
            close (watch, tid);
    }

    static constexpr int kPriority = 10; // above every audio thread it watches
    const std::vector<int> watched;
    std::set<int> ignoredTids;
    std::atomic<bool> done { false };
    bool realTime = false, readable = false;
    std::vector<Span> spans;
    std::thread sampler;
};
