/*
 * Draws lists of spans on the device as textured quads and combines them into one image. A render
 * first compares its inputs with those of the kept output; if they differ, it turns the spans into
 * instances, draws the picture and, if a glow is wanted, the emitters, then blurs the emitter
 * layer at three widths and lays the result beneath the picture. The ramp texture made by
 * ensureMeters gives the quads their soft edges, so that call has to succeed before anything is
 * drawn. Failures travel up as false and end in a null image, and the kept inputs become valid
 * only after the last pass, so a failed render is tried again in full.
 */
#include "look/fx/MeterRenderer.h"

#include "base/TonariumLog.h"

#include <algorithm>
#include <cstring>

namespace GpuFx
{
namespace
{
    // Times the three edge kinds this must equal kMeterRampWidth; the ramp bytes and the quads'
    // texture coordinates both rely on it.
    constexpr int kRampGroupWidth = 4;
    // A quad samples the middle of its ramp group only (texels 1 to 3), so groups never bleed.
    constexpr float kRampCellU = 1.0f / 6.0f;
    constexpr size_t kMinInstanceBytes = 256;

    juce::uint8 rampLevel (float value)
    {
        return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, value) * 255.0f);
    }

    juce::Image makeMeterRampTexture()
    {
        // Created without clearing, as the loops below write every texel.
        juce::Image ramp (juce::Image::SingleChannel, kMeterRampWidth, kMeterRampHeight, false);
        juce::Image::BitmapData bits (ramp, juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < kMeterRampHeight; ++row)
            for (int column = 0; column < kMeterRampWidth; ++column)
                *bits.getPixelPointer (column, row) = meterRampByte (column, row);
        return ramp;
    }

    // Decides whether the emitter passes run at all: without a glow, or with no opacity above 0,
    // they are skipped.
    bool glows (const LayerGlow* glow)
    {
        return glow != nullptr && (glow->alpha0 > 0.0f || glow->alpha1 > 0.0f || glow->alpha2 > 0.0f);
    }

    /** Every byte zero, as clearing to transparent black leaves it, row by row: the renderer's
        fill sets a pixel at a time. */
    void clearToTransparent (juce::Image& image)
    {
        if (! image.isValid())
            return;
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < bits.height; ++y)
            std::memset (bits.getLinePointer (y), 0, (size_t) (bits.width * bits.pixelStride));
    }

    /** The same bits: a span that differs in any bit may draw differently, even one whose
        coordinates compare equal (0 and -0). */
    bool sameSpans (const std::vector<Span>& a, const std::vector<Span>& b)
    {
        return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const Span& x, const Span& y)
                           {
                               // Coordinates are copied into plain arrays so that the comparison
                               // covers their bits but no padding in the span. Lists of different
                               // length are unequal already, as both ends are passed.
                               const float xs[] { x.x0, x.y0, x.x1, x.y1 }, ys[] { y.x0, y.y0, y.x1, y.y1 };
                               return std::memcmp (xs, ys, sizeof (xs)) == 0 && x.colour.getARGB() == y.colour.getARGB() && x.edge == y.edge; });
    }
} // namespace

juce::uint8 meterRampByte (int column, int row)
{
    // Taken at the middle of the row, so the ramp is symmetric: row 128 gives 128.5 / 256, a byte
    // of 128 in the rising group.
    const auto v = ((float) row + 0.5f) / (float) kMeterRampHeight;
    switch (column / kRampGroupWidth)
    {
        case 0:
            return 255;
        case 1:
            return rampLevel (juce::jmin (1.0f, v));
        default:
            return rampLevel (1.0f - v);
    }
}

