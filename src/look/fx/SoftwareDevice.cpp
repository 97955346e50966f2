#include "look/fx/SoftwareDevice.h"

#include "look/fx/Avx2Copy.h"
#include "look/fx/BoxBlur.h"
#include "look/fx/DownsampledBlur.h"
#include "look/fx/FloatLanes.h"
#include "look/fx/TwoPassBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Outputs worked out together: few enough vectors to stay in registers across every tap, so a
// tap costs a load and a multiply-add per vector rather than a pass over the row. Every lane
// sums its taps in the same order whatever the vector width, so the widths give the same bits.
constexpr int kBlockFloats = 32;

/** `Lanes` outputs of the horizontal pass: the centre times the first tap, then each tap's
    left and right neighbours added in turn, `step` floats apart. */
template <typename Vector, int Lanes>
inline void tapsAcross (const float* centre, int step, const float* taps, int tapCount, float* dest)
{
    constexpr int width = (int) (sizeof (Vector) / sizeof (float));
    constexpr int count = Lanes / width;
    // No helper takes or returns a vector: see FloatLanes::WideFloats.
    Vector acc[(size_t) count];
    for (int v = 0; v < count; ++v)
    {
        std::memcpy (&acc[v], centre + v * width, sizeof (Vector));
        acc[v] = acc[v] * taps[0];
    }
    for (int k = 1; k < tapCount; ++k)
    {
        const auto* left = centre - k * step;
        const auto* right = centre + k * step;
        const auto t = taps[k];
        for (int v = 0; v < count; ++v)
        {
            Vector l, r;
            std::memcpy (&l, left + v * width, sizeof (Vector));
            std::memcpy (&r, right + v * width, sizeof (Vector));
            acc[v] = acc[v] + l * t + r * t;
        }
    }
    for (int v = 0; v < count; ++v)
        std::memcpy (dest + v * width, &acc[v], sizeof (Vector));
}

/** One output of the horizontal pass, summed as a lane of tapsAcross is. */
inline float tapsAcross (const float* centre, int step, const float* taps, int tapCount)
{
    auto acc = *centre * taps[0];
    for (int k = 1; k < tapCount; ++k)
        acc = acc + centre[-k * step] * taps[k] + centre[k * step] * taps[k];
    return acc;
}

/** The horizontal pass over `n` floats of a row. */
TONARIUM_AVX2_COPY void gaussRowTaps (const float* centre, int step, const float* taps, int tapCount, float* dest, int n)
{
    auto i = 0;
    for (; i + kBlockFloats <= n; i += kBlockFloats)
        tapsAcross<FloatLanes::WideFloats, kBlockFloats> (centre + i, step, taps, tapCount, dest + i);
    for (; i + FloatLanes::kLanes <= n; i += FloatLanes::kLanes)
        tapsAcross<FloatLanes::Floats, FloatLanes::kLanes> (centre + i, step, taps, tapCount, dest + i);
    for (; i < n; ++i)
        dest[i] = tapsAcross (centre + i, step, taps, tapCount);
}

/** `Lanes` outputs of the vertical pass: the weighted rows added from the top down, clamped to
    0..255 and rounded. */
template <typename Vector, int Lanes>
inline void tapsDown (const float* const* rows, const float* weights, int count, int offset, float* dest)
{
    constexpr int width = (int) (sizeof (Vector) / sizeof (float));
    constexpr int vectors = Lanes / width;
    Vector acc[(size_t) vectors] = {};
    for (int m = 0; m < count; ++m)
        for (int v = 0; v < vectors; ++v)
        {
            Vector row;
            std::memcpy (&row, rows[m] + offset + v * width, sizeof (Vector));
            acc[v] = acc[v] + row * weights[m];
        }
    // Clamped to 0..255 (a lane that is not a number stays so) and rounded halves to even, as
    // FloatLanes::clamp and roundedHalfToEven do.
    constexpr float kRounder = 12582912.0f;
    for (int v = 0; v < vectors; ++v)
    {
        using Mask = decltype (acc[v] < 0.0f);
        auto level = acc[v];
        const auto low = level < 0.0f;
        level = (Vector) (((Mask) (Vector {}) & low) | ((Mask) level & ~low));
        const auto high = level > 255.0f;
        level = (Vector) (((Mask) (Vector {} + 255.0f) & high) | ((Mask) level & ~high));
        level = (level + kRounder) - kRounder;
        std::memcpy (dest + v * width, &level, sizeof (Vector));
    }
}

