// The keyboard in its drawn and neon looks (columns), each idle, with a chord under a glow, with
// a hovered key, with sustained keys, bent in ghost and in shift mode, and with on-key labels.

#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/HarmoTheme.h"
#include "look/WidgetPaint.h"
#include "widgets/keyboard/HarmoKeyboardComponent.h"

namespace
{
constexpr int kMargin = 16, kCaptionH = 18, kKeysW = 300, kKeysH = 70, kGap = 14;
constexpr int kLooks = 6; // every built-in drawn style and the neon one
constexpr int kLowest = 48, kHighest = 72;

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

class KeyboardLooksPage final : public juce::Component
{
public:
    KeyboardLooksPage()
    {
        for (int look = 0; look < kLooks; ++look)
            for (const auto& row : kRows)
                cells.push_back (std::make_unique<Cell> (KeyboardStyles::all()[(size_t) look], row.scene));
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (HarmoTheme::bgBase));
        g.setFont (HarmoFonts::ui (12.0f, 500));
        size_t i = 0;
        for (int look = 0; look < kLooks; ++look)
        {
            const int x = kMargin + look * (kKeysW + kGap);
            for (const auto& row : kRows)
            {
                const int y = kMargin + (int) (i % std::size (kRows)) * (kCaptionH + kKeysH + kGap);
                g.setColour (juce::Colour (HarmoTheme::textSecondary));
                g.drawText (KeyboardStyles::all()[(size_t) look].name + ", " + row.caption, x, y, kKeysW, kCaptionH - 4, juce::Justification::centredLeft);
                auto& cell = *cells[i++];
                paintKeyboard (g, cell, { x, y + kCaptionH, kKeysW, kKeysH }, row.scene != Scene::hover);
            }
        }
    }

private:
    struct Cell
    {
        Cell (const KeyboardStyle& look, Scene scene)
            : keys (state, juce::KeyboardComponentBase::horizontalKeyboard)
        {
            keys.externallyDriven = true;
            keys.tick.stopTimer();
            keys.setStyle (look);
            keys.setAvailableRange (kLowest, kHighest);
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
    };

    // Painted as its widget frame would: inside a paint scope with the widget's glow.
    static void paintKeyboard (juce::Graphics& g, Cell& cell, juce::Rectangle<int> bounds, bool glow)
    {
        auto& keys = cell.keys;
        keys.setBounds (bounds);
        int whites = 0;
        for (int n = kLowest; n <= kHighest; ++n)
            whites += HarmoKeyboardComponent::isBlackKey (n) ? 0 : 1;
        keys.setKeyWidth ((float) bounds.getWidth() / (float) whites);

        WidgetPaint::Scope scope (glow, 1.0f, HarmoTheme::accentPaint());
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (bounds.getPosition());
        g.reduceClipRegion (keys.getLocalBounds());
        keys.paintEntireComponent (g, true);
    }

    std::vector<std::unique_ptr<Cell>> cells;
};
} // namespace

GalleryPage keyboardLooksPage()
{
    const int rows = (int) std::size (kRows);
    return { "keyboard-looks", 2 * kMargin + kLooks * kKeysW + (kLooks - 1) * kGap, 2 * kMargin + rows * (kCaptionH + kKeysH) + (rows - 1) * kGap, []
             { return std::make_unique<KeyboardLooksPage>(); } };
}
