/*
 * Checks when LayoutController writes a layout file, changes the active name and flips the changed
 * mark. Saving without a name and renaming both go through a prompt card: the controller opens it,
 * and the work happens only when the card is confirmed. The tests therefore look at the state
 * before and after confirm(), and check preset files on disk as well as the controller's own
 * answers.
 */
#include "window/layout/LayoutController.h"
#include "WindowTestSupport.h"
#include "base/AppPaths.h"
#include "canvas/VizWidget.h"
#include "canvas/WidgetCanvas.h"
#include "window/prompts/PromptsController.h"

namespace
{
/** A controller over an empty canvas and a prompt card in a fresh application folder, counting
    what it asks of the window. */
class LayoutControllerTest : public WindowTest
{
protected:
    LayoutControllerTest()
    {
        AppPaths::appDataFolder().deleteRecursively();
        AppPaths::appDataFolder().createDirectory();
        WidgetCanvas::presetsDir().createDirectory();
        window.setSize (800, 600);
        prompts.addTo (window);
    }

    ~LayoutControllerTest() override { AppPaths::appDataFolder().deleteRecursively(); }

    // The caller owns the controller. Its hooks count into this fixture and it refers to the
    // canvas and prompts here, so it must not outlive the test body.
    std::unique_ptr<LayoutController> make (const juce::String& activeName, bool dirty)
    {
        LayoutController::Hooks hooks;
        hooks.showActive = [this]
        { ++shown; };
        hooks.repaint = [this]
        { ++repaints; };
        return std::make_unique<LayoutController> (canvas, prompts, activeName, dirty, std::move (hooks));
    }

    // Looks for the file itself, so a controller that only changed its active name would not pass.
    static bool presetSaved (const juce::String& name) { return WidgetCanvas::presetsDir().getChildFile (name + ".xml").existsAsFile(); }

    juce::Component window;
    PromptsController prompts { nullptr, nullptr, nullptr };
    // The factory creates no widgets, so the presets saved here hold an empty canvas.
    WidgetCanvas canvas { [] (const juce::String&)
                          { return std::unique_ptr<VizWidget>(); } };
    int shown = 0, repaints = 0;
};
} // namespace

TEST_F (LayoutControllerTest, TheChangedMarkIsShownAndKeptInItsFileOnlyWhenItFlips)
{
    auto layouts = make ("Stage", false);
    EXPECT_EQ (layouts->activeName(), "Stage");

    layouts->setDirty (true);
    // Repeats the same value on purpose: both counters must still stand at 1 afterwards.
    layouts->setDirty (true);
    EXPECT_TRUE (layouts->isDirty());
    EXPECT_TRUE (WidgetCanvas::activePresetDirtyFile().existsAsFile());
    EXPECT_EQ (shown, 1);
    EXPECT_EQ (repaints, 1) << "an unchanged mark repaints nothing";

    layouts->setDirty (false);
    // The mark is stored as the presence of this file, so clearing it means deleting the file.
    EXPECT_FALSE (WidgetCanvas::activePresetDirtyFile().exists());
    EXPECT_EQ (repaints, 2);
}

TEST_F (LayoutControllerTest, SavingWithoutANameAsksForOneAndTheNamedLayoutBecomesActive)
{
    // Starts changed, so that clearing the mark later proves a save took place.
    auto layouts = make ({}, true);
    layouts->saveActive();
    auto& card = prompts.promptCard();
    ASSERT_TRUE (card.isVisible());
    EXPECT_EQ (card.textField.getText(), "My Layout");
    EXPECT_TRUE (layouts->isDirty()) << "nothing saved before a name is given";

    // The spaces are trimmed before the name is used, giving "Gig.xml" and the active name "Gig".
    card.textField.setText ("  Gig  ");
    card.confirm();
    EXPECT_TRUE (presetSaved ("Gig"));
    EXPECT_EQ (layouts->activeName(), "Gig");
    // The stored active name has to follow too, not only the controller's copy.
    EXPECT_EQ (WidgetCanvas::getActivePreset(), "Gig");
    EXPECT_FALSE (layouts->isDirty());

    // Marked as changed again, as otherwise the second save would have nothing visible to clear.
    layouts->setDirty (true);
    layouts->saveActive();
    EXPECT_FALSE (card.isVisible()) << "a named layout saves without asking";
    EXPECT_FALSE (layouts->isDirty());
}

TEST_F (LayoutControllerTest, ARenameSavesUnderTheNewNameAndKeepsTheOldFile)
{
    struct Case
    {
        juce::String typed, expectedActive;
        bool expectedNewFile;
    };
    const Case cases[] {
        { "  Concert  ", "Concert", true },
        { "Stage", "Stage", false }, // the same name
        { "   ", "Stage", false },   // blank
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Removes the "Concert" file left by the first case, which would make the later ones
        // appear to have saved.
        WidgetCanvas::presetsDir().deleteRecursively();
        WidgetCanvas::presetsDir().createDirectory();
        auto layouts = make ("Stage", true);
        // Saved through the canvas, so the old file exists without the controller having cleared
        // its mark.
        canvas.saveAsPreset ("Stage");

        layouts->menuChosen (LayoutMenu::rename, {});
        auto& card = prompts.promptCard();
        ASSERT_TRUE (card.isVisible());
        EXPECT_EQ (card.textField.getText(), "Stage");
        card.textField.setText (c.typed);
        card.confirm();

        EXPECT_EQ (layouts->activeName(), c.expectedActive);
        EXPECT_EQ (presetSaved ("Concert"), c.expectedNewFile);
        EXPECT_TRUE (presetSaved ("Stage"));
        // Confirming "Concert" saves and clears the mark; the same name or a blank one saves
        // nothing, so the mark set at the start stays.
        EXPECT_EQ (layouts->isDirty(), ! c.expectedNewFile) << "only a save clears the mark";
    }
}

TEST_F (LayoutControllerTest, WithoutAnActiveLayoutTheNamedChoicesDoNothing)
{
    auto layouts = make ({}, false);
    // Starting without a default layout makes one set by toggleDefault noticeable.
    WidgetCanvas::setDefaultPreset ({});
    for (const int choice : { (int) LayoutMenu::saveChanges, (int) LayoutMenu::rename, (int) LayoutMenu::duplicate, (int) LayoutMenu::toggleDefault, (int) LayoutMenu::deleteLayout })
    {
        SCOPED_TRACE (choice);
        layouts->menuChosen (choice, {});
        EXPECT_FALSE (prompts.cardShowing());
        EXPECT_TRUE (WidgetCanvas::getDefaultPreset().isEmpty());
        // Never reset in the loop, so no choice so far may have refreshed the shown name.
        EXPECT_EQ (shown, 0);
    }
}
