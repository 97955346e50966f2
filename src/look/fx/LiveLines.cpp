#include "look/fx/Particles.h"

#include <cmath>

// The live hit lines' half of the particle layer: feeding and stepping.
namespace Fx
{
namespace
{
    constexpr float kMaxEnergy = 3.0f;
    constexpr int kMaxDiffusionSteps = 40;
} // namespace

int ParticleLayer::LiveLine::cellCount() const
{
    const auto w = std::isfinite (width) ? juce::jlimit (0.0f, 1.0e5f, width) : 0.0f;
    return juce::jmax (1, (int) std::ceil (w / 2.0f)) + 1;
}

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

void ParticleLayer::feedHitLine (const void* owner, const HitLineSpec& hitLine, juce::Point<float> offset)
{
    auto found = std::find_if (lines.begin(), lines.end(), [owner] (const LiveLine& l)
                               { return l.owner == owner; });
    if (found == lines.end())
    {
        lines.emplace_back();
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
    if ((int) line.energy.size() != cells)
        for (auto* v : { &line.energy, &line.red, &line.green, &line.blue, &line.scratch })
            v->assign ((size_t) cells, 0.0f);

    for (const auto& note : line.notes)
    {
        if (note.on == 0 || ! std::isfinite (note.x))
            continue;
        const auto c = (note.x - line.x) * 0.5f;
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
    for (auto* values : { &line.energy, &line.red, &line.green, &line.blue })
    {
        for (int s = 0; s < steps; ++s)
        {
            const auto& old = *values;
            auto& next = line.scratch;
            next[0] = old[0] + k * (old[1] - old[0]);
            for (int i = 1; i < cols; ++i)
                next[(size_t) i] = old[(size_t) i] + k * (old[(size_t) i - 1] - 2.0f * old[(size_t) i] + old[(size_t) i + 1]);
            next[(size_t) cols] = old[(size_t) cols] + k * (old[(size_t) cols - 1] - old[(size_t) cols]);
            std::swap (*values, line.scratch);
        }
    }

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

    lines.erase (std::remove_if (lines.begin(), lines.end(), [] (const LiveLine& l)
                                 { return l.alive == 0; }),
                 lines.end());

    if (! (frameArea.isEmpty() && frameArea == lastLineArea))
    {
        auto area = frameArea.isEmpty() ? lastLineArea : (lastLineArea.isEmpty() ? frameArea : frameArea.getUnion (lastLineArea));
        requestRepaint (area.getIntersection (getLocalBounds()));
    }
    lastLineArea = frameArea;
}

float ParticleLayer::latticeValue (std::int32_t spaceIndex, std::uint32_t timeSeed)
{
    auto v = timeSeed + (std::uint32_t) spaceIndex * 374761393u;
    v = (v ^ (v >> 13)) * 1274126177u;
    return (float) ((v & 0xFFFFu) ^ (v >> 16)) / 65535.0f;
}
} // namespace Fx
