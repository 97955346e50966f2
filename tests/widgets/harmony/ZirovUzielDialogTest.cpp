/*
 * Drives the dialog as its owner and its user would: show hands over notes, an optional stored
 * definition, a naming style and a key, then keys, clicks and the embedded editor's buttons end
 * it. The fixture's callbacks record what comes back. Saving and cancelling hide the dialog before
 * they call the owner, while a recapture request leaves it visible. Most tests call the handlers
 * directly without a window; the two focus tests need a real one and run the message loop, because
 * show posts its focus request for later.
 */
#include "widgets/harmony/ZirovUzielDialog.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/LookTestSupport.h"
#include "music/ChordDictionary.h"

#include <gtest/gtest.h>

namespace
{

// C, E, G and B from the bass up, which are the intervals 0, 4, 7, 11 of the stored definition
// used further down.
const std::vector<int> kCMajor7 { 48, 64, 67, 71 };

class ZirovUzielDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HarmoFonts::loadEmbeddedTypefaces();
        // At this size the card is 620 wide and leaves 90 pixels of dimmed window on either side,
        // which the click and paint tests need.
        dialog.setBounds (0, 0, 800, 700);
        // Visibility is sampled inside the callback because the order matters: reading it
        // afterwards could not tell hiding before the call from hiding after it.
        dialog.onSave = [this] (const ChordDefinition& d, bool session)
        {
            ++saves;
            saved = d;
            savedSession = session;
            visibleInCallback = dialog.isVisible();
        };
        dialog.onCancel = [this]
        {
            ++cancels;
            visibleInCallback = dialog.isVisible();
        };
        dialog.onRecapture = [this]
        { ++recaptures; };
    }

    static void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    ZirovUzielDialog dialog;
    int saves = 0, cancels = 0, recaptures = 0;
    ChordDefinition saved;
    bool savedSession = false;
    // Starts true, so it reads false only once a callback has run with the dialog already hidden.
    bool visibleInCallback = true;
};

TEST_F (ZirovUzielDialogTest, TheCardIsClampedAndCentredInAnyWindow)
{
    struct Case
    {
        int w, h;
        int cardWidth;
        int maxCardHeight; // before the content's own height
    };
    // The card's width is the window's less 64, held between 320 and 620: 500 gives 436, 384 gives
    // exactly 320 and 684 exactly 620. Its height may be the window's less 48, but the limit never
    // drops below 220: 269 gives 221, and 268 gives 220.
    const Case cases[] = {
        { 200, 700, 320, 652 },  // narrower than the card: it reaches past both edges
        { 383, 700, 320, 652 },  // just below the floor
        { 384, 700, 320, 652 },  // the floor
        { 500, 700, 436, 652 },  // in between, the card follows the window
        { 684, 700, 620, 652 },  // the ceiling
        { 1600, 700, 620, 652 }, // and no wider
        { 800, 269, 620, 221 },  // just tall enough for the normal allowance
        { 800, 268, 620, 220 },  // too low: at most 220
        { 800, 100, 620, 220 },  // lower than the card: it reaches past top and bottom
    };
    dialog.show (kCMajor7, std::nullopt, 0, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        dialog.setBounds (0, 0, c.w, c.h);
        const auto card = dialog.cardBounds();
        EXPECT_EQ (card.getWidth(), c.cardWidth);
        // The editor is laid out 4 pixels in from each side of the card, hence the 8, and its
        // content height plus the 38 of the header band is the height the card would like.
        EXPECT_EQ (dialog.cardHeight, dialog.editor.layoutInto (c.cardWidth - 8, false) + 38);
        EXPECT_EQ (card.getHeight(), std::min (c.maxCardHeight, dialog.cardHeight));
        // Centring also holds when the card is wider than the window: at 200 wide, x is (200 -
        // 320) / 2 = -60.
        EXPECT_EQ (card.getX(), (c.w - c.cardWidth) / 2);
        EXPECT_EQ (card.getY(), (c.h - card.getHeight()) / 2);
        const int band = std::min (card.getHeight(), 38);
        // The editor takes what is left below the header band; the limits at 0 keep its height
        // from going negative on a very low card.
        EXPECT_EQ (dialog.editor.getBounds(), juce::Rectangle<int> (card.getX() + 4, card.getY() + band, c.cardWidth - 8, std::max (card.getHeight() - band, 0)));
    }
}