/** One output of the vertical pass, as a lane of tapsDown makes it. */
inline float tapsDown (const float* const* rows, const float* weights, int count, int offset)
{
    auto acc = 0.0f;
    for (int m = 0; m < count; ++m)
        acc = acc + rows[m][offset] * weights[m];
    return (float) juce::jlimit (0, 255, juce::roundToInt (acc));
}

/** The vertical pass over the floats [from, to) of a row, into levels. */
TONARIUM_AVX2_COPY void gaussColumnTaps (const float* const* rows, const float* weights, int count, int from, int to, float* levels)
{
    auto i = from;
    for (; i + kBlockFloats <= to; i += kBlockFloats)
        tapsDown<FloatLanes::WideFloats, kBlockFloats> (rows, weights, count, i, levels + i);
    for (; i + FloatLanes::kLanes <= to; i += FloatLanes::kLanes)
        tapsDown<FloatLanes::Floats, FloatLanes::kLanes> (rows, weights, count, i, levels + i);
    for (; i < to; ++i)
        levels[i] = tapsDown (rows, weights, count, i);
}

/** Bytes to floats and back, in the copy of the processor's width. */
TONARIUM_AVX2_COPY void levelsToFloats (const juce::uint8* from, float* to, int count)
{
    FloatLanes::bytesToFloats (from, to, count, 1.0f);
}

TONARIUM_AVX2_COPY void levelsToBytes (const float* from, juce::uint8* to, int count)
{
    FloatLanes::floatsToBytes (from, to, count);
}

class SoftwareBlur final : public TwoPassBlur
{
public:
    explicit SoftwareBlur (float s)
        : sig (s)
        , taps (SoftwareDevice::gaussianTaps (s))
    {
    }

    float sigma() const override { return sig; }

private:
    int reach() const { return (int) taps.size() - 1; }

    /** The horizontal pass into the plane. Only the run within the kernel's reach of a row's
        lit pixels is worked out: the zeros beyond add nothing, so the result is the full blur's.
        The rest of a lit row is zeroed, so the vertical pass may read a lit row anywhere. */
    void blurRows (const juce::Image::BitmapData& in) override
    {
        const auto r = reach();
        plane.resize ((size_t) stride * (size_t) h);
        // The row between `r` pixels of zeros on each side: outside reads as 0 without a test per tap.
        line.assign ((size_t) (stride + 2 * r * channels), 0.0f);
        auto* values = line.data() + r * channels;
        runs.assign ((size_t) h, {});
        changes.clear();
        changesFrom.assign ((size_t) h + 1, 0);
        Run left; // the pixels of the line the last lit row wrote
        for (int y = 0; y < h; ++y)
        {
            changesFrom[(size_t) y] = (int) changes.size();
            const auto* row = in.getLinePointer (y);
            const auto lit = litPixels (row);
            if (lit.empty())
            {
                changes.push_back ({ 0, w });
                continue;
            }
            const Run run { juce::jmax (0, lit.from - r), juce::jmin (w, lit.to + r) };
            runs[(size_t) y] = run;

            // The row's light over the zeros, and what the last lit row left beside it cleared.
            levelsToFloats (row + lit.from * channels, values + lit.from * channels, (lit.to - lit.from) * channels);
            const auto clear = [&] (int from, int to)
            {
                if (from < to)
                    std::fill (values + from * channels, values + to * channels, 0.0f);
            };
            clear (left.from, juce::jmin (left.to, lit.from));
            clear (juce::jmax (left.from, lit.to), left.to);
            left = lit;
            auto* planeRow = &plane[(size_t) (y * stride)];
            if (y > 0 && ! runs[(size_t) y - 1].empty())
            {
                sumChangesOnly (in.getLinePointer (y - 1), row, planeRow - stride, planeRow, values);
                continue;
            }
            changes.push_back ({ 0, w });
            std::fill (planeRow, planeRow + run.from * channels, 0.0f);
            std::fill (planeRow + run.to * channels, planeRow + stride, 0.0f);
            gaussRowTaps (values + run.from * channels, channels, taps.data(), (int) taps.size(), planeRow + run.from * channels, (run.to - run.from) * channels);
        }
        changesFrom[(size_t) h] = (int) changes.size();
    }

