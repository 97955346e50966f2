// The piano roll: a live trail with glow, falling notes attached to a keyboard, the colour modes
// side by side, faded bars, and the message a falling roll without a file shows.

#include "GalleryPage.h"

#include "canvas/CanvasHost.h"
#include "engine/midifile/MidiFileTransport.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "music/MusicState.h"
#include "widgets/keyboard/KeyboardWidget.h"
#include "widgets/timeline/PianoRollWidget.h"

#include <array>

namespace
{
// Shows six piano rolls in different modes, one of them standing on a real keyboard widget. The
// constructor writes a short made-up file for the falling rolls, lays out rolls and keyboard, then
// plays a phrase by feeding chords while it advances a clock that all rolls read. The page is also
// the canvas host, through which a roll can look up the keyboard. JUCE paints the keyboard as a
// visible child; the rolls are hidden and are painted by the page afterwards.
constexpr int kRollPageW = 960;
constexpr int kRollGap = 20;

struct RollSetup
{
    const char* caption;
    // The y here is a placeholder; the constructor puts in the running row position with withY.
    juce::Rectangle<int> bounds;
    std::vector<std::pair<const char*, const char*>> attributes;
    bool glow;
};

class PianoRollsPage final : public juce::Component, public CanvasHost
{
public:
    PianoRollsPage()
        : keyboard (keys, {}, {})
    {
        std::vector<MidiFileSchedule::NoteSpan> spans;
        const int melody[] { 60, 64, 67, 72, 71, 67, 64, 62, 60, 55, 59, 62, 65, 64, 60, 57 };
        for (int i = 0; i < 16; ++i)
        {
            // A note every quarter of a second from 0.2, so the last one runs from 3.95 to 4.17,
            // inside the length of 4.5 given below.
            const auto start = 0.2f + 0.25f * (float) i;
            spans.push_back ({ start, start + 0.22f, (std::uint8_t) melody[i], 0, 0, 100 });
            // A bass note two octaves down under every fourth melody note. It lasts 0.95 and so
            // ends just before the next one, a second later.
            if (i % 4 == 0)
                spans.push_back ({ start, start + 0.95f, (std::uint8_t) (melody[i] - 24), 0, 1, 100 });
        }
        std::sort (spans.begin(), spans.end(), [] (const auto& a, const auto& b)
                   { return a.start < b.start; });
        // Published as a shared list that is const from here on; spans is moved from and must not
        // be used again.
        shown.noteSpans = std::make_shared<const std::vector<MidiFileSchedule::NoteSpan>> (std::move (spans));
        shown.lengthSeconds = 4.5;
        shown.loaded = true;
        // The moment the second melody note starts (0.2 + 0.25), while the first bass note, from
        // 0.2 to 1.15, still sounds.
        shown.displayPosition = 0.45;

        const int full = kRollPageW - 2 * kMargin;
        const int half = (full - kRollGap) / 2;
        const RollSetup setups[] {
            { "Live trail, 61 keys, rainbow, glow", { kMargin, 0, full, 180 }, { { "rollColor", "0" } }, true },
            { "Falling, attached to the keyboard below, auto colours", { kMargin, 0, full, 200 }, { { "rollMode", "1" }, { "rollAnchor", "kb" } }, true },
            { "Accent, fade out, trail up", { kMargin, 0, half, 150 }, { { "rollColor", "1" }, { "rollFade", "1" }, { "rollDir", "1" } }, false },
            { "Neon map, no border, square corners", { kMargin + half + kRollGap, 0, half, 150 }, { { "rollColor", "7" }, { "rollBorder", "0" }, { "rollCorner", "0" } }, false },
            { "Magma, 25 keys, no backdrop", { kMargin, 0, half, 150 }, { { "rollColor", "3" }, { "rollLow", "48" }, { "rollHigh", "72" }, { "showBg", "0" } }, true },
            { "Falling without a file", { kMargin + half + kRollGap, 0, half, 150 }, { { "rollMode", "1" } }, false },
        };

        int y = kMargin;
        for (size_t i = 0; i < rolls.size(); ++i)
        {
            const auto& setup = setups[i];
            auto& roll = rolls[i];
            // Only the last set-up gets the transport whose published state is never marked as
            // loaded; that is its "without a file" case.
            roll = std::make_unique<PianoRollWidget> (i == 5 ? &emptyTransport : &transport);
            // Reads the page's clock at each call, so the rolls see time pass only where the
            // constructor advances it.
            roll->clockSeconds = [this]
            { return clock; };
            roll->host = this;
            juce::XmlElement element ("Widget");
            for (const auto& [name, value] : setup.attributes)
                element.setAttribute (name, value);
            roll->readSettings (element);
            glows[i] = setup.glow;
            captions[i] = { setup.caption, setup.bounds.getX(), y };
            // Hidden children: they stand in the page (so the roll finds its keyboard in the same
            // window) and are painted by hand, inside their paint scope.
            addChildComponent (*roll);
            roll->setBounds (setup.bounds.withY (y + kLabelH));
            // Set-ups 2 and 4 are left halves. y stays put after them, so 3 and 5 land beside
            // them, and it moves on after the right half.
            const bool sideBySide = i == 2 || i == 4;
            if (! sideBySide)
                y += kLabelH + setup.bounds.getHeight() + kRollGap;
            if (i == 1)
            {
                // The same text as the second set-up's rollAnchor; the two must match for the roll
                // to find this keyboard through the host.
                keyboard.uid = "kb";
                keyboard.setRange (36, 96);
                addAndMakeVisible (keyboard);
                // y already includes the gap after the roll, so taking it off again sets the
                // keyboard flush against the roll's lower edge.
                keyboard.setBounds (kMargin, y - kRollGap, full, 90);
                y += 90 + kRollGap;
            }
        }
        pageHeight = y;

        // A played phrase: each chord held a moment, then released, the last one still held.
        const std::vector<std::vector<int>> phrase { { 48, 60, 64, 67 }, { 50, 62, 65, 69 }, { 43, 59, 62, 67 }, { 48, 60, 64, 67, 72 } };
        for (const auto& chord : phrase)
        {
            // One round takes 0.6 s: 0.45 held and 0.15 silent. Four rounds move the clock from 50
            // to 52.4, where the last chord starts again and stays down for 0.3 s.
            feed (chord);
            clock += 0.45;
            // An empty chord is the release. Without it a note shared by neighbouring chords, such
            // as 62 in the second and third, would stay down across the change.
            feed ({});
            clock += 0.15;
        }
        feed (phrase.back());
        clock += 0.3;
        // The keyboard has its own key state, which feed does not touch, so the held chord is
        // pressed there separately before its tick.
        for (int note : phrase.back())
            keys.noteOn (1, note, 0.9f);
        keyboard.setMusicState (makeMusicState (phrase.back(), phrase.back(), 0, {}));
        keyboard.audioTick();
    }

