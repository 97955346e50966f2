#pragma once

/** The frame loop's time, process-wide. Only the main window writes these: `frameDt` each frame
    (1/60 in fixed-step mode, else the measured frame time clamped to 0.001..0.1 s) and
    `currentMode` from its frame-rate option. Readers that advance an animation per frame count a
    frame as one sixtieth-second step in fixed-step mode, else as frameDt x 60 steps.
    [[ message_thread ]]
*/
namespace FrameClock
{
constexpr double kStepSeconds = 1.0 / 60.0;

/** Seconds of the current frame. */
inline double frameDt = kStepSeconds;

/** 0 = measured frame times, 1 = fixed step. */
inline int currentMode = 0;

/** Animation steps of a sixtieth of a second the current frame stands for. */
inline double stepsThisFrame() { return currentMode == 1 ? 1.0 : frameDt * 60.0; }
} // namespace FrameClock
