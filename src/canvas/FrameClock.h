#pragma once

#include "look/LookContext.h"

/** The frame loop's time, process-wide. Only the main window's frame pump writes it: `frameDt`
    each frame, 1/60 at a fixed step, else the measured frame time clamped to 0.001..0.1 s.
    Readers that advance an animation per frame count a frame as one sixtieth-second step at a
    fixed step, else as frameDt x 60 steps. [[ message_thread ]]
*/
namespace FrameClock
{
constexpr double kStepSeconds = 1.0 / 60.0;

/** Seconds of the current frame. */
inline double frameDt = kStepSeconds;

/** Animation steps of a sixtieth of a second the current frame stands for, at this pace. */
inline double stepsThisFrame (LookContext::FramePace pace) { return pace == LookContext::FramePace::fixedStep ? 1.0 : frameDt * 60.0; }
} // namespace FrameClock
