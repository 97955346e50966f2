#include "sfz/Voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// A voice renders in runs: envelope levels a stretch at a time, and sample frames read directly
// wherever their four points lie inside. These tests hold both to the frame-by-frame reading:
// the envelope's next(), and the interpolation with its edge and loop rules, frame after frame.

namespace
{
constexpr float kVoiceRate = 48000.0f;

/** Renders an envelope twice, with next() and with render() in chunks of chunkFrames, releasing
    (or fading out) both at frame releaseAt, and checks they give the same levels bit for bit and
    end on the same frame. */
void expectRenderMatchesNext (const sfz::Envelope::Times& times, int chunkFrames, int releaseAt, bool fade)
{
    constexpr int kFrames = 6000;
    sfz::Envelope stepped, chunked;
    stepped.start (times);
    chunked.start (times);

    const auto letGo = [fade] (sfz::Envelope& e)
    {
        if (fade)
            e.fadeOut (300.0f);
        else
            e.release();
    };

    // Once done, next() gives silence and render() gives no more levels.
    std::vector<float> expected, actual;
    for (int i = 0; i < kFrames; ++i)
    {
        if (i == releaseAt)
            letGo (stepped);
        if (stepped.isDone())
            break;
        expected.push_back (stepped.next());
    }

    std::vector<float> levels ((size_t) chunkFrames);
    for (int done = 0; done < kFrames;)
    {
        if (done == releaseAt)
            letGo (chunked);
        if (chunked.isDone())
            break;

        // Chunks end at the release, as the engine's blocks end at an event.
        auto count = std::min (chunkFrames, kFrames - done);
        if (done < releaseAt)
            count = std::min (count, releaseAt - done);

        const auto written = chunked.render (levels.data(), count);
        ASSERT_GT (written, 0);
        ASSERT_TRUE (written == count || chunked.isDone()) << "stopped early at " << done + written;
        actual.insert (actual.end(), levels.begin(), levels.begin() + written);
        done += written;
    }

    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (actual[i], expected[i]) << "frame " << i;
    EXPECT_EQ (chunked.stage(), stepped.stage());
}

/** A voice's output for one case, frame by frame as its definition reads: each frame the
    envelope's next level, the 4-point Hermite over the frames around the read position (outside
    the sample silence, past the loop's end wrapped into it), then the step, the wrap and the end. */
struct FrameByFrameVoice
{
    const sfz::Region& region;
    const sfz::Sample& sample;
    int note;

    std::vector<float> render (int numFrames, int noteOffAt, int channel) const
    {
        const auto numSampleFrames = (juce::int64) sample.numFrames();
        const auto looping = region.loopMode == sfz::LoopMode::loopContinuous;
        const auto loopStart = looping ? region.loopStart : 0;
        const auto loopEnd = looping ? region.loopEnd + 1 : numSampleFrames;
        const auto semitones = static_cast<double> (note - region.keyCenter) * region.pitchKeytrackCents / 100.0 + region.transpose
                               + (region.tuneCents + 0.0f) / 100.0;
        const auto increment = std::pow (2.0, semitones / 12.0) * sample.sampleRate / kVoiceRate;

        sfz::Envelope envelope;
        envelope.start ({ region.ampegDelaySeconds * kVoiceRate, region.ampegAttackSeconds * kVoiceRate, region.ampegHoldSeconds * kVoiceRate, region.ampegDecaySeconds * kVoiceRate, region.ampegSustainPercent / 100.0f, region.ampegReleaseSeconds * kVoiceRate });

        const auto source = std::min (channel, sample.frames.getNumChannels() - 1);
        const auto* frames = sample.frames.getReadPointer (source);
        const auto frameAt = [&] (juce::int64 index)
        {
            if (looping && index >= loopEnd)
                index = loopStart + (index - loopStart) % (loopEnd - loopStart);
            return index < 0 || index >= numSampleFrames ? 0.0f : frames[index];
        };

        std::vector<float> out ((size_t) numFrames, 0.0f);
        auto position = static_cast<double> (region.offset);

        for (int i = 0; i < numFrames; ++i)
        {
            if (i == noteOffAt)
                envelope.release();

            const auto level = envelope.next();
            const auto index = static_cast<juce::int64> (position);
            const auto t = static_cast<float> (position - static_cast<double> (index));
            const float y0 = frameAt (index - 1), y1 = frameAt (index), y2 = frameAt (index + 1), y3 = frameAt (index + 2);
            const auto c1 = 0.5f * (y2 - y0);
            const auto c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
            const auto c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
            out[(size_t) i] += (((c3 * t + c2) * t + c1) * t + y1) * level * 1.0f;

            position += increment;

            if (envelope.isDone())
                break;

            if (looping)
            {
                if (position >= static_cast<double> (loopEnd))
                    position = static_cast<double> (loopStart) + std::fmod (position - static_cast<double> (loopStart), static_cast<double> (loopEnd - loopStart));
            }
            else if (position >= static_cast<double> (numSampleFrames))
            {
                break;
            }
        }
        return out;
    }
};
} // namespace

