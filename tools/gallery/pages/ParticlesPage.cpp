// The particle layer mid-burst: one burst of each of the ten particle styles, stepped a quarter of
// a second with a fixed clock and seed, drawn on the CPU path over the canvas background (also on
// a display of scale 2, where the CPU path stamps at device pixels).

#include "GalleryDevice.h"
#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/fx/Particles.h"

namespace
{
// Shows every particle style at one frozen moment, each in its own cell of a grid of five columns.
// resized does the work: it empties the layer, adds one burst per style and advances a hand-driven
// clock, so the picture does not depend on real time. paint draws the cells and names, and the
// particle layer, a child component, comes on top. The entries below differ in the device passed
// in, none, the gallery's device or its OpenGL one, and in the display scale.
class ParticlesOnBackdrop final : public juce::Component
{
public:
    static constexpr int kColumns = 5;

    explicit ParticlesOnBackdrop (GpuFx::Switchboard* device)
    {
        // With a device the particles are drawn as sprites through it, else as CPU circles.
        layer.gpu = device;
        // Captures the bare pointer, so the switchboard must outlive the page. Without a device
        // the answer is false.
        layer.gpuActive = [device]
        { return device != nullptr && device->active(); };
        // The layer's time moves only when nowMs is advanced in resized.
        layer.clockMs = [this]
        { return nowMs; };
        layer.random.setSeed (2024);
        addAndMakeVisible (layer);
    }

    void resized() override
    {
        layer.setBounds (getLocalBounds());
        // Without this a second resize would add its bursts to the old particles, which were
        // placed for the former size.
        layer.particles.clear();

        static constexpr juce::uint32 colours[] = { 0xFFFF5B5B, 0xFFFFB13B, 0xFFFF7A2E, 0xFF5BC8FF, 0xFFB0B8C8, 0xFFFFE08A, 0xFFC89BFF, 0xFF5BFFC8, 0xFF4D9BFF, 0xFF8AFF5B };
        for (int style = 0; style < Fx::kParticleStyles; ++style)
        {
            const auto cell = cellOf (style);
            // The style belongs to the layer, not to the BurstSpec, so it has to be set before
            // each addBurst.
            layer.setParticleStyle (style);
            Fx::BurstSpec burst;
            burst.x = (float) cell.getCentreX();
            // The name strip covers the span from 34 to 6 above the cell's bottom edge, so the
            // burst starts 12 above it.
            burst.y = (float) cell.getBottom() - 46.0f;
            burst.argb = colours[style];
            burst.size = 40.0f;
            burst.spread = 1.1f;
            burst.count = style == 3 ? 10 : 40;
            burst.emissionWidth = 24.0f;
            layer.addBurst (burst, {});
        }

        // 15 steps of a sixtieth of a second take the clock from 1000 to 1250 ms. It moves before
        // each step, so that the step sees the time passed.
        for (int frame = 0; frame < 15; ++frame)
        {
            nowMs += 1000.0 / 60.0;
            layer.step();
        }
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.canvasEdit));
        static const char* names[] = { "Sparks", "Streaks", "Embers", "Fireworks", "Plume", "Sparkler", "Stardust", "Beam", "Ripple", "Fizz" };
        g.setFont (HarmoFonts::sans ({}, 14.0f, 500));
        for (int style = 0; style < Fx::kParticleStyles; ++style)
        {
            auto cell = cellOf (style).reduced (6);
            g.setColour (juce::Colour (theme.bgSurface));
            g.fillRoundedRectangle (cell.toFloat(), 6.0f);
            g.setColour (juce::Colour (theme.textSecondary));
            // removeFromBottom shortens the cell, so it comes after the background has been filled
            // at full height.
            g.drawText (names[style], cell.removeFromBottom (28), juce::Justification::centred, false);
        }
    }

private:
    juce::Rectangle<int> cellOf (int style) const
    {
        // At 1000 x 520 a cell is 200 x 260, and style 7 lands in column 2, row 1, at (400, 260).
        const auto w = getWidth() / kColumns;
        const auto h = getHeight() / 2;
        return { (style % kColumns) * w, (style / kColumns) * h, w, h };
    }

    Fx::ParticleLayer layer;
    double nowMs = 1000.0;
};
} // namespace

GalleryPage particlesPage()
{
    return { "particles", 1000, 520, []
             { return std::make_unique<ParticlesOnBackdrop> (nullptr); } };
}

GalleryPage particlesDevicePage()
{
    // The device is asked for inside the lambda, thus when the page is built and not when the
    // gallery lists it.
    return { "particles-device", 1000, 520, []
             { return std::make_unique<ParticlesOnBackdrop> (&galleryDevice()); } };
}

GalleryPage particlesHiDpiPage()
{
    return { "particles-2x", 1000, 520, []
             { return std::make_unique<ParticlesOnBackdrop> (nullptr); },
             2.0f };
}

GalleryPage particlesOpenGlPage()
{
    return { "particles-opengl", 1000, 520, []
             { return std::make_unique<ParticlesOnBackdrop> (&galleryOpenGl()); } };
}