    /** A lit row below a lit row: where the two rows hold the same bytes within the kernel's
        reach of a pixel its sum is the one above, the same taps over the same values, so the
        row above's sums are copied and only those within reach of a difference summed (zeros
        outside the lit run among them). Meter bars repeat row after row below their tops. */
    void sumChangesOnly (const juce::uint8* above, const juce::uint8* row, const float* sumsAbove, float* sums, const float* values)
    {
        const auto r = reach();
        std::copy (sumsAbove, sumsAbove + stride, sums);
        const auto sumPixels = [&] (int from, int to)
        {
            from = juce::jmax (0, from - r);
            to = juce::jmin (w, to + r);
            changes.push_back ({ from, to });
            gaussRowTaps (values + from * channels, channels, taps.data(), (int) taps.size(), sums + from * channels, (to - from) * channels);
        };
        // Differing bytes found eight at a time, their pixels gathered into stretches whose
        // reaches would overlap anyway.
        const auto sameBytes = [above, row] (int at, int count)
        {
            if (count < 8)
                return std::equal (above + at, above + at + count, row + at);
            std::uint64_t a, b;
            std::memcpy (&a, above + at, sizeof (a));
            std::memcpy (&b, row + at, sizeof (b));
            return a == b;
        };
        Run pending;
        for (int i = 0; i < stride; i += 8)
        {
            const auto count = juce::jmin (8, stride - i);
            if (sameBytes (i, count))
                continue;
            const Run bytes { i / channels, (i + count + channels - 1) / channels };
            if (! pending.empty() && bytes.from - pending.to <= 2 * r)
                pending.to = bytes.to;
            else
            {
                if (! pending.empty())
                    sumPixels (pending.from, pending.to);
                pending = bytes;
            }
        }
        if (! pending.empty())
            sumPixels (pending.from, pending.to);
    }

    /** The vertical pass from the plane into the destination; every pixel is written, those no
        light reaches as 0. A pixel whose column holds the same sums in every row its taps reach
        and in the row above those, all of them lit and inside the image, is the same sum of the
        same values as the pixel above it: it is copied from there. Meter bars below their tops
        and glows below a flat edge are such columns. */
    void blurColumns (const juce::Image::BitmapData& out) override
    {
        const auto r = reach();
        litRows.resize ((size_t) (2 * r + 1));
        weights.resize (litRows.size());
        rounded.resize ((size_t) stride);
        lastChange.assign ((size_t) ((w + kChangeBlock - 1) / kChangeBlock), -1);
        auto noted = -1; // the plane rows whose changes lastChange holds: 0 to `noted`
        for (int y = 0; y < h; ++y)
        {
            for (; noted < juce::jmin (h - 1, y + r); ++noted)
                for (auto i = changesFrom[(size_t) noted + 1]; i < changesFrom[(size_t) noted + 2]; ++i)
                {
                    const auto& change = changes[(size_t) i];
                    std::fill (lastChange.begin() + change.from / kChangeBlock, lastChange.begin() + (change.to + kChangeBlock - 1) / kChangeBlock, noted + 1);
                }
            auto count = 0;
            const auto reached = gatherLitRows (y, count);
            auto* row = out.getLinePointer (y);
            if (y - r - 1 >= 0 && y + r < h)
                sumOrCopyAbove (row, out.getLinePointer (y - 1), y, reached, count);
            else
                sumPixels (row, reached, count, { 0, w });
        }
    }

