#pragma once

/** The JACK server as a client sees it, asked through libjack directly (JUCE's device type gives
    no way to ask without opening a device). */
namespace JackServer
{
/** Whether a JACK server answers now: a client opens (never starting a server) and closes again.
    Fails fast when none runs; libjack's own complaints stay off the terminal. Any thread. */
bool answers();
} // namespace JackServer
