// The keyboard in its looks (columns), each idle, with a chord under a glow, with a hovered key,
// with sustained keys, bent in ghost and in shift mode, and with on-key labels. One page shows
// every look small; another shows the grand at a size where its detail shows.

#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "widgets/keyboard/HarmoKeyboardComponent.h"

namespace
{
constexpr int kCaptionH = 18, kLookGap = 14;

/** One column of a page: a look (an index into KeyboardStyles::all()) over a range of notes. */
struct Column
{
    int look = 0;
    int lowest = 48, highest = 72;
};

/** Which looks a page shows and how large. */
struct Layout
{
    std::vector<Column> looks;
    int keysW = 300, keysH = 70;

    int pageWidth() const { return 2 * kMargin + (int) looks.size() * keysW + ((int) looks.size() - 1) * kLookGap; }
    int pageHeight() const;
};

enum class Scene
{
    idle,
    chordGlow,
    hover,
    sustained,
    ghostBend,
    shiftBend,
    labels
};

struct Row
{
    Scene scene;
    const char* caption;
};

const Row kRows[] = {
    { Scene::idle, "idle" },
    { Scene::chordGlow, "C7 chord, glow" },
    { Scene::hover, "hover on F#, glow off" },
    { Scene::sustained, "sustained E and B flat" },
    { Scene::ghostBend, "ghost bend +0.4" },
    { Scene::shiftBend, "shift bend +1.3" },
    { Scene::labels, "on-key labels" },
};

int Layout::pageHeight() const
{
    const int rows = (int) std::size (kRows);
    return 2 * kMargin + rows * (kCaptionH + keysH) + (rows - 1) * kLookGap;
}

class KeyboardLooksPage final : public juce::Component
{
public:
    explicit KeyboardLooksPage (Layout pageLayout)
        : layout (std::move (pageLayout))
    {
        for (const auto& column : layout.looks)
            for (const auto& row : kRows)
                cells.push_back (std::make_unique<Cell> (column, row.scene));
        // Held as hidden children: the page paints them itself, and they take its look.
        for (auto& cell : cells)
            addChildComponent (cell->keys);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
        size_t i = 0;
        for (size_t column = 0; column < layout.looks.size(); ++column)
        {
            const int x = kMargin + (int) column * (layout.keysW + kLookGap);
            for (const auto& row : kRows)
            {
                const int y = kMargin + (int) (i % std::size (kRows)) * (kCaptionH + layout.keysH + kLookGap);
                g.setColour (juce::Colour (theme.textSecondary));
                g.drawText (KeyboardStyles::all()[(size_t) layout.looks[column].look].name + ", " + row.caption, x, y, layout.keysW, kCaptionH - 4, juce::Justification::centredLeft);
                auto& cell = *cells[i++];
                paintKeyboard (g, cell, { x, y + kCaptionH, layout.keysW, layout.keysH }, row.scene != Scene::hover);
            }
        }
    }

private:
    struct Cell
    {
        Cell (const Column& column, Scene scene)
            : keys (state, juce::KeyboardComponentBase::horizontalKeyboard)
            , lowest (column.lowest)
            , highest (column.highest)
        {
            const auto& look = KeyboardStyles::all()[(size_t) column.look];
            keys.externallyDriven = true;
            keys.tick.stopTimer();
            keys.setStyle (look);
            keys.setAvailableRange (lowest, highest);
            keys.setScrollButtonsVisible (false);
            keys.setOctaveForMiddleC (4);

            const auto play = [this] (std::initializer_list<int> notes)
            {
                for (const auto n : notes)
                    state.noteOn (1, n, 1.0f);
            };
            switch (scene)
            {
                case Scene::idle:
                    break;
                case Scene::chordGlow:
                    play ({ 48, 52, 55, 58 });
                    break;
                case Scene::hover:
                    play ({ 60, 64 });
                    keys.hoverNote = 54;
                    break;
                case Scene::sustained:
                    // E and B flat still sound but are no longer held.
                    play ({ 48, 52, 55, 58 });
                    keys.sustainFade = true;
                    keys.heldKeys = { 48, 55 };
                    break;
                case Scene::ghostBend:
                    play ({ 52, 60 });
                    keys.bendMode = 0;
                    keys.bendSemitones = 0.4f;
                    break;
                case Scene::shiftBend:
                    play ({ 52, 60 });
                    keys.bendMode = 1;
                    keys.bendSemitones = 1.3f;
                    break;
                case Scene::labels:
                    play ({ 50, 54, 57, 60 });
                    keys.keyLabels = { { 50, "D" }, { 54, "F#" }, { 57, "A" }, { 60, "C" } };
                    keys.widestLabel = "F#";
                    break;
            }
        }

        juce::MidiKeyboardState state;
        HarmoKeyboardComponent keys;
        int lowest, highest;
    };

    // Painted as its widget frame would: inside a paint scope with the widget's glow.
    void paintKeyboard (juce::Graphics& g, Cell& cell, juce::Rectangle<int> bounds, bool glow) const
    {
        auto& keys = cell.keys;
        keys.setBounds (bounds);
        int whites = 0;
        for (int n = cell.lowest; n <= cell.highest; ++n)
            whites += HarmoKeyboardComponent::isBlackKey (n) ? 0 : 1;
        keys.setKeyWidth ((float) bounds.getWidth() / (float) whites);

        WidgetPaint::Scope scope (glow, 1.0f, LookContext::of (*this).theme().accentPaint);
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (bounds.getPosition());
        g.reduceClipRegion (keys.getLocalBounds());
        keys.paintEntireComponent (g, true);
    }

    Layout layout;
    std::vector<std::unique_ptr<Cell>> cells;
};

GalleryPage pageOf (const char* name, const Layout& layout)
{
    return { name, layout.pageWidth(), layout.pageHeight(), [layout]
             { return std::make_unique<KeyboardLooksPage> (layout); } };
}
} // namespace

GalleryPage keyboardLooksPage()
{
    return pageOf ("keyboard-looks", { { { 0 }, { 1 }, { 2 }, { 3 }, { 4 }, { 5 }, { 6 } } });
}

GalleryPage keyboardGrandPage()
{
    // Three octaves and the whole 88 keys, at sizes the widget shows them.
    return pageOf ("keyboard-grand", { { { 6, 48, 84 }, { 6, 21, 108 } }, 720, 140 });
}
