/*
 * Covers the popover that lists other names for a chord, from the building of its rows to the
 * request that reaches the canvas. Detected readings and the user's definitions are merged into
 * rows; a click or key is turned into a spot, and firing a spot posts an action with a definition,
 * which arrives in a later message. Tests that pick something therefore pump the message loop
 * before they look at the result. The last tests open the popover in a real call-out box from a
 * chord name widget, to check its window's pixels and what happens when the box or the widget goes
 * away. The default look and the desktop's transparency flag are shared state that those tests set
 * and put back.
 */
#include "HarmonyTestSupport.h"

#include "widgets/harmony/AlternatesPopover.h"
#include "widgets/harmony/ChordNameWidget.h"

#include "canvas/WidgetCanvas.h"
#include "look/HarmoFonts.h"
#include "look/HarmoLookAndFeel.h"
#include "music/ChordDetector.h"
#include "support/ScopedSeeThroughDesktop.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Action = AlternatesPopover::Action;

const std::vector<int> kSus { 60, 65, 67 }; // reads Csus4, Fsus2/C, G7sus4/C

/** The user's definition that reads kSus as its second reading, Fsus2/C. */
ChordDefinition fsus2Definition (bool on)
{
    // Uses at(), which throws if the detector returns fewer than two readings, so a change in its
    // ranking cannot go by unnoticed here.
    auto d = ChordDictionary::fromReading (ChordDetector::detectRanked (kSus, 3).at (1), kSus);
    d.on = on;
    return d;
}

struct Sent
{
    Action action;
    ChordDefinition definition;
};

/** Records what a popover sends. */
struct Recorder
{
    // The handler keeps this recorder's address, so the recorder must not be moved and has to
    // outlive a posted pick. The tests pump the messages before it goes out of scope.
    explicit Recorder (AlternatesPopover& popover)
    {
        popover.onPick = [this] (Action a, const ChordDefinition& d)
        { sent.push_back ({ a, d }); };
    }
    std::vector<Sent> sent;
};

struct RowExpectation
{
    juce::String name, badge;
    Action action;
    bool current, off;
};

void expectRows (const std::vector<AlternatesPopover::Row>& rows, const std::vector<RowExpectation>& expected)
{
    // An ASSERT in a helper returns from the helper and not from the test. Here it keeps the loop
    // from indexing past the expected rows.
    ASSERT_EQ (rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE ("row " + juce::String ((int) i));
        EXPECT_EQ (rows[i].name, expected[i].name);
        EXPECT_EQ (rows[i].badge, expected[i].badge);
        EXPECT_EQ (rows[i].action, expected[i].action);
        EXPECT_EQ (rows[i].current, expected[i].current);
        EXPECT_EQ (rows[i].off, expected[i].off);
    }
}

AlternatesPopover::Contents contentsFor (const std::vector<int>& notes, const juce::String& shown, const std::vector<ChordDefinition>& definitions)
{
    return AlternatesPopover::buildContents (ChordDetector::detect (notes), notes, shown, 0, 0, definitions);
}

std::unique_ptr<AlternatesPopover> sizedPopover (AlternatesPopover::Contents contents)
{
    auto popover = std::make_unique<AlternatesPopover> (std::move (contents));
    // Hit testing works on the actual size, and a new component has none, so the preferred bounds
    // are applied before a test points at a spot.
    popover->setBounds (popover->preferredBounds());
    return popover;
}

// Gives null for a null component as well as for one that is not inside a box.
juce::CallOutBox* boxOf (juce::Component* c) { return c == nullptr ? nullptr : c->findParentComponentOfClass<juce::CallOutBox>(); }
} // namespace

