// The circle of fifths chart at a small and a large size with one, two (a tritone) and twelve
// pitch classes lit; then the harmony widgets: note pills in their three label modes, the key
// badge before any note and with a chord, and the chromatic strip.

#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "music/MusicState.h"
#include "widgets/harmony/ChromaticStripWidget.h"
#include "widgets/harmony/CircleOfFifthsChart.h"
#include "widgets/harmony/KeyBadgeWidget.h"
#include "widgets/harmony/NotePillsWidget.h"

namespace
{
// Two pages that set up their components once, in the constructor, and then only place and paint
// them. The children stay hidden, so nothing appears until paint() passes each one to
// paintChild(), which sets its bounds and draws it in a scope with glow on and the gradient
// accent. The layout is a running y that grows by a caption, a component and a gap, and the circle
// page's size is worked out from the same terms.
constexpr int kChartGap = 24;

// The text box is 400 px wide whatever stands beneath it. Small charts are only 120 + 24 = 144 px
// apart, so a caption there has to be short enough not to run into its neighbour.
void caption (juce::Graphics& g, const juce::Component& page, int x, int y, const juce::String& text)
{
    g.setColour (juce::Colour (LookContext::of (page).theme().textSecondary));
    g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
    g.drawText (text, x, y, 400, kLabelH - 4, juce::Justification::centredLeft);
}

// Paints a child as a widget frame would: inside a paint scope with its glow and accent.
void paintChild (juce::Graphics& g, juce::Component& child, juce::Rectangle<int> bounds)
{
    child.setBounds (bounds);
    WidgetPaint::Scope scope (true, 1.0f, kGradient);
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (bounds.getPosition());
    // Has to follow setOrigin(), because the local bounds start at 0, 0; the saved state lifts
    // both again on return.
    g.reduceClipRegion (child.getLocalBounds());
    child.paintEntireComponent (g, true);
}

class CirclePage final : public juce::Component
{
public:
    CirclePage()
    {
        const std::vector<int> lit[] { { 0 }, { 0, 6 }, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } };
        for (int size = 0; size < 2; ++size)
        {
            for (int i = 0; i < 3; ++i)
            {
                // Slots 0 to 2 are the small charts and 3 to 5 the large ones; the large tritone
                // is 1 * 3 + 1 = 4. paint() finds them by the same sum, so the two must agree.
                auto& chart = charts[(size_t) (size * 3 + i)];
                chart.pitchClasses = lit[i];
                // Each list begins with 0, so the root is C throughout, and only the chart with
                // all twelve lit highlights it.
                chart.rootPc = lit[i].front();
                chart.highlightRoot = i == 2;
                // The two sizes also differ in spelling: sharps is on for the large charts only.
                chart.sharps = size == 1;
            }
        }
        // Held as hidden children: the page paints them itself, and they take its look.
        for (auto& chart : charts)
            addChildComponent (chart);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        const char* names[] { "one lit", "a tritone", "all twelve, root highlighted" };
        const int sides[] { 120, 300 };
        int y = kMargin;
        for (int size = 0; size < 2; ++size)
        {
            int x = kMargin;
            for (int i = 0; i < 3; ++i)
            {
                caption (g, *this, x, y, juce::String (names[i]) + ", " + juce::String (sides[size]) + " px");
                paintChild (g, charts[(size_t) (size * 3 + i)], { x, y + kLabelH, sides[size], sides[size] });
                x += sides[size] + kChartGap;
            }
            // Steps down by the side of the row just drawn: the second row starts 120 + 24 px plus
            // a caption below the first.
            y += kLabelH + sides[size] + kChartGap;
        }
    }

private:
    std::array<CircleOfFifthsChart, 6> charts;
};

class HarmonyWidgetsPage final : public juce::Component
{
public:
    HarmonyWidgetsPage()
    {
        // C, E flat, G and B flat from middle C upwards; the pills and the strip share this one
        // state.
        const auto cMinor7 = makeMusicState ({ 60, 63, 67, 70 }, {}, 0, {});
        for (int mode = 0; mode < 3; ++mode)
        {
            pills[(size_t) mode].notePillsLabel = mode;
            pills[(size_t) mode].setMusicState (cMinor7);
            // Comes last, once the label mode and the notes it has to show are both in place.
            pills[(size_t) mode].refreshPills();
        }
        // Gets no music state at all, which is what makes it the badge before any note.
        silentBadge.refreshNoteNames();
        badge.setMusicState (makeMusicState ({ 55, 59, 62, 65 }, {}, 0, {}));
        strip.setMusicState (cMinor7);
        // Counted in semitones from C, so 3 is E flat; set before the names are refreshed.
        strip.keyIndex = 3;
        strip.refreshNoteNames();
        // Held as hidden children: the page paints them itself, and they take its look.
        for (auto& pill : pills)
            addChildComponent (pill);
        for (juce::Component* c : { (juce::Component*) &silentBadge, (juce::Component*) &badge, (juce::Component*) &strip })
            addChildComponent (c);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        const char* modes[] { "note pills: names (C minor 7)", "note pills: Roman degrees", "note pills: arabic degrees" };
        int y = kMargin;
        for (int mode = 0; mode < 3; ++mode)
        {
            caption (g, *this, kMargin, y, modes[mode]);
            paintChild (g, pills[(size_t) mode], { kMargin, y + kLabelH, 420, 44 });
            y += kLabelH + 44 + 12;
        }
        caption (g, *this, kMargin, y, "key badges: before any note, G7");
        paintChild (g, silentBadge, { kMargin, y + kLabelH, 140, 52 });
        // 140 px of badge plus a gap of 20 give the offset of 160.
        paintChild (g, badge, { kMargin + 160, y + kLabelH, 140, 52 });
        y += kLabelH + 52 + 12;
        caption (g, *this, kMargin, y, "chromatic strip in E flat major, glow on");
        paintChild (g, strip, { kMargin, y + kLabelH, 420, 90 });
    }

private:
    std::array<NotePillsWidget, 3> pills;
    KeyBadgeWidget silentBadge, badge;
    ChromaticStripWidget strip;
};
} // namespace

GalleryPage circleOfFifthsPage()
{
    // The width fits the large row, three charts and two gaps. The height counts a gap after both
    // rows, because the loop in paint() adds one after the last row as well.
    return { "circle-of-fifths", 3 * 300 + 2 * kChartGap + 2 * kMargin, 2 * kMargin + 2 * kLabelH + 120 + 300 + 2 * kChartGap, []
             { return std::make_unique<CirclePage>(); } };
}

GalleryPage harmonyWidgetsPage()
{
    return { "harmony-widgets", 452, 480, []
             { return std::make_unique<HarmonyWidgetsPage>(); } };
}
