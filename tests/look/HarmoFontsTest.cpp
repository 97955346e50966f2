#include "look/HarmoFonts.h"
#include "FontFixtures.h"
#include "LookTestSupport.h"
#include "look/FallbackTypeface.h"
#include "look/HarmoLookAndFeel.h"
#include "look/LookContext.h"
#include "look/TextFaces.h"
#include "support/TestPaths.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <string_view>

namespace
{
struct FontsTest : ::testing::Test
{
    void SetUp() override { HarmoFonts::loadEmbeddedTypefaces(); }

    LookContext look; // the families the user chose travel here
};

void expectFace (const juce::Font& font, const juce::String& family, const juce::String& style, float height)
{
    EXPECT_EQ (font.getTypefaceName(), family);
    EXPECT_EQ (font.getTypefaceStyle(), style);
    EXPECT_FLOAT_EQ (font.getHeight(), height);
    // Made from the embedded face itself, not looked up by name.
    EXPECT_EQ (font.getTypefacePtr(), HarmoFonts::typefaceFor (font));
    EXPECT_NE (font.getTypefacePtr(), nullptr);
}

/** Draws one string in black on white and returns the image. */
juce::Image render (const juce::Font& font, const juce::String& text)
{
    juce::Image image (juce::Image::RGB, 120, 80, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (font);
    g.drawText (text, image.getBounds(), juce::Justification::centred, false);
    return image;
}

int inkedPixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                ++count;
    return count;
}

using LookTestSupport::sameImage;
} // namespace

TEST_F (FontsTest, WeightsPickTheSansFaces)
{
    const struct
    {
        int weight;
        const char* style;
    } cases[] { { 100, "Regular" }, { 400, "Regular" }, { 499, "Regular" }, { 500, "Medium" }, { 599, "Medium" }, { 600, "SemiBold" }, { 699, "SemiBold" }, { 700, "Bold" }, { 900, "Bold" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.weight);
        expectFace (look.uiFont (13.0f, c.weight), "IBM Plex Sans", c.style, 13.0f);
        expectFace (look.widgetFont ({}, 11.0f, c.weight), "IBM Plex Sans", c.style, 11.0f);
        expectFace (HarmoFonts::familyFont ({}, 12.0f, c.weight), "IBM Plex Sans", c.style, 12.0f);
    }
}

TEST_F (FontsTest, MonoStopsAtItsHeaviestFace)
{
    const struct
    {
        int weight;
        const char* style;
    } cases[] { { 400, "Regular" }, { 499, "Regular" }, { 500, "Medium" }, { 599, "Medium" }, { 600, "SemiBold" }, { 700, "SemiBold" }, { 900, "SemiBold" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.weight);
        expectFace (look.uiMonoFont (12.0f, c.weight), "IBM Plex Mono", c.style, 12.0f);
        expectFace (look.widgetMonoFont ({}, 12.0f, c.weight), "IBM Plex Mono", c.style, 12.0f);
    }
}

TEST_F (FontsTest, EmbeddedFamilyNamesComeFromTheFiles)
{
    EXPECT_EQ (HarmoFonts::sansFamilyName(), "IBM Plex Sans");
    EXPECT_EQ (HarmoFonts::monoFamilyName(), "IBM Plex Mono");
    expectFace (HarmoFonts::familyFont ("IBM Plex Sans", 12.0f, 700), "IBM Plex Sans", "Bold", 12.0f);
    expectFace (HarmoFonts::familyFont ("IBM Plex Mono", 12.0f, 650), "IBM Plex Mono", "SemiBold", 12.0f);
}

TEST_F (FontsTest, InterfaceFamilyReplacesMonoToo)
{
    look.values().interfaceFamily = "DejaVu Sans";

    for (const auto& font : { look.uiFont (14.0f, 600), look.uiMonoFont (14.0f, 600) })
    {
        EXPECT_EQ (font.getTypefaceName(), "DejaVu Sans");
        EXPECT_TRUE (font.isBold());
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
    }

    // Installed families have plain and bold only.
    EXPECT_FALSE (look.uiFont (14.0f, 599).isBold());
    // Widget text is not the interface's.
    expectFace (look.widgetFont ({}, 14.0f, 600), "IBM Plex Sans", "SemiBold", 14.0f);
    expectFace (look.widgetMonoFont ({}, 14.0f, 400), "IBM Plex Mono", "Regular", 14.0f);
}