TEST (AlternatesPopover, ListsOwnLabelsDetectedAndOtherReadings)
{
    auto otherMask = fsus2Definition (true);
    // Same name as the user's other label and switched on, but for other notes. It stands first in
    // the second case's list and must be passed over without a row.
    otherMask.mask = 0x091;

    struct Case
    {
        const char* what;
        std::vector<ChordDefinition> definitions;
        juce::String shown;
        std::vector<RowExpectation> rows;
        bool hasOwn;
    };
    // One reading yields one row: where a user's label, on or off, has the name of a detected
    // reading, the plain reading is left out, so the three cases keep three rows. A label that is
    // off is still listed first but does not count as an own label.
    const Case cases[] {
        { "no user labels",
          {},
          "Csus4",
          { { "Csus4", "DETECTED", Action::switchOff, true, false },
            { "Fsus2/C", "", Action::adoptReading, false, false },
            { "G7sus4/C", "", Action::adoptReading, false, false } },
          false },
        { "the user's label is shown: listed first, the same reading not again",
          { otherMask, fsus2Definition (true) },
          "Fsus2/C",
          { { "Fsus2/C", "YOURS", Action::adoptReading, true, false },
            { "Csus4", "DETECTED", Action::switchOff, false, false },
            { "G7sus4/C", "", Action::adoptReading, false, false } },
          true },
        { "a switched-off label",
          { fsus2Definition (false) },
          "Csus4",
          { { "Fsus2/C", "OFF", Action::adoptReading, false, true },
            { "Csus4", "DETECTED", Action::switchOff, true, false },
            { "G7sus4/C", "", Action::adoptReading, false, false } },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto contents = contentsFor (kSus, c.shown, c.definitions);
        EXPECT_TRUE (contents.hasChord);
        EXPECT_EQ (contents.hasOwn, c.hasOwn);
        expectRows (contents.rows, c.rows);

        for (const auto& row : contents.rows)
            EXPECT_EQ (row.ownBadge, row.badge == "YOURS") << row.badge;

        AlternatesPopover popover (contents);
        // 60 pixels for the header and the bottom strip plus 30 a row, here 150.
        EXPECT_EQ (popover.preferredBounds().getHeight(), 60 + 30 * 3);
    }
}

TEST (AlternatesPopover, RowsCarryTheDefinitionTheirPickAdopts)
{
    const auto off = fsus2Definition (false);
    const auto contents = contentsFor (kSus, "Csus4", { off });
    ASSERT_EQ (contents.rows.size(), 3u);

    // A user's row carries the stored definition itself, known by its id and still switched off;
    // picking the row must lead back to that entry.
    EXPECT_EQ (contents.rows[0].definition.id, off.id);
    EXPECT_FALSE (contents.rows[0].definition.on);

    // The readings' rows carry definitions made from the reading for these notes.
    const auto readings = ChordDetector::detectRanked (kSus, 3);
    EXPECT_TRUE (ChordDictionary::sameContent (contents.rows[1].definition, ChordDictionary::fromReading (readings[0], kSus)));
    // The third row holds the third reading, index 2, because the second one is already
    // represented by the user's label in row 0.
    EXPECT_TRUE (ChordDictionary::sameContent (contents.rows[2].definition, ChordDictionary::fromReading (readings[2], kSus)));
}

TEST (AlternatesPopover, NamesRowsInTheWidgetsStyleAndKey)
{
    // These are the notes of kSus a semitone higher, so the same three readings come back with
    // their roots moved up by one, spelled with flats. The user's label comes first, which puts
    // the shown name, Dbsus4, in row 1.
    const std::vector<int> notes { 61, 66, 68 };
    auto own = ChordDictionary::fromReading (ChordDetector::detectRanked (notes, 3).at (1), notes);
    const auto contents = AlternatesPopover::buildContents (ChordDetector::detect (notes), notes, "Dbsus4", 0, 1, { own });

    std::vector<juce::String> names;
    for (const auto& row : contents.rows)
        names.push_back (row.name);
    EXPECT_EQ (names, (std::vector<juce::String> { "Gbsus2/Db", "Dbsus4", "Ab7sus4/Db" }));
    EXPECT_TRUE (contents.rows[1].current);
}

TEST (AlternatesPopover, NothingToListWithoutAChord)
{
    // No note, one note, and one note doubled at the octave: the last has two keys but a single
    // pitch class. A definition is passed in each time to show that it adds no row without a
    // chord.
    for (const auto& notes : { std::vector<int> {}, std::vector<int> { 60 }, std::vector<int> { 60, 72 } })
    {
        const auto contents = contentsFor (notes, {}, { fsus2Definition (true) });
        EXPECT_FALSE (contents.hasChord);
        EXPECT_FALSE (contents.hasOwn);
        EXPECT_TRUE (contents.rows.empty());
        EXPECT_EQ (AlternatesPopover (contents).preferredBounds(), juce::Rectangle<int> (0, 0, 210, 102));
    }
}

TEST (AlternatesPopover, ALongNameWidensIt)
{
    // The expected width is measured with the same fonts, so they have to be loaded before
    // anything is measured.
    HarmoFonts::loadEmbeddedTypefaces();
    AlternatesPopover::Contents contents;
    contents.hasChord = true;
    contents.rows.resize (2);
    contents.rows[0].name = "C";
    contents.rows[0].badge = "DETECTED";
    contents.rows[1].name = "Gb7(#5,b9,#11)/C add the long tail";
    contents.rows[1].badge = "YOURS";

    const auto measured = [] (float size, const juce::String& text)
    { return (int) std::ceil (HarmoFonts::mono ({}, size, 400).getStringWidthFloat (text)); };
    const auto expected = measured (13.5f, contents.rows[1].name) + measured (9.5f, "YOURS") + 52;
    // Makes sure the long name really exceeds the minimum of 210; otherwise the width check below
    // would pass without testing anything.
    ASSERT_GT (expected, 210);

    EXPECT_EQ (AlternatesPopover (contents).preferredBounds(), juce::Rectangle<int> (0, 0, expected, 60 + 30 * 2));

    // With the long row gone the minimum applies again, so the widest row decides and the short
    // one alone does not widen the popover.
    contents.rows.pop_back();
    EXPECT_EQ (AlternatesPopover (contents).preferredBounds().getWidth(), 210);
}

TEST (AlternatesPopover, SpotsUnderThePointer)
{
    auto withOwn = contentsFor (kSus, "Fsus2/C", { fsus2Definition (true) });
    auto popover = sizedPopover (withOwn);
    // Fixed size, because the preferred width depends on the fonts. The rows cover y 28 to 57, 58
    // to 87 and 88 to 117, and the inner width of 238 is halved at x = 1 + 119 = 120.
    popover->setSize (240, 150); // inner 1..239 x 1..149; header to y 28, rows of 30, strip at 118
    auto withoutOwn = sizedPopover (contentsFor (kSus, "Csus4", {}));
    withoutOwn->setSize (240, 150);

    struct Case
    {
        juce::Point<int> at;
        int withOwnSpot, withoutOwnSpot;
    };
    // Zero and up are row indexes, -1 is nothing, -2 the add button, -3 the edit button and -4 the
    // definitions link. Edges belong to the area that starts there, so y 57 is still row 0 and y
    // 58 is row 1. Without an own label the right half of the strip counts as nothing.
    const Case cases[] {
        { { 5, 10 }, -1, -1 },    // header
        { { 5, 28 }, 0, 0 },      // first row's top edge
        { { 238, 57 }, 0, 0 },    // its last pixel
        { { 5, 58 }, 1, 1 },      // the next row
        { { 100, 117 }, 2, 2 },   // the last row
        { { 5, 118 }, -2, -2 },   // strip, left
        { { 119, 130 }, -2, -2 }, // left of the middle
        { { 120, 130 }, -3, -1 }, // the middle starts the edit button
        { { 230, 148 }, -3, -1 }, // the strip's last row of pixels
        { { 230, 149 }, -1, -1 }, // the bottom border
        { { 239, 60 }, -1, -1 },  // the border
        { { 5, 150 }, -1, -1 },   // below
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString());
        EXPECT_EQ (popover->hitAt (c.at), c.withOwnSpot);
        EXPECT_EQ (withoutOwn->hitAt (c.at), c.withoutOwnSpot);
    }

    // This one keeps its preferred size of 210 by 102, which puts the last inner pixel at x 208
    // and y 100.
    auto empty = sizedPopover (contentsFor ({}, {}, {}));
    // Header 1..28, message 28..70, link 70..101.
    EXPECT_EQ (empty->hitAt ({ 5, 20 }), -1);
    EXPECT_EQ (empty->hitAt ({ 5, 69 }), -1);
    EXPECT_EQ (empty->hitAt ({ 1, 70 }), -4);
    EXPECT_EQ (empty->hitAt ({ 208, 100 }), -4);
    EXPECT_EQ (empty->hitAt ({ 209, 100 }), -1);
    EXPECT_EQ (empty->hitAt ({ 5, 101 }), -1);
}

