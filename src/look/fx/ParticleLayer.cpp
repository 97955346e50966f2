/*
 * Moves, ages and draws a layer of short-lived particles. Bursts add particles up to a limit that
 * depends on the device; step then measures the time, steps the live lines, moves the particles,
 * lets expired ones throw sparks and asks for the tiles in use now or in the last frame to be
 * repainted. paint draws the lines first and the particles over them, through the device or, if
 * that is off or fails, as circles on the CPU. Repainting and painting both rely on extent, so a
 * look drawn larger needs a larger reach there. The particle list has no stable order, as a
 * removed particle is replaced by the last one.
 */
#include "look/fx/Particles.h"

#include "look/fx/GpuFx.h"
#include "look/fx/SoftwareTarget.h"

#include <cmath>
#include <cstring>

namespace Fx
{

// The widgets fill the record field by field in this order; its size pins the layout.
static_assert (sizeof (BurstSpec) == 100);

namespace
{
    constexpr float kTwoPi = juce::MathConstants<float>::twoPi;

    /** The tile holding a coordinate, clamped to the grid (safe for any float). */
    int tileIndex (float v, int count)
    {
        const auto t = v / (float) ParticleLayer::kTile;
        // Written as a negated comparison so that NaN lands in tile 0 as well.
        if (! (t >= 0.0f))
            return 0;
        // The limit is tested before the conversion, since a float too large for int must not be
        // converted.
        return t >= (float) count ? count - 1 : (int) t;
    }

    /** Alpha byte from a value in 0..1. */
    juce::uint8 alphaFrom (float v)
    {
        if (v <= 0.0f)
            return 0;
        if (v >= 1.0f)
            return 255;
        return (juce::uint8) juce::roundToInt (v * 255.0f);
    }

    float clamp01 (float v) { return juce::jlimit (0.0f, 1.0f, v); }

    /** The colour moved towards white by `amount`, its alpha kept. */
    juce::Colour whitened (std::uint32_t argb, float amount)
    {
        const auto base = juce::Colour (argb);
        // The white gets the base colour's alpha, so blending changes the three colour channels
        // only.
        return base.interpolatedWith (juce::Colours::white.withAlpha (base.getAlpha()), amount);
    }

    /** A particle's age terms: t = age / life, u = t clamped to 0..1, f the remaining life. */
    struct LifeTerms
    {
        float u, f;
    };

    LifeTerms lifeOf (const ParticleLayer::Particle& p)
    {
        // A life of 0 counts as used up instead of dividing by zero. Age 0.3 of a life of 1.2
        // gives u 0.25 and f 0.75; a negative age gives a full remaining life.
        const auto t = p.life > 0.0f ? p.age / p.life : 1.0f;
        const auto u = t < 0.0f ? 0.0f : juce::jmin (t, 1.0f);
        return { u, t < 0.0f ? 1.0f : 1.0f - u };
    }
} // namespace

ParticleLayer::ParticleLayer()
    : gpu (&GpuFx::global())
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
    // Room for the larger limit up front, so adding particles in the middle of a frame does not
    // reallocate.
    particles.reserve ((size_t) kGpuLimit);
    pending.reserve ((size_t) kGpuLimit);
    repaintArea = [this] (juce::Rectangle<int> area)
    { repaint (area); };
    // Evaluated at each call, so a device lost or switched off later changes both the particle
    // limit and the paint path at once.
    gpuActive = [this]
    { return gpu != nullptr && gpu->active() && deviceWanted; };
    sprites.reserve ((size_t) kGpuLimit);
}

ParticleLayer::~ParticleLayer() = default;

// If the device goes away, particles above the lower limit are not cut; new ones are refused until
// enough have died.
int ParticleLayer::limit() const
{
    return gpuActive != nullptr && gpuActive() ? kGpuLimit : kCpuLimit;
}

void ParticleLayer::requestRepaint (juce::Rectangle<int> area)
{
    if (! area.isEmpty() && repaintArea != nullptr)
        repaintArea (area);
}

//==============================================================================
void ParticleLayer::step()
{
    const auto now = clockMs();
    auto dt = 1.0f / 60.0f;
    // The first step counts as 1/60 s. A pause of 200 ms counts as 50 ms, so particles do not leap
    // after a stall, and a clock running backwards gives 0.
    if (lastMs > 0.0)
        dt = (float) juce::jlimit (0.0, 0.05, (now - lastMs) / 1000.0);
    lastMs = now;
    time += dt;
    // Kept for addBurst, which turns an emission rate into a number per step.
    lastDt = dt;

    stepLines (dt);

    // Noted before the particles move: when the last one dies in this step, its tiles still have
    // to be repainted.
    const auto hadParticles = ! particles.empty();
    if (hadParticles)
    {
        pending.clear();
        stepParticles (dt);
        // Sparks join after the loop over the particles has ended, as adding them inside it would
        // change the list being walked. They first move in the next step.
        spawnChildren();
    }
    repaintTiles (hadParticles);
}

