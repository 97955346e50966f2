#pragma once

#include <functional>

/** The shared pool of two background threads that every network job of the application runs on,
    so that no request ever blocks the message thread. The pool starts with the first job and
    lives until the process exits; jobs still queued or running then end with the process.
    [[ any_thread ]]
*/
namespace TonariumNet
{
constexpr int kNumThreads = 2;

/** Queues a job and returns at once. Jobs start in the order queued, at most two at a time; an
    empty function is ignored. An exception escaping a job is caught and logged. Callers that
    need a result on the message thread post it back themselves. */
void submit (std::function<void()> job);

/** True once the pool's threads exist. */
bool isRunning();
} // namespace TonariumNet
