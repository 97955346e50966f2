/*
 * Shows a floating panel of two-column tiles, grouped by category, from which the user picks a
 * widget type to add. The constructor turns the registry into a list of sections, and the content
 * component makes one tile per entry from it. A click travels from the tile through the content's
 * callback to the palette's own, with the type id as argument. Layout happens in `resized`, which
 * pairs tiles with entries purely by order, so building and layout must walk the same sections in
 * the same sequence. It also computes the header rectangles that the content later paints.
 */
#include "canvas/WidgetPalette.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"

namespace
{
// The band is the 44 pixel title area plus the one pixel separator drawn at y = 44, so the
// scrolling area starts directly below the line.
constexpr int kHeaderBand = 45, kBottomMargin = 8;
constexpr int kMinContentWidth = 130, kScrollRoom = 10;
constexpr int kSideMargin = 12, kTopMargin = 8;
constexpr int kTitleHeight = 16, kTitleGap = 4;
constexpr int kTileHeight = 46, kTileGap = 7, kSectionGap = 6;
constexpr int kConsumable = 100000; // the running rectangle's height: far more than any content

juce::String titleOf (WidgetCategory category)
{
    switch (category)
    {
        case WidgetCategory::notesAndTheory:
            return "Notes & theory";
        case WidgetCategory::rhythmAndTiming:
            return "Rhythm & timing";
        case WidgetCategory::audioAndMetering:
            return "Audio & metering";
    }
    // Reached only for a value outside the three cases; it gives an empty title.
    return {};
}

/** One section per category that has types, in category order; tiles by palette order, ties in
    catalogue order. */
std::vector<WidgetPalette::Section> paletteSections (const WidgetTypeRegistry& types)
{
    std::vector<WidgetPalette::Section> sections;
    for (const auto category : { WidgetCategory::notesAndTheory, WidgetCategory::rhythmAndTiming, WidgetCategory::audioAndMetering })
    {
        // Holds pointers into the container `types.all()` gives, so that container must stay alive
        // and unchanged until the entries have been filled below.
        std::vector<const WidgetType*> members;
        for (const auto& type : types.all())
            if (type.category == category)
                members.push_back (&type);

        if (members.empty())
            continue;

        std::stable_sort (members.begin(), members.end(), [] (const WidgetType* a, const WidgetType* b)
                          { return a->paletteOrder < b->paletteOrder; });

        auto& section = sections.emplace_back (WidgetPalette::Section { titleOf (category), {} });
        for (const auto* type : members)
            section.entries.push_back ({ type->caption, type->id });
    }
    return sections;
}

/** Each channel c becomes 255 - f (255 - c): a step towards white; alpha stays. */
juce::Colour brighten (juce::uint32 argb, double f)
{
    // The product is truncated before the subtraction, so rounding goes towards white. For c = 32
    // and f = 1/1.05, 223 * f is 212.38, cut to 212, giving 43; with f = 1/1.1 the result is 53. A
    // channel at 255 stays there.
    auto channel = [f] (int c)
    { return (juce::uint8) (255 - (int) (f * (255 - c))); };
    const juce::Colour c (argb);
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

/** Outlines and the separator are a faint tint of the mode's contrast colour: white lines vanish
    on the light theme's pale panels. */
juce::Colour tint (const Theme& theme, juce::uint8 alpha)
{
    const bool light = theme.mode == Theme::Mode::light;
    return (light ? juce::Colours::black : juce::Colours::white).withAlpha (alpha);
}

/** The captions' fixed grey reads on the dark theme only; the light theme uses its own text. */
juce::Colour captionColour (const Theme& theme)
{
    return theme.mode == Theme::Mode::light ? juce::Colour (theme.textSecondary) : juce::Colour (0xFFC9C9D0u);
}
} // namespace

//==============================================================================
WidgetPalette::Tile::Tile (const juce::String& caption)
    : juce::Button (caption)
{
    setButtonText (caption);
}

WidgetPalette::Tile::~Tile() = default;

void WidgetPalette::Tile::paintButton (juce::Graphics& g, bool over, bool down)
{
    const auto& theme = LookContext::of (*this).theme();
    const float w = (float) getWidth(), h = (float) getHeight();
    // Pressed wins over hovered, since a pressed tile is normally under the pointer too. The
    // smaller factor gives the brighter fill.
    const double f = down ? 1.0 / 1.1 : over ? 1.0 / 1.05
                                             : 1.0;
    g.setColour (f < 1.0 ? brighten (theme.bgElevated, f) : juce::Colour (theme.bgElevated));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 7.0f);

    g.setColour (tint (theme, over ? 0x24 : 0x17));
    // The half pixel inset centres the one pixel stroke inside the bounds, so its outer half isn't
    // clipped; the clamps keep a tiny tile from producing a negative size.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 7.0f, 1.0f);

    g.setColour (captionColour (theme));
    g.setFont (LookContext::of (*this).uiFont (11.5f, 500));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
WidgetPalette::Content::~Content() = default;

// Needs `sections` set beforehand; with null it just leaves the content without tiles. Clearing
// first lets a repeated call replace the tiles instead of doubling them. New tiles have no bounds
// until the palette's next `resized`.
void WidgetPalette::Content::build()
{
    tiles.clear();
    if (sections == nullptr)
        return;
    for (const auto& section : *sections)
        for (const auto& entry : section.entries)
        {
            auto tile = std::make_unique<Tile> (entry.title);
            tile->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            // The id is captured by value, so the click doesn't depend on the section entry, while
            // `onPick` is looked up at click time.
            tile->onClick = [this, id = entry.typeId]
            {
                if (onPick)
                    onPick (id);
            };
            // Adding a child does not transfer ownership; the `tiles` vector keeps the tile alive.
            addAndMakeVisible (*tile);
            tiles.push_back (std::move (tile));
        }
}

void WidgetPalette::Content::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    g.setColour (juce::Colour (theme.accent));
    g.setFont (LookContext::of (*this).uiMonoFont (10.0f, 500).withExtraKerningFactor (0.14f));
    for (const auto& [area, text] : headers)
        g.drawText (text, area, juce::Justification::centredLeft, false);
}

