#pragma once

#include "engine/audio/AudioTap.h"

/** A tap nothing writes to: for widget contexts in tests that never read audio. */
inline const AudioTap& silentTap()
{
    static const AudioTap tap;
    return tap;
}
