/*
 * Drives the appearance page through its controls and checks both what it lays out and what it
 * reports: accent swatches, gradient tiles and their editor, the backdrop picture, the partner
 * colour, the fonts and the particle styles. Each test brings the panel into a known state,
 * attaches an OptionsSpy where calls matter, acts as a user would, and compares the recorded calls
 * as exact lists of text, so an extra call or a changed order fails too. Where one test runs
 * several steps on one panel, the state carries over and the order of the steps counts.
 */
#include "PageInput.h"
#include "look/paint/GradientLibrary.h"
#include "options/OptionsPanel.h"
#include "support/OptionsSpy.h"
#include "support/TestOutput.h"

#include <gtest/gtest.h>

#include <set>

using namespace PageInput;

namespace
{
const SavedGradient kMine { "id-mine", "Mine", { { 0.0f, 0xFF112233 }, { 1.0f, 0xFF445566 } } };
const juce::String kMineText = AccentPaint { 0, kMine.stops }.toString();

struct AppearancePageFixture : ::testing::Test
{
    AppearancePageFixture()
    {
        panel.setSize (1000, 800);
        panel.showPage (OptionsNav::interface);
    }

    // Spells an accent call the way the spy records it; the last argument is true for a committed
    // paint and false for a preview.
    std::string paintCall (const AccentPaint& paint, bool commit) { return "onAccentPaint(" + paint.toString().toStdString() + (commit ? ",true)" : ",false)"); }

    OptionsPanel panel;
    // Bound to the panel above, so it has to stay declared after it: members are initialised in
    // the order of their declaration.
    OptionsControls& c = panel.controls();
};

// Counts columns or rows of a flowing grid: the getter passed in picks the coordinate, and the set
// drops repeats, so getX gives one value per column and getY one per row.
std::set<int> distinct (const std::vector<juce::Rectangle<int>>& cells, int (juce::Rectangle<int>::*coordinate)() const noexcept)
{
    std::set<int> values;
    for (const auto& r : cells)
        values.insert ((r.*coordinate)());
    return values;
}
} // namespace

TEST_F (AppearancePageFixture, SwatchesAndGradientTilesFlowByTheAreaWidth)
{
    // The layout area is 56 narrower than the width passed in. At 300 the swatches, with the
    // custom one counted in, fill five columns and wrap once.
    panel.layoutContent (300 + 56); // a layout area 300 wide
    auto accent = panel.cells().accentSwatch;
    accent.push_back (panel.cells().customSwatch);
    EXPECT_EQ (distinct (accent, &juce::Rectangle<int>::getX).size(), 5u);
    EXPECT_EQ (distinct (accent, &juce::Rectangle<int>::getY).size(), 2u);
    EXPECT_EQ (c.accentHint.getY() - (accent.front().getY() - 8), 76) << "the Accent row";

    // Set directly instead of clicked, so the accent itself is left alone; the layout call that
    // follows reads the index and places tiles in place of swatches.
    c.accentStyle.selectedIndex = 1;
    panel.layoutContent (500 + 56);
    const auto tiles = panel.cells().gradient;
    // The one tile beyond the built-in gradients is "New gradient"; no saved ones have been pushed
    // here.
    ASSERT_EQ (tiles.size(), GradientLibrary::builtIns().size() + 1);
    EXPECT_EQ (distinct (tiles, &juce::Rectangle<int>::getX).size(), 3u);
    EXPECT_EQ (c.accentHint.getY() - (tiles.front().getY() - 6), 172) << "the tile block";
}

TEST_F (AppearancePageFixture, GradientStyleTakesTheFirstGradientOnlyFromASolidAccent)
{
    OptionsSpy spy (panel);
    const auto& first = GradientLibrary::builtIns().front();
    // The inner paint with colour 0 exists only to work out the representative colour from the
    // stops. The paint the page sends carries that colour together with the same stops.
    const AccentPaint firstPaint { AccentPaint { 0, first.stops }.representative(), first.stops };

    chooseSegment (c.accentStyle, 1);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { paintCall (firstPaint, true) }));
    EXPECT_EQ (panel.selectedGradientTile(), 0);
    EXPECT_FALSE (panel.cells().gradient.empty()) << "the page shows the tiles";

    spy.calls.clear();
    c.accentStyle.onChange (1); // as the control reports it; a click on the selected segment is none
    EXPECT_TRUE (spy.calls.empty()) << "a gradient in force stays";
    EXPECT_EQ (panel.selectedGradientTile(), 0);

    // Going back to a solid accent keeps the representative colour of the gradient that was in
    // force, so the accent does not jump to an older colour.
    chooseSegment (c.accentStyle, 0);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onAccentColour(" + OptionsSpy::text (firstPaint.colour) + ")" }));
    EXPECT_FALSE (panel.shown().accentPaint.isGradient());
    EXPECT_EQ (panel.shown().accentColour, firstPaint.colour);
    EXPECT_FALSE (panel.cells().accentSwatch.empty()) << "the page shows the swatches";
}

