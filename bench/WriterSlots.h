#pragma once

#include "platform/video/VideoTakeSeams.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/** How a movie writer's bench waits for the encoder before each slot. */
enum class EncoderWait
{
    timed,   // as a take does: the time is the writer's at the encoder's pace, not a growing queue
    untimed, // the waits kept out of the measure: the caller's own cost of a slot
    none     // no wait: slots that give the encoder nothing to do
};

/** The loop of a movie writer's bench: each iteration waits for the encoder as `wait` says and
    writes pictureFor (slot) at the next slot, from firstSlot on. pictureFor returns nullptr to
    stop, having said why with SkipWithError; a slot the writer refuses stops the benchmark with
    the writer's sentence. */
template <typename PictureFor>
void writeSlots (benchmark::State& state, MovieWriter& writer, EncoderWait wait, PictureFor&& pictureFor, juce::int64 firstSlot = 0)
{
    juce::String error;
    auto slot = firstSlot;
    for (auto _ : state)
    {
        const juce::Image* picture = pictureFor (slot);
        if (picture == nullptr)
            break;
        if (wait == EncoderWait::untimed)
            state.PauseTiming();
        while (wait != EncoderWait::none && ! writer.readyForVideo())
            juce::Thread::sleep (1);
        if (wait == EncoderWait::untimed)
            state.ResumeTiming();
        if (! writer.writeVideoFrame (*picture, slot++, error))
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }
    }
}
