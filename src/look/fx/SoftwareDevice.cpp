#include "look/fx/SoftwareDevice.h"

#include "look/fx/SoftwarePasses.h"

#include <algorithm>
#include <cmath>

namespace
{
class SoftwareBlur final : public GpuFx::BlurKernel
{
public:
    explicit SoftwareBlur (float s)
        : sig (s)
        , taps (SoftwareDevice::gaussianTaps (s))
    {
    }

    float sigma() const override { return sig; }

    bool encode (const juce::Image& source, juce::Image& destination) override
    {
        if (! source.isValid() || ! destination.isValid() || source.getBounds() != destination.getBounds()
            || source.getFormat() != destination.getFormat() || source.getFormat() == juce::Image::RGB)
            return false;

        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (destination, juce::Image::BitmapData::writeOnly);
        w = in.width;
        h = in.height;
        blocks = (w + kBlock - 1) / kBlock;
        plane.resize ((size_t) w * (size_t) h);
        findContent (in);

        // One channel at a time, read whole before it is written: the destination may be the
        // source itself.
        const auto channels = source.getFormat() == juce::Image::SingleChannel ? 1 : 4;
        for (int c = 0; c < channels; ++c)
        {
            blurRows (in, c);
            blurColumns (out, c);
        }
        return true;
    }

private:
    // Blocks of this many pixels along a row are skipped when nothing within the kernel's reach
    // is lit: the zeros they would sum add nothing, so the result is the full blur's.
    static constexpr int kBlock = 16;

    int reach() const { return (int) taps.size() - 1; }

    /** Marks the blocks whose pixels (any channel) are not all zero, then the blocks each pass
        writes: those within the kernel's reach of a lit one, along rows and then columns. */
    void findContent (const juce::Image::BitmapData& in)
    {
        lit.assign ((size_t) blocks * (size_t) h, 0);
        for (int y = 0; y < h; ++y)
        {
            const auto* row = in.getLinePointer (y);
            const auto bytes = (size_t) in.pixelStride;
            for (int b = 0; b < blocks; ++b)
            {
                const auto from = (size_t) (b * kBlock) * bytes;
                const auto to = (size_t) juce::jmin (w, (b + 1) * kBlock) * bytes;
                lit[(size_t) (y * blocks + b)] = std::any_of (row + from, row + to, [] (juce::uint8 v)
                                                              { return v != 0; })
                                                     ? 1
                                                     : 0;
            }
        }

        const auto blockReach = (reach() + kBlock - 1) / kBlock;
        across.assign (lit.size(), 0);
        for (int y = 0; y < h; ++y)
            for (int b = 0; b < blocks; ++b)
                if (lit[(size_t) (y * blocks + b)] != 0)
                    for (int n = juce::jmax (0, b - blockReach); n <= juce::jmin (blocks - 1, b + blockReach); ++n)
                        across[(size_t) (y * blocks + n)] = 1;

        down.assign (lit.size(), 0);
        for (int y = 0; y < h; ++y)
            for (int b = 0; b < blocks; ++b)
                if (across[(size_t) (y * blocks + b)] != 0)
                    for (int n = juce::jmax (0, y - reach()); n <= juce::jmin (h - 1, y + reach()); ++n)
                        down[(size_t) (n * blocks + b)] = 1;
    }

    /** The horizontal pass of one channel into the plane, in the blocks it writes. */
    void blurRows (const juce::Image::BitmapData& in, int channel)
    {
        // The row between `r` zeros on each side: outside reads as 0 without a test per tap.
        const auto r = reach();
        line.assign ((size_t) (w + 2 * r), 0.0f);
        auto* values = line.data() + r;
        for (int y = 0; y < h; ++y)
        {
            const auto* marks = &across[(size_t) (y * blocks)];
            if (std::none_of (marks, marks + blocks, [] (juce::uint8 m)
                              { return m != 0; }))
                continue;
            const auto* row = in.getLinePointer (y) + channel;
            for (int x = 0; x < w; ++x)
                values[x] = (float) row[x * in.pixelStride];

            auto* dest = &plane[(size_t) (y * w)];
            for (int b = 0; b < blocks; ++b)
            {
                if (marks[b] == 0)
                    continue;
                const auto x0 = b * kBlock;
                const auto n = juce::jmin (w, x0 + kBlock) - x0;
                float acc[kBlock];
                for (int i = 0; i < n; ++i)
                    acc[i] = taps[0] * values[x0 + i];
                for (int k = 1; k <= r; ++k)
                {
                    const auto t = taps[(size_t) k];
                    for (int i = 0; i < n; ++i)
                        acc[i] += t * (values[x0 + i - k] + values[x0 + i + k]);
                }
                std::copy (acc, acc + n, dest + x0);
            }
        }
    }