TEST_F (AppearancePageFixture, TheEditorPreviewsSavesIntoTheTilesAndCancelsBackToTheAccentBefore)
{
    panel.setSavedGradients ({ kMine });
    // Starting from a solid accent makes the style change below take the first built-in gradient,
    // which is then the accent that cancelling has to bring back.
    panel.setAccent ("FF5B8CFF", 0xFF5B8CFF);
    chooseSegment (c.accentStyle, 1);
    const auto before = panel.shown().accentPaint;
    panel.setSize (1000, 500);
    panel.scroller().setViewPosition (0, 90);
    // Read back because the viewport may limit the position asked for. At 0 the later scroll
    // checks would prove nothing, hence the assertion.
    const int scrolled = panel.scroller().getViewPositionY();
    ASSERT_GT (scrolled, 0);

    auto& editor = c.gradientEditor;
    // Moves the first stop a quarter of the strip to the right. The handle is looked up on each
    // call, since every opening of the editor lays its handles out again for the gradient it then
    // holds.
    auto dragFirstStop = [&]
    {
        const auto handle = editor.handleBounds().front().getCentre().toFloat();
        const auto to = handle.translated ((float) editor.stripBounds().getWidth() / 4.0f, 0.0f);
        editor.mouseDown (mouseEventOn (editor, handle, juce::ModifierKeys::leftButtonModifier, handle));
        editor.mouseDrag (mouseEventOn (editor, to, juce::ModifierKeys::leftButtonModifier, handle, 1, true));
    };

    // Cancel runs first because it must leave the page as it was; save then starts from the same
    // accent and the same single saved gradient, which the counts below rely on.
    for (const bool save : { false, true })
    {
        SCOPED_TRACE (save ? "save" : "cancel");
        clickContent (panel, panel.cells().gradient.back().getCentre()); // "New gradient"
        ASSERT_TRUE (editor.isVisible());
        EXPECT_EQ (panel.scroller().getViewPositionY(), scrolled);

        // Attached after the editor has opened, so the list holds only what the drag and the
        // closing cause.
        OptionsSpy spy (panel);
        dragFirstStop();
        const auto edited = editor.current();
        const AccentPaint preview { AccentPaint { 0, edited.stops }.representative(), edited.stops };
        EXPECT_EQ (spy.calls, (std::vector<std::string> { paintCall (preview, false) }));
        spy.calls.clear();

        if (save)
        {
            editor.save();
            // The order matters: the new list goes out before the committed paint that uses the
            // gradient just added to it.
            EXPECT_EQ (spy.calls, (std::vector<std::string> { "onSavedGradientsChanged([Mine," + edited.name.toStdString() + "])", paintCall (preview, true) }));
            // With n built-in gradients the tiles 0 to n - 1 are theirs, "Mine" is n and the new
            // one n + 1. "New gradient" follows as the last, which makes n + 3 tiles in all.
            EXPECT_EQ (panel.selectedGradientTile(), (int) GradientLibrary::builtIns().size() + 1);
            EXPECT_EQ (panel.cells().gradient.size(), GradientLibrary::builtIns().size() + 3);
        }
        else
        {
            editor.cancelControl().onClick();
            // The drag only previewed its paint, so the old accent goes out as a preview as well
            // and no commit is sent.
            EXPECT_EQ (spy.calls, (std::vector<std::string> { paintCall (before, false) }));
            EXPECT_EQ (panel.shown().accentPaint.toString(), before.toString());
            EXPECT_EQ (panel.shown().savedGradients.size(), 1u);
        }
        EXPECT_FALSE (editor.isVisible());
        EXPECT_EQ (panel.scroller().getViewPositionY(), scrolled);
    }
}

