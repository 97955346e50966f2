/*
 * Renders fixed pictures through the glow, sprite and meter renderers and saves each as a PNG.
 * install hangs run on the board's first-active callback, and run builds its input from constants
 * and sines, so repeated runs feed the renderers the same data. Each result goes through write,
 * where a null image becomes a log line and the remaining pictures are still drawn.
 */
#include "look/fx/SelfTest.h"

#include "base/TonariumLog.h"
#include "look/fx/GlowRenderer.h"
#include "look/fx/MeterRenderer.h"
#include "look/fx/SpriteRenderer.h"

#include <cmath>

namespace GpuFx::SelfTest
{
namespace
{
    constexpr int kWidth = 240, kHeight = 160;

    void write (const juce::Image& image, const juce::File& folder, const juce::String& name, const juce::String& what)
    {
        if (image.isNull())
        {
            TonariumLog::write ("GpuFx selftest: " + what + " FAILED");
            return;
        }
        const auto file = folder.getChildFile ("selftest_" + name + ".png");
        // A FileOutputStream appends to an existing file, so an earlier picture has to go first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (stream.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    juce::Path glowShapes()
    {
        juce::Path path;
        path.addEllipse (50.0f, 50.0f, 40.0f, 40.0f);
        path.addRectangle (juce::Rectangle<float>::leftTopRightBottom (140.0f, 60.0f, 200.0f, 80.0f));
        juce::Path line;
        line.startNewSubPath (20.0f, 140.0f);
        line.lineTo (220.0f, 120.0f);
        juce::Path stroked;
        // Turned into an outline 3 pixels wide, because a bare two-point line encloses no area to
        // fill.
        juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (stroked, line);
        path.addPath (stroked);
        return path;
    }

    // Dots along a closed-looking curve that swings about three times across and five times down,
    // staying within x 30 to 210 and y 20 to 140. The hue runs once round the wheel from red, and
    // 0xCC makes each dot 80% opaque so that overlaps show.
    std::vector<Sprite> selfTestDots (float size)
    {
        std::vector<Sprite> dots;
        for (int i = 0; i < 300; ++i)
        {
            Sprite d;
            d.x = 120.0f + 90.0f * std::sin (1.3f * 0.05f * (float) i);
            d.y = 80.0f + 60.0f * std::sin (2.1f * 0.05f * (float) i);
            d.size = size;
            d.argb = juce::Colour::fromHSV ((float) i / 300.0f, 0.8f, 1.0f, 1.0f).withAlpha ((juce::uint8) 0xCC).getARGB();
            dots.push_back (d);
        }
        return dots;
    }
} // namespace

void install (Switchboard& board)
{
    // The callback holds the board by reference and reads the variable when it fires, not at
    // install.
    board.onFirstActive = [&board]
    {
        const auto dir = board.variable ("TONARIUM_GPUFX_SELFTEST");
        // A relative name is resolved against the working directory; an absolute path is taken as
        // it stands.
        if (dir.isNotEmpty())
            run (board, juce::File::getCurrentWorkingDirectory().getChildFile (dir));
    };
}

void run (Switchboard& board, const juce::File& folder)
{
    folder.createDirectory();

    {
        GlowRenderer glow (board);
        const auto path = glowShapes();
        // One sample per 4-pixel cell plus one for the far border: 240 / 4 + 1 = 61 and 160 / 4 +
        // 1 = 41, matching the tintCell of 4 below. It starts uncleared because the loops set
        // every pixel, blue left of x = 30 (the picture's middle, 30 × 4 = 120) and green from
        // there on.
        juce::Image field (juce::Image::ARGB, 61, 41, false);
        for (int y = 0; y < field.getHeight(); ++y)
            for (int x = 0; x < field.getWidth(); ++x)
                field.setPixelAt (x, y, juce::Colour (x < 30 ? 0xFF0000FF : 0xFF00FF00));

        struct Case
        {
            const char* name;
            float w, feather;
            bool tint;
        };
        // Each later case changes one aspect of "plain"; "wide" triples the sigmas, to 25.8, 15.9
        // and 8.7.
        for (const auto& c : { Case { "plain", 1.0f, 0.0f, false }, Case { "feather", 1.0f, 30.0f, false }, Case { "tint", 1.0f, 0.0f, true }, Case { "wide", 3.0f, 0.0f, false } })
        {
            GlowSpec request;
            request.width = kWidth;
            request.height = kHeight;
            request.colour = c.tint ? juce::Colours::white : juce::Colour (0xFFFF5050);
            request.sigma0 = 8.6f * c.w;
            request.alpha0 = 0.2f;
            request.sigma1 = 5.3f * c.w;
            request.alpha1 = 0.44f;
            request.sigma2 = 2.9f * c.w;
            request.alpha2 = 0.9f;
            request.feather = c.feather;
            request.tintCell = c.tint ? 4.0f : 1.0f;
            write (glow.render (request, path, {}, c.tint ? field : juce::Image()), folder, c.name, c.name);
        }
    }

    // Declared outside the block because the two dot pictures below use the same renderer.
    SpriteRenderer sprites (board);
    {
        std::vector<Sprite> list;
        // Positions 5 pixels apart with a size of 12, so neighbours along the wave overlap and
        // their translucent colours blend.
        for (int j = 0; j < 40; ++j)
        {
            Sprite s;
            s.x = 20.0f + 5.0f * (float) j;
            s.y = 80.0f + 30.0f * std::sin (0.4f * (float) j);
            s.size = 12.0f;
            s.argb = 0xE6FF8040;
            list.push_back (s);
        }
        const auto add = [&list] (float x, float y, float size, juce::uint32 argb, juce::uint8 cell, float angle, float stretch)
        {
            Sprite s;
            s.x = x;
            s.y = y;
            s.size = size;
            s.argb = argb;
            s.cell = cell;
            s.angle = angle;
            s.stretch = stretch;
            list.push_back (s);
        };
        // One sprite each from cells 1 to 3, at y = 135, below the wave's lowest position of 110;
        // the last two also try an angle, and the middle one a stretch of 4.
        add (50.0f, 135.0f, 36.0f, 0xFFFFFFFF, 1, 0.0f, 1.0f);
        add (120.0f, 135.0f, 10.0f, 0xFF60C0FF, 2, -0.6f, 4.0f);
        add (190.0f, 135.0f, 30.0f, 0xFFFFFF80, 3, 0.3f, 1.0f);
        write (sprites.render (kWidth, kHeight, list, 3.0f), folder, "sprites", "sprites");
    }

    write (sprites.renderDots (kWidth, kHeight, selfTestDots (3.0f), nullptr), folder, "dots", "dots");

    // Shared by the glowing dots and the meter picture.
    LayerGlow glow;
    glow.sigma0 = 4.0f;
    glow.alpha0 = 0.22f;
    glow.sigma1 = 2.2f;
    glow.alpha1 = 0.42f;
    glow.sigma2 = 1.3f;
    glow.alpha2 = 0.8f;
    glow.feather = 6.0f;
    write (sprites.renderDots (kWidth, kHeight, selfTestDots (1.6f), &glow), folder, "dots_glow", "glowing dots");

    // A sine trace with a soft top edge over a translucent fill, glowing from a band around it.
    std::vector<Span> picture, emitters;
    // One-pixel columns side by side from x = 10 to 230. The curve stays between y 30 and 130, so
    // the fill down to 150 always has a positive height.
    for (int i = 10; i < 230; ++i)
    {
        const auto x = (float) i;
        const auto top = 80.0f + 50.0f * std::sin (0.05f * x);
        picture.push_back ({ x, top - 0.5f, x + 1.0f, top + 0.5f, juce::Colour (0xFFFF8040), 1 });
        // Starts where the trace ends, so the half-opaque fill never lies under it: at x = 10 the
        // curve is at about 104.0, the trace covers 103.5 to 104.5 and the fill goes on from
        // 104.5.
        picture.push_back ({ x, top + 0.5f, x + 1.0f, 150.0f, juce::Colour (0x80FF8040), 0 });
        // Twice the trace's height, opaque and hard-edged, and kept out of the picture's own list.
        emitters.push_back ({ x, top - 1.0f, x + 1.0f, top + 1.0f, juce::Colour (0xFFFF8040), 0 });
    }
    MeterRenderer meter (board);
    write (meter.render (kWidth, kHeight, picture, emitters, &glow), folder, "meter", "meter");
}
} // namespace GpuFx::SelfTest
