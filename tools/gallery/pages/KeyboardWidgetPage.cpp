// The keyboard widget in five set-ups while a chord sounds: labels above the keys with the
// sustain pill and the wheel strips, degrees on the keys, a neon keyboard, a grand with the wheel
// bent, and a small one with only the pill.

#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "music/MusicState.h"
#include "widgets/keyboard/KeyboardWidget.h"

#include <array>

namespace
{
// Shows five keyboard widgets with different settings under one sounding chord. The page's
// constructor does the whole set-up: it configures and places the widgets, hands them the same
// music state, then presses the chord on the one MidiKeyboardState they share and ticks them.
// After that the page changes nothing, and paint only draws the captions and the widgets by hand.
// The gallery entry at the end gives name and size at once and builds the page when its lambda is
// called.
constexpr int kSetupGap = 20, kWidth = 960;

struct Setup
{
    const char* caption;
    // Name and value pairs that go onto an XML element, the form in which readSettings takes a
    // widget's settings.
    std::vector<std::pair<const char*, const char*>> attributes;
    int height;
    int bend;
};

class KeyboardWidgetsPage final : public juce::Component
{
public:
    KeyboardWidgetsPage()
    {
        const Setup setups[] {
            { "61 keys, names above, sustain on, wheel strips", { { "kbLow", "36" }, { "kbHigh", "96" }, { "kbShowSustain", "1" }, { "kbWheelStrips", "1" } }, 150, 2048 },
            { "25 keys, Roman degrees on the keys", { { "kbLow", "48" }, { "kbHigh", "72" }, { "kbShowSustain", "0" }, { "kbLabelPlacement", "1" }, { "kbNoteLabelMode", "1" }, { "kbKeyEdge", "0.6" } }, 120, 0 },
            { "Neon, 49 keys, numbered degrees above", { { "kbLow", "36" }, { "kbHigh", "84" }, { "kbStyle", "Neon" }, { "kbShowSustain", "0" }, { "kbNoteLabelMode", "2" } }, 130, 0 },
            { "Grand, 88 keys, bend glide up a semitone", { { "kbStyle", "Grand" }, { "kbShowSustain", "0" }, { "kbShowNoteNames", "0" }, { "kbBendGlide", "1" }, { "kbWheelStrips", "1" } }, 150, 4096 },
            { "Graphite, 37 keys, the pill only", { { "kbLow", "48" }, { "kbHigh", "84" }, { "kbStyle", "Graphite" }, { "kbShowSustain", "1" }, { "kbShowNoteNames", "0" } }, 110, 0 },
        };

        // The chord spans 48 to 71, so it fits even the narrowest range below, 48 to 72.
        const auto state = makeMusicState ({ 48, 55, 60, 64, 71 }, { 48, 55, 60, 64, 71 }, 0, {});
        int y = kMargin;
        for (size_t i = 0; i < widgets.size(); ++i)
        {
            auto& w = widgets[i];
            w = std::make_unique<KeyboardWidget> (
                keys, []
                { return true; },
                [] (bool) {});
            // A fresh element for each widget, so no attribute of one set-up carries over to the
            // next.
            juce::XmlElement element ("Widget");
            for (const auto& [name, value] : setups[i].attributes)
                element.setAttribute (name, value);
            w->readSettings (element);
            // The caption strip takes kLabelH above the widget. The second widget thus starts 150
            // + kSetupGap + kLabelH below the first one's top.
            w->setBounds (kMargin, y + kLabelH, kWidth - 2 * kMargin, setups[i].height);
            w->setMusicState (state);
            // Only the two set-ups with wheel strips bend, by 2048 and 4096; the others pass 0.
            w->setWheels (setups[i].bend, 80);
            captions[i] = { setups[i].caption, y };
            y += kLabelH + setups[i].height + kSetupGap;
        }
        // The notes go down before the ticks below, so that each audioTick runs with the chord
        // already held.
        for (const int note : state.notes)
            keys.noteOn (1, note, 0.9f);
        for (auto& w : widgets)
            w->audioTick();
        // Held as hidden children: the page paints them itself, and they take its look.
        for (auto& w : widgets)
            addChildComponent (*w);
    }

    // Static because the gallery entry needs the height before a page exists. It repeats the
    // set-up heights by hand and equals the constructor's final y, so a changed height or a sixth
    // set-up must be entered here too. The last kSetupGap serves as the bottom margin.
    static int height() { return kMargin + 5 * (kLabelH + kSetupGap) + 150 + 120 + 130 + 150 + 110; }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        for (size_t i = 0; i < widgets.size(); ++i)
        {
            g.setColour (juce::Colour (theme.textSecondary));
            g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
            g.drawText (captions[i].first, kMargin, captions[i].second, 600, kLabelH - 4, juce::Justification::centredLeft);

            // As a widget frame paints its widget: inside a paint scope with its glow and accent.
            auto& w = *widgets[i];
            WidgetPaint::Scope scope (true, 1.0f, kGradient);
            // Restores origin and clip at the end of each turn; otherwise the next caption would
            // be placed relative to this widget and clipped to it.
            juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (w.getPosition());
            g.reduceClipRegion (w.getLocalBounds());
            w.paintEntireComponent (g, true);
        }
    }

private:
    // Declared before the widgets that are built on it, so it is destroyed after them.
    juce::MidiKeyboardState keys;
    std::array<std::unique_ptr<KeyboardWidget>, 5> widgets;
    std::array<std::pair<juce::String, int>, 5> captions;
};
} // namespace

GalleryPage keyboardWidgetPage()
{
    return { "keyboard-widget", kWidth, KeyboardWidgetsPage::height(), []
             { return std::make_unique<KeyboardWidgetsPage>(); } };
}
