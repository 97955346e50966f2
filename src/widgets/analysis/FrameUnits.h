#pragma once

#include "look/LookContext.h"

/** Frame-rate independence for the analysers, whose per-frame constants are tuned for 60 frames
    a second. A frame counts k frame units: 1 at a fixed step, else its measured time × 60
    (`FrameClock::stepsThisFrame`). [[ message_thread ]] (reads the frame clock)
*/
namespace FrameUnits
{
/** A per-frame smoothing coefficient for a frame of k units: 1 − (1 − c)^k, in double; c itself
    when k is exactly 1, so a fixed step computes no power. */
double smoothing (double coefficient, double k);

/** The samples one frame stands for at a rate: round (rate / 60) at a fixed step, else
    round (rate × frame time). A rate that is not positive and finite counts as 48000. */
int samplesThisFrame (double sampleRate, LookContext::FramePace pace);

/** A window of `seconds` at the tap's rate in frames: rounded, limited to minimum..32768 in
    double before it becomes an int (a rate that is not finite gives the minimum). */
int windowFrames (double seconds, double sampleRate, int minimum);

/** The rate to design filters for: the rate itself, or 48000 when it is not positive and
    finite. */
double usableRate (double sampleRate);
} // namespace FrameUnits