TEST (Envelope, RenderGivesTheLevelsNextGivesStageByStage)
{
    struct Case
    {
        sfz::Envelope::Times times;
        int releaseAt;
        bool fade;
    };
    const Case cases[] {
        { { 0.0f, 480.0f, 0.0f, 0.0f, 1.0f, 960.0f }, 2000, false },         // attack, sustain, release
        { { 100.0f, 480.0f, 240.0f, 4800.0f, 0.5f, 1200.0f }, 3000, false }, // every stage
        { { 3.0f, 1.0f, 1.0f, 900.0f, 0.0f, 10.0f }, 5000, false },          // decays to silence and ends
        { { 0.0f, 0.0f, 0.0f, 2400.0f, 0.3f, 0.0f }, 700, false },           // a release of no time
        { { 0.0f, 200.0f, 0.0f, 0.0f, 1.0f, 480.0f }, 100, false },          // released during the attack
        { { 50.0f, 200.0f, 64.0f, 800.0f, 0.4f, 480.0f }, 120, true },       // faded during the attack
        { { 0.0f, 64.0f, 0.0f, 3000.0f, 0.2f, 480.0f }, 1000, true },        // faded during the decay
        { { 0.0f, 300.0f, 0.0f, 0.0f, 0.5f, 480.0f }, 2000, false },         // the attack's last frame is at sustain
        { { 0.0f, 10.0f, 50.0f, 0.0f, 0.25f, 100.0f }, 2000, false },        // so is the hold's
    };

    for (const auto& c : cases)
        for (const auto chunk : { 1, 7, 64, 513 })
        {
            SCOPED_TRACE ("release at " + juce::String (c.releaseAt) + ", chunks of " + juce::String (chunk));
            expectRenderMatchesNext (c.times, chunk, c.releaseAt, c.fade);
        }
}