//==============================================================================
WidgetPalette::WidgetPalette (const WidgetTypeRegistry& types)
    : sections (paletteSections (types))
    , content (std::make_unique<Content>())
{
    // The content keeps only a pointer to the palette's own list, and it must be set before
    // `build` reads it.
    content->sections = &sections;
    // Reads the palette's `onPick` when a tile is clicked, so the owner can assign it after
    // construction.
    content->onPick = [this] (const juce::String& typeId)
    {
        if (onPick)
            onPick (typeId);
    };
    content->build();

    // False leaves ownership with the `content` pointer; the viewport must not delete it as well.
    viewport.setViewedComponent (content.get(), false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (8);
    addAndMakeVisible (viewport);
}

WidgetPalette::~WidgetPalette()
{
    // Detaches the content while both objects still exist, so teardown does not depend on the
    // order of the members.
    viewport.setViewedComponent (nullptr, false);
}

// Matches the caption exactly, including case, and returns the first hit in section order, or
// null. The content owns the tile, and a rebuild destroys it.
WidgetPalette::Tile* WidgetPalette::findTile (const juce::String& caption) const
{
    for (const auto& tile : content->tiles)
        if (tile->getButtonText() == caption)
            return tile.get();
    return nullptr;
}

void WidgetPalette::resized()
{
    const int w = getWidth(), h = getHeight();
    closeBounds = { w - 30, 12, 20, 20 };

    // The header takes its height first, then the bottom margin, and the viewport gets the rest. A
    // height of 300 gives 45, 8 and 247; a height of 40 gives 40, 0 and 0.
    const int header = juce::jmin (h, kHeaderBand);
    const int margin = juce::jmin (h - header, kBottomMargin);
    viewport.setBounds (2, header, juce::jmax (w - 4, 0), juce::jmax (h - header - margin, 0));

    // Keeps room beside the tiles for the 8 pixel scroll bar. A palette 204 wide has a viewport of
    // 200, content of 190 and an inner width of 166, so tiles are (166 - 7) / 2 = 79 wide, at x =
    // 12 and x = 98. Below a viewport width of 130 the content stays at 120 and is cut off, as
    // there is no horizontal bar.
    const int contentWidth = juce::jmax (viewport.getWidth(), kMinContentWidth) - kScrollRoom;
    const int innerWidth = juce::jmax (contentWidth, 24) - 24;

    content->headers.clear();
    const int x = kSideMargin;
    int y = kTopMargin;
    int left = kConsumable;
    auto advance = [&] (int step)
    {
        const int taken = juce::jmin (left, step);
        y += taken;
        left -= taken;
    };

    const int tileWidth = (innerWidth - kTileGap) / 2;
    size_t tileIndex = 0;
    for (const auto& section : sections)
    {
        content->headers.push_back ({ { x + 2, y, juce::jmax (innerWidth - 2, 0), kTitleHeight }, section.title });
        advance (kTitleHeight);
        advance (kTitleGap);

        // Each pass places one row of up to two tiles; an odd last entry sits alone in the left
        // column. In the first section the header is at y = 8 and the rows start at 28 and 81.
        for (size_t i = 0; i < section.entries.size(); i += 2)
        {
            // `tileIndex` runs on across sections because the tiles form one flat list; the check
            // stops placement if there are fewer tiles than entries.
            for (size_t j = i; j < juce::jmin (i + 2, section.entries.size()); ++j)
                if (tileIndex < content->tiles.size())
                    content->tiles[tileIndex++]->setBounds (j == i ? x : x + tileWidth + kTileGap, y, tileWidth, kTileHeight);
            advance (kTileHeight);
            advance (kTileGap);
        }
        advance (kSectionGap);
    }

    // This height is what the viewport scrolls over. An unchanged size triggers no redraw by
    // itself, hence the explicit repaint for the rebuilt headers.
    content->setSize (contentWidth, y + 6);
    content->repaint();
}

void WidgetPalette::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (theme.panelFloat));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 11.0f);
    g.setColour (juce::Colour (theme.panelFloatBorder));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 11.0f, 1.0f);

    g.setColour (juce::Colour (theme.textPrimary));
    g.setFont (LookContext::of (*this).uiFont (13.0f, 600));
    g.drawText ("Add widget", juce::Rectangle<int> (14, 0, juce::jmax (getWidth() - 28, 0), juce::jmax (0, juce::jmin (getHeight(), 44))), juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (theme.textDim));
    g.setFont (LookContext::of (*this).uiFont (13.0f, 400));
    g.drawText ("X", closeBounds, juce::Justification::centred, false);

    // Skips the separator when the one pixel inset on both sides would leave it no width.
    if (w - 1.0f > 1.0f)
    {
        g.setColour (tint (theme, 0x12));
        g.fillRect (juce::Rectangle<float> (1.0f, 44.0f, w - 2.0f, 1.0f));
    }
}

// Only the release position counts, and the palette doesn't hide itself: closing is up to the
// owner's callback.
void WidgetPalette::mouseUp (const juce::MouseEvent& e)
{
    if (closeBounds.contains (e.getPosition()) && onClose)
        onClose();
}