void ParticleLayer::clearParticles()
{
    if (particles.empty())
        return;
    particles.clear();
    pending.clear();
    // With no particle left, the tiles repainted are those of the last frame: what is on screen.
    repaintTiles (true);
}

void ParticleLayer::stepParticles (float dt)
{
    const auto layerHeight = (float) getHeight();
    for (size_t i = 0; i < particles.size();)
    {
        auto& p = particles[i];
        p.age += dt;

        const auto dead = p.age >= p.life;
        // Copied before removal, because its slot is about to be overwritten. Only a particle that
        // reaches the end of its life leaves sparks; one that merely flies out of range does not.
        if (dead && p.children > 0)
            pending.push_back (p);
        // A position that is no longer a number can never come back on screen.
        if (dead || p.y < -200.0f || p.y > layerHeight + 40.0f || ! std::isfinite (p.x) || ! std::isfinite (p.y))
        {
            // The last particle fills the gap and the index stays, so the one moved here gets its
            // own step next. Removal is cheap this way but changes the order.
            p = particles.back();
            particles.pop_back();
            continue;
        }

        // Here vx and vy are the whole distance to travel, not a speed. The position is worked out
        // from the origin with an eased share: half way at half the life, and exactly origin plus
        // distance at its end.
        if (p.motion == 1)
        {
            const auto ratio = p.life > 0.0f ? p.age / p.life : 1.0f;
            const auto s = juce::jlimit (0.0f, 1.0f, ratio);
            const auto e = s * s * (3.0f - 2.0f * s);
            p.x = p.originX + p.vx * e;
            p.y = p.originY + p.vy * e;
        }
        else if (p.motion == 0)
        {
            // Exponential damping slows a particle alike at any frame rate. With drag 1.5 and
            // gravity 40 the fall levels off near 27 units per second. Motion 2 matches neither
            // branch, so such a particle ages in place.
            const auto k = std::exp (-p.drag * dt);
            p.vx *= k;
            p.vy = p.vy * k + p.gravity * dt;
            if (p.turbulence > 0.0f)
            {
                const auto f = turbulenceField (p.x, p.y, p.turbulenceScale, p.phase, time);
                const auto g = p.turbulence * p.turbulenceScale * 3.4f * dt;
                p.vx += g * f.x;
                p.vy += g * f.y;
            }
            if (p.wobble != 0.0f)
                p.vx += p.wobble * std::sin (3.1f * p.age + p.phase) * dt;
            // Uses the velocity just updated, so this step's forces already act on the position.
            p.x += p.vx * dt;
            p.y += p.vy * dt;
        }
        ++i;
    }
}

// Moves each channel about 23 % of the way to white, rounding down: 0 becomes 58 and 255 stays.
// Alpha is kept.
std::uint32_t ParticleLayer::sparkColour (std::uint32_t argb)
{
    const auto lighten = [] (std::uint32_t channel)
    { return (std::uint32_t) (255.0f - (255.0f - (float) channel) * 0.7692308f); };
    return (argb & 0xFF000000u) | (lighten ((argb >> 16) & 0xFFu) << 16) | (lighten ((argb >> 8) & 0xFFu) << 8)
           | lighten (argb & 0xFFu);
}

void ParticleLayer::spawnChildren()
{
    for (const auto& parent : pending)
    {
        // Counted anew for each parent, since the sparks of earlier parents take up room. Near the
        // limit the later parents get fewer sparks or none.
        const auto room = (gpuActive != nullptr && gpuActive() ? kGpuLimit : kCpuLimit) - (int) particles.size();
        const auto n = juce::jmin (room, (int) parent.children);
        if (n <= 0)
            continue;

        for (int j = 0; j < n; ++j)
        {
            const auto r1 = random.nextFloat();
            const auto r2 = random.nextFloat();
            const auto r3 = random.nextFloat();
            const auto r4 = random.nextFloat();
            // Each spark has its own sector of the circle and strays over at most 60 % of it. With
            // 6 sparks that is up to 36 of 60 degrees, so the ring looks uneven but has no large
            // gap.
            const auto angle = ((float) j + 0.6f * r1) / (float) n * kTwoPi;
            const auto speed = (7.0f * r2 + 5.0f) * parent.size;

            Particle spark;
            spark.x = parent.x;
            spark.y = parent.y;
            // A spark keeps 30 % of its parent's velocity, so the ring drifts on the way the
            // parent was going.
            spark.vx = speed * std::cos (angle) + 0.3f * parent.vx;
            spark.vy = speed * std::sin (angle) + 0.3f * parent.vy;
            spark.life = 0.4f * r3 + 0.35f;
            spark.size = 1.3f * parent.size;
            spark.drag = 2.5f;
            spark.gravity = 0.25f * parent.gravity;
            spark.argb = sparkColour (parent.argb);
            spark.shape = 3;
            spark.phase = kTwoPi * r4;
            spark.turbulenceScale = 20.0f;
            particles.push_back (spark);
        }
    }
}

