#pragma once

#include "platform/LiveOutput.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

/** Keeps the live video output in step with its option, frame by frame: starts it when wanted,
    restarts it for a new alpha mode and after a failure, and stops it when the option goes off.
    The option stays as the user set it whatever happens to the service.

    Whether a service answers is asked off the frame loop: a thread makes the platform's output
    (LiveOutput::create, which asks the service and may wait for it), and the frame loop starts
    it once it came. While no service answers the keeper asks again every kProbeIntervalMs and
    shows why it waits; once one answers it publishes again, with no click.

    Every failure counts, a failed start and a session that ended on its own alike; after
    kMaxAttempts in a row it stops trying until the option is switched. Retries come 2 s, then
    4 s later. Only a session that ran kSteadyRunMs clears the count: one that fails soon after
    each start would otherwise be restarted without end. A session that ended because the
    service went away does not count: the keeper waits for the service instead.
    The processor owns the output object; the keeper only decides. [[ message_thread ]] */
class LiveOutputKeeper
{
public:
    static constexpr int kMaxAttempts = 3;
    static constexpr juce::uint32 kRetryStepMs = 2000;
    static constexpr juce::uint32 kProbeIntervalMs = 2000;
    static constexpr juce::uint32 kSteadyRunMs = 30000;

    /** What the panel says while it waits for a service. */
    static juce::String noServiceText();
    static juce::String serviceStoppedText();

    /** What the frame asks for. nativeView is null while the window has no peer. */
    struct Want
    {
        bool enabled = false;
        int alphaMode = 0; // 0..2
        void* nativeView = nullptr;
        int cropTop = 0;
    };

    LiveOutputKeeper() = default;
    ~LiveOutputKeeper();

    /** One frame's upkeep of output (the processor's). Returns true when the options panel
        should show the output's state again. */
    bool upkeep (std::unique_ptr<LiveOutput>& output, const Want& want);

    /** The option was switched: the count and the reason shown start afresh, and a start is
        tried at once. */
    void optionSwitched();

    /** Waits for a question to the service in flight to be answered (tests; the destructor). */
    void finishProbe();

    /** The platform's output, or null when no service answers; called on the keeper's own
        thread. Tests give a fake. [[ any_thread ]] */
    std::function<std::unique_ptr<LiveOutput>()> create = []
    { return LiveOutput::create(); };
    std::function<juce::uint32()> now = []
    { return juce::Time::getMillisecondCounter(); };

    juce::String error;       // what the panel shows under the switch: the last failure, or the wait for a service
    int attempts = 0;         // failures since the option was switched or a session ran steadily
    juce::uint32 retryAt = 0; // no start before this millisecond-counter time
    int runningAlphaMode = -1;

private:
    enum class Service
    {
        unknown,
        answers,
        silent
    };

    bool start (std::unique_ptr<LiveOutput>& output, const Want& want);
    void countFailure (const juce::String& why);
    void askService (bool keepOutput);
    bool takeAnswer (std::unique_ptr<LiveOutput>& output);
    bool reached (juce::uint32 timeMs) const { return timeMs == 0 || (juce::int32) (now() - timeMs) >= 0; }

    Service service = Service::unknown;
    std::thread probe;
    std::atomic<bool> probeDone { false };
    bool probeAnswered = false;         // these two are written by the probe thread before probeDone
    std::unique_ptr<LiveOutput> probed; // the output it made
    bool keepProbed = false;            // whether that output is wanted or was only asked with
    juce::uint32 nextProbeAt = 0;

    juce::uint32 runningSince = 0;
    bool failurePending = false; // a session ended; whether it counts waits for the service's answer
    juce::String pendingWhy;
    bool lostService = false; // the service went away under a session: the wait says so

    JUCE_DECLARE_NON_COPYABLE (LiveOutputKeeper)
};
