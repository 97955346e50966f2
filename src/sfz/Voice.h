#pragma once

#include "sfz/Envelope.h"
#include "sfz/Region.h"
#include "sfz/Sample.h"

namespace sfz
{
/** One sounding region: reads its sample at the note's pitch with cubic interpolation, loops as
    the region says, and applies its gain, pan and amplitude envelope.
    [[ audio_thread ]]: nothing here allocates.
*/
class Voice
{
public:
    struct Start
    {
        const Region* region = nullptr;
        const Sample* sample = nullptr;
        int note = 60;
        int velocity = 100;
        float engineSampleRate = 48000.0f;
        float bendCents = 0.0f;
        float extraGainDb = 0.0f;   ///< e.g. a release trigger's rt_decay attenuation
        juce::uint64 startedAt = 0; ///< engine frame clock, for stealing the oldest
    };

    void start (const Start& how) noexcept;

    /** The key went up (and the pedal does not hold it). */
    void noteOff() noexcept;

    /** Another region's group turned this voice off. */
    void turnOff() noexcept;

    /** Fades out within a few milliseconds to make room for a new note; not counted against
        the polyphony while it fades. */
    void steal() noexcept;

    /** Silences at once. */
    void kill() noexcept;

    void setBend (float cents) noexcept;

    /** Adds numFrames of output to left and right. */
    void render (float* left, float* right, int numFrames) noexcept;

    bool isActive() const noexcept { return active; }
    bool isReleasing() const noexcept { return envelope.isReleasing(); }
    bool isStolen() const noexcept { return stolen; }
    int note() const noexcept { return started.note; }
    const Region* region() const noexcept { return started.region; }
    juce::uint64 startedAt() const noexcept { return started.startedAt; }

    /** The key that started the voice is still down, or held by the pedal. */
    bool keyHeld = false;
    bool sustainedByPedal = false;

private:
    float frameAt (int channel, juce::int64 index) const noexcept;

    /** Adds up to numFrames frames at the given envelope levels; returns the frames played. The
        voice ends (not active) after the frame that passes the sample's end. */
    template <bool stereo>
    int play (const float* levels, float* left, float* right, int numFrames) noexcept;
    void updateIncrement() noexcept;

    Start started;
    Envelope envelope;
    bool active = false;
    bool stolen = false;
    bool looping = false;
    double position = 0.0;
    double increment = 1.0;
    juce::int64 endFrame = 0;               ///< one past the last frame played
    juce::int64 loopStart = 0, loopEnd = 0; ///< loopEnd exclusive while looping
    float gainLeft = 0.0f, gainRight = 0.0f;
};
} // namespace sfz
