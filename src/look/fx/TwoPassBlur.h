#pragma once

#include "look/fx/GpuFx.h"

#include <cstdint>
#include <cstring>

/** A software blur in two passes, rows then columns, over images whose pixels keep their
    channels side by side: the passes treat a row as one run of floats. Checks the images it is
    handed and reads every source row before it writes the first destination row, so the
    destination may be the source. [[ message_thread ]] */
class TwoPassBlur : public GpuFx::BlurKernel
{
public:
    bool encode (const juce::Image& source, juce::Image& destination) final
    {
        if (! source.isValid() || ! destination.isValid() || source.getBounds() != destination.getBounds()
            || source.getFormat() != destination.getFormat() || source.getFormat() == juce::Image::RGB)
            return false;
        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (destination, juce::Image::BitmapData::writeOnly);
        channels = in.pixelStride;
        if (out.pixelStride != channels || (channels != 1 && channels != 4))
            return false;
        w = in.width;
        h = in.height;
        stride = w * channels;
        blurRows (in);
        blurColumns (out);
        return true;
    }

protected:
    /** The pixels [from, to) of a row; empty when from == to. */
    struct Run
    {
        int from = 0, to = 0;
        bool empty() const { return from >= to; }
    };

    /** The pixels from the first to the last with a non-zero byte in a row of the source. Read
        eight bytes at a time, so that a dark row, common away from the light, passes quickly. */
    Run litPixels (const juce::uint8* row) const
    {
        const auto word = [row] (int at)
        {
            std::uint64_t bytes;
            std::memcpy (&bytes, row + at, sizeof (bytes));
            return bytes;
        };
        auto first = 0;
        while (first + 8 <= stride && word (first) == 0)
            first += 8;
        while (first < stride && row[first] == 0)
            ++first;
        if (first == stride)
            return {};
        auto end = stride; // one past the last lit byte
        while (end - 8 >= first && word (end - 8) == 0)
            end -= 8;
        while (row[end - 1] == 0)
            --end;
        return { first / channels, (end + channels - 1) / channels };
    }

    /** The horizontal pass, reading every row of the source. */
    virtual void blurRows (const juce::Image::BitmapData& in) = 0;
    /** The vertical pass, writing every pixel of the destination. */
    virtual void blurColumns (const juce::Image::BitmapData& out) = 0;

    int channels = 1, w = 0, h = 0, stride = 0; // of the images being blurred
};
