#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Turns SIGTERM, which a desktop's logout or a service manager sends, into the window's own
    close: the signal handler only raises a flag, and a message-thread timer sees it and runs the
    close, which saves what closing saves and exits with status 0. JUCE already turns SIGINT into
    a quit. One at a time; the handler stays installed until the object goes. [[ message_thread ]]
*/
class QuitOnTerminate final : private juce::Timer
{
public:
    /** close runs once, on the message thread, after a SIGTERM arrived. */
    explicit QuitOnTerminate (std::function<void()> close);
    ~QuitOnTerminate() override;

    /** Runs the close when a SIGTERM arrived since the last look; returns whether it did. */
    bool closeIfTerminated();

    static constexpr int kPollMs = 50;

private:
    void timerCallback() override { closeIfTerminated(); }

    std::function<void()> close;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitOnTerminate)
};