TEST (AlternatesPopover, ChoicesBecomePostedRequests)
{
    const auto own = fsus2Definition (true);

    struct Case
    {
        const char* what;
        std::vector<ChordDefinition> definitions;
        juce::String shown;
        int spot;
        int sends; // 0 or 1
        Action action;
        int definitionFromRow; // -1: a default definition
    };
    // Where nothing is sent the action column is not looked at. Firing the edit button without an
    // own label sends nothing either, so the refusal does not rest on hit testing alone. Spot 3 is
    // one past the last of three rows.
    const Case cases[] {
        { "another reading", {}, "Csus4", 1, 1, Action::adoptReading, 1 },
        { "the detected reading switches the labels off", { own }, "Fsus2/C", 1, 1, Action::switchOff, 1 },
        { "the shown row only closes", { own }, "Fsus2/C", 0, 0, Action::newLabel, -1 },
        { "add label", {}, "Csus4", AlternatesPopover::addLabelButton, 1, Action::newLabel, -1 },
        { "edit label", { own }, "Fsus2/C", AlternatesPopover::editLabelButton, 1, Action::editLabel, -1 },
        { "edit label without an own label", {}, "Csus4", AlternatesPopover::editLabelButton, 0, Action::newLabel, -1 },
        { "nothing", {}, "Csus4", AlternatesPopover::nothing, 0, Action::newLabel, -1 },
        { "past the rows", {}, "Csus4", 3, 0, Action::newLabel, -1 },
        { "the definitions link", {}, "", AlternatesPopover::definitionsLink, 1, Action::openDefinitions, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto popover = sizedPopover (contentsFor (kSus, c.shown, c.definitions));
        Recorder recorder (*popover);

        popover->fire (c.spot);
        EXPECT_TRUE (recorder.sent.empty()) << "posted, not called";
        // Lets the posted message arrive. For the cases that send nothing, this is also the time
        // in which a wrong message would show up.
        pumpMessages (20);

        ASSERT_EQ ((int) recorder.sent.size(), c.sends);
        if (c.sends == 0)
            continue;
        EXPECT_EQ (recorder.sent[0].action, c.action);
        if (c.definitionFromRow >= 0)
            EXPECT_EQ (recorder.sent[0].definition.id, popover->rows[(size_t) c.definitionFromRow].definition.id);
        else
            EXPECT_TRUE (recorder.sent[0].definition.id.isEmpty());
    }
}

TEST (AlternatesPopover, NumberKeysPickRows)
{
    auto popover = sizedPopover (contentsFor (kSus, "Csus4", {}));
    Recorder recorder (*popover);

    // With three rows, 4 and 9 lie past the end and 0 names no row. Returning false passes a key
    // on to the parent component, which matters for escape, since the popover leaves it to others.
    EXPECT_FALSE (popover->keyPressed (juce::KeyPress ('9', {}, '9')));
    EXPECT_FALSE (popover->keyPressed (juce::KeyPress ('4', {}, '4')));
    EXPECT_FALSE (popover->keyPressed (juce::KeyPress ('0', {}, '0')));
    EXPECT_FALSE (popover->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (popover->keyPressed (juce::KeyPress ('2', {}, '2')));
    pumpMessages (20);

    ASSERT_EQ (recorder.sent.size(), 1u);
    EXPECT_EQ (recorder.sent[0].definition.id, popover->rows[1].definition.id);

    // The shown row's key is taken but sends nothing.
    EXPECT_TRUE (popover->keyPressed (juce::KeyPress ('1', {}, '1')));
    pumpMessages (20);
    EXPECT_EQ (recorder.sent.size(), 1u);

    auto empty = sizedPopover (contentsFor ({}, {}, {}));
    // Without rows even 1 is not taken, so the key stays available outside the popover.
    EXPECT_FALSE (empty->keyPressed (juce::KeyPress ('1', {}, '1')));
}

TEST (AlternatesPopover, TheReleaseDecides)
{
    auto popover = sizedPopover (contentsFor (kSus, "Csus4", {}));
    Recorder recorder (*popover);

    // Pressed on the shown row, released on the third.
    popover->mouseUp (mouseAt (*popover, { 20.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier, { 20.0f, 35.0f }));
    pumpMessages (20);
    ASSERT_EQ (recorder.sent.size(), 1u);
    EXPECT_EQ (recorder.sent[0].definition.id, popover->rows[2].definition.id);

    // Pressed on a row, released on the header.
    popover->mouseUp (mouseAt (*popover, { 20.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, { 20.0f, 65.0f }));
    pumpMessages (20);
    EXPECT_EQ (recorder.sent.size(), 1u);
}

TEST (AlternatesPopover, HoverChangesOnlyOnANewSpot)
{
    auto popover = sizedPopover (contentsFor (kSus, "Csus4", {}));
    popover->mouseMove (mouseAt (*popover, { 20.0f, 65.0f }));
    EXPECT_EQ (popover->hoverIndex, 1);
    popover->mouseMove (mouseAt (*popover, { 20.0f, 130.0f }));
    EXPECT_EQ (popover->hoverIndex, AlternatesPopover::addLabelButton);
    popover->mouseMove (mouseAt (*popover, { 200.0f, 130.0f }));
    EXPECT_EQ (popover->hoverIndex, AlternatesPopover::nothing) << "a dimmed edit button does not hover";
    // Puts the pointer on a row again, so that leaving has a hover to clear; it was already
    // nothing after the previous move.
    popover->mouseMove (mouseAt (*popover, { 20.0f, 35.0f }));
    popover->mouseExit (mouseAt (*popover, { 20.0f, 35.0f }));
    EXPECT_EQ (popover->hoverIndex, AlternatesPopover::nothing);
}

TEST (AlternatesPopover, ClosesFirstAndDeliversInALaterMessage)
{
    auto content = sizedPopover (contentsFor (kSus, "Csus4", {}));
    auto* popover = content.get();
    Recorder recorder (*popover);
    int dismissals = 0;
    popover->onDismiss = [&dismissals]
    { ++dismissals; };

    // The box takes over the popover and later deletes both. The raw pointer is good until then,
    // and the safe pointers turn null at the deletion, which is how the test sees it.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), { 300, 300, 40, 20 }, nullptr);
    juce::Component::SafePointer<juce::CallOutBox> safeBox (&box);
    pumpMessages (20);
    ASSERT_TRUE (box.isVisible());

    juce::Component::SafePointer<juce::Component> safePopover (popover);
    popover->fire (2);
    // Neither the pick nor the dismissal may run inside the call: the popover's own code is still
    // on the stack, and the box deletes the popover when it closes.
    EXPECT_TRUE (recorder.sent.empty());
    EXPECT_EQ (dismissals, 0);

    // Waits for both events in whichever turn of the loop they come, giving up after 20 rounds of
    // 20 ms.
    for (int i = 0; i < 20 && (safeBox != nullptr || recorder.sent.empty()); ++i)
        pumpMessages (20);

    EXPECT_EQ (safeBox, nullptr) << "the box deleted itself and the popover";
    EXPECT_EQ (safePopover, nullptr);
    EXPECT_EQ (dismissals, 1);
    ASSERT_EQ (recorder.sent.size(), 1u);
    EXPECT_EQ (recorder.sent[0].action, Action::adoptReading);
}

namespace
{
/** A chord name widget on a canvas whose request handler records, as the main window's would. */
struct CanvasWithChordName
{
    CanvasWithChordName()
        : canvas ([] (const juce::String& type) -> std::unique_ptr<VizWidget>
                  {
                      if (type == "chordName")
                          return std::make_unique<ChordNameWidget> (noMidiHub());
                      return nullptr; })
    {
        canvas.setSize (800, 400);
        canvas.onZirovUzielRequest = [this] (const VizWidget::ZirovUzielRequest& r)
        { requests.push_back (r); };
        // The canvas owns the widget, so this pointer dangles once the canvas removes it. It is
        // null if the widget could not be added, which tests check where they rely on it.
        widget = dynamic_cast<ChordNameWidget*> (canvas.addWidget ("chordName", 2, 1, 6, 2, {}));
    }

    /** Plays the notes, paints, and clicks the name. */
    AlternatesPopover* clickName (const std::vector<int>& notes)
    {
        widget->setMusicState (makeMusicState (notes, notes, 0, {}));
        // The click point is read from the widget after this paint, which has to come first
        // because the name's box depends on the text laid out for these notes.
        paintedImage (*widget);
        widget->mouseDown (mouseAt (*widget, widget->glyphBox.getCentre().toFloat()));
        // Null when no popover is open, for instance after it was dismissed.
        return widget->openPopover();
    }

    WidgetCanvas canvas;
    ChordNameWidget* widget = nullptr;
    std::vector<VizWidget::ZirovUzielRequest> requests;
};
} // namespace

TEST (AlternatesPopover, APickReachesTheCanvasHandlerWithTheNotes)
{
    HarmoFonts::loadEmbeddedTypefaces();
    CanvasWithChordName host;
    ASSERT_NE (host.widget, nullptr);

    auto* popover = host.clickName (kSus);
    ASSERT_NE (popover, nullptr);
    EXPECT_TRUE (host.widget->popoverOpen);
    ASSERT_EQ (popover->rows.size(), 3u);
    EXPECT_TRUE (popover->rows[0].current);

    // The pointer leaves the name; the underline stays while the popover is open.
    host.widget->mouseExit (mouseAt (*host.widget, { 0.0f, 0.0f }));
    EXPECT_TRUE (host.widget->popoverOpen);

    // The canvas has no user definitions, so the rows follow the detector's ranking and key 3
    // picks the reading at index 2.
    EXPECT_TRUE (popover->keyPressed (juce::KeyPress ('3', {}, '3')));
    // Both have to happen before the checks: the request reaching the handler and the dismissal
    // reaching the widget.
    for (int i = 0; i < 20 && (host.requests.empty() || host.widget->popoverOpen); ++i)
        pumpMessages (20);

    ASSERT_EQ (host.requests.size(), 1u);
    EXPECT_EQ (host.requests[0].action, Action::adoptReading);
    EXPECT_EQ (host.requests[0].notes, kSus);
    EXPECT_TRUE (ChordDictionary::sameContent (host.requests[0].definition, ChordDictionary::fromReading (ChordDetector::detectRanked (kSus, 3).at (2), kSus)));
    EXPECT_FALSE (host.widget->popoverOpen) << "the dismissal reached the widget";
    EXPECT_EQ (host.widget->openPopover(), nullptr);
}

namespace
{
/** The box a click on a sus chord's name opens in a theme, with the application's look as JUCE's
    default, as the box on the desktop takes it. */
struct OpenBox
{
    explicit OpenBox (Theme::Mode mode)
    {
        context.setTheme (Theme::make (mode, AccentPaint {}));
        // The order matters: the look reads the theme from the context, and it must be JUCE's
        // default before the click creates the box, which has no parent to take a look from.
        look = std::make_unique<HarmoLookAndFeel> (context);
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
        host.canvas.setLookContext (context);
        popover = host.clickName (kSus);
        box = popover != nullptr ? popover->findParentComponentOfClass<juce::CallOutBox>() : nullptr;
        pumpMessages (40);
    }
    ~OpenBox()
    {
        // The box deletes itself in a later message, so the loop is pumped before the default look
        // is withdrawn. That in turn happens before the look object is destroyed with the other
        // members. A test must not dismiss the box itself, as this pointer would then dangle.
        if (box != nullptr)
            box->dismiss();
        pumpMessages (40);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    LookContext context;
    std::unique_ptr<HarmoLookAndFeel> look;
    CanvasWithChordName host;
    AlternatesPopover* popover = nullptr;
    juce::CallOutBox* box = nullptr;
};
} // namespace

TEST (AlternatesPopover, ItsWindowIsThePanelAloneWithNoClearOrBlackMarginInEitherTheme)
{
    // A window's clear pixels show black where the desktop composites nothing: the box must be
    // the panel, opaque to its edge, in the light theme as in the dark.
    HarmoFonts::loadEmbeddedTypefaces();
    const ScopedSeeThroughDesktop opaqueDesktop (AlternatesPopover::seeThroughDesktop, false);
    for (const auto mode : { Theme::Mode::light, Theme::Mode::dark })
    {
        SCOPED_TRACE (mode == Theme::Mode::light ? "light" : "dark");
        // Opened anew for each theme, after the transparency flag was set, so that the box is
        // built under both.
        OpenBox opened (mode);
        auto* popover = opened.popover;
        auto* box = opened.box;
        ASSERT_NE (box, nullptr);
        // The window is exactly the popover's rectangle, with no room for an arrow or a shadow
        // around it.
        EXPECT_EQ (box->getLocalBounds(), popover->getBoundsInParent());

        const auto shot = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
        const auto file = TestPaths::buildFolder().getChildFile ("test-output/widgets/alternates-popover-" + juce::String (mode == Theme::Mode::light ? "light" : "dark") + ".png");
        file.getParentDirectory().createDirectory();
        // An output stream on an existing file appends to it, so an older picture is removed
        // first. The picture is there to be looked at; the checks below use the image in memory.
        file.deleteFile();
        if (juce::FileOutputStream out (file); out.openedOk())
            juce::PNGImageFormat().writeImageToStream (shot, out);

        int clear = 0, black = 0;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                // A single pixel that is not fully opaque fails the test in both themes.
                // Near-black pixels are counted too, but judged in the light theme alone, as
                // brightness does not tell a black margin from a dark panel.
                clear += c.getAlpha() < 255 ? 1 : 0;
                black += c.getBrightness() < 0.02f ? 1 : 0;
            }
        EXPECT_EQ (clear, 0);
        if (mode == Theme::Mode::light)
            EXPECT_EQ (black, 0);
    }
}

TEST (AlternatesPopover, WhereTheDesktopCompositesThePanelCastsAShadowInAClearMargin)
{
    HarmoFonts::loadEmbeddedTypefaces();
    const ScopedSeeThroughDesktop compositing (AlternatesPopover::seeThroughDesktop, true);
    OpenBox opened (Theme::Mode::light);
    auto* popover = opened.popover;
    auto* box = opened.box;
    ASSERT_NE (box, nullptr);

    constexpr int m = AlternatesPopover::kShadowMargin;
    // The panel's rectangle in the box's coordinates, which are also those of the snapshot at
    // scale 1.
    const auto panel = box->getLocalArea (popover, popover->getLocalBounds());
    EXPECT_EQ (box->getLocalBounds(), panel.expanded (m)) << "the margin surrounds the panel";

    const auto shot = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
    const auto file = TestPaths::buildFolder().getChildFile ("test-output/widgets/alternates-popover-shadow-light.png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    if (juce::FileOutputStream out (file); out.openedOk())
        juce::PNGImageFormat().writeImageToStream (shot, out);

    EXPECT_EQ (shot.getPixelAt (0, 0).getAlpha(), 0) << "the margin's corner is clear";
    // The bottom of a rectangle is the first row outside it, so this pixel is in the third row
    // below the panel, within the shadow. Its alpha has to lie strictly between clear and opaque.
    const auto underneath = shot.getPixelAt (panel.getCentreX(), panel.getBottom() + 2);
    EXPECT_GT (underneath.getAlpha(), 0x10) << "the shadow falls under the panel";
    EXPECT_LT (underneath.getAlpha(), 0xFF);
    // One pixel is taken off the bottom right corner because that corner of a rectangle lies just
    // outside it.
    for (const auto p : { panel.getTopLeft(), panel.getBottomRight() - juce::Point<int> (1, 1), panel.getCentre() })
        EXPECT_EQ (shot.getPixelAt (p.x, p.y).getAlpha(), 0xFF) << "the panel itself is opaque";
}

TEST (AlternatesPopover, ClickingThePlaceholderOffersTheDefinitionsLink)
{
    HarmoFonts::loadEmbeddedTypefaces();
    CanvasWithChordName host;
    auto* popover = host.clickName ({});
    ASSERT_NE (popover, nullptr);
    EXPECT_FALSE (popover->hasChord);
    EXPECT_EQ (popover->getHeight(), 102);

    // y 90 lies in the link's area, 70 to 100, of the 102 pixel high empty popover, so the test
    // goes through hit testing and not straight to the link's number.
    popover->fire (popover->hitAt ({ 20, 90 }));
    for (int i = 0; i < 20 && host.requests.empty(); ++i)
        pumpMessages (20);
    ASSERT_EQ (host.requests.size(), 1u);
    EXPECT_EQ (host.requests[0].action, Action::openDefinitions);
}

// Run under AddressSanitizer too: after the widget is gone, neither the pick nor the dismissal
// may touch it.
TEST (AlternatesPopover, AWidgetDeletedWhileItsPopoverIsOpenIsLeftAlone)
{
    HarmoFonts::loadEmbeddedTypefaces();
    CanvasWithChordName host;
    auto* popover = host.clickName (kSus);
    ASSERT_NE (popover, nullptr);
    juce::Component::SafePointer<juce::CallOutBox> box (boxOf (popover));
    ASSERT_NE (box, nullptr);

    // A layout switch deletes every widget.
    host.canvas.applyLayoutXml (juce::XmlElement ("TonariumLayout"), false);
    ASSERT_TRUE (host.canvas.frames.isEmpty());
    // The widget is deleted by now, so the fixture's pointer is cleared to keep it from being
    // used.
    host.widget = nullptr;

    // The pick still closes the box. The request normally goes from the widget to the canvas, and
    // with the widget gone it has to end there, so the handler records nothing.
    popover->fire (1);
    for (int i = 0; i < 20 && box != nullptr; ++i)
        pumpMessages (20);

    EXPECT_EQ (box, nullptr);
    EXPECT_TRUE (host.requests.empty());
}
