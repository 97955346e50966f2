#pragma once

#include <atomic>

/** The scheduling of the threads that carry sound: the engine's device thread and the threads
    that capture a source. A device that starts its thread at normal priority (ALSA's, and through
    it a sound server's bridge) leaves it to a loaded machine's turns, late by tens of ms where a
    cushion of frames holds a few; a sound server runs its own threads real-time for that reason.
*/
namespace AudioThreadPriority
{
/** Asks the system to run the calling thread real-time, just below a sound server's own threads,
    where the user may (a real-time limit, or the capability); a thread already real-time (a JACK
    client's) keeps its priority, and where the system refuses the thread stays as it is, as does
    the message thread. Returns whether the thread now runs real-time. One system call, no
    allocation: a thread may call it on its first callback. [[ any_thread ]] */
bool raiseCurrentThread() noexcept;

/** Runs the calling thread real-time as raiseCurrentThread does, the message thread too, for
    its lifetime, and then as it was: threads a driver starts meanwhile run as it does (ALSA's
    bridge to a sound server starts the thread that carries its sound when a device opens). */
class ScopedRaise
{
public:
    ScopedRaise() noexcept;
    ~ScopedRaise();

    ScopedRaise (const ScopedRaise&) = delete;
    ScopedRaise& operator= (const ScopedRaise&) = delete;

private:
    int policy = 0;
    int priority = 0;
    bool raised = false;
};

/** A device's callbacks raise their thread on the first callback after each start, as a restarted
    device may call from a new thread. [[ any_thread ]] */
class RaiseOnFirstCallback
{
public:
    /** Before a start: the next callback raises its thread. */
    void rearm() noexcept { raised.store (false, std::memory_order_relaxed); }

    /** On every callback; one atomic exchange after the first. */
    void onCallback() noexcept
    {
        if (! raised.exchange (true, std::memory_order_relaxed))
            raiseCurrentThread();
    }

private:
    std::atomic<bool> raised { false };
};

/** Below PulseAudio's default real-time priority (5), so that the server feeding a capture
    thread is never held back by it. */
constexpr int kPriority = 4;
} // namespace AudioThreadPriority
