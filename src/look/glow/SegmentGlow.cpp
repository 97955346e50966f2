#include "look/glow/SegmentGlow.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
// The share of a blurred edge's light on the near side of a point t sigmas away.
float blurredEdge (float t)
{
    return 0.5f * std::erfc (-t * 0.70710678f);
}

// Segments beyond what an int holds (or not numbers) lie outside any image.
constexpr float kFarthest = 1.0e7f;
constexpr float kShortest = 1.0e-3f; // device pixels: shorter strokes have no light

bool drawable (const juce::Line<float>& s)
{
    for (const auto v : { s.getStartX(), s.getStartY(), s.getEndX(), s.getEndY() })
        if (! (std::abs (v) < kFarthest))
            return false;
    return s.getLength() > kShortest;
}

int tableIndex (float steps, size_t size)
{
    return (int) juce::jlimit (0.0f, (float) (size - 1), steps + 0.5f);
}

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports ("avx2") != 0;
    return has;
}

/** accumulate's inner loop, eight pixels at a time: the same operations in the same order as
    the plain loop, so the sums are the same to the bit. Returns the pixels it did, a multiple of
    eight; the plain loop does the rest. */
__attribute__ ((target ("avx2"))) int accumulateEights (float* sum, int n, float t0, float d0, juce::Point<float> along, float length, float reach, const float* across, size_t acrossSize, const float* step, size_t stepSize, float stepsPerPixel)
{
    const auto perPixel = _mm256_set1_ps (stepsPerPixel);
    const auto half = _mm256_set1_ps (0.5f), zero = _mm256_setzero_ps();
    const auto acrossLast = _mm256_set1_ps ((float) (acrossSize - 1)), stepLast = _mm256_set1_ps ((float) (stepSize - 1));
    const auto magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7FFFFFFF));
    // jlimit (0, last, steps + 0.5), then truncated as a cast truncates.
#define TONARIUM_TABLE_INDEX(steps, last) _mm256_cvttps_epi32 (_mm256_min_ps (_mm256_max_ps (_mm256_add_ps ((steps), half), zero), (last)))
    const auto vt0 = _mm256_set1_ps (t0), vd0 = _mm256_set1_ps (d0);
    const auto ux = _mm256_set1_ps (along.x), uy = _mm256_set1_ps (along.y);
    const auto vLength = _mm256_set1_ps (length), vReach = _mm256_set1_ps (reach);
    auto ks = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    const auto eight = _mm256_set1_epi32 (8);

    int k = 0;
    for (; k + 8 <= n; k += 8, ks = _mm256_add_epi32 (ks, eight))
    {
        const auto kf = _mm256_cvtepi32_ps (ks);
        const auto t = _mm256_add_ps (vt0, _mm256_mul_ps (kf, ux));
        const auto d = _mm256_sub_ps (vd0, _mm256_mul_ps (kf, uy));
        const auto a = _mm256_i32gather_ps (across, TONARIUM_TABLE_INDEX (_mm256_mul_ps (_mm256_and_ps (d, magnitude), perPixel), acrossLast), 4);
        const auto from = _mm256_i32gather_ps (step, TONARIUM_TABLE_INDEX (_mm256_mul_ps (_mm256_add_ps (t, vReach), perPixel), stepLast), 4);
        const auto to = _mm256_i32gather_ps (step, TONARIUM_TABLE_INDEX (_mm256_mul_ps (_mm256_add_ps (_mm256_sub_ps (t, vLength), vReach), perPixel), stepLast), 4);
        _mm256_storeu_ps (sum + k, _mm256_add_ps (_mm256_loadu_ps (sum + k), _mm256_mul_ps (a, _mm256_sub_ps (from, to))));
    }
#undef TONARIUM_TABLE_INDEX
    return k;
}

/** The last step of layInto's compose, eight pixels at a time and to the bit as the plain loop
    does it: each channel is the light let through (1 - clear) times its full value, rounded.
    Returns the pixels it did, a multiple of eight. */
static_assert (juce::PixelARGB::indexA == 3 && juce::PixelARGB::indexR == 2 && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexB == 0,
               "composeEights writes pixels as 0xAARRGGBB words");

