// Retires one scanner helper and quits as soon as the reaper has begun tearing it down, as the
// application does when it quits just after a scan gave up on a stuck helper. Prints a line from
// an exit handler that runs after every static destructor, so the caller can tell a clean exit
// from one ended by std::terminate.
//   reaper_exit_probe <helper executable> <connection time-out ms>

#include "engine/plugins/ScannerSuperprocess.h"
#include "engine/plugins/WorkerReaper.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;

    // Registered before the reaper's exit guard exists, so it runs after the guard is done.
    std::atexit ([]
                 {
        std::puts ("probe: exited cleanly");
        std::fflush (stdout); });

    const juce::File helper (juce::String::fromUTF8 (argv[1]));
    WorkerReaper::retire (std::make_unique<ScannerSuperprocess> (helper, juce::String (argv[2]).getIntValue()));

    constexpr int kPollMs = 10, kMaxPolls = 500;

    for (int i = 0; i < kMaxPolls && WorkerReaper::waitingCount() > 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (kPollMs));

    std::puts (WorkerReaper::waitingCount() == 0 ? "probe: teardown begun" : "probe: teardown never began");
    std::fflush (stdout);
    return 0;
}