// meterState is 0 before the first attempt, 1 when meters work and -1 when they do not. The result
// sticks, so later calls cost one comparison and a failure is logged once.
bool Shared::ensureMeters()
{
    if (meterState != 0)
        return meterState > 0;
    // Whatever happens below, this is the only attempt of the run.
    meterState = -1;
    if (! ready || device == nullptr)
        return false;

    if (const auto problem = device->prepareMeters(); problem.isNotEmpty())
    {
        TonariumLog::write (juce::String (kLogPrefix) + "meter shader compile failed -- CPU meters: " + problem);
        return false;
    }

    meterRampTexture = makeMeterRampTexture();
    if (! meterRampTexture.isValid())
    {
        TonariumLog::write (juce::String (kLogPrefix) + "meter pipeline creation failed -- CPU meters");
        return false;
    }
    meterState = 1;
    return true;
}

// Entries past spans.size() keep whatever an earlier, longer list left there, so the number of
// spans must be passed on beside the buffer.
void spanInstances (std::vector<Instance>& buffer, const std::vector<Span>& spans)
{
    const auto needed = juce::jmax ((kMinInstanceBytes + sizeof (Instance) - 1) / sizeof (Instance), spans.size());
    if (buffer.size() < needed)
        buffer = std::vector<Instance> (needed);

    for (size_t i = 0; i < spans.size(); ++i)
    {
        const auto& s = spans[i];
        auto& q = buffer[i];
        // Quads are given by centre and half size: a span from 3 to 4 has centre 3.5 and extent
        // 0.5.
        q.centreX = (s.x0 + s.x1) / 2.0f;
        q.centreY = (s.y0 + s.y1) / 2.0f;
        q.extentX = (s.x1 - s.x0) / 2.0f;
        q.extentY = (s.y1 - s.y0) / 2.0f;
        q.cosine = 1.0f;
        q.sine = 0.0f;
        // Starts one texel into the edge's group. Edge 1 gives 5/12, and a cell of 1/6 ends at
        // 7/12, inside the group's 4/12 to 8/12. Edges above 2 count as 2.
        q.u0 = (float) (juce::jmin ((int) s.edge, 2) * kRampGroupWidth + 1) / (float) kMeterRampWidth;
        q.pad = 0.0f;
        const auto a = s.colour.getFloatAlpha();
        // Colours are multiplied by their alpha here because the quads are blended as
        // premultiplied source-over.
        q.red = s.colour.getFloatRed() * a;
        q.green = s.colour.getFloatGreen() * a;
        q.blue = s.colour.getFloatBlue() * a;
        q.alpha = a;
    }
}

bool encodeQuads (Device& device, juce::Image& target, const std::vector<Instance>& instances, int count, const juce::Image& texture, float cellU)
{
    // Cleared even when there is nothing to draw: the texture is kept between renders and would
    // otherwise show the last one's spans.
    clearToTransparent (target);
    if (count <= 0)
        return true;
    return device.drawQuads (target, instances.data(), juce::jmin (count, (int) instances.size()), texture, cellU, Blend::over);
}

bool encodeMeterCombine (Switchboard& board,
                         const juce::Image& picture,
                         const juce::Image* emitter,
                         const LayerGlow* glow,
                         std::array<juce::Image, 3>& glowTextures,
                         OutputImage& output,
                         int width,
                         int height)
{
    auto& context = board.shared();
    if (! context.ready)
        return false;

    const auto glowing = glows (glow) && emitter != nullptr;
    // The slots point at the picture until a blurred layer replaces them, so the combine pass gets
    // valid images with or without a glow.
    std::array<const juce::Image*, 3> layers { &picture, &picture, &picture };
    if (glowing)
    {
        const float sigmas[] = { glow->sigma0, glow->sigma1, glow->sigma2 };
        for (size_t i = 0; i < 3; ++i)
        {
            // Each layer is blurred from the sharp emitter image, not from the layer before, so
            // the three sigmas do not add up.
            auto* kernel = board.blurFor (sigmas[i]);
            auto& layer = texture (glowTextures[i], juce::Image::ARGB, width, height);
            if (kernel == nullptr || ! kernel->encode (*emitter, layer))
                return false;
            layers[i] = &layer;
        }
    }

    if (! output.ensure (width, height))
        return false;

    MeterParams params;
    if (glowing)
    {
        params.alphas[0] = juce::jlimit (0.0f, 1.0f, glow->alpha0);
        params.alphas[1] = juce::jlimit (0.0f, 1.0f, glow->alpha1);
        params.alphas[2] = juce::jlimit (0.0f, 1.0f, glow->alpha2);
    }
    params.width = (std::uint32_t) width;
    params.height = (std::uint32_t) height;
    params.feather = glow != nullptr ? glow->feather : 0.0f;
    params.glow = glowing ? 1 : 0;
    return context.device->combineMeter (picture, layers, params, output.image);
}