TEST_F (ZirovUzielDialogTest, ReturnSavesAndEscapeCancelsOnlyWithoutModifiers)
{
    using KP = juce::KeyPress;
    const juce::ModifierKeys noMods;
    struct Case
    {
        const char* name;
        KP key;
        bool used;
        int saves, cancels;
    };
    // An unused key must return false, which lets JUCE offer it to the parent component. Off the
    // Mac, JUCE's command modifier is the control key, so those two rows then test the same press.
    const Case cases[] = {
        { "Return", KP (KP::returnKey, noMods, 0), true, 1, 0 },
        { "Escape", KP (KP::escapeKey, noMods, 0), true, 0, 1 },
        { "Shift+Return", KP (KP::returnKey, juce::ModifierKeys::shiftModifier, 0), false, 0, 0 },
        { "Ctrl+Return", KP (KP::returnKey, juce::ModifierKeys::ctrlModifier, 0), false, 0, 0 },
        { "Alt+Return", KP (KP::returnKey, juce::ModifierKeys::altModifier, 0), false, 0, 0 },
        { "Command+Return", KP (KP::returnKey, juce::ModifierKeys::commandModifier, 0), false, 0, 0 },
        { "Shift+Escape", KP (KP::escapeKey, juce::ModifierKeys::shiftModifier, 0), false, 0, 0 },
        { "Alt+Escape", KP (KP::escapeKey, juce::ModifierKeys::altModifier, 0), false, 0, 0 },
        { "Space", KP (KP::spaceKey, noMods, 0), false, 0, 0 },
        { "the letter S", KP ('s', noMods, 's'), false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        saves = cancels = 0;
        // Shown afresh for each case, because a key that was used has hidden the dialog.
        dialog.show (kCMajor7, std::nullopt, 0, 0);
        EXPECT_EQ (dialog.keyPressed (c.key), c.used);
        EXPECT_EQ (saves, c.saves);
        EXPECT_EQ (cancels, c.cancels);
        EXPECT_EQ (dialog.isVisible(), ! c.used);
        // An unused key runs no callback, so there is no new visibility reading to check.
        if (c.used)
        {
            EXPECT_FALSE (visibleInCallback);
        }
    }
}

TEST_F (ZirovUzielDialogTest, AClickOutsideTheCardCancelsAndOneOnItDoesNothing)
{
    dialog.show (kCMajor7, std::nullopt, 0, 0);
    const auto card = dialog.cardBounds();
    const auto band = dialog.headerBand();
    ASSERT_EQ (band.getHeight(), 38);

    struct Case
    {
        const char* name;
        juce::Point<int> at;
        bool cancels;
    };
    // A rectangle's right edge is exclusive: with the card from x 90 to 710, getRight() is 710 and
    // already dimmed, while on the left the first dimmed column is getX() - 1. The inset point
    // lies in the 4 pixels the editor does not cover, so the dialog itself gets that click.
    const Case cases[] = {
        { "the header band", band.getCentre(), false },
        { "the header's left end", band.getTopLeft() + juce::Point<int> (2, 2), false },
        { "the card's inset beside the editor", { card.getX() + 1, card.getCentreY() }, false },
        { "the dimmed area above", { card.getCentreX(), card.getY() - 1 }, true },
        { "the dimmed area left", { card.getX() - 1, card.getCentreY() }, true },
        { "the dimmed area right", { card.getRight(), card.getCentreY() }, true },
        { "the window's corner", { 0, 0 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        cancels = 0;
        dialog.show (kCMajor7, std::nullopt, 0, 0);
        dialog.mouseDown (LookTestSupport::mouseAt (dialog, c.at.toFloat()));
        EXPECT_EQ (cancels, c.cancels ? 1 : 0);
        EXPECT_EQ (dialog.isVisible(), ! c.cancels);
    }
    // Checked once after the loop, as the save count is not reset between the cases.
    EXPECT_EQ (saves, 0);
}

TEST_F (ZirovUzielDialogTest, EditorButtonsRouteToTheOwnerAndACallbackMayShowAgain)
{
    int shownAgain = 0;
    // Shows the dialog again on the first cancel only. If the dialog hid itself after calling the
    // owner, it would undo this show, so hiding has to come first.
    dialog.onCancel = [this, &shownAgain]
    {
        ++cancels;
        EXPECT_FALSE (dialog.isVisible());
        if (shownAgain++ == 0)
            dialog.show (kCMajor7, std::nullopt, 0, 0);
    };
    dialog.show (kCMajor7, std::nullopt, 0, 0);
    dialog.editor.cancelButton.onClick();
    EXPECT_EQ (cancels, 1);
    EXPECT_TRUE (dialog.isVisible()) << "the callback opened it again";

    // Recapture only notifies; the dialog stays up until the owner hides it.
    dialog.editor.onRecapture();
    EXPECT_EQ (recaptures, 1);
    EXPECT_TRUE (dialog.isVisible()) << "the owner hides on recapture";

    dialog.editor.saveButton.onClick();
    EXPECT_EQ (saves, 1);
    EXPECT_FALSE (visibleInCallback);
    EXPECT_FALSE (dialog.isVisible());

    // Unset callbacks are skipped.
    dialog.onSave = nullptr;
    dialog.onCancel = nullptr;
    dialog.onRecapture = nullptr;
    // With no callbacks set, recapture does nothing and Return still closes the dialog.
    dialog.show (kCMajor7, std::nullopt, 0, 0);
    dialog.editor.onRecapture();
    dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (dialog.isVisible());
}

TEST_F (ZirovUzielDialogTest, SavePassesTheScopeSwitchNotTheStoredSessionFlag)
{
    ChordDefinition stored;
    stored.id = "5c9a3d10-0000-4000-8000-00000000000a";
    stored.quality = ChordQuality::Major7;
    stored.intervals = { 0, 4, 7, 11 };
    // The stored flag is true in both rounds, so the round that switches to false shows which of
    // the two values reaches the callback.
    stored.session = true;

    for (const bool switchTo : { false, true })
    {
        SCOPED_TRACE (switchTo);
        dialog.show (kCMajor7, stored, 0, 0);
        EXPECT_TRUE (dialog.editingExisting);
        ASSERT_TRUE (dialog.editor.sessionOnly);
        auto& scope = dialog.editor.scopeControl;
        // The editor opens with the session scope on, taken from the stored definition, so only
        // the round that wants it off has to click. A click near the left end picks the first
        // segment.
        if (! switchTo)
            scope.mouseUp (LookTestSupport::mouseAt (scope, { 2.0f, 4.0f })); // "Always"
        dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (savedSession, switchTo);
        EXPECT_EQ (saved.id, stored.id);
        EXPECT_TRUE (saved.session) << "the definition is passed exactly as edited";
        // The stored definition was given no mask, so this one must have been worked out from the
        // notes shown.
        EXPECT_EQ (saved.mask, ChordDictionary::maskFor (kCMajor7));
    }

    // Without a stored definition the scope starts off. Switching it on changes the flag passed
    // beside the definition and leaves the definition's own session field false.
    dialog.show (kCMajor7, std::nullopt, 0, 0);
    EXPECT_FALSE (dialog.editingExisting);
    EXPECT_FALSE (dialog.editor.sessionOnly);
    auto& scope = dialog.editor.scopeControl;
    scope.mouseUp (LookTestSupport::mouseAt (scope, { (float) scope.getWidth() - 2.0f, 4.0f })); // "This session"
    dialog.editor.saveButton.onClick();
    EXPECT_TRUE (savedSession);
    EXPECT_FALSE (saved.session);
}

TEST_F (ZirovUzielDialogTest, ASavedLabelNamesTheNotesOnceTheOwnerAdoptsIt)
{
    // The owner's part, as the main window does it: the scope becomes the session flag, the
    // definition is merged into the user's list, which is then the list in force.
    std::vector<ChordDefinition> userList;
    // Replaces the fixture's callback, so saved and savedSession stay untouched in this test; the
    // outcome is read from userList.
    dialog.onSave = [this, &userList] (const ChordDefinition& d, bool sessionOnly)
    {
        ++saves;
        auto adopted = d;
        adopted.session = sessionOnly;
        ChordDictionary::adopt (userList, adopted);
    };
    const std::vector<int> aMinor7 { 57, 60, 64, 67 }; // A C E G, which the detector calls Am7
    dialog.show (aMinor7, std::nullopt, 0, 0);
    auto& editor = dialog.editor;
    // Clicks the root cell for C, three semitones above the bass A (57 to 60). The loop ends right
    // after the click, so the cells are not walked any further once the editor has reacted to it.
    for (const auto& cell : editor.cells)
        if (cell.kind == ZirovUzielEditor::CellKind::Root && cell.index == 3) // C
        {
            editor.mouseDown (LookTestSupport::mouseAt (editor, cell.bounds.getCentre().toFloat()));
            break;
        }
    auto& scope = editor.scopeControl;
    scope.mouseUp (LookTestSupport::mouseAt (scope, { (float) scope.getWidth() - 2.0f, 4.0f }));
    dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_EQ (saves, 1);

    const auto* stored = ChordDictionary::definitionFor (userList, ChordDictionary::maskFor (aMinor7));
    ASSERT_NE (stored, nullptr);
    EXPECT_TRUE (stored->session);
    // The root is kept relative to the bass: bass 9 is A, and 9 + 3 = 12 wraps to 0, C. Over bass
    // 11, B, the same definition gives 14 - 12 = 2, D.
    EXPECT_EQ (ChordDictionary::labelFor (*stored, 9, 0, 0), "C6/A");
    // The same shape a tone higher is named the same way.
    EXPECT_EQ (ChordDictionary::labelFor (*stored, 11, 0, 0), "D6/B");

    // Reopened on the stored definition, the dialog edits it.
    dialog.show (aMinor7, *stored, 0, 0);
    EXPECT_TRUE (dialog.editingExisting);
    EXPECT_EQ (dialog.editor.yoursText(), "C6/A");
    EXPECT_TRUE (dialog.editor.sessionOnly);
}

TEST_F (ZirovUzielDialogTest, ShowCarriesTheNamingStyleAndKeyIntoTheEditor)
{
    int layouts = 0;
    dialog.show (kCMajor7, std::nullopt, 0, 0);
    const auto letters = dialog.editor.chips.front().value;
    // Keeps the dialog's own handler so that the counting one can call it; replacing it outright
    // would cut the dialog off from the editor's layout changes.
    auto relayout = dialog.editor.onLayoutChanged;
    dialog.editor.onLayoutChanged = [&]
    {
        ++layouts;
        relayout();
    };
    dialog.show (kCMajor7, std::nullopt, 1, 3);
    EXPECT_EQ (dialog.editor.nameStyle, 1);
    EXPECT_EQ (dialog.editor.keyIndex, 3);
    EXPECT_NE (dialog.editor.chips.front().value, letters);
    EXPECT_EQ (layouts, 2); // the style change, then the capture
    dialog.show (kCMajor7, std::nullopt, 1, 3);
    EXPECT_EQ (layouts, 3); // the capture only
}

TEST_F (ZirovUzielDialogTest, TheDialogTakesFocusAgainAfterTheOpeningEvent)
{
    // The dialog can only take the keyboard focus inside a window that is on the desktop, so it is
    // made a child of a real one, with a sibling to compete for the focus.
    juce::Component window, other;
    window.setBounds (50, 50, 800, 700);
    window.addChildComponent (dialog);
    other.setBounds (0, 0, 10, 10);
    window.addAndMakeVisible (other);
    other.setWantsKeyboardFocus (true);
    window.addToDesktop (0);
    window.setVisible (true);
    dialog.setBounds (window.getLocalBounds());

    // Tests share one X display, so another test's window may take the system focus while this
    // one pumps; the dialog can only take the focus while its window holds it.
    const auto windowHasSystemFocus = [&window]
    { return window.getPeer() != nullptr && window.getPeer()->isFocused(); };

    dialog.show (kCMajor7, std::nullopt, 0, 0);
    other.grabKeyboardFocus(); // the rest of the opening event moves the focus away
    // The focus request that show posted runs in here, after the sibling has taken the focus.
    pump (50);
    if (windowHasSystemFocus())
    {
        EXPECT_TRUE (dialog.hasKeyboardFocus (false));
    }

    // Hidden before the posted request runs: it leaves the focus alone.
    dialog.show (kCMajor7, std::nullopt, 0, 0);
    other.grabKeyboardFocus();
    // Cancels while the request is still queued, so the request must check, when it runs, whether
    // the dialog is still showing.
    dialog.cancel();
    pump (50);
    // Passing true also counts the dialog's children, so the editor may not have taken the focus
    // either.
    EXPECT_FALSE (dialog.hasKeyboardFocus (true));
    if (windowHasSystemFocus())
    {
        EXPECT_TRUE (other.hasKeyboardFocus (false));
    }
    // The dialog belongs to the fixture and outlives this local window, so it is taken out before
    // the window goes.
    window.removeChildComponent (&dialog);
}

TEST_F (ZirovUzielDialogTest, ThePostedFocusRequestIsSafeAfterDestruction)
{
    juce::Component window;
    window.setBounds (50, 50, 800, 700);
    window.addToDesktop (0);
    window.setVisible (true);
    for (int round = 0; round < 3; ++round)
    {
        // A dialog of its own for each round, since the fixture's cannot be destroyed in mid-test.
        auto doomed = std::make_unique<ZirovUzielDialog>();
        window.addChildComponent (*doomed);
        doomed->setBounds (window.getLocalBounds());
        doomed->show (kCMajor7, std::nullopt, 0, 0);
        EXPECT_TRUE (doomed->isShowing());
        doomed.reset(); // the request is still queued
        pump (30);      // under AddressSanitizer a touch of the freed dialog fails here
    }
    // A JUCE component removes itself from its parent when destroyed, so the three dialogs leave
    // no child behind.
    EXPECT_EQ (window.getNumChildComponents(), 0);
}

TEST_F (ZirovUzielDialogTest, PaintDimsTheWindowAndDrawsTheCardAndItsTitle)
{
    dialog.show (kCMajor7, std::nullopt, 0, 0);
    const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);
    const auto card = dialog.cardBounds();
    // The snapshot starts out transparent, so outside the card the alpha read back is that of the
    // dimming colour alone.
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0xC8);
    EXPECT_TRUE (LookTestSupport::near (image.getPixelAt (card.getX() + 20, card.getY() + 30), juce::Colour (LookContext::of (dialog).theme().bgSurface)));
    // The accent square of the header band.
    EXPECT_TRUE (LookTestSupport::near (image.getPixelAt (card.getX() + 17, card.getY() + 19), juce::Colour (LookContext::of (dialog).theme().accent)));
}
} // namespace
