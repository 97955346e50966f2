#include "online/TonariumNet.h"

#include "base/TonariumLog.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace TonariumNet
{
namespace
{
    /** Deliberately never destroyed: its threads may still be inside a request when the process
        exits, and must never find the queue or its lock gone. Plain std::threads rather than a
        juce::ThreadPool, whose destructor would stop (and, past its wait, kill) a thread stuck in
        a request, and whose leak detector would report the pool at exit. */
    struct Pool
    {
        Pool()
        {
            for (int i = 0; i < kNumThreads; ++i)
                std::thread ([this]
                             { run(); })
                    .detach();
        }

        void add (std::function<void()> job)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                jobs.push_back (std::move (job));
            }
            wake.notify_one();
        }

        void run()
        {
            pthread_setname_np (pthread_self(), "Tonarium Net");

            for (;;)
            {
                std::function<void()> job;
                {
                    std::unique_lock<std::mutex> guard (lock);
                    wake.wait (guard, [this]
                               { return ! jobs.empty(); });
                    job = std::move (jobs.front());
                    jobs.pop_front();
                }

                try
                {
                    job();
                }
                catch (const std::exception& e)
                {
                    TonariumLog::write ("net: a network job failed: " + juce::String (e.what()));
                }
                catch (...)
                {
                    TonariumLog::write ("net: a network job failed");
                }
            }
        }

        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
    };

    std::atomic<bool> started { false };

    Pool& pool()
    {
        static Pool* const instance = []
        {
            started.store (true, std::memory_order_relaxed);
            return new Pool();
        }();
        return *instance;
    }
} // namespace

void submit (std::function<void()> job)
{
    if (job == nullptr)
        return;

    pool().add (std::move (job));
}

bool isRunning()
{
    return started.load (std::memory_order_relaxed);
}
} // namespace TonariumNet
