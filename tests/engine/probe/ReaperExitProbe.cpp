// Quits while the reaper tears down retired scanner helpers, in one of two ways.
//   reaper_exit_probe <helper executable> <connection time-out ms>
//       Retires one helper and quits as soon as the reaper has begun tearing it down, as the
//       application does when it quits just after a scan gave up on a stuck helper. Prints a line
//       from an exit handler that runs after every static destructor, so the caller can tell a
//       clean exit from one ended by std::terminate.
//   reaper_exit_probe <helper executable> <connection time-out ms> <count>
//       Inside JUCE's lifetime, starts count helpers, retires them together and ends JUCE as soon as the reaper has
//       begun, as the application's quit does; then prints how many helper connections' ping
//       threads are still running once the message manager they post to is gone.

#include "engine/plugins/ScannerSuperprocess.h"
#include "engine/plugins/WorkerReaper.h"

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
void waitForTheTeardownToBegin (int retired)
{
    constexpr int kPollMs = 10, kMaxPolls = 500;

    for (int i = 0; i < kMaxPolls && WorkerReaper::waitingCount() >= retired; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (kPollMs));

    std::puts (WorkerReaper::waitingCount() < retired ? "probe: teardown begun" : "probe: teardown never began");
    std::fflush (stdout);
}

int runningPingThreads()
{
    int count = 0;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "IPC ping")
            ++count;

    return count;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return 2;

    // Registered before the reaper's exit guard exists, so it runs after the guard is done.
    std::atexit ([]
                 {
        std::puts ("probe: exited cleanly");
        std::fflush (stdout); });

    const juce::File helper (juce::String::fromUTF8 (argv[1]));
    const int connectionTimeoutMs = juce::String (argv[2]).getIntValue();

    if (argc == 3)
    {
        WorkerReaper::retire (std::make_unique<ScannerSuperprocess> (helper, connectionTimeoutMs));
        waitForTheTeardownToBegin (1);
        return 0;
    }

    const int count = juce::String (argv[3]).getIntValue();
    auto juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

    // All started before any is retired, so that the reaper has the rest to do when JUCE ends.
    std::vector<std::unique_ptr<ScannerSuperprocess>> helpers;

    for (int i = 0; i < count; ++i)
        helpers.push_back (std::make_unique<ScannerSuperprocess> (helper, connectionTimeoutMs));

    for (auto& started : helpers)
        WorkerReaper::retire (std::move (started));

    waitForTheTeardownToBegin (count);
    juce.reset();
    std::printf ("probe: %d ping threads outlived the message manager\n", runningPingThreads());
    std::fflush (stdout);
    return 0;
}
