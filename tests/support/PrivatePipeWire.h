#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** A PipeWire daemon of the test's own: a minimal configuration (the native protocol, client
    nodes, access, metadata and the link factory; no session manager, no devices) in a fresh runtime folder that
    XDG_RUNTIME_DIR and PIPEWIRE_RUNTIME_DIR point at while this lives. Running as root only
    makes the daemon warn. The daemon is killed with this object. */
class PrivatePipeWire
{
public:
    PrivatePipeWire();
    ~PrivatePipeWire();

    /** Starts the daemon and waits until it answers; false with the reason (and the daemon's
        own output) when it does not within 10 s. */
    bool start (juce::String& error);

    /** Kills the daemon at once (SIGKILL) and waits for it; the folder stays. */
    void kill();

    bool running() const { return pid > 0; }

private:
    juce::File folder;
    juce::String previousXdg, previousPipeWire;
    bool hadXdg = false, hadPipeWire = false;
    pid_t pid = -1;
};