    /** The vertical pass of one channel from the plane into the destination; every pixel of the
        channel is written, the skipped blocks as 0. */
    void blurColumns (const juce::Image::BitmapData& out, int channel)
    {
        const auto r = reach();
        for (int y = 0; y < h; ++y)
        {
            auto* row = out.getLinePointer (y) + channel;
            for (int b = 0; b < blocks; ++b)
            {
                const auto x0 = b * kBlock;
                const auto n = juce::jmin (w, x0 + kBlock) - x0;
                if (down[(size_t) (y * blocks + b)] == 0)
                {
                    for (int i = 0; i < n; ++i)
                        row[(x0 + i) * out.pixelStride] = 0;
                    continue;
                }
                // Rows whose block the horizontal pass skipped hold zeros there.
                const auto rowAt = [&] (int yy) -> const float*
                { return yy >= 0 && yy < h && across[(size_t) (yy * blocks + b)] != 0 ? &plane[(size_t) (yy * w + x0)] : nullptr; };
                float acc[kBlock];
                const auto* centre = rowAt (y);
                for (int i = 0; i < n; ++i)
                    acc[i] = centre != nullptr ? taps[0] * centre[i] : 0.0f;
                for (int k = 1; k <= r; ++k)
                {
                    const auto t = taps[(size_t) k];
                    const auto* above = rowAt (y - k);
                    const auto* below = rowAt (y + k);
                    if (above != nullptr && below != nullptr)
                        for (int i = 0; i < n; ++i)
                            acc[i] += t * (above[i] + below[i]);
                    else if (const auto* one = above != nullptr ? above : below; one != nullptr)
                        for (int i = 0; i < n; ++i)
                            acc[i] += t * one[i];
                }
                for (int i = 0; i < n; ++i)
                    row[(x0 + i) * out.pixelStride] = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (acc[i]));
            }
        }
    }

    float sig;
    std::vector<float> taps;
    int w = 0, h = 0, blocks = 0;
    std::vector<float> plane, line;
    std::vector<juce::uint8> lit, across, down;
};
} // namespace

juce::String SoftwareDevice::name() const
{
    return "Tonarium CPU renderer";
}

juce::String SoftwareDevice::prepare()
{
    return {};
}

std::unique_ptr<GpuFx::BlurKernel> SoftwareDevice::makeBlur (float sigma)
{
    if (! (sigma > 0.0f) || ! std::isfinite (sigma))
        return nullptr;
    return std::make_unique<SoftwareBlur> (sigma);
}

juce::String SoftwareDevice::prepareMeters()
{
    // The meter pass is plain code here: nothing to compile.
    return {};
}

bool SoftwareDevice::drawQuads (juce::Image& target, const GpuFx::Instance* instances, int count, const juce::Image& texture, float cellU, GpuFx::Blend blend)
{
    return SoftwarePasses::drawQuads (target, instances, count, texture, cellU, blend);
}

bool SoftwareDevice::combineMeter (const juce::Image& picture, const std::array<const juce::Image*, 3>& glows, const GpuFx::MeterParams& params, juce::Image& output)
{
    return SoftwarePasses::combineMeter (picture, glows, params, output);
}

std::vector<float> SoftwareDevice::gaussianTaps (float sigma)
{
    const auto reach = juce::jmax (1, (int) std::ceil (3.0f * sigma));
    std::vector<float> taps ((size_t) reach + 1);
    auto total = 0.0f;
    for (int k = 0; k <= reach; ++k)
    {
        taps[(size_t) k] = std::exp (-0.5f * (float) (k * k) / (sigma * sigma));
        total += k == 0 ? taps[0] : 2.0f * taps[(size_t) k];
    }
    for (auto& t : taps)
        t /= total;
    return taps;
}