TEST_F (FontsTest, WidgetFamilyCanBeTheEmbeddedMono)
{
    look.values().widgetFamily = "IBM Plex Mono";
    expectFace (look.widgetFont ({}, 12.0f, 500), "IBM Plex Mono", "Medium", 12.0f);
    expectFace (look.uiFont (12.0f, 500), "IBM Plex Sans", "Medium", 12.0f);

    // Family names compare exactly: other spellings are installed families of that name.
    look.values().widgetFamily = "ibm plex mono";
    EXPECT_EQ (look.widgetFont ({}, 12.0f, 500).getTypefaceName(), "ibm plex mono");

    // A widget's own family wins over the user's widget family.
    expectFace (look.widgetFont ("IBM Plex Sans", 12.0f, 700), "IBM Plex Sans", "Bold", 12.0f);
    expectFace (look.widgetMonoFont ("IBM Plex Sans", 12.0f, 400), "IBM Plex Sans", "Regular", 12.0f);
}

TEST_F (FontsTest, MusicFontsSizedByTheEm)
{
    // Staff spaces from the fonts' own SMuFL metadata: a black notehead is 1.0 (Bravura) and
    // 1.312 (Petaluma) spaces tall, the G clef 7.024 and 6.272; a space is a quarter of the em.
    const struct
    {
        const char* family;
        const char* face;
        float noteheadSpaces, clefSpaces;
    } cases[] {
        { "Petaluma", "Petaluma", 1.312f, 6.272f },
        { "petaluma", "Bravura", 1.0f, 7.024f },
        { "", "Bravura", 1.0f, 7.024f },
        { "Bravura", "Bravura", 1.0f, 7.024f },
    };

    for (const float size : { 24.0f, 40.0f })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.family) + " at " + juce::String (size));
            const auto font = HarmoFonts::music (size, c.family);
            EXPECT_EQ (font.getTypefaceName(), c.face);
            EXPECT_EQ (font.getTypefacePtr(), HarmoFonts::typefaceFor (font));

            const auto glyphHeight = [&font] (juce::juce_wchar character)
            {
                juce::GlyphArrangement glyphs;
                glyphs.addLineOfText (font, juce::String::charToString (character), 0.0f, 0.0f);
                juce::Path ink;
                glyphs.createPath (ink);
                return ink.getBounds().getHeight();
            };

            const float space = size / 4.0f;
            EXPECT_NEAR (glyphHeight (0xE0A4), c.noteheadSpaces * space, 0.02f * size);
            EXPECT_NEAR (glyphHeight (0xE050), c.clefSpaces * space, 0.02f * size);
        }
    }
}

TEST_F (FontsTest, AvailableFamiliesStartWithTheEmbeddedOnesOnceAndHoldTextFamiliesOnly)
{
    const auto families = HarmoFonts::availableFamilies();
    ASSERT_GE (families.size(), 3);
    EXPECT_EQ (families[0], "IBM Plex Sans");
    EXPECT_EQ (families[1], "IBM Plex Mono");

    for (const auto* name : { "IBM Plex Sans", "IBM Plex Mono", "DejaVu Sans" })
    {
        SCOPED_TRACE (name);
        int count = 0;
        for (const auto& f : families)
            count += f == name ? 1 : 0;
        EXPECT_EQ (count, 1);
    }

    // The music faces have no letters: not offered. A math face that draws them is a text face.
    for (const auto* name : { "Bravura", "Petaluma" })
    {
        EXPECT_FALSE (families.contains (name)) << name;
        EXPECT_FALSE (HarmoFonts::isTextFamily (name)) << name;
        // A stored layout naming one gets the embedded sans.
        EXPECT_EQ (HarmoFonts::familyFont (name, 12.0f, 400).getTypefacePtr(), HarmoFonts::familyFont ({}, 12.0f, 400).getTypefacePtr()) << name;
    }
    for (const auto* name : { "DejaVu Sans", "DejaVu Serif", "DejaVu Math TeX Gyre", "Avenir Next", "" })
        EXPECT_TRUE (HarmoFonts::isTextFamily (name)) << name;

    // The rest is sorted.
    for (int i = 3; i < families.size(); ++i)
        EXPECT_LT (families[i - 1].compare (families[i]), 0) << families[i - 1] << " / " << families[i];
}

