#pragma once

/** Whether an audio device plays; notes still show without one. serverAway: the JACK server the
    device played through went away, and the device returns with it. The status bar's standing
    note and the top bar's output button both say it. */
enum class DeviceRunning
{
    no,
    yes,
    serverAway
};
