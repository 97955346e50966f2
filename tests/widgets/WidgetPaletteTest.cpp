/*
 * Drives a real palette over the built-in catalogue and checks its contents, pixel layout,
 * scrolling, clicks, close mark and painting. The fixture sizes it to 210 by 675 and records what
 * comes out of its two callbacks in picks and closes. Tiles lie in one flat list in section order,
 * which tilesOf cuts back into sections. Clicks on tiles arrive through the message loop, whereas
 * releases on the palette and painting are called directly.
 */
#include "harmony/HarmonyTestSupport.h"

#include "canvas/WidgetPalette.h"
#include "support/LookContextParent.h"
#include "widgets/BuiltInWidgetTypes.h"

#include <set>

namespace
{
class WidgetPaletteTest : public ::testing::Test
{
protected:
    // Runs anew for each test, so picks and closes start empty and a resize in one test does not
    // reach the next.
    WidgetPaletteTest()
    {
        palette.onPick = [this] (const juce::String& id)
        { picks.push_back (id); };
        palette.onClose = [this]
        { ++closes; };
        palette.setSize (210, 675);
    }

    /** The tiles of one section, in order. */
    std::vector<WidgetPalette::Tile*> tilesOf (size_t section)
    {
        // Skips the tiles of all earlier sections. With 9, 2 and 8 entries, the third section
        // starts at tile 11.
        size_t first = 0;
        for (size_t s = 0; s < section; ++s)
            first += palette.getSections()[s].entries.size();
        std::vector<WidgetPalette::Tile*> out;
        for (size_t i = 0; i < palette.getSections()[section].entries.size(); ++i)
            out.push_back (palette.getContent().tiles[first + i].get());
        return out;
    }

    // Calls mouseUp with no press before it, so only the palette's handling of the release is
    // tested.
    void releaseAt (juce::Point<float> p) { palette.mouseUp (mouseAt (palette, p, juce::ModifierKeys::leftButtonModifier, p)); }

    WidgetPalette palette { builtInWidgetTypes() };
    std::vector<juce::String> picks;
    int closes = 0;
};
} // namespace

// Nineteen entries, nineteen different ids and each one known to the catalogue together mean that
// no type is missing or listed twice.
TEST_F (WidgetPaletteTest, CoversEveryCatalogueTypeOnce)
{
    std::set<juce::String> ids;
    size_t count = 0;
    for (const auto& section : palette.getSections())
        for (const auto& entry : section.entries)
        {
            ++count;
            ids.insert (entry.typeId);
            EXPECT_NE (builtInWidgetTypes().find (entry.typeId), nullptr) << entry.typeId;
        }
    EXPECT_EQ (count, 19u);
    EXPECT_EQ (ids.size(), builtInWidgetTypes().all().size());
    EXPECT_EQ (palette.getContent().tiles.size(), 19u);

    // findTile goes by the caption on the tile, which for these four is shorter than the catalogue
    // title.
    const std::pair<const char*, const char*> shortened[] = { { "Circle", "circleOfFifths" }, { "Chromatic", "chromaticStrip" }, { "Scope", "oscilloscope" }, { "VU", "vuMeter" } };
    for (const auto& [caption, id] : shortened)
    {
        auto* tile = palette.findTile (caption);
        ASSERT_NE (tile, nullptr) << caption;
        EXPECT_NE (builtInWidgetTypes().titleOf (id), caption) << "the palette's own, shorter caption";
    }
}