__attribute__ ((target ("avx2"))) int composeEights (const float* clear, juce::PixelARGB* pixels, int n, float red, float green, float blue)
{
    const auto one = _mm256_set1_ps (1.0f), half = _mm256_set1_ps (0.5f), full = _mm256_set1_ps (255.0f);
    const auto r = _mm256_set1_ps (red), g = _mm256_set1_ps (green), b = _mm256_set1_ps (blue);
    int k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const auto a = _mm256_sub_ps (one, _mm256_loadu_ps (clear + k));
        const auto alpha = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (a, full), half));
        const auto rr = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (a, r), half));
        const auto gg = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (a, g), half));
        const auto bb = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (a, b), half));
        const auto argb = _mm256_or_si256 (_mm256_or_si256 (_mm256_slli_epi32 (alpha, 24), _mm256_slli_epi32 (rr, 16)), _mm256_or_si256 (_mm256_slli_epi32 (gg, 8), bb));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (pixels + k), argb);
    }
    return k;
}
#endif
} // namespace

void SegmentGlow::makeProfile (Profile& profile, const Layer& layer, float halfWidth, float reach)
{
    // The layer's opacity as the 8-bit alpha its colour would carry.
    profile.opacity = (float) juce::roundToInt (juce::jlimit (0.0f, 1.0f, layer.opacity) * 255.0f) / 255.0f;
    if (profile.sigma == layer.sigma && profile.halfWidth == halfWidth && profile.reach == reach)
        return;
    profile.sigma = layer.sigma;
    profile.halfWidth = halfWidth;
    profile.reach = reach;
    const auto inverse = 1.0f / layer.sigma;

    profile.across.resize ((size_t) std::ceil ((halfWidth + reach) * kStepsPerPixel) + 2);
    for (size_t k = 0; k < profile.across.size(); ++k)
    {
        const auto d = (float) k / kStepsPerPixel;
        profile.across[k] = blurredEdge ((d + halfWidth) * inverse) - blurredEdge ((d - halfWidth) * inverse);
    }
    profile.across.back() = 0.0f;

    profile.cumulative.resize ((size_t) std::ceil (2.0f * reach * kStepsPerPixel) + 1);
    for (size_t k = 0; k < profile.cumulative.size(); ++k)
        profile.cumulative[k] = blurredEdge (((float) k / kStepsPerPixel - reach) * inverse);
    profile.cumulative.front() = 0.0f;
    profile.cumulative.back() = 1.0f;
}

juce::Range<int> SegmentGlow::rangeOf (const Band& band, int y, float from, float to, float across)
{
    jassert (from <= to);
    // Pixel centres x + 0.5 with from <= t <= to along the stroke and |d| <= across from its
    // line, where t and d are linear in x.
    const auto cy = (float) y + 0.5f - band.start.y;
    const auto ux = band.along.x, uy = band.along.y;
    auto first = -std::numeric_limits<float>::infinity(), last = std::numeric_limits<float>::infinity();
    const auto keep = [&] (float slope, float offset, float low, float high)
    {
        // low <= slope * cx + offset <= high
        if (std::abs (slope) < 1.0e-6f)
        {
            if (offset < low || offset > high)
                last = first - 1.0f;
            return;
        }
        auto a = (low - offset) / slope, b = (high - offset) / slope;
        if (a > b)
            std::swap (a, b);
        first = std::max (first, a);
        last = std::min (last, b);
    };
    keep (ux, cy * uy, from, to);
    keep (-uy, cy * ux, -across, across);
    if (! (first <= last))
        return {};
    const auto left = (int) std::ceil (band.start.x + first - 0.5f);
    const auto right = (int) std::floor (band.start.x + last - 0.5f);
    return juce::Range<int> (left, right + 1).getIntersectionWith ({ band.bounds.getX(), band.bounds.getRight() });
}