// How far from its centre a particle may draw, in layer units. The order matters: a beam also has
// its streak flag set, and with size 1 and length 40 needs 27 units, not the 7.7 of a moving
// streak. A reach that is too short leaves traces on screen.
float ParticleLayer::extent (const Particle& p)
{
    if (p.motion == 2)
        return 3.0f * p.size + 0.6f * p.length;
    if (p.motion == 1)
        return 9.0f * p.size;
    if (p.ember != 0)
        return 1.3f * p.size;
    if (p.shape == 1)
        return p.size * p.ringGrowth;
    if (p.streak != 0)
        return 7.7f * p.size;
    if (p.shape == 3)
        return 1.8f * p.size;
    return p.size;
}

// Asks for repaints tile by tile instead of over the whole bounds, as particles leave much of
// their area empty. Returns at once when there were no particles and the last frame marked no
// tile.
void ParticleLayer::repaintTiles (bool hadParticles)
{
    if (! hadParticles && std::find (lastTiles.begin(), lastTiles.end(), (std::uint8_t) 1) == lastTiles.end())
        return;

    const auto w = getWidth();
    const auto h = getHeight();
    if (w <= 0 || h <= 0)
        return;

    const auto cols = (w + kTile - 1) / kTile;
    const auto rows = (h + kTile - 1) / kTile;
    const auto n = (size_t) (cols * rows);
    // A tile's index depends on the number of columns, so marks from another grid size would point
    // at the wrong places and are dropped.
    if (lastTiles.size() != n)
        lastTiles.assign (n, 0);
    tiles.assign (n, 0);

    for (const auto& p : particles)
    {
        // The added 22 units leave room for the glow around the particle; liveBounds adds the same
        // margin.
        const auto reach = juce::jmax (extent (p), 2.2f * p.size) + 22.0f;
        const auto r0 = tileIndex (p.y - reach, rows);
        const auto r1 = tileIndex (p.y + reach, rows);
        const auto c0 = tileIndex (p.x - reach, cols);
        const auto c1 = tileIndex (p.x + reach, cols);
        // Indices are clamped to the grid, so a particle just outside the layer marks the tiles at
        // its edge.
        for (int r = r0; r <= r1; ++r)
            std::fill (tiles.begin() + r * cols + c0, tiles.begin() + r * cols + c1 + 1, (std::uint8_t) 1);
    }

    tileUnion.resize (n);
    // Tiles from the last frame are included so that particles which moved on or died are wiped
    // there.
    for (size_t i = 0; i < n; ++i)
        tileUnion[i] = (std::uint8_t) (tiles[i] | lastTiles[i]);

    // Greedy cover: a run to the right, grown downwards while the whole run stays set.
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < cols;)
        {
            if (tileUnion[(size_t) (r * cols + c)] == 0)
            {
                ++c;
                continue;
            }
            auto end = c;
            while (end < cols && tileUnion[(size_t) (r * cols + end)] != 0)
                ++end;
            auto bottom = r + 1;
            while (bottom < rows
                   && std::all_of (tileUnion.begin() + bottom * cols + c, tileUnion.begin() + bottom * cols + end, [] (auto f)
                                   { return f != 0; }))
                ++bottom;
            // Covered tiles are cleared so that the rows below do not ask for them again. A full
            // block three tiles wide and two high thus becomes a single repaint.
            for (int rr = r; rr < bottom; ++rr)
                std::fill (tileUnion.begin() + rr * cols + c, tileUnion.begin() + rr * cols + end, (std::uint8_t) 0);

            const auto area = juce::Rectangle<int>::leftTopRightBottom (c * kTile, r * kTile, end * kTile, bottom * kTile)
                                  .getIntersection ({ 0, 0, w, h });
            requestRepaint (area);
            c = end;
        }
    }

    // This frame's marks become the last frame's, and the old buffer is reused for the next.
    std::swap (tiles, lastTiles);
}