    /** The lit plane rows that row y's taps reach into litRows, their taps into weights;
        returns the pixels their light reaches. */
    Run gatherLitRows (int y, int& count)
    {
        const auto r = reach();
        Run reached { w, 0 };
        count = 0;
        for (auto yy = juce::jmax (0, y - r); yy <= juce::jmin (h - 1, y + r); ++yy)
            if (const auto& run = runs[(size_t) yy]; ! run.empty())
            {
                reached = { juce::jmin (reached.from, run.from), juce::jmax (reached.to, run.to) };
                litRows[(size_t) count] = &plane[(size_t) (yy * stride)];
                weights[(size_t) count++] = taps[(size_t) std::abs (yy - y)];
            }
        return reached;
    }

    /** Row y of the vertical pass, its taps all inside the image: the pixels no change reaches
        copied from the row above, the rest summed. */
    void sumOrCopyAbove (juce::uint8* row, const juce::uint8* above, int y, Run reached, int count)
    {
        const auto r = reach();
        // A change at row y - r or below: that row differs from the one above it.
        const auto changed = [&] (int block)
        { return lastChange[(size_t) block] >= y - r; };
        const auto blocks = (int) lastChange.size();
        for (int b = 0; b < blocks;)
        {
            const auto start = b;
            const auto summed = changed (b);
            while (b < blocks && changed (b) == summed)
                ++b;
            const Run span { start * kChangeBlock, juce::jmin (w, b * kChangeBlock) };
            if (summed)
                sumPixels (row, reached, count, span);
            else
                std::copy (above + span.from * channels, above + span.to * channels, row + span.from * channels);
        }
    }

    /** The pixels `span` of a row summed from `count` lit rows, those outside `reached` zero. */
    void sumPixels (juce::uint8* row, Run reached, int count, Run span)
    {
        const auto from = juce::jlimit (span.from, span.to, reached.from) * channels;
        const auto to = juce::jlimit (from / channels, span.to, reached.to) * channels;
        std::fill (row + span.from * channels, row + from, (juce::uint8) 0);
        if (from < to)
        {
            auto* levels = rounded.data();
            gaussColumnTaps (litRows.data(), weights.data(), count, from, to, levels);
            levelsToBytes (levels + from, row + from, to - from);
        }
        std::fill (row + to, row + span.to * channels, (juce::uint8) 0);
    }

    float sig;
    std::vector<float> taps;
    std::vector<float> plane, line, weights, rounded;
    std::vector<const float*> litRows;
    std::vector<Run> runs;
    std::vector<Run> changes;              // per plane row, the pixels whose sums may differ from the row above's
    std::vector<int> changesFrom;          // where each row's changes start in `changes`; one entry past the last row
    std::vector<int> lastChange;           // per block of columns, the last plane row noted as changing there; -1 for none
    static constexpr int kChangeBlock = 8; // columns whose changes are noted together: a copy or a sum of 8 pixels at once
};
} // namespace

SoftwareDevice::SoftwareDevice (Blur blur)
    : blurMethod (blur)
{
}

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
    if (blurMethod == Blur::boxesWhenWide && DownsampledBlur::factorFor (sigma) > 1)
        return std::make_unique<DownsampledBlur> (sigma, DownsampledBlur::factorFor (sigma));
    if (blurMethod == Blur::boxesWhenWide && sigma >= BoxBlur::kMinSigma)
        return std::make_unique<BoxBlur> (sigma);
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
    return SoftwarePasses::combineMeter (picture, glows, params, output, combineScratch);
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