void SegmentGlow::accumulate (const Band& band, int y, juce::Range<int> range, int left, float halfWidth, float widest)
{
    if (range.isEmpty())
        return;
    const int w = (int) clear.size(); // the row's width, as layInto sized its buffers
    for (size_t i = 0; i < shown; ++i)
    {
        const auto& p = profiles[i];
        // A narrower layer reaches fewer of the band's pixels.
        const auto span = (p.reach < widest ? rangeOf (band, y, -p.reach, band.length + p.reach, halfWidth + p.reach) : band.span).getIntersectionWith (range);
        if (span.isEmpty())
            continue;
        const auto cy = (float) y + 0.5f - band.start.y;
        const auto cx = (float) span.getStart() + 0.5f - band.start.x;
        const auto t0 = cx * band.along.x + cy * band.along.y;
        const auto d0 = cy * band.along.x - cx * band.along.y;
        const auto* across = p.across.data();
        const auto* step = p.cumulative.data();
        const auto acrossSize = p.across.size(), stepSize = p.cumulative.size();
        auto* sum = sums.data() + i * (size_t) w + (size_t) (span.getStart() - left);
        int k = 0;
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
        if (eightAtOnce && hasAvx2())
            k = accumulateEights (sum, span.getLength(), t0, d0, band.along, band.length, p.reach, across, acrossSize, step, stepSize, kStepsPerPixel);
#endif
        for (; k < span.getLength(); ++k)
        {
            const auto t = t0 + (float) k * band.along.x;
            const auto d = d0 - (float) k * band.along.y;
            const auto a = across[tableIndex (std::abs (d) * kStepsPerPixel, acrossSize)];
            const auto b = step[tableIndex ((t + p.reach) * kStepsPerPixel, stepSize)]
                           - step[tableIndex ((t - band.length + p.reach) * kStepsPerPixel, stepSize)];
            sum[k] += a * b;
        }
    }
}

