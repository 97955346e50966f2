#include "sfz/Envelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sfz
{
namespace
{
    /** The per-frame multiplier that shrinks a span to -60 dB over the given frames. */
    float coefficientFor (float frames) noexcept
    {
        constexpr float kLnThousandth = -6.9077553f; // ln (0.001)
        return frames <= 1.0f ? 0.0f : std::exp (kLnThousandth / frames);
    }

    int framesOf (float frames) noexcept
    {
        constexpr auto kMax = static_cast<float> (std::numeric_limits<int>::max() / 2);
        return static_cast<int> (std::round (std::fmin (frames, kMax)));
    }
} // namespace

void Envelope::start (const Times& t) noexcept
{
    times = t;
    value = 0.0f;
    linearFade = false;
    enter (Stage::delay);
}

void Envelope::release() noexcept
{
    if (current == Stage::release || current == Stage::done)
        return;

    linearFade = false;
    enter (Stage::release);
}

void Envelope::fadeOut (float frames) noexcept
{
    if (current == Stage::done)
        return;

    current = Stage::release;
    linearFade = true;
    framesLeft = std::max (1, framesOf (frames));
    step = value / static_cast<float> (framesLeft);
}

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
                value = 1.0f;
                enter (Stage::hold);
            }
            else
            {
                step = 1.0f / static_cast<float> (framesLeft);
            }
            break;

        case Stage::hold:
            value = 1.0f;
            framesLeft = framesOf (times.holdFrames);
            if (framesLeft <= 0)
                enter (Stage::decay);
            break;

        case Stage::decay:
            framesLeft = framesOf (times.decayFrames);
            coefficient = coefficientFor (times.decayFrames);
            if (framesLeft <= 0)
                enter (Stage::sustain);
            break;

        case Stage::sustain:
            value = times.sustainLevel;
            if (value <= 0.0f)
                enter (Stage::done); // nothing left to hear
            break;

        case Stage::release:
            framesLeft = framesOf (times.releaseFrames);
            coefficient = coefficientFor (times.releaseFrames);
            if (framesLeft <= 0)
                enter (Stage::done);
            break;

        case Stage::done:
            value = 0.0f;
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
            value += step;
            if (--framesLeft <= 0)
                enter (Stage::hold);
            return value;
        }

        case Stage::hold:
            if (--framesLeft <= 0)
                enter (Stage::decay);
            return value;

        case Stage::decay:
        {
            const auto out = value;
            value = times.sustainLevel + (value - times.sustainLevel) * coefficient;
            if (--framesLeft <= 0)
                enter (Stage::sustain);
            return out;
        }

        case Stage::sustain:
            return value;

        case Stage::release:
        {
            const auto out = value;
            value = linearFade ? std::fmax (0.0f, value - step) : value * coefficient;
            if (--framesLeft <= 0)
                enter (Stage::done);
            return out;
        }

        case Stage::done:
            break;
    }

    return 0.0f;
}
} // namespace sfz