TEST (TextFaces, JudgesAFaceByItsGlyphsNotItsName)
{
    // URW's dingbats map the letters' code points to pictures (.otf) or map no letters at all
    // (.pfb); the symbol face maps them to Greek letters. The math face draws Latin letters.
    struct Case
    {
        const char* file;
        bool text;
    };
    const Case cases[] {
        { "/usr/share/fonts/opentype/urw-base35/D050000L.otf", false },
        { "/usr/share/fonts/X11/Type1/D050000L.pfb", false },
        { "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf", false },
        { "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", true },
        { "/usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf", true },
        { "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", true },
        { "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf", true },
        { "/no/such/font.ttf", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        if (juce::String (c.file).startsWith ("/usr"))
            ASSERT_TRUE (juce::File (c.file).existsAsFile()) << "tools/setup.sh installs fonts-urw-base35 and fonts-dejavu";
        EXPECT_EQ (TextFaces::drawsLatinText (juce::File (c.file)), c.text);
    }

    const juce::String nothing ("not a font"); // kept alive: its UTF-8 pointer is read below
    EXPECT_FALSE (TextFaces::drawsLatinText (nothing.toRawUTF8(), (size_t) nothing.getNumBytesAsUTF8()));
}

TEST_F (FontsTest, ASymbolFaceInAFontFolderIsNotOfferedAndAStoredChoiceOfItFallsBack)
{
    // A folder holding a symbol face and a text face, each under a family no other file names.
    const auto folder = TestPaths::freshFolder ("fonts");
    FontFixtures::copyRenamed (juce::File ("/usr/share/fonts/opentype/urw-base35/D050000L.otf"), "D050000L", "Pictos42", folder.getChildFile ("Pictos42.otf"));
    FontFixtures::copyRenamed (juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), "DejaVu Sans", "Fixture Txt", folder.getChildFile ("sub/FixtureTxt.ttf"));
    ASSERT_FALSE (juce::Font::findAllTypefaceNames().contains ("Pictos42"));

    HarmoFonts::addFontFolder (folder);

    const auto installed = juce::Font::findAllTypefaceNames();
    ASSERT_TRUE (installed.contains ("Pictos42")) << "JUCE reads the folder";
    ASSERT_TRUE (installed.contains ("Fixture Txt"));
    const auto offered = HarmoFonts::availableFamilies();
    EXPECT_FALSE (offered.contains ("Pictos42"));
    EXPECT_FALSE (offered.contains ("D050000L"));
    EXPECT_TRUE (offered.contains ("Fixture Txt"));

    // Stored as the interface's and the widgets' family, the symbol face gives the default face.
    const auto defaultFace = look.uiFont (13.0f, 400).getTypefacePtr();
    look.values().interfaceFamily = "Pictos42";
    look.values().widgetFamily = "Pictos42";
    EXPECT_EQ (look.uiFont (13.0f, 400).getTypefacePtr(), defaultFace);
    EXPECT_EQ (look.widgetFont ({}, 13.0f, 400).getTypefacePtr(), defaultFace);
    EXPECT_EQ (look.widgetFont ("Pictos42", 13.0f, 400).getTypefacePtr(), defaultFace) << "a widget's own family too";

    look.values().interfaceFamily = "Fixture Txt";
    EXPECT_EQ (look.uiFont (13.0f, 400).getTypefaceName(), "Fixture Txt");
}

TEST_F (FontsTest, ADamagedCopyOfAnInstalledFamilyLeavesItOfferedAndDrawing)
{
    // A copy of DejaVu Sans whose glyph offsets lead past its outlines: FreeType opens it and
    // loads every letter empty. Its path sorts before the system's copy, so JUCE, given it, would
    // draw the family from it.
    ASSERT_TRUE (HarmoFonts::isTextFamily ("DejaVu Sans"));
    const auto folder = TestPaths::freshFolder ("fonts");
    const auto damaged = folder.getChildFile ("DejaVuSans.ttf");
    const auto font = FontFixtures::damagedDejaVu();
    ASSERT_TRUE (damaged.replaceWithData (font.getData(), font.getSize()));
    ASSERT_FALSE (TextFaces::drawsLatinText (damaged));

    HarmoFonts::addFontFolder (folder);

    EXPECT_TRUE (HarmoFonts::isTextFamily ("DejaVu Sans"));
    EXPECT_TRUE (HarmoFonts::availableFamilies().contains ("DejaVu Sans"));
    look.values().interfaceFamily = "DejaVu Sans";
    const auto dejaVu = look.uiFont (40.0f, 400);
    EXPECT_EQ (dejaVu.getTypefaceName(), "DejaVu Sans");
    EXPECT_GT (inkedPixels (render (dejaVu, "Ag")), 100) << "drawn from the system's copy";
}

TEST_F (FontsTest, SecondLoadKeepsTheSameTypefaces)
{
    const auto sans = look.uiFont (12.0f, 400).getTypefacePtr();
    const auto bold = look.uiFont (12.0f, 700).getTypefacePtr();
    const auto music = HarmoFonts::music (12.0f, "Petaluma").getTypefacePtr();

    HarmoFonts::loadEmbeddedTypefaces();

    EXPECT_EQ (look.uiFont (12.0f, 400).getTypefacePtr(), sans);
    EXPECT_EQ (look.uiFont (12.0f, 700).getTypefacePtr(), bold);
    EXPECT_EQ (HarmoFonts::music (12.0f, "Petaluma").getTypefacePtr(), music);
    EXPECT_NE (sans, bold);
}