TEST_F (AppearancePageFixture, CancellingTheEditorWithoutEditsChangesNothingButTheLayout)
{
    c.accentStyle.selectedIndex = 1;
    // The index was set without a callback, so the tiles have no cells until this layout; back()
    // on the next line needs at least one.
    panel.reflowKeepingScroll();
    clickContent (panel, panel.cells().gradient.back().getCentre());
    OptionsSpy spy (panel);
    c.gradientEditor.cancelControl().onClick();
    EXPECT_TRUE (spy.calls.empty());
    EXPECT_FALSE (panel.shown().gradientEditorOpen);
}

TEST_F (AppearancePageFixture, ThePictureChooserStartsAtTheRememberedPlaceAndHandsOnlyAFileOn)
{
    auto& page = panel.appearance();
    // createTempFile only finds a free name, so the folder still has to be made.
    const auto folder = juce::File::createTempFile ("pictures");
    ASSERT_TRUE (folder.createDirectory());
    const auto picture = folder.getChildFile ("stage.png");
    // Three letters of text are enough: the page takes the file below although it holds no image.
    ASSERT_TRUE (picture.replaceWithText ("png"));

    juce::File startedAt, answer;
    // Stands in for the file dialog. It answers before it returns, so the outcome can be checked
    // right after choosePicture; an empty File plays the cancelled dialog.
    page.chooseFile = [&] (const juce::File& start, std::function<void (const juce::File&)> chosen)
    {
        startedAt = start;
        chosen (answer);
    };
    OptionsSpy spy (panel);
    struct Case
    {
        const char* what;
        juce::String remembered;
        juce::File start;
        juce::File chosen;
        bool taken;
    };
    // The dialog starts at the remembered file if it exists, else at its folder, and for a
    // relative path at the user's pictures. The accepted picture comes last, because it stays set
    // and the rows for removing, fitting and dimming it would then show in the other cases.
    const Case cases[] {
        { "cancelled, from a file gone since", folder.getChildFile ("old.png").getFullPathName(), folder, {}, false },
        { "a folder chosen", "relative/path", juce::File::getSpecialLocation (juce::File::userPicturesDirectory), folder, false },
        { "a file that is gone", picture.getFullPathName(), picture, folder.getChildFile ("gone.png"), false },
        { "a picture", picture.getFullPathName(), picture, picture, true },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        spy.calls.clear();
        page.pictureStartPath = k.remembered;
        answer = k.chosen;
        page.choosePicture();
        EXPECT_EQ (startedAt, k.start);
        EXPECT_EQ (spy.calls, k.taken ? std::vector<std::string> { "onBackdropPicture('" + picture.getFullPathName().toStdString() + "')" } : std::vector<std::string> {});
        EXPECT_EQ (isPlaced (panel, c.removeButton), k.taken);
        EXPECT_EQ (isPlaced (panel, c.fit), k.taken);
        EXPECT_EQ (isPlaced (panel, c.dim), k.taken);
    }
    folder.deleteRecursively();
}

TEST_F (AppearancePageFixture, ThePartnerColourSendsItsPaintTextOrNothing)
{
    OptionsSpy spy (panel);
    struct Case
    {
        int id;
        std::vector<std::string> calls;
    };
    const Case cases[] {
        { 1, { "onLessonPartnerColour('')" } },
        { 2, { "onLessonPartnerColour('FF5B8CFF')" } },
        { 4, { "onLessonPartnerColour('FFB07CFF')" } },
        { 7, { "onLessonPartnerColour('FF4DD0E1')" } },
        { 8, {} },
        { 0, {} },
    };
    // A ComboBox reads an id without an item back as 0, so 8 needs an item of its own to reach the
    // handler as 8.
    c.partnerColour.addItem ("beyond the table", 8);
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.id);
        spy.calls.clear();
        c.partnerColour.setSelectedId (k.id, juce::sendNotificationSync);
        EXPECT_EQ (spy.calls, k.calls);
    }
}