juce::Rectangle<int> ParticleLayer::liveBounds() const
{
    if (particles.empty())
        return {};

    // Starts inside out, so the first particle sets all four sides. If every particle is skipped
    // as non-finite, right stays below left and the result is empty.
    auto x0 = std::numeric_limits<float>::max();
    auto y0 = x0;
    auto x1 = std::numeric_limits<float>::lowest();
    auto y1 = x1;
    for (const auto& p : particles)
    {
        const auto e = extent (p);
        if (! (std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (e)))
            continue;
        x0 = juce::jmin (x0, p.x - e);
        y0 = juce::jmin (y0, p.y - e);
        x1 = juce::jmax (x1, p.x + e);
        y1 = juce::jmax (y1, p.y + e);
    }
    const auto left = juce::jmax (0.0f, std::floor (x0 - 22.0f));
    const auto top = juce::jmax (0.0f, std::floor (y0 - 22.0f));
    const auto right = juce::jmin ((float) getWidth(), std::ceil (x1 + 22.0f));
    const auto bottom = juce::jmin ((float) getHeight(), std::ceil (y1 + 22.0f));
    if (! (right >= left && bottom >= top))
        return {};
    return juce::Rectangle<int>::leftTopRightBottom ((int) left, (int) top, (int) right, (int) bottom);
}

// A smooth flow that depends only on its arguments, so near neighbours are pushed in similar
// directions and appear to swirl together. A larger scale makes wider swirls. The phase enters one
// term only, which sets particles slightly apart without breaking up the flow.
juce::Point<float> ParticleLayer::turbulenceField (float x, float y, float scale, float phase, float t)
{
    const auto X = x / (4.2f * scale);
    const auto Y = y / (4.2f * scale);
    const auto a1 = X + 0.61f * t;
    const auto a2 = 1.3f * Y - 0.83f * t;
    const auto a3 = 2.3f * X - 1.07f * t + 1.7f;
    const auto a4 = 1.9f * Y + 0.71f * t + 0.15f * phase;
    const auto a5 = 3.7f * (X + Y) + 1.9f * t;
    const auto a6 = 3.1f * (X - Y) - 1.3f * t;
    const auto fx = -1.3f * std::sin (a1) * std::sin (a2) + 1.14f * std::sin (a3) * std::cos (a4)
                    + 0.3f * (3.1f * std::sin (a5) * std::sin (a6) + 3.7f * std::cos (a5) * std::cos (a6));
    const auto fy = -(std::cos (a1) * std::cos (a2) + 1.38f * std::cos (a3) * std::sin (a4)
                      + 0.3f * (-3.1f * std::sin (a5) * std::sin (a6) + 3.7f * std::cos (a5) * std::cos (a6)));
    return { fx, fy };
}

//==============================================================================
bool ParticleLayer::addParticle (const Particle& particle)
{
    if ((int) particles.size() >= limit())
        return false;
    particles.push_back (particle);
    return true;
}

void ParticleLayer::setParticleStyle (int style)
{
    particleStyle = juce::jlimit (0, kParticleStyles - 1, style);
}