TEST_F (FontsTest, TypefaceForMapsEmbeddedNamesOnly)
{
    const auto byName = HarmoFonts::typefaceFor (juce::Font ("IBM Plex Sans", "SemiBold", 20.0f));
    ASSERT_NE (byName, nullptr);
    EXPECT_EQ (byName, look.uiFont (20.0f, 600).getTypefacePtr());
    EXPECT_EQ (HarmoFonts::typefaceFor (juce::Font ("IBM Plex Sans", "Light", 20.0f)), nullptr);
    EXPECT_EQ (HarmoFonts::typefaceFor (juce::Font ("DejaVu Sans", "Book", 20.0f)), nullptr);
}

TEST_F (FontsTest, GlyphsPlexLacksStillRender)
{
    const juce::String pencil = juce::String::charToString (0x270E);   // ✎
    const juce::String triangle = juce::String::charToString (0x25BE); // ▾

    for (const auto& font : { look.uiFont (40.0f, 400), look.uiFont (40.0f, 700), look.uiMonoFont (40.0f, 500) })
    {
        SCOPED_TRACE (font.getTypefaceName() + " " + font.getTypefaceStyle());
        auto* face = dynamic_cast<FallbackTypeface*> (font.getTypefacePtr().get());
        ASSERT_NE (face, nullptr);
        EXPECT_FALSE (face->primaryHas (0x270E));
        EXPECT_FALSE (face->primaryHas (0x25BE));
        EXPECT_TRUE (face->primaryHas ('A'));

        // The embedded face alone draws both as the same empty box; with the fallback they are
        // two different shapes with ink. (JUCE caches glyphs by font name, style and height, so
        // the bare face is drawn at another height.)
        const auto bare = juce::Font (face->getPrimary()).withHeight (41.0f);
        EXPECT_TRUE (sameImage (render (bare, pencil), render (bare, triangle)));

        const auto pencilImage = render (font, pencil);
        const auto triangleImage = render (font, triangle);
        EXPECT_GT (inkedPixels (pencilImage), 40);
        EXPECT_GT (inkedPixels (triangleImage), 40);
        EXPECT_FALSE (sameImage (pencilImage, triangleImage));

        // Letters stay the embedded face's own; mixed text advances past the symbol.
        juce::Path ours, theirs;
        EXPECT_TRUE (face->getOutlineForGlyph ('A', ours));
        EXPECT_TRUE (face->getPrimary()->getOutlineForGlyph ('A', theirs));
        EXPECT_EQ (ours.getBounds(), theirs.getBounds());
        EXPECT_FLOAT_EQ (font.getStringWidthFloat ("Ab"), bare.withHeight (40.0f).getStringWidthFloat ("Ab"));
        EXPECT_GT (font.getStringWidthFloat ("A" + pencil + "b"), font.getStringWidthFloat ("Ab") + 10.0f);
    }
}

TEST (FallbackTypeface, UnreadableFileCountsAsCovered)
{
    // Without a face to ask, the primary draws everything, as JUCE would.
    const char garbage[64] = { 1, 2, 3 };
    auto primary = FallbackTypeface::systemFallback (false);
    ASSERT_NE (primary, nullptr);
    FallbackTypeface face (primary, garbage, sizeof (garbage), FallbackTypeface::systemFallback (true));
    EXPECT_TRUE (face.primaryHas (0x270E));
    EXPECT_EQ (face.getName(), primary->getName());
}

