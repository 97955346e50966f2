#pragma once

#include "engine/audio/AudioTap.h"

#include <cstdint>

/** Lets an analyser skip its ticks while silence runs into a picture that has settled.

    A tick that read only silence and changed nothing in its picture arms the rest for its window
    and key (whatever else the tick's work depends on: a colour mode, a colour taken from the
    theme). The next ticks are skipped while the tap holds silence over that window and the key
    is the same; sound in the window, another window size or another key wakes the analyser, whose
    next tick runs in full. [[ message_thread ]]
*/
class SilenceRest
{
public:
    /** True when this tick may be skipped. */
    bool rests (const AudioTap& tap, int numFrames, std::uint64_t key) const noexcept
    {
        return armed && numFrames == armedFrames && key == armedKey && tap.silentFor (numFrames);
    }

    /** Called after a full tick: arms when it read only silence and its picture did not change. */
    void settle (bool readSilence, bool pictureChanged, int numFrames, std::uint64_t key) noexcept
    {
        armed = readSilence && ! pictureChanged;
        armedFrames = numFrames;
        armedKey = key;
    }

private:
    bool armed = false;
    int armedFrames = 0;
    std::uint64_t armedKey = 0;
};
