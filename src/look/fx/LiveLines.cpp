/*
 * Keeps a strip of heat for each live hit line and turns it into a flame. beginFeeding marks the
 * lines as unfed, feedHitLine renews those still shown, and stepLines then steps the fed ones,
 * drops the rest and asks for the repaint, so feeding has to come before stepping. A step pours
 * the notes' energy into cells two units wide, spreads it and fades it. Painting reads those
 * cells, turns them into spans and lets the line's own renderer draw the image, so a line that has
 * not been stepped yet has nothing to show.
 */
#include "look/fx/MeterSpans.h"
#include "look/fx/Particles.h"
#include "look/fx/SoftwareTarget.h"

#include <cmath>

// The live hit lines' half of the particle layer: feeding and stepping.
namespace Fx
{
namespace
{
    constexpr float kMaxEnergy = 3.0f;
    constexpr int kMaxDiffusionSteps = 40;
    // Sets the seeds of neighbouring time cells far apart. A cell's later seed is the next cell's
    // earlier one, so the noise runs on without a jump.
    constexpr std::uint32_t kTimeSeedStep = 668265263u;

    // Eases 0..1 with a flat slope at both ends, so noise cells join without a crease. The input
    // is not clamped: callers pass the fraction left after a floor.
    float smoothstep (float q)
    {
        return (3.0f - 2.0f * q) * q * q;
    }