juce::Rectangle<int> SegmentGlow::layInto (juce::Image& target, const std::vector<juce::Line<float>>& segments, float width, const std::array<Layer, 3>& layers, juce::Colour colour)
{
    if (! target.isValid() || target.getFormat() != juce::Image::ARGB || ! (width > 0.0f) || ! (width < kFarthest))
        return {};

    const auto halfWidth = 0.5f * width;
    size_t count = 0;
    float widest = 0.0f;
    for (const auto& l : layers)
        if (l.opacity > 0.0f && l.sigma > 0.0f && 3.0f * l.sigma < (float) RectangleGlow::kMaxReach)
        {
            const auto reach = (float) RectangleGlow::reach (l.sigma);
            makeProfile (profiles[count++], l, halfWidth, reach);
            widest = std::max (widest, reach);
        }
    if (count == 0)
        return {};
    shown = count;

    // The pixel one band lays by the distance from its line, where its length does not fade it.
    lit.resize (profiles[0].across.size());
    for (size_t i = 1; i < count; ++i)
        lit.resize (std::max (lit.size(), profiles[i].across.size()));
    for (size_t j = 0; j < lit.size(); ++j)
    {
        auto through = 1.0f;
        for (size_t i = 0; i < count; ++i)
            through *= 1.0f - profiles[i].opacity * (j < profiles[i].across.size() ? std::min (profiles[i].across[j], 1.0f) : 0.0f);
        const auto a = 1.0f - through;
        lit[j].setARGB ((juce::uint8) (a * 255.0f + 0.5f), (juce::uint8) ((float) colour.getRed() * a + 0.5f), (juce::uint8) ((float) colour.getGreen() * a + 0.5f), (juce::uint8) ((float) colour.getBlue() * a + 0.5f));
    }

    bands.clear();
    juce::Rectangle<int> region;
    for (const auto& s : segments)
    {
        if (! drawable (s))
            continue;
        Band band;
        band.start = s.getStart();
        band.length = s.getLength();
        band.along = (s.getEnd() - s.getStart()) / band.length;
        // The band's corners: `widest` beyond both ends, `halfWidth + widest` to either side.
        const auto back = band.along * widest, side = juce::Point<float> (-band.along.y, band.along.x) * (halfWidth + widest);
        const auto first = s.getStart() - back, last = s.getEnd() + back;
        const std::array<juce::Point<float>, 4> corners { first - side, first + side, last - side, last + side };
        auto left = corners[0].x, right = left, top = corners[0].y, bottom = top;
        for (const auto& c : corners)
        {
            left = std::min (left, c.x);
            right = std::max (right, c.x);
            top = std::min (top, c.y);
            bottom = std::max (bottom, c.y);
        }
        band.bounds = juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom).getSmallestIntegerContainer().getIntersection (target.getBounds());
        if (band.bounds.isEmpty())
            continue;
        bands.push_back (band);
        region = region.isEmpty() ? band.bounds : region.getUnion (band.bounds);
    }
    if (region.isEmpty())
        return {};

    const int w = region.getWidth();
    sums.resize (count * (size_t) w);
    clear.resize ((size_t) w);
    const auto red = (float) colour.getRed(), green = (float) colour.getGreen(), blue = (float) colour.getBlue();
    const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
    for (int y = region.getY(); y < region.getBottom(); ++y)
    {
        runs.clear();
        for (auto& band : bands)
        {
            band.span = y >= band.bounds.getY() && y < band.bounds.getBottom() ? rangeOf (band, y, -widest, band.length + widest, halfWidth + widest) : juce::Range<int>();
            if (! band.span.isEmpty())
                runs.push_back (band.span);
        }
        if (runs.empty())
            continue;
        std::sort (runs.begin(), runs.end(), [] (auto a, auto b)
                   { return a.getStart() < b.getStart(); });
        size_t joined = 0;
        for (size_t i = 1; i < runs.size(); ++i)
        {
            if (runs[i].getStart() <= runs[joined].getEnd())
                runs[joined] = runs[joined].getUnionWith (runs[i]);
            else
                runs[++joined] = runs[i];
        }
        runs.resize (joined + 1);

        for (const auto& run : runs)
        {
            const int x0 = run.getStart() - region.getX(), n = run.getLength();
            for (size_t i = 0; i < count; ++i)
                std::fill_n (sums.data() + i * (size_t) w + (size_t) x0, n, 0.0f);

            // Where one band alone lights the run, the middle of its length takes its light by
            // the distance from the line alone: every layer's step along it is whole there.
            const Band* only = nullptr;
            int covering = 0;
            for (const auto& band : bands)
                if (! band.span.getIntersectionWith (run).isEmpty())
                {
                    only = &band;
                    ++covering;
                }
            const auto inner = covering == 1 && only->length > 2.0f * widest ? rangeOf (*only, y, widest, only->length - widest, halfWidth + widest).getIntersectionWith (run) : juce::Range<int>();

            for (const auto& band : bands)
            {
                if (&band != only || inner.isEmpty())
                {
                    accumulate (band, y, run, region.getX(), halfWidth, widest);
                    continue;
                }
                accumulate (band, y, { run.getStart(), inner.getStart() }, region.getX(), halfWidth, widest);
                accumulate (band, y, { inner.getEnd(), run.getEnd() }, region.getX(), halfWidth, widest);
            }

            // Source over of one colour: what each layer lets through multiplies.
            auto* pixels = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (run.getStart(), y));
            const auto compose = [&] (int from, int to) // pixels of the run, from its start
            {
                std::fill (clear.data() + x0 + from, clear.data() + x0 + to, 1.0f);
                for (size_t i = 0; i < count; ++i)
                {
                    const auto* sum = sums.data() + i * (size_t) w;
                    for (int k = x0 + from; k < x0 + to; ++k)
                        clear[(size_t) k] *= 1.0f - profiles[i].opacity * std::min (sum[k], 1.0f);
                }
                int k = from;
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
                if (eightAtOnce && hasAvx2())
                    k += composeEights (clear.data() + x0 + from, pixels + from, to - from, red, green, blue);
#endif
                for (; k < to; ++k)
                {
                    const auto a = 1.0f - clear[(size_t) (x0 + k)];
                    pixels[k].setARGB ((juce::uint8) (a * 255.0f + 0.5f), (juce::uint8) (a * red + 0.5f), (juce::uint8) (a * green + 0.5f), (juce::uint8) (a * blue + 0.5f));
                }
            };
            if (inner.isEmpty())
                compose (0, n);
            else
            {
                compose (0, inner.getStart() - run.getStart());
                compose (inner.getEnd() - run.getStart(), n);
            }
            if (! inner.isEmpty())
            {
                const auto cy = (float) y + 0.5f - only->start.y;
                const auto cx = (float) inner.getStart() + 0.5f - only->start.x;
                const auto d0 = cy * only->along.x - cx * only->along.y;
                auto* middle = pixels + (inner.getStart() - run.getStart());
                for (int k = 0; k < inner.getLength(); ++k)
                    middle[k] = lit[(size_t) tableIndex (std::abs (d0 - (float) k * only->along.y) * kStepsPerPixel, lit.size())];
            }
        }
    }
    return region;
}