TEST_F (AppearancePageFixture, AFontIdOutsideTheFamiliesSendsNothing)
{
    OptionsSpy spy (panel);
    const int families = panel.families().size();
    for (auto* combo : { &c.interfaceFont, &c.widgetFont })
    {
        combo->addItem ("not installed", families + 1);
        // The id past the list comes first so that 0 is a change after it; a ComboBox notifies
        // only when its selection changes.
        for (const int id : { families + 1, 0 })
        {
            SCOPED_TRACE (id);
            combo->setSelectedId (id, juce::sendNotificationSync);
        }
    }
    EXPECT_TRUE (spy.calls.empty());
}

TEST_F (AppearancePageFixture, TheParticleSwitchAndItsTwoStyleRowsSitWithTheEffectsAndPickOneStyleOfTen)
{
    OptionsSpy spy (panel);
    panel.setGpu ({ .wanted = true, .available = false, .failed = false });
    panel.setParticles (true, 7);
    panel.layoutContent (700);

    // A stored style 7 is the third of the second row; the first row shows none.
    EXPECT_EQ (c.particleStyleRow1.selectedIndex, -1);
    EXPECT_EQ (c.particleStyleRow2.selectedIndex, 2);
    EXPECT_EQ (c.particleStyleRow2.segments[2], "Beam");
    ASSERT_TRUE (isPlaced (panel, c.particles)) << "offered even where the GPU is not";
    ASSERT_TRUE (isPlaced (panel, c.particleStyleRow1));
    ASSERT_TRUE (isPlaced (panel, c.particleStyleRow2));
    EXPECT_GT (c.particles.getY(), c.frameRate.getY()) << "in the Effects card, after the frame rate";
    EXPECT_LT (c.particleStyleRow1.getY(), c.particleStyleRow2.getY());

    // A pick in one row clears the other and sends the style of ten.
    chooseSegment (c.particleStyleRow1, 3);
    EXPECT_EQ (c.particleStyleRow1.selectedIndex, 3);
    EXPECT_EQ (c.particleStyleRow2.selectedIndex, -1);
    // The second row starts at style 5, so its segment 4 is sent as 5 + 4 = 9.
    chooseSegment (c.particleStyleRow2, 4);
    EXPECT_EQ (c.particleStyleRow1.selectedIndex, -1);
    EXPECT_EQ (c.particleStyleRow2.selectedIndex, 4);
    chooseSegment (c.particleStyleRow1, 0);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onParticleStyle(3)", "onParticleStyle(9)", "onParticleStyle(0)" }));

    // Switched off, the rows go; switched on, they come back.
    spy.calls.clear();
    flipRow (panel, c.particles);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onParticlesEnabled(false)" }));
    EXPECT_FALSE (isPlaced (panel, c.particleStyleRow1));
    EXPECT_FALSE (isPlaced (panel, c.particleStyleRow2));
    panel.setParticles (true, 4);
    EXPECT_TRUE (isPlaced (panel, c.particleStyleRow1)) << "a push lays the rows out again";
    EXPECT_EQ (c.particleStyleRow1.selectedIndex, 4);
    EXPECT_EQ (c.particleStyleRow2.selectedIndex, -1);
}

TEST_F (AppearancePageFixture, AStoredParticleStyleOutsideTheTenShowsTheNearestEnd)
{
    struct Case
    {
        int stored, row1, row2;
    };
    // The stored value is held to 0 to 9 and then split at 5, with -1 for a row that shows no
    // pick: 42 becomes 9, which is segment 4 of the second row, and -3 becomes 0, the first
    // segment of the first.
    const Case cases[] { { -3, 0, -1 }, { 0, 0, -1 }, { 4, 4, -1 }, { 5, -1, 0 }, { 9, -1, 4 }, { 42, -1, 4 } };
    for (const auto& s : cases)
    {
        SCOPED_TRACE (s.stored);
        panel.setParticles (true, s.stored);
        EXPECT_EQ (c.particleStyleRow1.selectedIndex, s.row1);
        EXPECT_EQ (c.particleStyleRow2.selectedIndex, s.row2);
    }

    // As the user sees the Effects card with style 7 stored.
    panel.setParticles (true, 7);
    panel.scroller().setViewPosition (0, juce::jmax (0, c.particles.getY() - 300));
    EXPECT_TRUE (keepTestPicture (panel.createComponentSnapshot (panel.getLocalBounds()), "options/appearance-particles.png"));
}
