/*
 * Steps a voice's level through its stages one frame at a time, or a block at a time with the same
 * results. start(), release() and fadeOut() choose the stage, and enter() prepares the values that
 * next() and render() then use for each frame. Because enter() moves straight on from a stage with
 * no length, one call can pass through several stages. next() and render() hold the same
 * arithmetic twice, so a change to one must be made in the other.
 */
#include "sfz/Envelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sfz
{
namespace
{
    /** Decay and release aim a little past their target, by this part of their span, and stop
        on reaching it: the curve is exponential (-60 dB of the span at its stated time) yet lands
        on the target at that time instead of stepping onto it from 60 dB away. */
    constexpr double kOvershoot = 0.001;

    /** The per-frame multiplier of the distance to the aim that covers a span in `frames`. */
    double coefficientFor (float frames) noexcept
    {
        // At the start the distance to the aim is 1.001 spans and at the end 0.001, so the
        // multiplier is the frames-th root of their ratio. For 1000 frames that is exp(-6.9088 /
        // 1000), about 0.9931. With one frame or less, 0 jumps to the aim at once.
        const auto lnRemaining = std::log (kOvershoot / (1.0 + kOvershoot));
        return frames <= 1.0f ? 0.0 : std::exp (lnRemaining / frames);
    }

    int framesOf (float frames) noexcept
    {
        // Converting a float beyond the range of int is undefined, so very long times are capped
        // first.
        constexpr auto kMax = static_cast<float> (std::numeric_limits<int>::max() / 2);
        return static_cast<int> (std::round (std::fmin (frames, kMax)));
    }
} // namespace

void Envelope::start (const Times& t) noexcept
{
    times = t;
    value = 0.0;
    linearFade = false;
    enter (Stage::delay);
}

void Envelope::release() noexcept
{
    // A fade also runs as Stage::release, so a release that arrives during one leaves it alone
    // instead of replacing it with the possibly longer release.
    if (current == Stage::release || current == Stage::done)
        return;

    linearFade = false;
    enter (Stage::release);
}

void Envelope::fadeOut (float frames) noexcept
{
    if (current == Stage::done)
        return;

    // Set directly, not through enter(), which would load the release time and curve. Unlike
    // release(), this also takes over a release already running, starting from its present level.
    current = Stage::release;
    linearFade = true;
    // At least one frame, so that the division below is valid. From a level of 0.5 over 100
    // frames, the step is 0.005.
    framesLeft = std::max (1, framesOf (frames));
    step = value / framesLeft;
}

// Calls itself when the stage has no frames to last. The stage is stored first, so the innermost
// call decides where the envelope ends up, and nothing may change the state after a nested call.
void Envelope::enter (Stage stage) noexcept
{
    current = stage;

    switch (stage)
    {
        case Stage::delay:
            framesLeft = framesOf (times.delayFrames);
            if (framesLeft <= 0)
                enter (Stage::attack);
            break;

        case Stage::attack:
            framesLeft = framesOf (times.attackFrames);
            if (framesLeft <= 0)
            {
                value = 1.0;
                enter (Stage::hold);
            }
            else
            {
                step = 1.0 / framesLeft;
            }
            break;

        case Stage::hold:
            // Replaces the sum of the attack's steps, which rounding may leave slightly off 1.
            value = 1.0;
            framesLeft = framesOf (times.holdFrames);
            if (framesLeft <= 0)
                enter (Stage::decay);
            break;

        case Stage::decay:
            framesLeft = framesOf (times.decayFrames);
            coefficient = coefficientFor (times.decayFrames);
            target = times.sustainLevel;
            // Falling from 1 to a sustain level of 0.5 gives an aim of 0.4995. The distance of
            // 0.5005 shrinks to 0.0005 over the decay, which is exactly 0.5. A sustain level of 1
            // leaves nothing to fall and skips the stage.
            aim = target - kOvershoot * (value - target);
            if (framesLeft <= 0 || value <= target)
                enter (Stage::sustain);
            break;

        case Stage::sustain:
            value = times.sustainLevel;
            if (value <= 0.0)
                enter (Stage::done); // nothing left to hear
            break;

        case Stage::release:
            framesLeft = framesOf (times.releaseFrames);
            coefficient = coefficientFor (times.releaseFrames);
            target = 0.0;
            // Needs the level at which the release begins, so value must not change before this. A
            // voice released during its delay still has level 0 and is done at once.
            aim = -kOvershoot * value;
            if (framesLeft <= 0 || value <= 0.0)
                enter (Stage::done);
            break;

        case Stage::done:
            value = 0.0;
            break;
    }
}

float Envelope::next() noexcept
{
    switch (current)
    {
        case Stage::delay:
            if (--framesLeft <= 0)
                enter (Stage::attack);
            return 0.0f;

        case Stage::attack:
        {
            // Steps before giving the level, so an attack of 4 frames yields 0.25, 0.5, 0.75 and
            // 1.
            value += step;
            if (--framesLeft <= 0)
                enter (Stage::hold);
            return static_cast<float> (value);
        }

        case Stage::hold:
            if (--framesLeft <= 0)
                enter (Stage::decay);
            return static_cast<float> (value);

        case Stage::decay:
        {
            // Kept because enter() may overwrite value; decay and release give the level from
            // before the step.
            const auto out = value;
            value = aim + (value - aim) * coefficient;
            if (--framesLeft <= 0 || value <= target)
                enter (Stage::sustain);
            return static_cast<float> (out);
        }

        case Stage::sustain:
            return static_cast<float> (value);

        case Stage::release:
        {
            const auto out = value;
            // The aim lies below zero, so the curve could otherwise end on a negative level.
            value = std::fmax (0.0, linearFade ? value - step : aim + (value - aim) * coefficient);
            if (--framesLeft <= 0 || value <= 0.0)
                enter (Stage::done);
            return static_cast<float> (out);
        }

        case Stage::done:
            break;
    }

    return 0.0f;
}

int Envelope::render (float* levels, int numFrames) noexcept
{
    // Stage by stage, each a loop without the per-frame dispatch; every level is computed as
    // next() computes it. A stage lasts at least one frame, as in next().
    int i = 0;

    while (i < numFrames && current != Stage::done)
    {
        // The lower bound of 1 ensures progress even if framesLeft is not positive, and the loop
        // condition keeps the upper bound at 1 or more, as std::clamp requires.
        const auto run = std::clamp (framesLeft, 1, numFrames - i);

        switch (current)
        {
            case Stage::delay:
                std::fill (levels + i, levels + i + run, 0.0f);
                i += run;
                if ((framesLeft -= run) <= 0)
                    enter (Stage::attack);
                break;

            case Stage::attack:
                for (const auto stop = i + run; i < stop; ++i)
                {
                    value += step;
                    levels[i] = static_cast<float> (value);
                }
                if ((framesLeft -= run) <= 0)
                {
                    // next() gives the level after the change of stage on a stage's last frame.
                    enter (Stage::hold);
                    levels[i - 1] = static_cast<float> (value);
                }
                break;

            case Stage::hold:
                std::fill (levels + i, levels + i + run, static_cast<float> (value));
                i += run;
                if ((framesLeft -= run) <= 0)
                {
                    enter (Stage::decay);
                    levels[i - 1] = static_cast<float> (value);
                }
                break;

            case Stage::decay:
                for (const auto stop = i + run; i < stop;)
                {
                    levels[i++] = static_cast<float> (value);
                    value = aim + (value - aim) * coefficient;
                    // The target can be reached before the frames run out. As i has counted only
                    // the levels written, the outer loop goes on with the next stage from there.
                    if (--framesLeft <= 0 || value <= target)
                    {
                        enter (Stage::sustain);
                        break;
                    }
                }
                break;

            case Stage::sustain:
                // Lasts until a release or fade.
                std::fill (levels + i, levels + numFrames, static_cast<float> (value));
                return numFrames;

            case Stage::release:
                for (const auto stop = i + run; i < stop;)
                {
                    levels[i++] = static_cast<float> (value);
                    value = std::fmax (0.0, linearFade ? value - step : aim + (value - aim) * coefficient);
                    if (--framesLeft <= 0 || value <= 0.0)
                    {
                        enter (Stage::done);
                        break;
                    }
                }
                break;

            case Stage::done:
                break;
        }
    }

    // Smaller than numFrames when the envelope ended within the block; the levels from this index
    // on have not been written.
    return i;
}
} // namespace sfz
