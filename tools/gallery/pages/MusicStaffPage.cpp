// The staff: the four clefs, keys with sharps and flats, signs in columns, seconds pushed aside,
// ledger lines, Bravura and Petaluma, and accent-coloured notes with their glow.

#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "music/MusicState.h"
#include "widgets/timeline/MusicStaffWidget.h"

#include <array>

namespace
{
// Lays out six staff widgets in a grid of three columns and two rows, each with its own clef, key,
// font and notes. The constructor configures and places them, and paint draws a caption and a
// rounded backing for each before painting the staff itself inside a paint scope. The staves are
// hidden children, so JUCE does not paint them a second time. Captions and glow flags lie in
// arrays parallel to the staves and share their index.
constexpr int kStaffCellW = 300, kStaffCellH = 260, kStaffGap = 16;

struct StaffSetup
{
    const char* caption;
    std::vector<std::pair<const char*, const char*>> attributes;
    // Going by the captions, the major keys count semitones from C, so G is 7 and E flat is 3. A
    // minor is 21, which is 12 + 9, with A nine semitones above C.
    int key;
    std::vector<int> notes;
    bool glow;
};

class MusicStavesPage final : public juce::Component
{
public:
    MusicStavesPage()
    {
        const StaffSetup setups[] {
            { "Grand staff, C: middle C on its ledger", {}, 0, { 48, 60, 64, 67, 72 }, false },
            { "Treble, G: F natural beside F sharp, C6", { { "staffClef", "1" } }, 7, { 65, 66, 69, 84 }, false },
            { "Bass, Eb: B flat beside B natural", { { "staffClef", "2" } }, 3, { 39, 46, 47, 55 }, false },
            { "Alto, A minor: the leading tone", { { "staffClef", "3" } }, 21, { 57, 60, 64, 68, 69 }, false },
            { "Petaluma, D, accent notes with glow", { { "staffFont", "Petaluma" }, { "staffAccentNotes", "1" } }, 2, { 38, 50, 62, 66, 69, 74 }, true },
            { "Petaluma, treble, C-D-E, no label", { { "staffFont", "Petaluma" }, { "staffClef", "1" }, { "staffShowKey", "0" } }, 0, { 60, 62, 64, 79 }, false },
        };
        // The arrays hold six entries, and the loop reads one set-up for each, so the table and
        // the array sizes must change together.
        for (size_t i = 0; i < staves.size(); ++i)
        {
            auto& staff = staves[i];
            staff = std::make_unique<MusicStaffWidget>();
            juce::XmlElement element ("Widget");
            for (const auto& [name, value] : setups[i].attributes)
                element.setAttribute (name, value);
            staff->readSettings (element);
            staff->keyIndex = setups[i].key;
            staff->setMusicState (makeMusicState (setups[i].notes, setups[i].notes, 0, {}));
            // Fills row by row: index 4 gives column 1, row 1.
            const int column = (int) i % 3, row = (int) i / 3;
            // A row's pitch includes its caption strip, and the first strip is added once in
            // front. Index 4 therefore lies 316 to the right of the first column and 276 + kLabelH
            // below the first row.
            staff->setBounds (kMargin + column * (kStaffCellW + kStaffGap), kMargin + kLabelH + row * (kStaffCellH + kLabelH + kStaffGap), kStaffCellW, kStaffCellH);
            captions[i] = setups[i].caption;
            // A hidden child: it finds the page's look context, and is painted by hand inside
            // its paint scope.
            addChildComponent (*staff);
            glows[i] = setups[i].glow;
        }
    }

    // Static, since the gallery entry asks for the size before a page exists. The 3 columns here
    // and the 2 rows in height() are the grid that the constructor fills.
    static int width() { return 2 * kMargin + 3 * kStaffCellW + 2 * kStaffGap; }
    static int height() { return 2 * kMargin + 2 * (kStaffCellH + kLabelH) + kStaffGap; }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        for (size_t i = 0; i < staves.size(); ++i)
        {
            auto& staff = *staves[i];
            g.setColour (juce::Colour (theme.textSecondary));
            g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
            // Placed from the staff's own bounds, so a caption follows its staff if the grid
            // changes.
            g.drawText (captions[i], staff.getX(), staff.getY() - kLabelH, kStaffCellW, kLabelH - 4, juce::Justification::centredLeft);

            g.setColour (juce::Colour (theme.bgElevated));
            // Drawn while the origin is still the page's, because getBounds is in the parent's
            // coordinates.
            g.fillRoundedRectangle (staff.getBounds().toFloat(), 6.0f);
            // As a widget frame paints its widget: inside a paint scope with its glow and accent.
            WidgetPaint::Scope scope (glows[i], 1.0f, kGradient);
            // Undoes the shifted origin and the clip before the next staff's caption and backing
            // are drawn.
            juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (staff.getPosition());
            g.reduceClipRegion (staff.getLocalBounds());
            // Works on a hidden component, as it draws the staff and its children without asking
            // whether the staff itself is visible.
            staff.paintEntireComponent (g, true);
        }
    }

private:
    std::array<std::unique_ptr<MusicStaffWidget>, 6> staves;
    std::array<juce::String, 6> captions;
    std::array<bool, 6> glows {};
};
} // namespace

GalleryPage musicStaffPage()
{
    return { "music-staff", MusicStavesPage::width(), MusicStavesPage::height(), []
             { return std::make_unique<MusicStavesPage>(); } };
}
