#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Turns SIGTERM, which a desktop's logout or a service manager sends, into the window's own
    close: the signal handler only raises a flag and writes a byte to a pipe the message loop
    watches, and the message thread then runs the close, which saves what closing saves and exits
    with status 0. Nothing polls while no signal comes. JUCE already turns SIGINT into a quit.
    One at a time; the handler stays installed until the object goes. [[ message_thread ]]
*/
class QuitOnTerminate final
{
public:
    /** close runs once, on the message thread, after a SIGTERM arrived. */
    explicit QuitOnTerminate (std::function<void()> close);
    ~QuitOnTerminate();

    /** Runs the close when a SIGTERM arrived since the last look; returns whether it did. */
    bool closeIfTerminated();

private:
    std::function<void()> close;
    int wakeFds[2] { -1, -1 }; // read end watched by the message loop, write end for the handler

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitOnTerminate)
};
