#pragma once

#include "platform/LiveOutput.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <utility>

/** Keeps the live video output in step with its option, frame by frame: starts it when wanted,
    retries a failed start twice (2 s, then 4 s later), restarts it for a new alpha mode and stops
    it when the option goes off. A session that ends on its own with a reason (its service went
    away) is not restarted: the reason becomes the error and the option is to be switched off.
    Where the platform has no live output it never tries.
    The processor owns the output object; the keeper only decides. [[ message_thread ]] */
class LiveOutputKeeper
{
public:
    static constexpr int kMaxAttempts = 3;
    static constexpr juce::uint32 kRetryStepMs = 2000;

    /** What the frame asks for. nativeView is null while the window has no peer. */
    struct Want
    {
        bool enabled = false;
        int alphaMode = 0; // 0..2
        void* nativeView = nullptr;
        int cropTop = 0;
    };

    /** One frame's upkeep of output (the processor's). Returns true when the options panel
        should show the output's state again. */
    bool upkeep (std::unique_ptr<LiveOutput>& output, const Want& want);

    /** The option was switched: three more attempts, at once. */
    void optionSwitched();

    /** Whether this system offers live output: true once an output exists, else asks create()
        again (a service may have started since). */
    bool available (std::unique_ptr<LiveOutput>& output);

    /** True once after a session failed on its own: the caller switches the option off. */
    bool takeSwitchOff() { return std::exchange (switchOff, false); }

    /** The platform's output; tests give a fake. */
    std::function<std::unique_ptr<LiveOutput>()> create = []
    { return LiveOutput::create(); };
    std::function<juce::uint32()> now = []
    { return juce::Time::getMillisecondCounter(); };

    juce::String error;       // the last start error
    int attempts = 0;         // failed starts since the last success or switch
    juce::uint32 retryAt = 0; // no start before this millisecond-counter time
    int runningAlphaMode = -1;

private:
    bool start (std::unique_ptr<LiveOutput>& output, const Want& want);

    bool platformChecked = false, platformHasOutput = false;
    bool switchOff = false;
};
