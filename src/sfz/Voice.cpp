#include "sfz/Voice.h"

#include <cmath>

namespace sfz
{
namespace
{
    constexpr float kTurnOffFadeSeconds = 0.006f;

    float velocityGain (int velocity, float veltrackPercent) noexcept
    {
        const auto v = static_cast<float> (velocity) / 127.0f;
        const auto curve = v * v;
        const auto track = veltrackPercent / 100.0f;
        return track >= 0.0f ? (1.0f - track) + track * curve : 1.0f + track * curve;
    }
} // namespace

void Voice::start (const Start& how) noexcept
{
    started = how;
    const auto& r = *how.region;
    const auto& s = *how.sample;
    const auto numFrames = static_cast<juce::int64> (s.numFrames());

    endFrame = r.end >= 0 ? juce::jmin (r.end + 1, numFrames) : numFrames;

    auto mode = r.loopMode;
    const auto start = r.loopStart >= 0 ? r.loopStart : s.loopStart;
    const auto last = r.loopEnd >= 0 ? r.loopEnd : s.loopEnd;
    const auto validLoop = start >= 0 && last > start && last < endFrame;

    if (mode == LoopMode::unset)
        mode = validLoop && s.loopStart >= 0 ? LoopMode::loopContinuous : LoopMode::noLoop;

    looping = validLoop && (mode == LoopMode::loopContinuous || mode == LoopMode::loopSustain);
    loopStart = validLoop ? start : 0;
    loopEnd = validLoop ? last + 1 : endFrame;

    position = static_cast<double> (juce::jmin (r.offset, endFrame));
    updateIncrement();

    const auto gain = juce::Decibels::decibelsToGain (r.volumeDb + how.extraGainDb, -144.0f)
                      * velocityGain (how.velocity, r.ampVeltrackPercent);
    gainLeft = gain * juce::jmin (1.0f, 1.0f - r.pan / 100.0f);
    gainRight = gain * juce::jmin (1.0f, 1.0f + r.pan / 100.0f);

    const auto rate = how.engineSampleRate;
    envelope.start ({ r.ampegDelaySeconds * rate, r.ampegAttackSeconds * rate, r.ampegHoldSeconds * rate, r.ampegDecaySeconds * rate, r.ampegSustainPercent / 100.0f, r.ampegReleaseSeconds * rate });

    keyHeld = r.trigger == Trigger::attack;
    sustainedByPedal = false;
    stolen = false;
    active = position < static_cast<double> (endFrame) && ! envelope.isDone();
}

void Voice::updateIncrement() noexcept
{
    const auto& r = *started.region;
    const auto semitones = static_cast<double> (started.note - r.keyCenter) * r.pitchKeytrackCents / 100.0
                           + r.transpose + (r.tuneCents + started.bendCents) / 100.0;
    constexpr double kMaxIncrement = 1024.0; // beyond this a sample is noise; keeps loops bounded
    increment = juce::jlimit (1.0e-6, kMaxIncrement, std::pow (2.0, semitones / 12.0) * started.sample->sampleRate / started.engineSampleRate);
}

void Voice::setBend (float cents) noexcept
{
    if (! active)
        return;

    started.bendCents = cents;
    updateIncrement();
}

void Voice::noteOff() noexcept
{
    keyHeld = false;
    sustainedByPedal = false;

    if (! active || started.region->loopMode == LoopMode::oneShot)
        return;

    if (started.region->loopMode == LoopMode::loopSustain)
        looping = false;

    envelope.release();
}

void Voice::turnOff() noexcept
{
    keyHeld = false;
    sustainedByPedal = false;

    if (started.region->offMode == OffMode::normal)
        envelope.release();
    else
        envelope.fadeOut (kTurnOffFadeSeconds * started.engineSampleRate);
}

void Voice::steal() noexcept
{
    keyHeld = false;
    sustainedByPedal = false;
    stolen = true;
    envelope.fadeOut (kTurnOffFadeSeconds * started.engineSampleRate);
}

void Voice::kill() noexcept
{
    active = false;
    keyHeld = false;
    sustainedByPedal = false;
}

float Voice::frameAt (int channel, juce::int64 index) const noexcept
{
    if (looping && index >= loopEnd)
        index = loopStart + (index - loopStart) % (loopEnd - loopStart);

    if (index < 0 || index >= endFrame)
        return 0.0f;

    return started.sample->frames.getReadPointer (channel)[index];
}

void Voice::render (float* left, float* right, int numFrames) noexcept
{
    if (! active)
        return;

    const auto stereo = started.sample->frames.getNumChannels() > 1;
    const auto loopLength = static_cast<double> (loopEnd - loopStart);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto level = envelope.next(); // the last level before done still sounds

        const auto index = static_cast<juce::int64> (position);
        const auto t = static_cast<float> (position - static_cast<double> (index));

        // 4-point Hermite (Catmull-Rom) between frames index and index + 1. Away from the
        // sample's edges and the loop's end the four frames are read directly.
        const auto inside = index >= 1 && index + 2 < (looping ? loopEnd : endFrame);
        const auto interpolate = [this, index, t, inside] (int channel)
        {
            float y0, y1, y2, y3;
            if (inside)
            {
                const auto* p = started.sample->frames.getReadPointer (channel) + index;
                y0 = p[-1];
                y1 = p[0];
                y2 = p[1];
                y3 = p[2];
            }
            else
            {
                y0 = frameAt (channel, index - 1);
                y1 = frameAt (channel, index);
                y2 = frameAt (channel, index + 1);
                y3 = frameAt (channel, index + 2);
            }
            const auto c1 = 0.5f * (y2 - y0);
            const auto c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
            const auto c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
            return ((c3 * t + c2) * t + c1) * t + y1;
        };

        const auto l = interpolate (0);
        const auto r = stereo ? interpolate (1) : l;
        left[i] += l * level * gainLeft;
        right[i] += r * level * gainRight;

        position += increment;

        if (envelope.isDone())
        {
            active = false;
            return;
        }

        if (looping)
        {
            if (position >= static_cast<double> (loopEnd))
                position = static_cast<double> (loopStart)
                           + std::fmod (position - static_cast<double> (loopStart), loopLength);
        }
        else if (position >= static_cast<double> (endFrame))
        {
            active = false;
            return;
        }
    }
}
} // namespace sfz
