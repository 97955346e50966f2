#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace sfz
{
/** How a region's sample plays past its loop points and after note-off. */
enum class LoopMode
{
    unset,          ///< loop_continuous when the file carries loop points, else no_loop
    noLoop,         ///< plays to the end once; note-off starts the release
    oneShot,        ///< plays to the end once and ignores note-off
    loopContinuous, ///< loops until the release envelope ends
    loopSustain     ///< loops while the key is held, then plays on to the end
};

/** Which key event starts a region. */
enum class Trigger
{
    attack,
    release
};

/** How a voice stops when another region's group turns it off. */
enum class OffMode
{
    fast,  ///< a short fade (a few milliseconds)
    normal ///< the voice's own release envelope
};

/** One playable region after the header levels above it were applied. Times in seconds, levels
    in dB or percent as the opcodes give them, positions in sample frames of the file. */
struct Region
{
    juce::String sample;  ///< the path as written in the file, '/' separated
    int sampleIndex = -1; ///< index into the instrument's loaded samples

    int loKey = 0, hiKey = 127, keyCenter = 60;
    int loVel = 0, hiVel = 127;

    float tuneCents = 0.0f;
    int transpose = 0;
    float pitchKeytrackCents = 100.0f;
    float bendUpCents = 200.0f, bendDownCents = -200.0f;

    float volumeDb = 0.0f;
    float pan = 0.0f; ///< -100 (left) .. 100 (right)
    float ampVeltrackPercent = 100.0f;

    float ampegDelaySeconds = 0.0f;
    float ampegAttackSeconds = 0.0f;
    float ampegHoldSeconds = 0.0f;
    float ampegDecaySeconds = 0.0f;
    float ampegSustainPercent = 100.0f;
    float ampegReleaseSeconds = 0.001f;

    juce::int64 offset = 0;
    juce::int64 end = -1; ///< last frame played; -1 = the file's end
    LoopMode loopMode = LoopMode::unset;
    juce::int64 loopStart = -1, loopEnd = -1; ///< -1 = the file's own loop points

    Trigger trigger = Trigger::attack;
    float rtDecayDbPerSecond = 0.0f;

    juce::int64 group = 0;
    std::optional<juce::int64> offBy;
    OffMode offMode = OffMode::fast;

    bool matches (int key, int velocity) const noexcept
    {
        return key >= loKey && key <= hiKey && velocity >= loVel && velocity <= hiVel;
    }
};
} // namespace sfz