TEST (FontsLoadingTest, ALoadStartedOnItsOwnThreadIsWaitedForBeforeAnyFaceIsHandedOut)
{
    // Start-up loads the faces on a thread while it does other work; the look's own call waits.
    // (Run alone, as ctest runs it, nothing has loaded them before.)
    HarmoFonts::startLoading();
    HarmoFonts::startLoading(); // a second start neither loads twice nor loses the first
    HarmoFonts::loadEmbeddedTypefaces();

    // The installed fonts arrive on the message thread, which the wait did not wait for: until
    // then an installed family, drawn through the look, gets the embedded sans, and JUCE, which
    // picks its default faces once from its list, is not asked while its list is empty.
    ASSERT_FALSE (HarmoFonts::installedFontsRead());
    auto& look = HarmoLookAndFeel::instance();
    EXPECT_EQ (look.getTypefaceForFont (juce::Font ("DejaVu Sans", 20.0f, juce::Font::plain)), HarmoFonts::sans ({}, 20.0f, 400).getTypefacePtr());
    EXPECT_GT (inkedPixels (render (juce::Font ("DejaVu Sans", 20.0f, juce::Font::plain), "Ag")), 0);
    for (int waited = 0; ! HarmoFonts::installedFontsRead() && waited < 30000; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    ASSERT_TRUE (HarmoFonts::installedFontsRead());
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains ("DejaVu Sans"));
    EXPECT_EQ (look.getTypefaceForFont (juce::Font ("DejaVu Sans", 20.0f, juce::Font::plain))->getName(), "DejaVu Sans");
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains (juce::Font::getDefaultTypefaceForFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 20.0f, juce::Font::plain))->getName()))
        << "JUCE's default sans is an installed one";

    EXPECT_EQ (HarmoFonts::sansFamilyName(), "IBM Plex Sans");
    EXPECT_EQ (HarmoFonts::monoFamilyName(), "IBM Plex Mono");
    const auto sans = HarmoFonts::sans ({}, 20.0f, 700);
    EXPECT_EQ (sans.getTypefaceStyle(), "Bold");
    const auto* face = dynamic_cast<FallbackTypeface*> (sans.getTypefacePtr().get());
    ASSERT_NE (face, nullptr) << "the embedded face draws missing characters from a system face";
    const auto pencil = render (sans, juce::String::fromUTF8 ("\xe2\x9c\x8e"));
    EXPECT_GT (inkedPixels (pencil), 0);
    EXPECT_FALSE (sameImage (pencil, render (sans, juce::String::fromUTF8 ("\xe2\x96\xbe")))) << "the pencil comes from the system face, not as the embedded face's box";
    EXPECT_EQ (HarmoFonts::music (24.0f, "Petaluma").getTypefaceName(), "Petaluma");

    HarmoFonts::startLoading(); // once loaded, starting again does nothing
    HarmoFonts::loadEmbeddedTypefaces();
    EXPECT_EQ (HarmoFonts::sansFamilyName(), "IBM Plex Sans");
}

namespace
{
/** Measures its text in the interface font as it is laid out, as the top bar measures its
    labels; the width it took is kept. */
struct MeasuredLabel final : juce::Component
{
    explicit MeasuredLabel (const LookContext& lookToUse)
        : look (lookToUse)
    {
    }

    void resized() override
    {
        measuredWidth = look.uiFont (20.0f, 400).getStringWidthFloat (kText);
        ++layouts;
    }

    static constexpr const char* kText = "TONARIUM MIDI AUD PLUG";
    const LookContext& look;
    float measuredWidth = 0.0f;
    int layouts = 0;
};
} // namespace

// A family chosen before its font arrived is measured again when it arrives: every window on the
// desktop is laid out again, down to what lies inside it, whose size did not change.
TEST_F (FontsTest, WhatWasMeasuredBeforeTheFontArrivedIsMeasuredAgainWhenItDoes)
{
    const juce::String family ("Late Narrow Sans X"); // as long as "Nimbus Sans Narrow"
    ASSERT_FALSE (juce::Font::findAllTypefaceNames().contains (family));
    look.values().interfaceFamily = family;

    juce::Component window, holder;
    MeasuredLabel label (look);
    window.addAndMakeVisible (holder);
    holder.addAndMakeVisible (label);
    window.setBounds (100, 100, 400, 100);
    holder.setBounds (0, 0, 400, 100);
    label.setBounds (10, 10, 300, 40);
    window.addToDesktop (0);
    const auto before = label.measuredWidth;
    const auto layoutsBefore = label.layouts;

    const auto folder = TestPaths::freshFolder ("fonts");
    FontFixtures::copyRenamed (juce::File ("/usr/share/fonts/opentype/urw-base35/NimbusSansNarrow-Regular.otf"), "Nimbus Sans Narrow", family, folder.getChildFile ("LateNarrow.otf"));
    HarmoFonts::addFontFolder (folder);
    ASSERT_TRUE (juce::Font::findAllTypefaceNames().contains (family));

    const auto arrived = look.uiFont (20.0f, 400).getStringWidthFloat (MeasuredLabel::kText);
    ASSERT_GT (std::abs (arrived - before), 10.0f) << "the narrow face measures as the stand-in did: nothing to see";
    EXPECT_GT (label.layouts, layoutsBefore);
    EXPECT_FLOAT_EQ (label.measuredWidth, arrived) << "still measured in the face that stood in";
    window.removeFromDesktop();
}