int ParticleLayer::addBurst (const BurstSpec& burst, juce::Point<float> offset)
{
    auto n = juce::jmax (0, (int) burst.count);
    if (burst.rate > 0.0f)
    {
        // An emitter: on average rate x dt emissions per step.
        const auto emissions = (int) std::floor (juce::jmin (burst.rate, 1000.0f) * lastDt + random.nextFloat());
        n = emissions * juce::jmax (1, n);
    }
    n = juce::jmin (n, limit() - (int) particles.size());
    if (n <= 0 || ! std::isfinite (burst.x) || ! std::isfinite (burst.y))
        return 0;

    const auto style = particleStyle;
    const auto scale = juce::jlimit (0.05f, 20.0f, std::isfinite (burst.scale) ? burst.scale : 1.0f);
    // NaN and infinity are replaced before any clamping or conversion, so one bad field does not
    // spoil the whole burst.
    const auto finiteOr = [] (float v, float fallback)
    { return std::isfinite (v) ? v : fallback; };
    const auto alpha = juce::jlimit (0.0f, 1.0f, (float) (burst.argb >> 24) / 255.0f * finiteOr (burst.brightness, 1.0f));
    const auto colour = ((std::uint32_t) alphaFrom (alpha) << 24) | (burst.argb & 0x00FFFFFFu);
    const auto emitterSize = juce::jlimit (1.0f, 400.0f, finiteOr (burst.size, 1.0f));

    int added = 0;
    for (int i = 0; i < n; ++i)
    {
        // Places the particle along the burst's line, or across the emission width centred on x
        // when there is no line.
        const auto along = random.nextFloat();
        Particle p;
        p.originX = p.x = offset.x + burst.x
                          + (burst.line != 0 ? burst.lineX * along : (along - 0.5f) * finiteOr (burst.emissionWidth, 0.0f));
        p.originY = p.y = offset.y + burst.y + (burst.line != 0 ? burst.lineY * along : 0.0f);

        // The fallback direction is straight up, as y grows downwards. The spread is the full
        // angle, half of it to each side.
        const auto angle = finiteOr (burst.direction, -1.5707964f) + (random.nextFloat() - 0.5f) * finiteOr (burst.spread, 0.0f);
        auto speed = (110.0f + 230.0f * random.nextFloat()) * finiteOr (burst.speed, 1.0f) * scale;
        // An emitter size of 24 with factors of 1 gives particles of about 1.2 to 2.2.
        p.size = juce::jlimit (0.6f, 40.0f, emitterSize * 0.07f * finiteOr (burst.sizeFactor, 1.0f) * scale * (0.7f + 0.6f * random.nextFloat()));
        p.life = juce::jlimit (0.05f, 8.0f, (0.55f + 0.5f * random.nextFloat()) * finiteOr (burst.lifeFactor, 1.0f));
        p.drag = 1.5f + finiteOr (burst.drag, 0.0f);
        p.gravity = 40.0f + finiteOr (burst.gravity, 0.0f);
        p.turbulence = finiteOr (burst.turbulence, 0.0f);
        p.wobble = finiteOr (burst.wobble, 0.0f);
        p.phase = kTwoPi * random.nextFloat();
        p.argb = colour;
        p.children = juce::jlimit (0, 64, (int) burst.children);

        // The style adjusts the values set above; speed becomes a velocity only after the switch,
        // so its factors here still count.
        switch (style)
        {
            case 1: // Streaks
                p.streak = 1;
                speed *= 1.4f;
                break;
            case 2: // Embers: slow, rising, stirred
                p.ember = 1;
                speed *= 0.5f;
                // The base gravity of 40 turns into -30, an upward pull, unless the burst adds its
                // own. Plume and fizz rise the same way.
                p.gravity -= 70.0f;
                p.turbulence += 0.6f;
                p.turbulenceScale = 24.0f;
                p.life *= 1.6f;
                break;
            case 3: // Fireworks: shells that burst into a ring of sparks
                speed *= 1.3f;
                p.gravity += 40.0f;
                p.life *= 0.8f;
                // A number of children set by the burst wins; 6 is only the fallback.
                if (p.children == 0)
                    p.children = 6;
                break;
            case 4: // Plume: a rising, swaying smoke of dots
                speed *= 0.6f;
                p.gravity -= 100.0f;
                p.drag += 1.0f;
                p.turbulence += 0.4f;
                p.wobble += 30.0f;
                break;
            case 5: // Sparkler
                p.shape = 3;
                speed *= 1.5f;
                p.drag += 1.5f;
                p.gravity += 20.0f;
                break;
            case 6: // Stardust
                p.shape = 3;
                speed *= 0.4f;
                p.wobble += 20.0f;
                p.life *= 1.5f;
                break;
            case 7: // Beam: a fixed streak along the direction
                p.motion = 2;
                p.streak = 1;
                p.angle = angle;
                p.length = 40.0f * scale * finiteOr (burst.sizeFactor, 1.0f);
                p.life = juce::jmin (p.life, 0.5f);
                break;
            case 8: // Ripple: a growing ring
                p.shape = 1;
                // A usable flash value sets how many times its size the ring grows to, at most 20;
                // otherwise it grows to 6 times.
                p.ringGrowth = burst.flash > 0.0f && std::isfinite (burst.flash) ? juce::jmin (burst.flash, 20.0f) : 6.0f;
                speed *= 0.1f;
                p.gravity = 0.0f;
                break;
            case 9: // Fizz: small rising bubbles
                p.size *= 0.6f;
                speed *= 0.7f;
                p.wobble += 40.0f;
                p.gravity -= 80.0f;
                p.life *= 0.8f;
                break;
            default: // Sparks
                break;
        }

        // The burst's shape is stored one higher than the particle's, so that 0 can mean keeping
        // the style's: 4 selects shape 3.
        if (burst.shape != 0)
            p.shape = (std::uint8_t) (burst.shape - 1);
        // The burst can switch these looks on but not off, so a style's own streak or ember stays.
        p.streak = (std::uint8_t) (p.streak | (burst.streak != 0 ? 1 : 0));
        p.ember = (std::uint8_t) (p.ember | (burst.ember != 0 ? 1 : 0));

        if (p.motion == 0)
        {
            p.vx = speed * std::cos (angle);
            p.vy = speed * std::sin (angle);
        }
        // The offset and the line's length have not been tested, so the final position is. Only
        // particles really added are counted.
        if (std::isfinite (p.x) && std::isfinite (p.y))
        {
            particles.push_back (p);
            ++added;
        }
    }
    return added;
}