TEST_F (WidgetPaletteTest, TilesAtWidth210)
{
    // The viewport leaves 2 at each side, 45 for the title and 8 below: 210 - 4 = 206 and 675 - 53
    // = 622. The content is also 622 high, so at this size it just fits.
    EXPECT_EQ (palette.getViewport().getBounds(), juce::Rectangle<int> (2, 45, 206, 622));
    EXPECT_EQ (palette.getContent().getWidth(), 196);
    EXPECT_EQ (palette.getContent().getHeight(), 622);

    const auto notes = tilesOf (0);
    // Two columns: 12 + 82 + 7 puts the second at 101. Rows are 46 high with a gap of 7, so they
    // repeat every 53.
    EXPECT_EQ (notes[0]->getBounds(), juce::Rectangle<int> (12, 28, 82, 46));
    EXPECT_EQ (notes[1]->getBounds(), juce::Rectangle<int> (101, 28, 82, 46));
    EXPECT_EQ (notes[2]->getBounds(), juce::Rectangle<int> (12, 81, 82, 46));
    EXPECT_EQ (notes[8]->getBounds(), juce::Rectangle<int> (12, 28 + 4 * 53, 82, 46)) << "Pad Grid alone on the left of the fifth row";
    EXPECT_EQ (notes[8]->getButtonText(), "Pad Grid");

    const auto& headers = palette.getContent().headers;
    ASSERT_EQ (headers.size(), 3u);
    EXPECT_EQ (headers[0].first, juce::Rectangle<int> (14, 8, 170, 16));
    // Five rows from 28 end at 28 + 5 * 53 = 293, and a section gap of 6 gives 299.
    EXPECT_EQ (headers[1].first, juce::Rectangle<int> (14, 299, 170, 16));
    EXPECT_EQ (headers[1].second, "Rhythm & timing");
    // From one header to the next: 20 down to its tiles, one row of 53 and the section gap of 6,
    // which makes 378.
    EXPECT_EQ (headers[2].first.getY(), 299 + 26 + 53);

    const auto rhythm = tilesOf (1);
    EXPECT_EQ (rhythm[0]->getY(), rhythm[1]->getY()) << "two tiles in one row";
    EXPECT_EQ (rhythm[1]->getX(), 101);

    const auto audio = tilesOf (2);
    ASSERT_EQ (audio.size(), 8u);
    for (size_t i = 0; i < audio.size(); ++i)
    {
        EXPECT_EQ (audio[i]->getX(), i % 2 == 0 ? 12 : 101);
        // Integer division puts tiles 0 and 1 in row 0, 2 and 3 in row 1. The last pair starts at
        // 398 + 3 * 53 = 557 and ends at 603.
        EXPECT_EQ (audio[i]->getY(), headers[2].first.getY() + 20 + (int) (i / 2) * 53);
    }
    EXPECT_EQ (audio.back()->getBottom() + 7 + 6 + 6, 622) << "row gap, section gap and the closing margin";
}

// Content stops shrinking at 120, where a tile is (120 - 32) / 2 = 44 wide. It is then wider than
// the viewport's 96, and the overhang is cut off rather than scrolled to.
TEST_F (WidgetPaletteTest, NarrowPaletteKeepsAMinimumContentWidth)
{
    palette.setSize (100, 675);
    EXPECT_EQ (palette.getViewport().getWidth(), 96);
    EXPECT_EQ (palette.getContent().getWidth(), 120);
    EXPECT_EQ (palette.getContent().tiles[0]->getWidth(), 44);
    EXPECT_FALSE (palette.getViewport().isHorizontalScrollBarShown());

    // With no room at all the sizes stop at zero instead of going negative. The content keeps its
    // height, which follows from the entries and not from the window.
    palette.setSize (0, 0);
    EXPECT_EQ (palette.getViewport().getBounds(), juce::Rectangle<int> (2, 0, 0, 0));
    EXPECT_EQ (palette.getContent().getHeight(), 622);
}

TEST_F (WidgetPaletteTest, ShortPaletteScrollsUnderAFixedTitle)
{
    palette.setSize (210, 400);
    auto& viewport = palette.getViewport();
    EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (2, 45, 206, 347));
    EXPECT_TRUE (viewport.isVerticalScrollBarShown());
    EXPECT_EQ (viewport.getScrollBarThickness(), 8);
    // 200 is within reach, as 622 - 347 leaves 275 to scroll. The one-pixel resize then lays the
    // palette out again and must not jump back to the top.
    viewport.setViewPosition (0, 200);
    palette.setSize (210, 401);
    EXPECT_EQ (viewport.getViewPositionY(), 200) << "a resize keeps the scroll position";
    EXPECT_EQ (palette.getCloseBounds(), juce::Rectangle<int> (180, 12, 20, 20));
}

TEST_F (WidgetPaletteTest, FindingScopeAndClickingPicksTheOscilloscope)
{
    auto* scope = palette.findTile ("Scope");
    ASSERT_NE (scope, nullptr);
    EXPECT_FALSE (scope->getTriggeredOnMouseDown()) << "a press alone picks nothing";
    // triggerClick only posts a message, so nothing is picked until the dispatch loop below has
    // run. Two clicks must give two picks, each carrying the type id and not the caption.
    scope->triggerClick();
    scope->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (picks, (std::vector<juce::String> { "oscilloscope", "oscilloscope" }));
    EXPECT_EQ (palette.findTile ("Oscilloscope"), nullptr);

    // With the callback cleared, a click must pass quietly; calling an empty function would throw.
    palette.onPick = nullptr;
    palette.findTile ("VU")->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (picks.size(), 2u) << "no callback, no pick";
}