    int height() const { return pageHeight; }

    std::vector<Sibling> widgetsOfType (const juce::String& type) const override
    {
        // The keyboard is the only sibling offered. The cast is needed because the method is const
        // while the result carries a plain pointer.
        if (type == "keyboard")
            return { { const_cast<KeyboardWidget*> (&keyboard), keyboard.uid, 0.0f, 2.0f } };
        return {};
    }
    // A uid other than the keyboard's gives a null pointer.
    VizWidget* widgetByUid (const juce::String& uid) const override { return uid == keyboard.uid ? const_cast<KeyboardWidget*> (&keyboard) : nullptr; }
    void refreshLayout() override {}

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        g.setColour (juce::Colour (theme.textSecondary));
        g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
        for (const auto& [text, x, y] : captions)
            g.drawText (text, x, y, 440, kLabelH - 4, juce::Justification::centredLeft);
    }

    // JUCE calls this after the child components are painted, so the rolls come on top of the
    // keyboard.
    void paintOverChildren (juce::Graphics& g) override
    {
        // As a widget frame paints its widget: inside a paint scope with its glow and accent.
        for (size_t i = 0; i < rolls.size(); ++i)
        {
            auto& roll = *rolls[i];
            WidgetPaint::Scope scope (glows[i], 1.0f, kGradient);
            juce::Graphics::ScopedSaveState saved (g);
            // paint expects the roll's own top left corner as origin. Saving the state per roll
            // keeps shift and clip from piling up over the loop.
            g.setOrigin (roll.getPosition());
            g.reduceClipRegion (roll.getLocalBounds());
            roll.paint (g);
        }
    }

private:
    // Gives one and the same state to all six rolls, the falling ones included, so they differ
    // only by their settings and transport.
    void feed (const std::vector<int>& notes)
    {
        const auto state = makeMusicState (notes, notes, 0, {});
        for (auto& roll : rolls)
            roll->setMusicState (state);
    }

    double clock = 50.0;
    juce::MidiKeyboardState keys;
    KeyboardWidget keyboard;
    // The order of these members matters: each transport is built from its published state, and
    // the rolls hold pointers to the transports, so the rolls are destroyed first.
    MidiFilePublished shown, emptyShown;
    MidiFileTransport transport { shown }, emptyTransport { emptyShown };
    std::array<std::unique_ptr<PianoRollWidget>, 6> rolls;
    std::array<bool, 6> glows {};
    std::array<std::tuple<juce::String, int, int>, 6> captions;
    int pageHeight = 0;
};
} // namespace

GalleryPage pianoRollPage()
{
    // The height is a fixed number, while the rows in the constructor add up to kMargin + 4 *
    // kLabelH + 870. Compare the two after changing a row.
    return { "piano-roll", kRollPageW, 990, []
             { return std::make_unique<PianoRollsPage>(); } };
}