int ParticleLayer::addStressBurst (juce::Rectangle<int> area)
{
    static constexpr std::uint32_t palette[] = { 0xFFFF5B5B, 0xFF5BC8FF, 0xFFFFC85B, 0xFF8AFF5B, 0xFFC85BFF };
    if (area.isEmpty())
        return 0;
    BurstSpec burst;
    burst.x = (float) area.getX() + random.nextFloat() * (float) area.getWidth();
    burst.y = (float) area.getY() + random.nextFloat() * (float) area.getHeight();
    burst.argb = palette[random.nextInt ((int) std::size (palette))];
    burst.size = 24.0f;
    burst.spread = kTwoPi;
    burst.count = 20;
    // Goes through addBurst like any burst, so the current style and the particle limit apply.
    return addBurst (burst, {});
}

//==============================================================================
GpuFx::Sprite ParticleLayer::spriteFor (const Particle& p, float scale, bool& wideGlow)
{
    // The result's sizes are in device pixels but its position is still in layer units; the caller
    // converts that. wideGlow reports whether this look needs the larger glow radius.
    const auto [u, f] = lifeOf (p);
    const auto a = std::pow (f, 1.3f);
    // A fresh particle is 40 % towards white. The fourth power takes that away quickly: at half
    // the life 2.5 % is left.
    const auto c = whitened (p.argb, 0.4f * f * f * f * f);
    const auto S = (0.5f * f + 0.5f) * p.size * scale * 2.2f;
    const auto rest = 1.0f - u;

    GpuFx::Sprite s;
    auto alpha = 0.0f;
    auto colour = c;
    wideGlow = false;
    // The first matching look wins, in this order.
    if (p.shape == 1)
    {
        s.cell = 1;
        // The ring grows fast, then slows: at half its life it has covered three quarters of the
        // way, so a growth of 6 stands at 4.75 times its size.
        s.size = p.size * (1.0f + (p.ringGrowth - 1.0f) * (1.0f - f * f)) * 2.0f * scale;
        alpha = 0.9f * std::pow (f, 1.5f);
    }
    else if (p.motion == 2)
    {
        s.cell = 2;
        s.size = juce::jmax (1.0f, (1.0f - 0.55f * u) * 2.0f * p.size * scale);
        alpha = std::sqrt (clamp01 (0.9f * std::pow (rest, 1.7f) * juce::jmin (1.0f, 40.0f * u + 0.35f)));
        s.angle = p.angle;
        // The sprite is stretched along its angle, so the length is given in multiples of its
        // thickness, never below 1.
        s.stretch = juce::jmax (1.0f, p.length * scale / s.size);
        wideGlow = true;
    }
    else if (p.motion == 1)
    {
        s.cell = 2;
        s.size = 2.0f * p.size * scale;
        colour = whitened (p.argb, 0.3f);
        alpha = std::sqrt (clamp01 (0.85f * std::pow (rest, 1.4f) * juce::jmin (1.0f, 9.0f * u)));
        s.angle = p.angle;
        // Longest in the middle of the flight, 7 against 2 at both ends, which is where the eased
        // motion of stepParticles is fastest.
        s.stretch = 5.0f * std::sin (juce::MathConstants<float>::pi * u) + 2.0f;
        wideGlow = true;
    }
    else if (p.ember != 0 && p.shape == 3)
    {
        s.cell = 3;
        s.size = (1.15f - 0.55f * u) * 2.0f * p.size * scale;
        alpha = std::sqrt (std::pow (rest, 1.6f));
        wideGlow = true;
    }
    else if (p.ember != 0)
    {
        s.cell = 0;
        s.size = (0.45f * u + 0.75f) * 2.0f * p.size * scale;
        alpha = std::sqrt (0.38f * std::pow (rest, 2.2f));
    }
    else if (p.turbulence > 0.0f)
    {
        const auto b = std::pow (rest, 5.0f);
        s.cell = 0;
        s.size = p.size * (0.25f * b + 1.0f) * 2.2f * scale;
        colour = whitened (p.argb, 0.4f * b);
        const auto twinkle = 0.78f + 0.22f * std::sin (13.0f * p.age + 9.0f * p.phase);
        // Fades in over the first fourteenth of its life, then out. The twinkle runs between 0.56
        // and 1, and the phase keeps particles from blinking in step.
        alpha = std::sqrt (clamp01 (0.8f * std::pow (rest, 1.7f) * juce::jmin (1.0f, 14.0f * u) * twinkle));
        wideGlow = true;
    }
    else if (p.streak != 0)
    {
        const auto speed = std::sqrt (p.vx * p.vx + p.vy * p.vy);
        s.cell = 2;
        s.size = 0.6f * S;
        alpha = a;
        s.angle = std::atan2 (p.vy, p.vx);
        // Faster streaks are longer: size 2 at speed 36 gives 4. The top of 7 keeps them within
        // the reach that extent allows.
        s.stretch = juce::jlimit (1.0f, 7.0f, 1.0f + speed / juce::jmax (1.0f, 6.0f * p.size));
    }
    else if (p.wobble != 0.0f)
    {
        s.cell = 0;
        s.size = S;
        alpha = std::sqrt (f) * (0.75f + 0.25f * std::sin (17.0f * p.age + 5.0f * p.phase));
    }
    else if (p.shape == 3)
    {
        s.cell = 3;
        s.size = 1.6f * S;
        alpha = a * (0.55f + 0.45f * std::sin (7.0f * p.phase + 38.0f * p.age));
        s.angle = p.phase;
    }
    else
    {
        s.cell = 0;
        s.size = S;
        alpha = a;
    }

    auto alphaByte = alphaFrom (alpha);
    // The square root softens the reduction: an opacity of 0.25 halves the alpha.
    if (p.opacity < 1.0f)
        alphaByte = alphaFrom ((float) alphaByte / 255.0f * std::sqrt (juce::jmax (p.opacity, 0.0f)));
    s.argb = colour.withAlpha (alphaByte).getARGB();
    s.x = p.x;
    s.y = p.y;
    return s;
}

