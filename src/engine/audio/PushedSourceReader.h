#pragma once

#include "engine/audio/SourceMixer.h"

#include <optional>

/** The consumer side of a pushed source slot (SourceSlots::isPushed) for one audio block, for a
    source with a clock of its own (desktop audio, an input on another device): keeps a cushion of
    frames in the slot's ring, estimates the source clock's drift from the frames that arrive, and
    converts the source's rate to the engine's at that drift (plus a gentle pull on the cushion)
    with a 5-point Lagrange interpolator held within the range of its nodes, so it never rings
    past the source.
    A block that runs short fades out, and the sound after it fades back in once a cushion that
    covers the wait has arrived. In its first second after priming the cushion learns the pauses
    of the source's deliveries: one that leaves too little for the next read grows it at once.

    A source it cannot follow falls silent with a fade, and the slot's fault says why: one that
    reports a rate no source has, one whose frames arrive further off its rate than clocks drift
    (it is never played at a pitch bent to a limit), one from which nothing arrives.

    The audio thread is the only caller; it allocates nothing and takes no lock.
*/
class PushedSourceReader
{
public:
    /** Carries out a restart of the slot asked for since the last read, then produces up to
        numFrames frames of the slot into the mixer's conversion buffer and returns how many it
        produced (0 when the slot is off, not primed yet or starved). numFrames is at most the
        mixer's prepared block size. readSeconds, the time of the read on a steady clock, lets
        the drift estimate tell an engine held back from a source's clock. [[ audio_thread ]] */
    static int read (SourceMixer& mixer, int sourceIndex, int numFrames, std::optional<double> readSeconds = {});

    /** The two channels the last read produced; valid until the next read or prepare. */
    struct Frames
    {
        const float* left;
        const float* right;
    };

    [[nodiscard]] static Frames lastRead (const SourceMixer& mixer) noexcept { return { mixer.outL.data(), mixer.outR.data() }; }

    /** The interpolated value at fraction t (0 ≤ t < 1) past the middle of the history, within
        the lowest and highest of the history's values. */
    static float interpolate (const SourceMixer::Interpolator& state, double t);

    /** Samples faded out at the end of a block that ran short, and faded in after it. */
    static constexpr int kFadeFrames = 32;

    PushedSourceReader() = delete;

private:
    static int refuseRate (SourceMixer& mixer, SourceMixer::Source& slot, double slotRate, int numFrames);
};
