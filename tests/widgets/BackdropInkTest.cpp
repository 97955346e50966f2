// Canvas text and lines pick their ink by what the canvas really shows behind each widget, a
// colour or a picture, in both themes: a light theme's dark text on a navy backdrop would vanish.

#include "harmony/HarmonyTestSupport.h"

#include "canvas/WidgetCanvas.h"
#include "canvas/WidgetFrame.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/ReadableText.h"
#include "support/TestPaths.h"

namespace
{
constexpr int kInkCanvasWidth = 480, kInkCanvasHeight = 320;
constexpr juce::uint32 kNavy = 0xFF0B1F4D, kWhite = 0xFFFFFFFF;

/** A canvas holding a chord name over a staff, both showing a C major chord. */
struct InkCanvas
{
    explicit InkCanvas (Theme::Mode mode)
    {
        context.setTheme (Theme::make (mode, AccentPaint {}));
        canvas.setLookContext (context);
        canvas.setSize (kInkCanvasWidth, kInkCanvasHeight);
        canvas.addWidget ("chordName", 0, 0, 12, 3, {});
        canvas.addWidget ("musicStaff", 0, 3, 12, 5, {});
        canvas.relayout();
        for (auto* frame : canvas.frames)
            frame->widget->setMusicState (HarmonyTest::state ({ 60, 64, 67 }));
    }

    /** The canvas painted over the backdrop it was told of: its colour, then its picture. */
    juce::Image paint()
    {
        const auto& backdrop = context.backdrop();
        juce::Image image (juce::Image::ARGB, kInkCanvasWidth, kInkCanvasHeight, true);
        juce::Graphics g (image);
        g.fillAll (backdrop.colour);
        if (backdrop.picture.isValid())
            g.drawImageAt (backdrop.picture, 0, 0);
        canvas.paintEntireComponent (g, false);
        return image;
    }

    juce::Rectangle<int> areaOf (int index) const { return canvas.frames[index]->getBoundsInParent(); }

    LookContext context;
    WidgetCanvas canvas { [] (const juce::String& type)
                          { return builtInWidgetTypes().make (type, noWidgetContext()); },
                          builtInWidgetTypes() };
};

/** The contrast of the pixel in the area that stands out most from the backdrop colour; 1 when
    nothing was drawn there. */
float strongestInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour backdrop)
{
    auto best = 1.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, ReadableText::contrastRatio (image.getPixelAt (x, y).withAlpha (1.0f), backdrop));
    return best;
}
} // namespace

TEST (BackdropInk, ChordNameAndStaffReadOnNavyAndWhiteBackdropsInBothThemes)
{
    HarmoFonts::loadEmbeddedTypefaces();
    const auto folder = TestPaths::buildFolder().getChildFile ("test-output/widgets/backdrop-ink");
    folder.createDirectory();

    for (const auto mode : { Theme::Mode::dark, Theme::Mode::light })
        for (const auto backdrop : { kNavy, kWhite })
            for (const auto asPicture : { false, true })
            {
                const auto name = juce::String (mode == Theme::Mode::dark ? "dark" : "light") + (backdrop == kNavy ? "-navy" : "-white") + (asPicture ? "-picture" : "-colour");
                SCOPED_TRACE (name);
                InkCanvas ink (mode);
                LookContext::Backdrop behind { &ink.canvas, juce::Colour (backdrop), {}, 1.0f };
                if (asPicture)
                {
                    // A picture of the colour over a fill of the other one: the picture is what shows.
                    behind.colour = juce::Colour (backdrop == kNavy ? kWhite : kNavy);
                    behind.picture = juce::Image (juce::Image::ARGB, kInkCanvasWidth, kInkCanvasHeight, false);
                    behind.picture.clear (behind.picture.getBounds(), juce::Colour (backdrop));
                }
                ink.context.setBackdrop (behind);
                const auto image = ink.paint();
                juce::PNGImageFormat png;
                const auto file = folder.getChildFile (name + ".png");
                file.deleteFile();
                juce::FileOutputStream out (file);
                png.writeImageToStream (image, out);

                for (int index : { 0, 1 })
                    EXPECT_GE (strongestInk (image, ink.areaOf (index), juce::Colour (backdrop)), ReadableText::kLargeTextContrast) << (index == 0 ? "chord name" : "staff");
            }
}

TEST (BackdropInk, WithoutAKnownBackdropTheThemeStandsAndEachWidgetReadsItsOwnPartOfAPicture)
{
    InkCanvas ink (Theme::Mode::light);
    auto& chord = *ink.canvas.frames[0]->widget;
    EXPECT_EQ (chord.lookContext().theme().textPrimary, ink.context.theme().textPrimary);

    // A picture navy at the top, white below: the chord name over the navy reads in light ink,
    // the staff over the white keeps the theme's dark ink.
    juce::Image picture (juce::Image::ARGB, kInkCanvasWidth, kInkCanvasHeight, true);
    picture.clear ({ 0, 0, kInkCanvasWidth, ink.areaOf (0).getBottom() }, juce::Colour (kNavy));
    picture.clear ({ 0, ink.areaOf (1).getY(), kInkCanvasWidth, kInkCanvasHeight }, juce::Colour (kWhite));
    ink.context.setBackdrop ({ &ink.canvas, juce::Colour (kWhite), picture, 1.0f });
    auto& staff = *ink.canvas.frames[1]->widget;
    EXPECT_GE (ReadableText::contrastRatio (juce::Colour (chord.lookContext().theme().textPrimary), juce::Colour (kNavy)), ReadableText::kLargeTextContrast);
    EXPECT_EQ (staff.lookContext().theme().textPrimary, ink.context.theme().textPrimary);

    // The backdrop of another canvas changes nothing here.
    juce::Component elsewhere;
    ink.context.setBackdrop ({ &elsewhere, juce::Colour (kNavy), {}, 1.0f });
    EXPECT_EQ (chord.lookContext().theme().textPrimary, ink.context.theme().textPrimary);
}