    float lerp (float a, float b, float t)
    {
        return a + (b - a) * t;
    }
} // namespace

// One cell per two units of width plus a closing one: width 100 gives 51. Width 0 or a non-finite
// width still gives 2, which the diffusion needs, as it reads each end cell's neighbour.
int ParticleLayer::LiveLine::cellCount() const
{
    const auto w = std::isfinite (width) ? juce::jlimit (0.0f, 1.0e5f, width) : 0.0f;
    return juce::jmax (1, (int) std::ceil (w / 2.0f)) + 1;
}

// The part of the layer a flame may cover, rounded outwards: 2.4 heights above y and 0.8 below.
// With y 100 and height 20 it runs from 52 to 116. Stepping repaints this area and painting sizes
// the image by it, so a taller flame needs a larger area here.
juce::Rectangle<int> ParticleLayer::LiveLine::area (int layerWidth, int layerHeight) const
{
    if (! (std::isfinite (x) && std::isfinite (y) && std::isfinite (width) && std::isfinite (height)))
        return {};
    const auto left = juce::jmax (0.0f, std::floor (x));
    const auto right = juce::jmin ((float) layerWidth, std::ceil (x + width));
    const auto top = juce::jmax (0.0f, std::floor (y - 2.4f * height));
    const auto bottom = juce::jmin ((float) layerHeight, std::ceil (y + 0.8f * height));
    if (right <= left || bottom <= top)
        return {};
    return juce::Rectangle<int>::leftTopRightBottom ((int) left, (int) top, (int) right, (int) bottom);
}

void ParticleLayer::beginFeeding()
{
    for (auto& line : lines)
        line.alive = 0;
}

// The owner pointer only identifies the line from frame to frame and is not dereferenced here. A
// line found again keeps its cells and renderer; its notes are replaced, not added to. Cells count
// from the line's left end, so the heat moves with the line when x changes.
void ParticleLayer::feedHitLine (const void* owner, const HitLineSpec& hitLine, juce::Point<float> offset)
{
    auto found = std::find_if (lines.begin(), lines.end(), [owner] (const LiveLine& l)
                               { return l.owner == owner; });
    if (found == lines.end())
    {
        lines.emplace_back();
        // Looked up again because growing the vector invalidates the iterator from the search.
        found = lines.end() - 1;
        found->owner = owner;
    }

    auto& line = *found;
    line.x = hitLine.x + offset.x;
    line.y = hitLine.y + offset.y;
    line.width = juce::jmax (0.0f, hitLine.width);
    line.height = juce::jmax (0.0f, hitLine.keyWidth * hitLine.scale);
    line.argb = hitLine.argb;
    line.notes.resize (hitLine.notes.size());
    for (size_t i = 0; i < hitLine.notes.size(); ++i)
    {
        const auto& from = hitLine.notes[i];
        line.notes[i] = { from.x + offset.x, juce::jmax (0.0f, from.width), 1.0f, from.argb, 1 };
    }
    line.alive = 1;
}

// Splits one frame's spreading into steps small enough to stay stable, each moving a share k of at
// most 0.25 between neighbours. Height 20 at 1/60 s gives a = 5.33, so 11 steps with k = 0.242.
// Above a height of about 39 at that rate both limits hold, and the spread per frame stops
// growing.
std::pair<int, float> ParticleLayer::diffusionSteps (float height, float dt)
{
    const auto h = juce::jmax (height, 4.0f);
    const auto d = 0.4f * h * h;
    const auto a = 2.0f * d * dt;
    const auto steps = (int) juce::jlimit (1.0f, (float) kMaxDiffusionSteps, std::ceil (2.0f * a));
    return { steps, juce::jmin (0.25f, a / (2.0f * (float) steps)) };
}

void ParticleLayer::stepLine (LiveLine& line, float dt)
{
    const auto cells = line.cellCount();
    const auto cols = cells - 1;
    // A changed cell count starts the strip cold. The scratch buffer is sized with the others
    // because the diffusion swaps it with them.
    if ((int) line.energy.size() != cells)
        for (auto* v : { &line.energy, &line.red, &line.green, &line.blue, &line.scratch })
            v->assign ((size_t) cells, 0.0f);

    for (const auto& note : line.notes)
    {
        if (note.on == 0 || ! std::isfinite (note.x))
            continue;
        const auto c = (note.x - line.x) * 0.5f;
        // Half-width of the note's bell curve in cells, at least one so that a narrow note still
        // reaches a cell. A note 40 wide gives 11.
        const auto sigma = juce::jmax (1.0f, note.width * 0.55f * 0.5f);
        // A range that ends left of cell 0 reaches no cell at all.
        if (c + 3.0f * sigma < 0.0f)
            continue;
        const auto from = juce::jmax (0, (int) (c - 3.0f * sigma));
        const auto to = juce::jmin (cols, (int) juce::jmin (c + 3.0f * sigma, 1.0e6f));
        const auto r = (float) ((note.argb >> 16) & 0xFF) / 255.0f;
        const auto g = (float) ((note.argb >> 8) & 0xFF) / 255.0f;
        const auto b = (float) (note.argb & 0xFF) / 255.0f;
        for (int i = from; i <= to; ++i)
        {
            const auto z = ((float) i - c) / sigma;
            // Scaled by dt, so the pour does not depend on the frame rate: at 1/60 s a note adds
            // 0.043 at its centre. The colour sums get the same weight times their channel, so
            // dividing them by the energy later gives the mixed colour.
            const auto w = std::exp (-0.5f * z * z) * note.strength * 2.6f * dt;
            line.energy[(size_t) i] += w;
            line.red[(size_t) i] += w * r;
            line.green[(size_t) i] += w * g;
            line.blue[(size_t) i] += w * b;
        }
    }
    line.notes.erase (std::remove_if (line.notes.begin(), line.notes.end(), [] (const LiveLine::Note& n)
                                      { return n.on == 0; }),
                      line.notes.end());

    const auto [steps, k] = diffusionSteps (line.height, dt);
    // Energy and colour sums spread with the same k and step count; otherwise their ratio, the
    // colour, would drift.
    for (auto* values : { &line.energy, &line.red, &line.green, &line.blue })
    {
        for (int s = 0; s < steps; ++s)
        {
            const auto& old = *values;
            auto& next = line.scratch;
            // The end cells trade with their single neighbour only, so spreading moves heat along
            // the strip without losing any at its ends.
            next[0] = old[0] + k * (old[1] - old[0]);
            for (int i = 1; i < cols; ++i)
                next[(size_t) i] = old[(size_t) i] + k * (old[(size_t) i - 1] - 2.0f * old[(size_t) i] + old[(size_t) i + 1]);
            next[(size_t) cols] = old[(size_t) cols] + k * (old[(size_t) cols - 1] - old[(size_t) cols]);
            std::swap (*values, line.scratch);
        }
    }

    // Decay with a time constant of 0.6 s, about 0.973 per frame at 1/60 s. The cap is applied to
    // each value by itself, after the fade.
    const auto fade = std::exp (dt / -0.6f);
    for (auto* values : { &line.energy, &line.red, &line.green, &line.blue })
        for (auto& v : *values)
            v = juce::jmin (v * fade, kMaxEnergy);
}

void ParticleLayer::stepLines (float dt)
{
    juce::Rectangle<int> frameArea;
    for (auto& line : lines)
    {
        if (line.alive == 0)
            continue;
        stepLine (line, dt);
        const auto a = line.area (getWidth(), getHeight());
        if (! a.isEmpty())
            frameArea = frameArea.isEmpty() ? a : frameArea.getUnion (a);
    }

    // A line not fed since beginFeeding goes at once, together with its heat and renderer.
    lines.erase (std::remove_if (lines.begin(), lines.end(), [] (const LiveLine& l)
                                 { return l.alive == 0; }),
                 lines.end());

    if (! (frameArea.isEmpty() && frameArea == lastLineArea))
    {
        // The last frame's area is included so that a flame which moved or vanished is wiped from
        // where it was.
        auto area = frameArea.isEmpty() ? lastLineArea : (lastLineArea.isEmpty() ? frameArea : frameArea.getUnion (lastLineArea));
        requestRepaint (area.getIntersection (getLocalBounds()));
    }
    lastLineArea = frameArea;
}

// Hashes a lattice point to 0..1, both ends included. Unsigned arithmetic wraps, so negative
// indices work too. The upper 16 bits are folded onto the lower to use the whole hash.
float ParticleLayer::latticeValue (std::int32_t spaceIndex, std::uint32_t timeSeed)
{
    auto v = timeSeed + (std::uint32_t) spaceIndex * 374761393u;
    v = (v ^ (v >> 13)) * 1274126177u;
    return (float) ((v & 0xFFFFu) ^ (v >> 16)) / 65535.0f;
}

// Fixes the time half of the noise once per frame, so that at() only has to blend along the line.
// Rate 0.8 at t = 2 gives 1.6: time cell 1, weight 0.648.
ParticleLayer::FlameNoise::FlameNoise (float rate, float t)
{
    const auto tau = rate * t;
    const auto tt = std::floor (tau);
    weight = smoothstep (tau - tt);
    // Seeds wrap around in 32 bits, as the hash does.
    const auto cell = (std::uint32_t) (std::int64_t) tt;
    seed0 = cell * kTimeSeedStep;
    seed1 = (cell + 1u) * kTimeSeedStep;
}

float ParticleLayer::FlameNoise::at (float q) const
{
    const auto fq = std::floor (q);
    const auto i = (std::int32_t) fq;
    const auto s = smoothstep (q - fq);
    const auto before = lerp (latticeValue (i, seed0), latticeValue (i + 1, seed0), s);
    const auto after = lerp (latticeValue (i, seed1), latticeValue (i + 1, seed1), s);
    return lerp (before, after, weight);
}

// Rebuilds both span lists, one flame column per device pixel, in device pixels from the area's
// top left corner. The column count is rounded just as paintLines rounds the image width.
void ParticleLayer::lineSpans (LiveLine& line, juce::Rectangle<int> area, float scale, float t)
{
    line.pictureSpans.clear();
    line.emitterSpans.clear();
    const auto cells = (int) line.energy.size();
    if (cells < 2)
        return;

    const FlameNoise slow (0.8f, t), middle (1.4f, t), fast (1.7f, t);
    const auto hs = line.height * scale;
    const auto baseline = (line.y - (float) area.getY()) * scale;
    const auto flameScale = juce::jmax (line.height, 4.0f);
    const auto columns = juce::roundToInt ((float) area.getWidth() * scale);
    const auto base = juce::Colour (line.argb);
    for (int i = 0; i < columns; ++i)
    {
        const auto wx = ((float) i + 0.5f) / scale + (float) area.getX();
        const auto q = juce::jlimit (0.0f, (float) cells - 1.001f, (wx - line.x) * 0.5f);
        const auto c = (size_t) q;
        const auto frac = q - (float) c;
        const auto at = [c, frac] (const std::vector<float>& values)
        { return lerp (values[c], values[c + 1], frac); };
        const auto e = at (line.energy);

        const auto nx = wx / flameScale;
        const auto f = (0.5f * slow.at (0.6f * nx) + 0.5f * middle.at (1.5f * nx + 17.0f)) * 0.025f + 0.05f;
        const auto flicker = 0.82f + 0.18f * fast.at (1.1f * nx + 41.0f);
        // Even a cold line keeps a low flame of 5 to 7.5 % of its height. Energy adds up to 0.39
        // of the height, reached at 1.3, and the flicker acts on that added part only.
        const auto bw = f * hs + juce::jmin (e, 1.3f) * 0.3f * hs * flicker;
        const auto v = juce::jlimit (0.0f, 1.0f, 0.9f * e);

        // The notes' mixed colour takes over from the line's own as energy arrives.
        auto tint = base;
        if (e > 0.001f)
        {
            // Recovers the mix from the weighted sums: energy 0.4 with a red sum of 0.3 gives red
            // 0.75. The threshold above avoids dividing by almost nothing, and from energy 0.25
            // the mix replaces the line's own colour entirely.
            const auto channel = [e] (float sum)
            { return juce::jmin (1.0f, sum / e); };
            const auto poured = juce::Colour::fromFloatRGBA (channel (at (line.red)), channel (at (line.green)), channel (at (line.blue)), 1.0f);
            tint = base.interpolatedWith (poured, juce::jmin (1.0f, 4.0f * e));
        }

        const auto x0 = (float) i, x1 = (float) (i + 1);
        const auto bottom = baseline + 0.8f * scale;
        // The tinted flame goes in first and the shorter white core over it, 0.3 to 0.7 of its
        // height. The emitter column has the full height but feeds only the glow.
        MeterSpans::column (line.pictureSpans, x0, x1, baseline - bw, bottom, tint.interpolatedWith (juce::Colours::white, 0.25f).withAlpha ((juce::uint8) 0xCC));
        MeterSpans::column (line.pictureSpans, x0, x1, baseline - bw * (0.4f * v + 0.3f), bottom, juce::Colours::white.withAlpha (0.2f * v + 0.75f));
        MeterSpans::column (line.emitterSpans, x0, x1, baseline - bw, baseline + scale, tint.withAlpha (0.35f * v + 0.45f));
    }
}

void ParticleLayer::paintLines (juce::Graphics& g)
{
    // Live lines have no CPU drawing: without the device's meter pass they are stepped only.
    if (lines.empty() || gpu == nullptr || gpuActive == nullptr || ! gpuActive() || ! gpu->metersSupported())
        return;

    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto clip = g.getClipBounds();
    for (auto& line : lines)
    {
        const auto area = line.area (getWidth(), getHeight());
        if (area.isEmpty() || ! clip.intersects (area) || line.energy.size() < 2)
            continue;

        lineSpans (line, area, scale, time);
        // The flame's glow, its radii taken as blur sigmas in device pixels.
        const auto hs = line.height * scale;
        GpuFx::LayerGlow glow;
        glow.sigma0 = 0.6f * hs;
        glow.alpha0 = 0.3f;
        glow.sigma1 = 0.26f * hs;
        glow.alpha1 = 0.45f;
        glow.sigma2 = 0.09f * hs;
        glow.alpha2 = 0.75f;

        // Each line has its own renderer, since a renderer keeps one output image and the inputs
        // it came from; a shared one would redraw for every line.
        if (line.renderer == nullptr)
            line.renderer = std::make_unique<GpuFx::MeterRenderer> (*gpu);
        const auto image = line.renderer->render (juce::roundToInt ((float) area.getWidth() * scale), juce::roundToInt ((float) area.getHeight() * scale), line.pictureSpans, line.emitterSpans, &glow);
        // A failed render drops this line for this frame only.
        if (image.isNull())
            continue;
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        // On whole device pixels the image is laid straight onto them: the renderer's own blit
        // blends an image a pixel at a time through the clip's edge table.
        if (scale == std::floor (scale))
            SoftwareTarget::drawOnDevicePixels (g, image, area.getPosition() * (int) scale, scale);
        else
            g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated ((float) area.getX(), (float) area.getY()));
    }
}
} // namespace Fx