void ParticleLayer::paint (juce::Graphics& g)
{
    paintLines (g);
    if (particles.empty())
        return;
    // A failed device paint returns false and falls through to the circles, so the particles still
    // appear in this frame.
    if (gpuActive != nullptr && gpuActive() && paintParticlesGpu (g))
        return;
    paintParticlesCpu (g);
}

bool ParticleLayer::paintParticlesGpu (juce::Graphics& g)
{
    const auto bounds = liveBounds();
    // Snaps the bounds outwards to whole tiles, so the image keeps its size while particles move
    // about within the same tiles.
    const auto snap = [] (int v, bool up)
    { return (up ? (v + kTile - 1) / kTile : v / kTile) * kTile; };
    const auto area = juce::Rectangle<int>::leftTopRightBottom (snap (bounds.getX(), false), snap (bounds.getY(), false), snap (bounds.getRight(), true), snap (bounds.getBottom(), true))
                          .getIntersection (getLocalBounds());
    // Nothing in view counts as done; false would start the CPU path for nothing.
    if (bounds.isEmpty() || area.isEmpty())
        return true;

    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    sprites.clear();
    auto wide = false;
    for (const auto& p : particles)
    {
        auto glow = false;
        auto s = spriteFor (p, scale, glow);
        s.x = (s.x - (float) area.getX()) * scale;
        s.y = (s.y - (float) area.getY()) * scale;
        sprites.push_back (s);
        // The glow radius applies to the whole image, so a single particle with a wide look widens
        // it for the rest.
        wide = wide || glow;
    }

    if (spriteRenderer == nullptr && gpu != nullptr)
        spriteRenderer = std::make_unique<GpuFx::SpriteRenderer> (*gpu);
    const auto image = spriteRenderer != nullptr
                           ? spriteRenderer->render (juce::roundToInt ((float) area.getWidth() * scale), juce::roundToInt ((float) area.getHeight() * scale), sprites, (wide ? 4.5f : 3.0f) * scale)
                           : juce::Image();
    if (image.isNull())
    {
        if (gpu != nullptr)
            gpu->reportFailure ("Fx::ParticleLayer");
        return false;
    }
    if (! g.getClipBounds().isEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        // The image is in device pixels, so it is scaled back down before being moved to its place
        // in the layer.
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated ((float) area.getX(), (float) area.getY()));
    }
    return true;
}