struct MeterRenderer::Impl
{
    juce::Image pictureTexture, emitterTexture;
    std::array<juce::Image, 3> glowTextures;
    std::vector<Instance> pictureInstances, emitterInstances;
    OutputImage output;

    /** What the output was rendered from, while it stands: a meter repainted unchanged (say,
        under particles that dirty its area) is not worked out again. */
    struct Inputs
    {
        // Cleared before a new render touches the textures and set again by keep, so a render that
        // stops half way is not taken for a finished one.
        bool valid = false;
        int width = 0, height = 0;
        std::vector<Span> picture, emitters;
        bool hasGlow = false;
        LayerGlow glow;

        bool match (int w, int h, const std::vector<Span>& p, const std::vector<Span>& e, const LayerGlow* g) const
        {
            return valid && w == width && h == height && (g != nullptr) == hasGlow
                   && (g == nullptr || std::memcmp (g, &glow, sizeof (LayerGlow)) == 0) && sameSpans (p, picture) && sameSpans (e, emitters);
        }

        void keep (int w, int h, const std::vector<Span>& p, const std::vector<Span>& e, const LayerGlow* g)
        {
            width = w;
            height = h;
            picture = p; // assigned into the kept capacity: no allocation once grown
            emitters = e;
            hasGlow = g != nullptr;
            glow = g != nullptr ? *g : LayerGlow {};
            valid = true;
        }
    } rendered;
};

MeterRenderer::MeterRenderer (Switchboard& b)
    : board (b)
    , impl (std::make_unique<Impl>())
{
}

MeterRenderer::~MeterRenderer() = default;

juce::Image MeterRenderer::render (int width, int height, const std::vector<Span>& picture, const std::vector<Span>& emitters, const LayerGlow* glow)
{
    auto& context = board.shared();
    // Readiness is tested first, so a call that comes too early does not use up the single attempt
    // ensureMeters makes.
    if (width <= 0 || height <= 0 || ! context.ready || ! context.ensureMeters())
        return {};

    if (impl->rendered.match (width, height, picture, emitters, glow))
        return impl->output.image;
    impl->rendered.valid = false;

    const auto glowing = glows (glow) && ! emitters.empty();
    spanInstances (impl->pictureInstances, picture);
    if (glowing)
        spanInstances (impl->emitterInstances, emitters);

    auto& device = *context.device;
    auto& pictureTexture = texture (impl->pictureTexture, juce::Image::ARGB, width, height);
    if (! encodeQuads (device, pictureTexture, impl->pictureInstances, (int) picture.size(), context.meterRampTexture, kRampCellU))
        return {};

    const juce::Image* emitter = nullptr;
    if (glowing)
    {
        auto& emitterTexture = texture (impl->emitterTexture, juce::Image::ARGB, width, height);
        if (! encodeQuads (device, emitterTexture, impl->emitterInstances, (int) emitters.size(), context.meterRampTexture, kRampCellU))
            return {};
        emitter = &emitterTexture;
    }

    // The glow is passed on only if emitters were drawn for it; glow and emitter image come
    // together or not at all.
    if (! encodeMeterCombine (board, pictureTexture, emitter, glowing ? glow : nullptr, impl->glowTextures, impl->output, width, height))
        return {};
    // Keeps the glow as the caller gave it, even if it was not used, because match compares
    // against the next caller's argument.
    impl->rendered.keep (width, height, picture, emitters, glow);
    return impl->output.image;
}
} // namespace GpuFx
