// Live hit lines on our software device: three bands along the top of plain key rows, one with a
// chord pouring in, one whose note let go a quarter second ago, one idle, stepped with a fixed clock.

#include "GalleryDevice.h"
#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/fx/Particles.h"

namespace
{
// Runs a particle layer through one simulated second and leaves it to be painted in the state it
// reached. resized() does all the work: it feeds one line per row for sixty frames, moving a
// private clock on by a sixtieth of a second before each step. paint() draws the captions and keys
// underneath, and the layer, a visible child, is drawn on top. Both take the key positions from
// keysOf(), which keeps lines and keys aligned.
class HitLinesOnKeys final : public juce::Component
{
public:
    static constexpr int kRows = 3;
    static constexpr float kKeyWidth = 24.0f;

    HitLinesOnKeys()
    {
        layer.gpu = &galleryDevice();
        layer.gpuActive = []
        { return galleryDevice().active(); };
        // The layer reads the page's own counter instead of real time, so the outcome does not
        // depend on how fast the frames are computed.
        layer.clockMs = [this]
        { return nowMs; };
        layer.repaintArea = [] (juce::Rectangle<int>) {};
        addAndMakeVisible (layer);
    }

    void resized() override
    {
        layer.setBounds (getLocalBounds());
        layer.lines.clear();

        struct Row
        {
            std::vector<int> keys;    // white-key indices pouring in
            std::vector<int> letGoAt; // the frame each key lets go; -1 never
        };
        // Key 14 is fed in frames 0 to 44 and missing from 45 to 59: 15 frames of 1/60 s, the
        // quarter second in the caption.
        const Row rows[kRows] { { { 7, 9, 11, 21 }, { -1, -1, -1, -1 } }, { { 14 }, { 45 } }, { {}, {} } };
        static constexpr juce::uint32 noteColours[] = { 0xFFFF5B5B, 0xFFFFB13B, 0xFF5BC8FF, 0xFF8AFF5B };

        for (int frame = 0; frame < 60; ++frame)
        {
            layer.beginFeeding();
            for (int r = 0; r < kRows; ++r)
            {
                const auto keys = keysOf (r);
                Fx::HitLineSpec line;
                line.x = (float) keys.getX();
                line.y = (float) keys.getY();
                line.width = (float) keys.getWidth();
                line.keyWidth = kKeyWidth;
                line.argb = LookContext::of (*this).theme().accent;
                // A key still held adds a note at its centre: key 7 lies at 20 + 7.5 * 24 = 200.
                for (size_t k = 0; k < rows[r].keys.size(); ++k)
                    if (rows[r].letGoAt[k] < 0 || frame < rows[r].letGoAt[k])
                        line.notes.push_back ({ line.x + ((float) rows[r].keys[k] + 0.5f) * kKeyWidth, kKeyWidth, noteColours[k % 4], rows[r].keys[k] });
                // Fed even when it has no notes, as the idle row is. The rows outlive the frame
                // loop, so a row passes the same address in every frame.
                layer.feedHitLine (&rows[r], line, {});
            }
            // Never set back, so a second resize carries on from the later time and the clock only
            // moves forwards.
            nowMs += 1000.0 / 60.0;
            layer.step();
        }
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.canvasEdit));
        static const char* names[] = { "Chord held", "Let go a quarter second ago", "Idle" };
        g.setFont (HarmoFonts::sans ({}, 14.0f, 500));
        for (int r = 0; r < kRows; ++r)
        {
            const auto keys = keysOf (r);
            g.setColour (juce::Colour (theme.textSecondary));
            g.drawText (names[r], keys.withY (keys.getY() - 70).withHeight (20), juce::Justification::left, false);
            for (int k = 0; (float) k * kKeyWidth < (float) keys.getWidth(); ++k)
            {
                const auto key = juce::Rectangle<float> ((float) keys.getX() + (float) k * kKeyWidth, (float) keys.getY(), kKeyWidth, (float) keys.getHeight());
                g.setColour (juce::Colour (theme.bgSurface));
                g.fillRect (key.reduced (1.0f, 0.0f));
            }
        }
    }

private:
    juce::Rectangle<int> keysOf (int row) const
    {
        // At the page's height of 420 a row is 140 px, which puts the keys at y = 80, 220 and 360.
        // The 80 px above them hold the caption and leave room for the effect.
        const auto h = getHeight() / kRows;
        return { 20, row * h + 80, (int) (28 * kKeyWidth), 40 };
    }

    Fx::ParticleLayer layer;
    double nowMs = 1000.0;
};
} // namespace

GalleryPage hitLinesDevicePage()
{
    return { "hit-lines-device", 720, 420, []
             { return std::make_unique<HitLinesOnKeys>(); } };
}
