#pragma once

#include "look/fx/GpuFx.h"

namespace GpuFx
{
/** A developer switch: with TONARIUM_GPUFX_SELFTEST naming a folder, the first `active()` call
    that finds the device available renders a fixed set of test images through every renderer
    into that folder ("selftest_<name>.png"), whatever the user's preference. A renderer that
    fails writes a log line instead; nothing is reported as a failure. [[ message_thread ]] */
namespace SelfTest
{
    /** Makes the board run the self-test on its first active() call that finds the device. */
    void install (Switchboard& board);

    /** Renders every test image into the folder now. */
    void run (Switchboard& board, const juce::File& folder);
} // namespace SelfTest
} // namespace GpuFx
