#pragma once

namespace sfz
{
/** The amplitude envelope of one voice: delay, linear attack, hold, exponential decay to the
    sustain level, sustain, exponential release. Decay and release fall by 60 dB of their span at
    their stated time and land on their target right then, without a step, so that a note whose
    decay ends in silence stops without a click. Times in frames of the engine's rate.
    [[ audio_thread ]] after start(); allocates nothing.
*/
class Envelope
{
public:
    enum class Stage
    {
        delay,
        attack,
        hold,
        decay,
        sustain,
        release,
        done
    };

    struct Times
    {
        float delayFrames = 0.0f;
        float attackFrames = 0.0f;
        float holdFrames = 0.0f;
        float decayFrames = 0.0f;
        float sustainLevel = 1.0f; ///< 0..1
        float releaseFrames = 0.0f;
    };

    void start (const Times& times) noexcept;

    /** Starts the release from the current level. */
    void release() noexcept;

    /** A linear fade to silence over the given frames (a voice another one turned off). */
    void fadeOut (float frames) noexcept;

    /** The level of the next frame. */
    float next() noexcept;

    /** The levels of up to numFrames next frames, each as next() would give it, written to
        levels. Stops after the frame on which the envelope ends; returns the frames written. */
    int render (float* levels, int numFrames) noexcept;

    Stage stage() const noexcept { return current; }
    bool isDone() const noexcept { return current == Stage::done; }
    bool isReleasing() const noexcept { return current == Stage::release || current == Stage::done; }
    float level() const noexcept { return static_cast<float> (value); }

private:
    void enter (Stage stage) noexcept;

    Times times;
    Stage current = Stage::done;
    // Double precision: a decay of many seconds multiplies by a number within 1e-5 of one per
    // frame, which in float would miss its landing point by more than its last steps.
    double value = 0.0;
    double step = 0.0;        ///< per frame: the attack's increment or the fade's decrement
    double coefficient = 0.0; ///< per frame: the decay's or release's multiplier of the distance to aim
    double target = 0.0;      ///< where the decay or release ends
    double aim = 0.0;         ///< a little past target, so that the curve reaches it
    bool linearFade = false;
    int framesLeft = 0;
};
} // namespace sfz