void ParticleLayer::paintParticlesCpu (juce::Graphics& g)
{
    // The CPU path: two filled circles per particle, a wide faint one and a small bright core.
    // They are stamped from cached masks into one image drawn once: filling ~1400 paths a frame
    // is the software renderer's bottleneck. Circles too big for a mask are filled as paths.
    // The image is at device pixels on a display of a whole scale, so it is drawn unscaled, not
    // resampled; and the particles leave most of their bounds empty, so only the tiles a stamp
    // touched are drawn, then cleared for the next paint.
    const auto area = g.getClipBounds().getIntersection (liveBounds());
    if (area.isEmpty())
        return;
    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Only a whole scale above 1 is used as it is: 2 stays 2, while 1.5 falls back to 1 and the
    // image is drawn at layer resolution.
    const auto scale = physical > 1.0f && physical == std::floor (physical) ? (int) physical : 1;
    const auto device = area * scale;
    // The canvas only grows and starts transparent. Every paint clears the tiles it touched, so
    // the next one can stamp without wiping the whole image.
    if (canvas.getWidth() < device.getWidth() || canvas.getHeight() < device.getHeight())
        canvas = juce::Image (juce::Image::ARGB, juce::jmax (canvas.getWidth(), device.getWidth()), juce::jmax (canvas.getHeight(), device.getHeight()), true);

    const auto across = (device.getWidth() + kStampTile - 1) / kStampTile, down = (device.getHeight() + kStampTile - 1) / kStampTile;
    stampTiles.assign ((std::size_t) (across * down), 0);
    juce::Image::BitmapData pixels (canvas, 0, 0, device.getWidth(), device.getHeight(), juce::Image::BitmapData::readWrite);
    const auto circle = [&] (float x, float y, float radius, juce::Colour colour)
    {
        const auto s = (float) scale;
        // A large circle goes straight to the target, so it lies beneath the stamped ones, which
        // arrive with the canvas at the end.
        if (radius * s > CircleStamps::kMaxRadius)
        {
            g.setColour (colour);
            g.fillEllipse (x - radius, y - radius, 2.0f * radius, 2.0f * radius);
            return;
        }
        stamps.fill (pixels, device.getPosition(), x * s, y * s, radius * s, colour);
        // A mask's side is its radius rounded up plus a border: this reach holds it.
        const auto reach = radius * s + (float) kStampSlack;
        // Marks the tiles the stamp may have written. A tile missed here would be neither drawn
        // nor cleared, and its pixels would turn up in a later paint.
        const auto touched = juce::Rectangle<float>::leftTopRightBottom (x * s - reach, y * s - reach, x * s + reach, y * s + reach)
                                 .getSmallestIntegerContainer()
                                 .translated (-device.getX(), -device.getY())
                                 .getIntersection ({ device.getWidth(), device.getHeight() });
        if (touched.isEmpty())
            return;
        for (int ty = touched.getY() / kStampTile; ty <= (touched.getBottom() - 1) / kStampTile; ++ty)
            for (int tx = touched.getX() / kStampTile; tx <= (touched.getRight() - 1) / kStampTile; ++tx)
                stampTiles[(std::size_t) (ty * across + tx)] = 1;
    };
    for (const auto& p : particles)
    {
        // This path uses the position, life, size and colour only; shapes, streaks and rings all
        // appear as plain glowing dots.
        const auto f = lifeOf (p).f;
        const auto a = std::pow (f, 1.3f);
        const auto colour = whitened (p.argb, 0.4f * f * f * f * f);
        const auto r = (0.5f * f + 0.5f) * p.size;

        // Diameters 3.6 r and 1.2 r.
        circle (p.x, p.y, 1.8f * r, colour.withAlpha (alphaFrom (0.35f * a)));
        circle (p.x, p.y, 0.6f * r, colour.withAlpha (alphaFrom (a)));
    }

    // Each run of touched tiles along a row is drawn as one part of the image, then cleared.
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    for (int ty = 0; ty < down; ++ty)
        for (int tx = 0; tx < across; ++tx)
        {
            if (stampTiles[(std::size_t) (ty * across + tx)] == 0)
                continue;
            auto end = tx;
            while (end < across && stampTiles[(std::size_t) (ty * across + end)] != 0)
                ++end;
            const auto run = juce::Rectangle<int>::leftTopRightBottom (tx * kStampTile, ty * kStampTile, end * kStampTile, (ty + 1) * kStampTile)
                                 .getIntersection ({ device.getWidth(), device.getHeight() });
            SoftwareTarget::drawOnDevicePixels (g, canvas.getClippedImage (run), device.getPosition() + run.getPosition(), (float) scale);
            for (int row = run.getY(); row < run.getBottom(); ++row)
                std::memset (pixels.getPixelPointer (run.getX(), row), 0, (std::size_t) run.getWidth() * (std::size_t) pixels.pixelStride);
            // The loop's own increment then skips the tile at end, which is known to be untouched
            // or lies past the row.
            tx = end;
        }
}
} // namespace Fx
