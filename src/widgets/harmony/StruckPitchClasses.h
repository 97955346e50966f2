#pragma once

#include <vector>

/** Calls `fn` with the pitch class of each newly struck note, in order, once per pitch class:
    a burst per pitch class, however many octaves were struck at once. [[ message_thread ]] */
template <typename Fn>
void forEachStruckPitchClass (const std::vector<int>& newNotes, Fn&& fn)
{
    bool handled[12] {};
    for (const int note : newNotes)
    {
        const int pc = ((note % 12) + 12) % 12;
        if (handled[pc])
            continue;
        handled[pc] = true;
        fn (pc);
    }
}
