#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** Repeats the last picture of an H.264 stream without its encoder. A slot that shows the same
    picture again gets a frame whose every macroblock is skipped, which decodes as an exact copy
    of the frame before; the encoder's own frames are renumbered around these copies, as every
    reference frame carries the next frame number. An encoder spends as long on a repeated
    picture as on a new one, so a take of a still window would otherwise encode thirty whole
    pictures a second to show one clock tick.

    Works on Annex B frames of a stream that orders pictures by their frame number, keeps one
    reference and codes whole frames; start() refuses any other, and the caller then encodes
    every slot. Not thread-safe: one encoder thread uses it. */
class H264Repeats
{
public:
    /** Takes the stream's parameter sets and a frame of skipped macroblocks that an encoder of
        the same settings made of an unchanged picture. False when this stream cannot be
        repeated so; nothing is started then. */
    bool start (const uint8_t* parameterSets, size_t parameterSetsSize, const uint8_t* skipFrame, size_t skipFrameSize);

    bool started() const noexcept { return maxFrameNum > 0; }

    /** Gives out one of the encoder's frames numbered in this stream's order. False when a
        slice cannot be read; the frame is then unusable. */
    bool renumber (const uint8_t* frame, size_t size, std::vector<uint8_t>& out);

    /** The next repeat of the frame before, numbered. */
    const std::vector<uint8_t>& repeat();

private:
    bool numberFrame (const uint8_t* frame, size_t size, std::vector<uint8_t>& out);

    int log2MaxFrameNum = 0;
    uint32_t maxFrameNum = 0;
    uint32_t nextFrameNum = 0;
    std::vector<uint8_t> skipFrame, repeated;
};