TEST_F (WidgetPaletteTest, CloseMarkTakesReleasesInsideItsSquareOnly)
{
    struct Case
    {
        juce::Point<float> at;
        bool closes;
    };
    // The square at 180, 12 with side 20 includes its left and top edges but not its right and
    // bottom ones: x = 180 and 199 close, 179 and 200 do not. The last point lies in the title
    // strip, far from the mark.
    const Case cases[] = {
        { { 190.0f, 22.0f }, true },
        { { 180.0f, 12.0f }, true },
        { { 199.0f, 31.0f }, true },
        { { 200.0f, 22.0f }, false },
        { { 190.0f, 32.0f }, false },
        { { 179.0f, 22.0f }, false },
        { { 20.0f, 20.0f }, false },
    };
    for (const auto& c : cases)
    {
        // The counter runs on through all cases, so each looks only at its own difference.
        const int before = closes;
        releaseAt (c.at);
        EXPECT_EQ (closes - before, c.closes ? 1 : 0) << c.at.toString();
    }
}

TEST_F (WidgetPaletteTest, TilesBrightenWhenHoveredAndPressed)
{
    auto* tile = palette.getContent().tiles[0].get();
    // Paints the tile with the given states instead of moving a mouse, then reads one pixel near
    // the left edge, where the fill shows without the caption.
    auto centreOf = [tile] (bool over, bool down)
    {
        juce::Image image (juce::Image::ARGB, tile->getWidth(), tile->getHeight(), true);
        juce::Graphics g (image);
        tile->paintButton (g, over, down);
        return image.getPixelAt (4, tile->getHeight() / 2);
    };
    const auto plain = centreOf (false, false);
    const auto over = centreOf (true, false);
    const auto down = centreOf (true, true);
    EXPECT_EQ (plain, juce::Colour (LookContext::of (*tile).theme().bgElevated));
    EXPECT_GT (over.getBrightness(), plain.getBrightness());
    EXPECT_GT (down.getBrightness(), over.getBrightness());

    // 255 - (255 - c) / 1.1, truncated, per channel.
    const juce::Colour base (LookContext::of (*tile).theme().bgElevated);
    // A channel of 55 gives 200 / 1.1 = 181 and so 74 when pressed, and 200 / 1.05 = 190 and so 65
    // when only hovered.
    EXPECT_EQ (down.getRed(), (juce::uint8) (255 - (int) ((255 - base.getRed()) / 1.1)));
    EXPECT_EQ (over.getGreen(), (juce::uint8) (255 - (int) ((255 - base.getGreen()) / 1.05)));
}

TEST_F (WidgetPaletteTest, CaptionsStayReadableInBothThemes)
{
    LookContextParent window (palette);
    for (auto mode : { Theme::Mode::dark, Theme::Mode::light })
    {
        // The palette is not rebuilt between themes, so the tile must look up its colours when it
        // paints.
        window.context.setTheme (Theme::make (mode, {}));
        auto* tile = palette.getContent().tiles[0].get();
        juce::Image image (juce::Image::ARGB, tile->getWidth(), tile->getHeight(), true);
        {
            // The inner block ends the Graphics object, so drawing is finished before pixels are
            // read.
            juce::Graphics g (image);
            tile->paintButton (g, false, false);
        }
        // The caption's darkest or brightest pixel must stand well apart from the tile.
        const float tileLevel = juce::Colour (window.context.theme().bgElevated).getPerceivedBrightness();
        // The largest distance either way counts, so one test serves light text on a dark tile and
        // dark text on a light one. The outer 8 columns are left out to keep the tile's edges from
        // passing as text.
        float furthest = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 8; x < image.getWidth() - 8; ++x)
                furthest = juce::jmax (furthest, std::abs (image.getPixelAt (x, y).getPerceivedBrightness() - tileLevel));
        EXPECT_GT (furthest, 0.3f) << (mode == Theme::Mode::light ? "light" : "dark");
    }
    // The palette belongs to the fixture and outlives this window, so it is detached while both
    // still exist.
    window.removeChildComponent (&palette);
}
