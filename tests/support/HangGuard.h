#pragma once

#include "support/Instrumented.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

/** Bounds a test that may hang inside a library it cannot steer (libjack cancelling a thread
    inside a sanitizer's own code, say): past the limit (scaled for sanitized builds) the stacks of
    every thread of the process are written to the test's output and the process aborts, so the
    run fails at once with what it needs to be understood, instead of waiting out ctest's limit
    and being killed without a word. The watcher sleeps until the limit or the guard's end. */
class HangGuard
{
public:
    HangGuard (const juce::String& whatToName, int limitMs)
        : what (whatToName)
        , limit (Instrumented::scaledMs (limitMs))
    {
        watcher = std::thread ([this]
                               { watch(); });
    }

    ~HangGuard()
    {
        {
            const std::lock_guard<std::mutex> held (lock);
            ended = true;
        }
        woken.notify_all();
        watcher.join();
    }

    /** The stacks of every thread of this process, as the debugger reads them (empty without one). */
    static juce::String stacksOfEveryThread()
    {
        juce::ChildProcess debugger;
        const juce::StringArray command { "gdb", "-p", juce::String ((int) ::getpid()), "-batch", "-nx", "-ex", "thread apply all bt" };
        if (! debugger.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return {};
        return debugger.readAllProcessOutput();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> held (lock);
        if (woken.wait_for (held, std::chrono::milliseconds (limit), [this]
                            { return ended; }))
            return;
        std::fprintf (stderr, "hang: %s did not end within %d ms; the stacks of every thread follow\n%s\n", what.toRawUTF8(), limit, stacksOfEveryThread().toRawUTF8());
        std::fflush (stderr);
        std::abort();
    }

    juce::String what;
    int limit;
    std::mutex lock;
    std::condition_variable woken;
    bool ended = false;
    std::thread watcher;

    JUCE_DECLARE_NON_COPYABLE (HangGuard)
};