TEST (Voice, RendersWhatTheFrameByFrameReadingGives)
{
    // Noise, so that any point read from the wrong place changes the output.
    std::mt19937 rng (6);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    sfz::Sample mono, stereo;
    mono.frames.setSize (1, 3000);
    stereo.frames.setSize (2, 3000);
    mono.sampleRate = 44100.0;
    stereo.sampleRate = 48000.0;
    for (auto* s : { &mono, &stereo })
        for (int c = 0; c < s->frames.getNumChannels(); ++c)
            for (int i = 0; i < s->frames.getNumSamples(); ++i)
                s->frames.setSample (c, i, noise (rng));

    struct Case
    {
        const char* what;
        const sfz::Sample* sample;
        int note;
        float tuneCents;
        sfz::LoopMode loop;
        juce::int64 loopStart, loopEnd, offset;
        float attack, decay, sustainPercent, release;
        int noteOffAt;
    };
    using sfz::LoopMode;
    const Case cases[] {
        { "plays to the end", &mono, 60, 0.0f, LoopMode::noLoop, -1, -1, 0, 0.0f, 0.0f, 100.0f, 0.01f, -1 },
        { "a fifth up, to the end", &stereo, 67, 0.0f, LoopMode::noLoop, -1, -1, 0, 0.002f, 0.05f, 40.0f, 0.01f, -1 },
        { "detuned, from near the end", &mono, 58, 37.0f, LoopMode::noLoop, -1, -1, 2950, 0.0f, 0.0f, 100.0f, 0.01f, -1 },
        { "a short loop", &stereo, 60, 0.0f, LoopMode::loopContinuous, 100, 140, 0, 0.001f, 0.0f, 100.0f, 0.02f, 5000 },
        { "two octaves up in a loop", &mono, 84, 13.0f, LoopMode::loopContinuous, 200, 900, 10, 0.0f, 0.03f, 60.0f, 0.05f, 3000 },
        { "slowly, looped to the last frame", &stereo, 41, -21.0f, LoopMode::loopContinuous, 0, 2999, 1, 0.004f, 0.0f, 100.0f, 0.005f, 7000 },
        { "a loop shorter than the interpolation", &mono, 61, 0.0f, LoopMode::loopContinuous, 1500, 1501, 1400, 0.0f, 0.0f, 100.0f, 0.01f, 2000 },
        { "faster than the loop is long", &stereo, 127, 0.0f, LoopMode::loopContinuous, 300, 302, 0, 0.0f, 0.0f, 100.0f, 0.01f, 4000 },
        { "slowly round a short loop", &mono, 47, 3.0f, LoopMode::loopContinuous, 100, 140, 90, 0.0f, 0.0f, 100.0f, 0.01f, 8000 },
        { "slowly round a loop to the last frame", &stereo, 43, 0.0f, LoopMode::loopContinuous, 2900, 2999, 2800, 0.0f, 0.0f, 100.0f, 0.01f, 8000 },
        { "slowly to the end", &mono, 45, 0.0f, LoopMode::noLoop, -1, -1, 2980, 0.0f, 0.0f, 100.0f, 0.01f, -1 },
    };

    for (const auto& c : cases)
    {
        sfz::Region region;
        region.keyCenter = 60;
        region.tuneCents = c.tuneCents;
        region.ampVeltrackPercent = 0.0f; // unit gain, so the reading needs no velocity curve
        region.loopMode = c.loop;
        region.loopStart = c.loopStart;
        region.loopEnd = c.loopEnd;
        region.offset = c.offset;
        region.ampegAttackSeconds = c.attack;
        region.ampegDecaySeconds = c.decay;
        region.ampegSustainPercent = c.sustainPercent;
        region.ampegReleaseSeconds = c.release;

        constexpr int kFrames = 9000;
        const FrameByFrameVoice reference { region, *c.sample, c.note };
        const auto expectedLeft = reference.render (kFrames, c.noteOffAt, 0);
        const auto expectedRight = reference.render (kFrames, c.noteOffAt, 1);

        for (const auto block : { 1, 5, 64, 512 })
        {
            SCOPED_TRACE (juce::String (c.what) + ", blocks of " + juce::String (block));
            sfz::Voice voice;
            voice.start ({ &region, c.sample, c.note, 127, kVoiceRate });
            std::vector<float> left ((size_t) kFrames, 0.0f), right ((size_t) kFrames, 0.0f);

            // Blocks end at the note-off, as the engine's end at an event.
            for (int start = 0; start < kFrames;)
            {
                auto count = std::min (block, kFrames - start);
                if (start < c.noteOffAt)
                    count = std::min (count, c.noteOffAt - start);
                if (start == c.noteOffAt)
                    voice.noteOff();
                voice.render (left.data() + start, right.data() + start, count);
                start += count;
            }

            for (size_t i = 0; i < (size_t) kFrames; ++i)
            {
                ASSERT_EQ (left[i], expectedLeft[i]) << "left frame " << i;
                ASSERT_EQ (right[i], expectedRight[i]) << "right frame " << i;
            }
            EXPECT_FALSE (voice.isActive() && c.loop == LoopMode::noLoop) << "a voice ends with its sample";
        }
    }
}
