/*
 * Drives the chord definition editor through synthetic mouse events and checks what a user would
 * see and what the host would be told. The fixture owns the editor inside a themed parent, feeds
 * it MIDI notes with an optional stored definition through capture(), and counts its edit and
 * layout callbacks. Tests then look up a chip or cell, click its centre, and compare the resulting
 * definition, summary chips and panel cells with expected values. The layout tests recompute
 * rectangles from font measurements and fixed margins, and the last tests look at rendered pixels
 * and glyph outlines. Capture has to come first, because it fills the chips and cells the lookups
 * search.
 */
#include "widgets/harmony/ZirovUzielEditor.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/LookTestSupport.h"
#include "music/ChordDetector.h"
#include "music/ChordDictionary.h"
#include "music/NoteNames.h"
#include "support/LookContextParent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Section = ZirovUzielEditor::Section;
using CellKind = ZirovUzielEditor::CellKind;

// Notes used below, as MIDI numbers.
const std::vector<int> kAMinor7 { 57, 60, 64, 67 };             // A C E G
// D# is MIDI 75, so its interval over the bass is 75 - 60 = 15, which folds to 3. That is why the
// tests below address this tone as 3.
const std::vector<int> kCSevenSharpNine { 60, 64, 67, 70, 75 }; // C E G Bb D#
const std::vector<int> kCDim7 { 60, 63, 66, 69 };               // C Eb Gb A

class ZirovUzielEditorTest : public ::testing::Test
{
public: // the case tables below drive the fixture
    void SetUp() override
    {
        // The layout tests measure text with these same faces, so they have to be loaded before
        // anything is laid out.
        HarmoFonts::loadEmbeddedTypefaces();
        look.context.setTheme (Theme::make (Theme::Mode::dark, AccentPaint { 0xFF3B82F6, {} }));
        look.addChildComponent (editor);
        editor.onChanged = [this]
        { ++changes; };
        editor.onLayoutChanged = [this]
        { ++layouts; };
    }

    // Measures the height for width 600 without applying it, then sizes the editor to it. The
    // counters are cleared last, so a test counts only what happens after the capture.
    void capture (const std::vector<int>& notes, const std::optional<ChordDefinition>& stored = std::nullopt)
    {
        editor.setCapture (notes, stored);
        editor.setSize (600, editor.layoutInto (600, false));
        changes = layouts = 0;
    }

    // A click in the middle of a rectangle of the editor.
    void clickAt (juce::Rectangle<int> r)
    {
        // The ASSERT macros return from the enclosing function, which therefore must be void. A
        // failure here ends this helper but not the test that called it.
        ASSERT_FALSE (r.isEmpty());
        // The rectangle was passed by value, so it stays valid even when this click makes the
        // editor rebuild the chip or cell it came from.
        editor.mouseDown (LookTestSupport::mouseAt (editor, r.getCentre().toFloat()));
    }

    // Returns a pointer into the editor's own list, or null when the open panel has no such cell.
    // Look the cell up again after a click instead of keeping the pointer.
    const ZirovUzielEditor::Cell* findCell (CellKind kind, int index) const
    {
        for (const auto& c : editor.cells)
            if (c.kind == kind && c.index == index)
                return &c;
        return nullptr;
    }

    // Several chips can share a title, such as TONE or OMIT; the first one in display order wins.
    const ZirovUzielEditor::Chip* findChip (const juce::String& title) const
    {
        for (const auto& c : editor.chips)
            if (c.title == title)
                return &c;
        return nullptr;
    }

    // Flattens the chip row into one comparable string. A struck bass chip after a tone chip gives
    // "TONE 6, BASS /A~".
    juce::String chipSummary() const
    {
        juce::StringArray parts;
        for (const auto& c : editor.chips)
            parts.add (c.title + " " + c.value + (c.struck ? "~" : ""));
        return parts.joinIntoString (", ");
    }

    // Members are destroyed in reverse order, so the editor goes before the parent it was added
    // to.
    LookContextParent look;
    ZirovUzielEditor editor;
    int changes = 0, layouts = 0;
};

//==============================================================================
// One user step: a click on a cell of a kind and index, on the chip with a title, or on "+ ADD".
struct Step
{
    enum What
    {
        cell,
        chip,
        add
    } what;
    // Read for cell steps only; chip and add steps leave the defaults in place.
    CellKind kind = CellKind::Root;
    // Meaning depends on the kind. A Root index counts semitones up from the bass, a Tone index is
    // an interval above the root, and a Spelling index is a choice number with -1 for Auto.
    int index = 0;
    juce::String chipTitle = {};
};

// Outside Step, the bare name is this function; the enumerator needs its Step:: qualifier. The
// same holds for chip and add.
Step cell (CellKind kind, int index) { return { Step::cell, kind, index }; }
Step chip (const char* title) { return { Step::chip, CellKind::Root, 0, title }; }
Step add() { return { Step::add }; }

// One row holds the captured input, the clicks, and the state expected after the last click.
// Intermediate states are not checked.
struct EditCase
{
    const char* name;
    std::vector<int> notes;
    std::optional<ChordDefinition> stored;
    std::vector<Step> steps;
    // Semitones above the bass, not a pitch class: with A (57) in the bass, root 3 is C (60).
    int root;
    ChordQuality quality;
    // Counted from the root, so the same notes give another set when the root moves.
    IntervalSet intervals;
    bool slash;
    // Maps an interval above the root to the name chosen for it; an interval without an entry is
    // spelled automatically.
    SpellingMap spelling;
    const char* chips; // the summary row afterwards, "~" marks a struck chip
    int changes;       // onChanged calls: one per edit, none for panel switches
};

// Leaves slash, session and voicing at their defaults. The id is fixed so that a test can check
// that a capture carries it over.
ChordDefinition storedDefinition (std::uint16_t mask, int root, ChordQuality quality, IntervalSet intervals, SpellingMap spelling)
{
    ChordDefinition d;
    d.id = "4b2d8f4e-0000-4000-8000-000000000001";
    d.mask = mask;
    d.root = root;
    d.quality = quality;
    d.intervals = intervals;
    d.spelling = std::move (spelling);
    return d;
}

TEST_F (ZirovUzielEditorTest, ClicksEditTheDefinitionAsAMusicianExpects)
{
    // Bits 0, 3, 6 and 9 add up to 1 + 8 + 64 + 512 = 0x249. Of the two spellings, "b5" is also
    // offered by the half-diminished chord and "bb7" is not, which lets the quality case tell kept
    // from dropped.
    const auto dim7 = storedDefinition (0x249, 0, ChordQuality::Diminished7, { 0, 3, 6, 9 }, { { 6, "b5" }, { 9, "bb7" } });
    // Interval 0 is left out of the set on purpose, although the mask 0x91 has bits 0, 4 and 7.
    // One case below expects a tone click to put it back.
    const auto noZero = storedDefinition (0x91, 0, ChordQuality::Major, { 4, 7 }, {});

    // For the first row, A C E G lie at 0, 3, 7 and 10 above the bass. Counted from root 3 they
    // become -3, 0, 4 and 7, and -3 folds to 9, giving { 0, 4, 7, 9 }: a C major chord with a 6
    // over A.
    const EditCase cases[] = {
        { "a new root re-reads the notes from it and shows the bass", kAMinor7, std::nullopt, { cell (CellKind::Root, 3) }, 3, ChordQuality::Major, { 0, 4, 7, 9 }, true, {}, "ROOT C, QUALITY maj, TONE 6, BASS /A", 1 },
        { "the bass as root again drops the slash and the bass chip", kAMinor7, std::nullopt, { cell (CellKind::Root, 3), cell (CellKind::Root, 0) }, 0, ChordQuality::Minor7, { 0, 3, 7, 10 }, false, {}, "ROOT A, QUALITY m7, + ADD", 2 },
        { "the bass chip toggles the slash and is struck when off", kAMinor7, std::nullopt, { cell (CellKind::Root, 3), chip ("BASS") }, 3, ChordQuality::Major, { 0, 4, 7, 9 }, false, {}, "ROOT C, QUALITY maj, TONE 6, BASS /A~", 2 },
        { "a new root drops every spelling", kCDim7, dim7, { cell (CellKind::Root, 3) }, 3, ChordQuality::Diminished7, { 0, 3, 6, 9 }, true, {}, "ROOT Eb, QUALITY dim7, BASS /C", 1 },
        { "a new quality keeps only the spellings it still offers", kCDim7, dim7, { chip ("QUALITY"), cell (CellKind::Quality, 6) }, 0, ChordQuality::HalfDiminished7, { 0, 3, 6, 9 }, true, { { 6, "b5" } }, "ROOT C, QUALITY m7b5, TONE 6, OMIT no b7", 1 },
        { "switching a chord tone off omits it", kAMinor7, std::nullopt, { add(), cell (CellKind::Tone, 7) }, 0, ChordQuality::Minor7, { 0, 3, 10 }, true, {}, "ROOT A, QUALITY m7, OMIT no 5", 1 },
        { "switching it back on removes the omit chip", kAMinor7, std::nullopt, { add(), cell (CellKind::Tone, 7), cell (CellKind::Tone, 7) }, 0, ChordQuality::Minor7, { 0, 3, 7, 10 }, true, {}, "ROOT A, QUALITY m7", 2 },
        { "an added extension gets a tone chip", kAMinor7, std::nullopt, { add(), cell (CellKind::Tone, 2) }, 0, ChordQuality::Minor7, { 0, 2, 3, 7, 10 }, true, {}, "ROOT A, QUALITY m7, TONE 9", 1 },
        { "removing a tone removes its spelling", kCSevenSharpNine, std::nullopt, { chip ("TONE"), cell (CellKind::Spelling, 1), cell (CellKind::Tone, 3) }, 0, ChordQuality::Dominant7, { 0, 4, 7, 10 }, true, {}, "ROOT C, QUALITY 7", 2 },
        { "interval 0 goes back in with any tone click", kCSevenSharpNine, noZero, { add(), cell (CellKind::Tone, 2) }, 0, ChordQuality::Major, { 0, 2, 4, 7 }, true, {}, "ROOT C, QUALITY maj, TONE 9", 1 },
        { "a spelling choice is stored for the selected tone", kCSevenSharpNine, std::nullopt, { chip ("TONE"), cell (CellKind::Spelling, 1) }, 0, ChordQuality::Dominant7, { 0, 3, 4, 7, 10 }, true, { { 3, "b3" } }, "ROOT C, QUALITY 7, TONE b3", 1 },
        { "Auto removes the selected tone's spelling", kCSevenSharpNine, std::nullopt, { chip ("TONE"), cell (CellKind::Spelling, 1), cell (CellKind::Spelling, -1) }, 0, ChordQuality::Dominant7, { 0, 3, 4, 7, 10 }, true, {}, "ROOT C, QUALITY 7, TONE #9", 2 },
    };

    // The rows share one editor, so each row relies on capture() to discard the edits of the row
    // before it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        capture (c.notes, c.stored);
        // Targets are looked up step by step, because a click can open another panel or change the
        // chip row, and the next target may not exist until then.
        for (const auto& step : c.steps)
        {
            if (step.what == Step::add)
                clickAt (editor.addBox);
            else if (step.what == Step::chip)
            {
                const auto* target = findChip (step.chipTitle);
                // A missing target ends the whole test, as the later clicks would act on the wrong
                // state. The message prints the current chips to show which ones were there.
                ASSERT_NE (target, nullptr) << step.chipTitle << " in " << chipSummary();
                clickAt (target->bounds);
            }
            else
            {
                const auto* target = findCell (step.kind, step.index);
                ASSERT_NE (target, nullptr) << (int) step.kind << " " << step.index;
                clickAt (target->bounds);
            }
        }
        const auto& d = editor.definition;
        EXPECT_EQ (d.root, c.root);
        EXPECT_EQ (d.quality, c.quality);
        EXPECT_EQ (d.intervals.bits(), c.intervals.bits());
        EXPECT_EQ (d.slash, c.slash);
        EXPECT_EQ (d.spelling, c.spelling);
        // The mask describes the captured notes, so edits to root, quality or intervals must leave
        // it alone. It is also not taken from the stored definition: the noZero row stores 0x91
        // but captures five pitch classes.
        EXPECT_EQ (d.mask, ChordDictionary::maskFor (c.notes));
        // "+ ADD" is not a chip: strip its mention from the expectation.
        EXPECT_EQ (chipSummary(), juce::String (c.chips).replace (", + ADD", ""));
        EXPECT_EQ (changes, c.changes);
    }
}

TEST_F (ZirovUzielEditorTest, TheSpellingGroupOffersAutoAndMarksTheChoiceTheSymbolAbsorbs)
{
    capture (kCSevenSharpNine);
    // Clicking a tone chip does two things: it opens the Tones panel and selects that chip's tone,
    // which brings up the spelling group.
    clickAt (findChip ("TONE")->bounds);
    ASSERT_EQ (editor.section, Section::Tones);
    ASSERT_EQ (editor.selectedTone, 3);
    ASSERT_FALSE (editor.groups.empty());
    EXPECT_EQ (editor.groups.back().title, "SPELL IT AS");
    // Auto, "#9" and "b3".
    EXPECT_EQ (editor.groups.back().count, 3);

    const auto* autoCell = findCell (CellKind::Spelling, -1);
    const auto* sharpNine = findCell (CellKind::Spelling, 0);
    const auto* flatThree = findCell (CellKind::Spelling, 1);
    ASSERT_TRUE (autoCell && sharpNine && flatThree);
    EXPECT_EQ (autoCell->text, "Auto");
    EXPECT_TRUE (autoCell->on);
    // Over C7 a D# reads as #9 unspelled, so spelling it "#9" prints the same symbol.
    EXPECT_EQ (sharpNine->text, "#9");
    EXPECT_TRUE (sharpNine->absorbed);
    EXPECT_EQ (flatThree->text, "b3");
    EXPECT_FALSE (flatThree->absorbed);

    // The last use of the three pointers. The click may rebuild the cell list, so the checks below
    // search it afresh.
    clickAt (flatThree->bounds);
    EXPECT_FALSE (findCell (CellKind::Spelling, -1)->on);
    EXPECT_TRUE (findCell (CellKind::Spelling, 1)->on);
    EXPECT_FALSE (findCell (CellKind::Spelling, 0)->on);

    // A tone without a second spelling, or one switched off, offers no spelling group.
    clickAt (findCell (CellKind::Tone, 10)->bounds);
    // Interval 10 is the Bb of C7, so this click switches the tone off, yet it still becomes the
    // selected one.
    EXPECT_EQ (editor.selectedTone, 10);
    EXPECT_EQ (findCell (CellKind::Spelling, -1), nullptr);
}

// Each case clicks something that is already in force or is no target at all. The host must hear
// nothing, and neither the definition nor the panel state may move.
TEST_F (ZirovUzielEditorTest, AClickThatChangesNothingFiresNothing)
{
    struct Case
    {
        const char* name;
        std::function<void (ZirovUzielEditorTest&)> prepare;
        // A function and not a rectangle, because the target may exist only once prepare has
        // opened its panel.
        std::function<juce::Rectangle<int> (ZirovUzielEditorTest&)> target;
    };
    const Case cases[] = {
        { "the current root", [] (ZirovUzielEditorTest&) {}, [] (ZirovUzielEditorTest& t)
          { return t.findCell (CellKind::Root, 0)->bounds; } },
        { "the open panel's chip", [] (ZirovUzielEditorTest&) {}, [] (ZirovUzielEditorTest& t)
          { return t.findChip ("ROOT")->bounds; } },
        { "the current quality", [] (ZirovUzielEditorTest& t)
          { t.clickAt (t.findChip ("QUALITY")->bounds); },
          [] (ZirovUzielEditorTest& t)
          { return t.findCell (CellKind::Quality, 2)->bounds; } },
        { "+ ADD with the TONES panel open", [] (ZirovUzielEditorTest& t)
          { t.clickAt (t.editor.addBox); },
          [] (ZirovUzielEditorTest& t)
          { return t.editor.addBox; } },
        { "the spelling in force", [] (ZirovUzielEditorTest& t)
          {
              t.clickAt (t.findChip ("TONE")->bounds);
              // This sets the "b3" spelling, which is a real edit. The test then clicks the same
              // cell a second time.
              t.clickAt (t.findCell (CellKind::Spelling, 1)->bounds); },
          [] (ZirovUzielEditorTest& t)
          { return t.findCell (CellKind::Spelling, 1)->bounds; } },
        { "Auto without a spelling", [] (ZirovUzielEditorTest& t)
          { t.clickAt (t.findChip ("TONE")->bounds); },
          [] (ZirovUzielEditorTest& t)
          { return t.findCell (CellKind::Spelling, -1)->bounds; } },
        { "the gap between two cells", [] (ZirovUzielEditorTest&) {}, [] (ZirovUzielEditorTest& t)
          {
              // getRight() is the first pixel column past the cell. At width 600 the first cell
              // covers x 15 to 70, so the click lands on x 71, the one-pixel gap before the next
              // cell at 72.
              const auto a = t.findCell (CellKind::Root, 0)->bounds;
              return juce::Rectangle<int> (a.getRight(), a.getY(), 1, a.getHeight()); } },
        { "the panel's help text", [] (ZirovUzielEditorTest&) {}, [] (ZirovUzielEditorTest& t)
          { return t.editor.helpArea; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        capture (kCSevenSharpNine);
        c.prepare (*this);
        // A copy, taken after prepare, so the comparison covers the tested click alone.
        const auto before = editor.definition;
        const auto section = editor.section;
        const auto tone = editor.selectedTone;
        // Preparing may already have fired callbacks, by opening a panel or choosing a spelling,
        // so the counters start again here.
        changes = layouts = 0;
        int recaptures = 0;
        // The lambda refers to a counter that lives for one iteration, so the callback is replaced
        // in each one before the click.
        editor.onRecapture = [&recaptures]
        { ++recaptures; };
        clickAt (c.target (*this));
        EXPECT_EQ (changes, 0);
        EXPECT_EQ (layouts, 0);
        EXPECT_EQ (recaptures, 0);
        EXPECT_TRUE (ChordDictionary::sameContent (editor.definition, before));
        EXPECT_EQ (editor.section, section);
        EXPECT_EQ (editor.selectedTone, tone);
    }
}

// The host has separate channels: onChanged for edits, onLayoutChanged when the panel changes, and
// onRecapture for the box in the header. None may stand in for another.
TEST_F (ZirovUzielEditorTest, PanelSwitchesAndTheRecaptureBoxCallNoEditCallback)
{
    capture (kAMinor7);
    int recaptures = 0;
    editor.onRecapture = [&recaptures]
    { ++recaptures; };

    clickAt (findChip ("QUALITY")->bounds);
    EXPECT_EQ (editor.section, Section::Quality);
    EXPECT_EQ (editor.panelTitle, "QUALITY");
    EXPECT_EQ (editor.cells.size(), ZirovUzielEditor::kQualities.size());
    EXPECT_EQ (changes, 0);
    // Opening another panel changes the cells and so possibly the height, which the host learns
    // through this one call.
    EXPECT_EQ (layouts, 1);

    clickAt (editor.recaptureArea);
    EXPECT_EQ (recaptures, 1);
    EXPECT_EQ (layouts, 1);

    // The flag is set directly, so the test rebuilds by hand. It also calls resized() itself,
    // because the component's size stays the same and JUCE would not call it.
    editor.showHeader = false;
    editor.rebuild();
    editor.resized();
    EXPECT_TRUE (editor.recaptureArea.isEmpty());
    // With the editor 600 wide this is (570, 30), inside the box's former place of x 416 to 585
    // and y 14 to 61. The count stays at 1 because the hidden box no longer takes clicks.
    editor.mouseDown (LookTestSupport::mouseAt (editor, { (float) editor.getWidth() - 30.0f, 30.0f }));
    EXPECT_EQ (recaptures, 1);
}

TEST_F (ZirovUzielEditorTest, CaptureStartsANewPassFromTheNotesAndTheStoredDefinition)
{
    // A stored definition over notes of another shape: the mask follows the notes, the rest stays.
    auto stored = storedDefinition (0x91, 0, ChordQuality::Major7, { 0, 4, 7, 11 }, {});
    // Two fields the helper does not set; the session flag has to show up in the scope switch, and
    // the voicing has to come through unchanged.
    stored.session = true;
    stored.voicing = { 0, 4, 7, 11 };
    capture ({ 72, 60, 64 }, stored); // unsorted on purpose
    EXPECT_EQ (editor.notes, (std::vector<int> { 60, 64, 72 }));
    // 72 is the octave of 60 and adds no pitch class, so the mask equals that of 60 and 64 alone.
    EXPECT_EQ (editor.definition.mask, ChordDictionary::maskFor (std::vector<int> { 60, 64 }));
    EXPECT_EQ (editor.definition.id, stored.id);
    EXPECT_EQ (editor.definition.quality, ChordQuality::Major7);
    EXPECT_EQ (editor.definition.voicing, stored.voicing);
    EXPECT_TRUE (editor.sessionOnly);
    EXPECT_EQ (editor.scopeControl.selectedIndex, 1);
    // The keyboard gets the notes shifted down by 60. The octave stays a key of its own, 72 - 60 =
    // 12, unlike in the mask.
    EXPECT_EQ (editor.miniKeyboard.notes, (std::set<int> { 0, 4, 12 }));
    EXPECT_TRUE (editor.saveButton.isEnabled());

    // Leaves the Root panel first, so that the next capture has something to reset.
    clickAt (editor.addBox);
    ASSERT_EQ (editor.section, Section::Tones);
    capture (kAMinor7);
    EXPECT_EQ (editor.section, Section::Root);
    // -1 means that no tone is selected.
    EXPECT_EQ (editor.selectedTone, -1);
    EXPECT_FALSE (editor.sessionOnly);
    EXPECT_EQ (editor.scopeControl.selectedIndex, 0);
    EXPECT_EQ (editor.definition.quality, ChordQuality::Minor7);
    // Without a stored definition the quality comes from the notes, and the new definition still
    // gets an id of its own.
    EXPECT_FALSE (editor.definition.id.isEmpty());
    EXPECT_EQ (editor.yoursText(), "Am7");
    EXPECT_EQ (editor.readingText(), "Am7");

    // The Root panel's cells name the pitch classes from the bass up and dot the sounding ones.
    ASSERT_EQ (editor.cells.size(), 12u);
    // Cell i stands for the pitch class i semitones above the bass: A is cell 0 and C is cell 3.
    // The sounding cells 0, 3, 7 and 10 are the captured notes minus 57.
    EXPECT_EQ (editor.cells[0].text, "A");
    EXPECT_EQ (editor.cells[3].text, "C");
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (editor.cells[(size_t) i].sounding, i == 0 || i == 3 || i == 7 || i == 10) << i;
}

TEST_F (ZirovUzielEditorTest, FewerThanTwoPitchClassesDisableSaveAndShowDashes)
{
    // No note, one note, and one pitch class in three octaves. The last shows that pitch classes
    // are counted, not keys.
    const std::vector<int> cases[] = { {}, { 60 }, { 48, 60, 72 } };
    for (const auto& notes : cases)
    {
        SCOPED_TRACE (notes.size());
        capture (notes);
        EXPECT_FALSE (editor.saveButton.isEnabled());
        EXPECT_EQ (editor.yoursText(), "--");
        EXPECT_EQ (editor.readingText(), "--");
        if (notes.empty())
        {
            EXPECT_TRUE (editor.miniKeyboard.notes.empty());
            EXPECT_EQ (editor.cells[0].text, "C"); // the bass counts as pitch class 0
        }
    }
    // Two pitch classes are the least that can be saved.
    capture ({ 60, 67 });
    EXPECT_TRUE (editor.saveButton.isEnabled());
}

TEST_F (ZirovUzielEditorTest, NamesFollowTheNamingStyleAndKey)
{
    capture (kAMinor7);
    // Keeps the text of the default style, to prove below that the style change reaches the
    // symbol.
    const auto lettersInC = editor.yoursText();
    editor.nameStyle = 1;
    editor.rebuild();
    EXPECT_NE (editor.yoursText(), lettersInC);
    EXPECT_EQ (editor.readingText(), ChordDetector::nameInKey (editor.reading, 1, 0));
    // The bass A is pitch class 57 % 12 = 9, so the first root cell must carry its name in the new
    // style.
    EXPECT_EQ (editor.cells[0].text, NoteNames::pitchClassInKey (9, 1, 0));
}

TEST_F (ZirovUzielEditorTest, ScopeSwitchAndButtonsReachTheHost)
{
    capture (kAMinor7);
    int saves = 0, cancels = 0;
    editor.onSave = [&saves]
    { ++saves; };
    editor.onCancel = [&cancels]
    { ++cancels; };

    auto& scope = editor.scopeControl;
    // Three quarters across lies in the second of the two segments, session only; x 2 further down
    // lies in the first.
    scope.mouseUp (LookTestSupport::mouseAt (scope, { (float) scope.getWidth() * 0.75f, 5.0f }));
    EXPECT_TRUE (editor.sessionOnly);
    EXPECT_FALSE (editor.definition.session); // the host applies the switch when it saves
    EXPECT_EQ (editor.scopeNote(), "Added to your definitions, switched off at the next launch.");
    scope.mouseUp (LookTestSupport::mouseAt (scope, { 2.0f, 5.0f }));
    EXPECT_FALSE (editor.sessionOnly);
    EXPECT_EQ (editor.scopeNote(), "Added to your definitions.");

    editor.saveButton.triggerClick();
    editor.cancelButton.triggerClick();
    // triggerClick() only posts a message, so the callbacks run when the message loop does.
    // Without these 20 ms both counters would still be 0.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (cancels, 1);
}

// hoverCell and hoverChip are indices, with -1 for none; hoverChip also uses -2 for the "+ ADD"
// box, which is not in the chip list. A move onto one kind of target must clear the other.
TEST_F (ZirovUzielEditorTest, HoverMarksTheTargetUnderTheMouseAndLeavingClearsIt)
{
    capture (kAMinor7);
    editor.mouseMove (LookTestSupport::mouseAt (editor, editor.cells[4].bounds.getCentre().toFloat()));
    EXPECT_EQ (editor.hoverCell, 4);
    EXPECT_EQ (editor.hoverChip, -1);
    editor.mouseMove (LookTestSupport::mouseAt (editor, editor.chips[1].bounds.getCentre().toFloat()));
    EXPECT_EQ (editor.hoverCell, -1);
    EXPECT_EQ (editor.hoverChip, 1);
    editor.mouseMove (LookTestSupport::mouseAt (editor, editor.addBox.getCentre().toFloat()));
    EXPECT_EQ (editor.hoverChip, -2);
    editor.mouseExit (LookTestSupport::mouseAt (editor, { -5.0f, -5.0f }));
    EXPECT_EQ (editor.hoverCell, -1);
    EXPECT_EQ (editor.hoverChip, -1);
}

// Feeds random notes and definitions through capture, layout, clicks and painting. Few results are
// checked; the point is that out-of-range values neither crash the editor nor upset its layout.
TEST_F (ZirovUzielEditorTest, AnyCaptureAndStoredDefinitionSurviveEveryClick)
{
    // Stored definitions come from a settings file: anything may be in them.
    juce::Random random (0x5eed);
    for (int round = 0; round < 100; ++round)
    {
        SCOPED_TRACE (round);
        std::vector<int> notes;
        // Zero to six notes, in random order and with repeats possible.
        for (int n = random.nextInt (7); --n >= 0;)
            notes.push_back (random.nextInt (128));
        std::optional<ChordDefinition> stored;
        if (random.nextBool())
        {
            ChordDefinition d;
            // May set bits above 11, which stand for no pitch class. The root below runs from -20
            // to 19, and the spelling keys from -10 to 19, so both also leave the range of one
            // octave. Only the quality and interval bits are kept within their limits.
            d.mask = (std::uint16_t) random.nextInt (0x10000);
            d.root = random.nextInt (40) - 20;
            d.quality = (ChordQuality) random.nextInt (ChordQualities::kNumQualities);
            d.intervals = IntervalSet::fromBits ((std::uint16_t) random.nextInt (0x1000));
            for (int k = random.nextInt (4); --k >= 0;)
                d.spelling[random.nextInt (30) - 10] = random.nextBool() ? "#9" : "bogus";
            d.slash = random.nextBool();
            stored = d;
        }
        capture (notes, stored);
        // An empty capture gives mask 0 and a single pitch class gives 1, so a mask above 1 means
        // at least two pitch classes. The stored definition has no say in this.
        EXPECT_EQ (editor.saveButton.isEnabled(), ChordDictionary::maskFor (notes) > 1);

        for (int click = 0; click < 10; ++click)
        {
            // From 60 to 759, which includes widths below the narrowest layout.
            const int width = 60 + random.nextInt (700);
            editor.setSize (width, editor.layoutInto (width, false));
            // Collected anew for each click, since the click before may have changed the panel,
            // the chips and the layout.
            std::vector<juce::Rectangle<int>> targets { editor.addBox, editor.recaptureArea };
            for (const auto& c : editor.chips)
                targets.push_back (c.bounds);
            for (const auto& c : editor.cells)
                targets.push_back (c.bounds);
            const auto target = targets[(size_t) random.nextInt ((int) targets.size())];
            // Boxes that are not shown are empty rectangles and have no centre worth clicking.
            if (! target.isEmpty())
                editor.mouseDown (LookTestSupport::mouseAt (editor, target.getCentre().toFloat()));
            // Measuring with false must leave no trace: asked twice in a row, it has to return the
            // same height.
            EXPECT_EQ (editor.layoutInto (width, false), editor.layoutInto (width, false));
        }
        // Rounds 0, 10, up to 90 also paint whatever state the ten clicks left behind.
        if (round % 10 == 0)
        {
            EXPECT_FALSE (LookTestSupport::render (editor).isNull());
        }
    }
}

//==============================================================================
// Layout. Expected sizes come from our own text measurement of the chip texts.
int measured (const juce::Font& font, const juce::String& text) { return (int) std::ceil (font.getStringWidthFloat (text)); }

int chipWidth (const ZirovUzielEditor::Chip& c)
{
    // A chip shows a small title and a larger value, so the wider of the two decides. The 26
    // pixels are the horizontal padding, while "+ ADD" gets 22.
    return juce::jmax (measured (HarmoFonts::mono ({}, 8.5f, 500), c.title), measured (HarmoFonts::mono ({}, 14.0f, 500), c.value)) + 26;
}

/** Checks the chip flow of an applied layout: sizes, 8 px gaps, rows 40 px apart that each start
    at x 14, and no chip but a row's first reaching past width - 14. Returns the number of rows. */
int checkChipFlow (const ZirovUzielEditor& e, int width)
{
    std::vector<juce::Rectangle<int>> boxes;
    std::vector<int> widths;
    for (const auto& c : e.chips)
    {
        boxes.push_back (c.bounds);
        widths.push_back (chipWidth (c));
    }
    // The "+ ADD" box flows and wraps like a last chip, so it is appended and checked by the same
    // rules.
    boxes.push_back (e.addBox);
    widths.push_back (measured (HarmoFonts::mono ({}, 14.0f, 500), "+ ADD") + 22);

    int rows = 1;
    const int top = boxes.front().getY();
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        SCOPED_TRACE (i);
        // EXPECT is used throughout because ASSERT would not compile in a function that returns a
        // value.
        EXPECT_EQ (boxes[i].getWidth(), widths[i]);
        EXPECT_EQ (boxes[i].getHeight(), 32);
        if (i == 0)
        {
            EXPECT_EQ (boxes[i].getPosition(), juce::Point<int> (14, top));
            continue;
        }
        // A change of y marks a new row. The step of 40 is the chip height of 32 plus a gap of 8.
        const bool wrapped = boxes[i].getY() != boxes[i - 1].getY();
        if (wrapped)
        {
            ++rows;
            EXPECT_EQ (boxes[i].getY(), boxes[i - 1].getY() + 40);
            EXPECT_EQ (boxes[i].getX(), 14);
            // Also proves that the wrap was needed: the box with its gap would have passed the
            // right margin on the row before.
            EXPECT_GT (boxes[i - 1].getRight() + 8 + widths[i], width - 14); // it did not fit
        }
        else
        {
            EXPECT_EQ (boxes[i].getX(), boxes[i - 1].getRight() + 8);
            EXPECT_LE (boxes[i].getRight(), width - 14);
        }
    }
    // The area spans the full inner width even when the rows are shorter, and its height runs from
    // the first row to the bottom of the last.
    EXPECT_EQ (e.chipsArea, juce::Rectangle<int> (14, top, width - 28, boxes.back().getBottom() - top));
    return rows;
}

TEST_F (ZirovUzielEditorTest, LayoutFlowsChipsAndPacksTheFooterAtEachWidth)
{
    // Every pitch class over a major triad's root: nine tone chips and two omit chips.
    std::vector<int> chromatic;
    for (int n = 60; n < 72; ++n)
        chromatic.push_back (n);
    // Intervals 4 and 7 are missing from the major triad and give the two omit chips. With ROOT,
    // QUALITY and nine tone chips that makes 13, and root 0 adds no bass chip.
    const auto crowded = storedDefinition (0xFFF, 0, ChordQuality::Major, { 0, 1, 2, 3, 5, 6, 8, 9, 10, 11 }, {});

    struct Case
    {
        int width;
        // The width given, but at least 148. All parts except the footer are laid out for it.
        int layoutWidth;
        // The cells and their one-pixel gaps fill the panel inside its border: 10 * 56 + 9 = 569
        // of 570 pixels at width 600, and 2 * 58 + 1 = 117 of 118 at width 148.
        int columns, cellWidth;
        bool wraps;
    };
    const Case cases[] = {
        { 100, 148, 2, 58, true },
        { 148, 148, 2, 58, true },
        { 600, 600, 10, 56, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        capture (chromatic, crowded);
        ASSERT_EQ (editor.chips.size(), 13u);
        // Measured first and applied second, so that both modes can be compared for the same
        // width.
        const int measuredHeight = editor.layoutInto (c.width, false);
        EXPECT_EQ (editor.chipsArea.getWidth(), 600 - 28) << "measuring alone must change nothing";
        const int height = editor.layoutInto (c.width, true);
        EXPECT_EQ (height, measuredHeight);

        const int rows = checkChipFlow (editor, c.layoutWidth);
        EXPECT_EQ (rows > 1, c.wraps);
        EXPECT_EQ (editor.headerArea, juce::Rectangle<int> (14, 14, c.layoutWidth - 28, 48));
        EXPECT_EQ (editor.recaptureArea, juce::Rectangle<int> (c.layoutWidth - 184, 14, 170, 48));
        // The header's 14 + 48, then a gap of 10.
        EXPECT_EQ (editor.chipsArea.getY(), 72);

        const int panelTop = editor.chipsArea.getBottom() + 12;
        EXPECT_EQ (editor.panelTitleArea, juce::Rectangle<int> (14, panelTop, c.layoutWidth - 28, 30));
        ASSERT_EQ (editor.cells.size(), 12u);
        for (size_t k = 0; k < editor.cells.size(); ++k)
        {
            const int col = (int) k % c.columns, row = (int) k / c.columns;
            // Cells fill row by row. The steps of cellWidth + 1 and 31 leave a one-pixel line
            // between neighbours, and x 15 lies one pixel inside the panel's edge.
            EXPECT_EQ (editor.cells[k].bounds, juce::Rectangle<int> (15 + col * (c.cellWidth + 1), panelTop + 30 + row * 31, c.cellWidth, 30)) << k;
        }
        // Division rounded up: 12 cells in 10 columns take (12 + 9) / 10 = 2 rows, and in 2
        // columns 6 rows.
        const int gridRows = (12 + c.columns - 1) / c.columns;
        const int gridEnd = panelTop + 30 + 31 * gridRows;
        EXPECT_EQ (editor.helpArea.getPosition(), juce::Point<int> (24, gridEnd + 6));
        EXPECT_EQ (editor.helpArea.getWidth(), c.layoutWidth - 50);
        EXPECT_GT (editor.helpArea.getHeight(), (int) HarmoFonts::sans ({}, 11.5f, 400).getHeight() * 2); // wrapped
        EXPECT_EQ (editor.panelArea, juce::Rectangle<int> (14, panelTop, c.layoutWidth - 28, editor.helpArea.getBottom() + 10 - panelTop));

        // The footer keeps the width given.
        EXPECT_EQ (editor.footerArea, juce::Rectangle<int> (0, editor.panelArea.getBottom() + 12, c.width, 46));
        EXPECT_EQ (height, editor.footerArea.getBottom());

        // The footer hands out its width from the right: Save first, then Cancel, then the scope
        // switch with what is left. At width 100 the room is 72, Save wants at least 92 and takes
        // all 72, and the other two end up with width 0.
        int room = c.width - 28;
        const int save = std::min (room, std::max (editor.saveButton.getIdealWidth(), 92));
        EXPECT_EQ (editor.saveButton.getBounds(), juce::Rectangle<int> (14 + room - save, editor.footerArea.getY() + 8, save, 30));
        // The gap is cut to what remains, so the room can reach 0 but never go below it.
        room -= save + std::min (room - save, 8);
        const int cancel = std::min (room, std::max (editor.cancelButton.getIdealWidth(), 80));
        EXPECT_EQ (editor.cancelButton.getBounds(), juce::Rectangle<int> (14 + room - cancel, editor.footerArea.getY() + 8, cancel, 30));
        room -= cancel + std::min (room - cancel, 12);
        // Half the room, up to 150, once there are 236 pixels; below that 118 or whatever is left.
        // The two rules meet at 236, where half is exactly 118.
        const int scope = std::min (room, room >= 236 ? std::min (room / 2, 150) : 118);
        EXPECT_EQ (editor.scopeControl.getBounds(), juce::Rectangle<int> (14, editor.footerArea.getY() + 8, scope, 30));
        EXPECT_GE (editor.cancelButton.getX(), editor.scopeControl.getRight());
    }

    // Narrower than the floor lays out exactly as the floor, apart from the footer.
    editor.layoutInto (148, true);
    const auto chipsAt148 = editor.chipsArea;
    const auto panelAt148 = editor.panelArea;
    const int heightAt148 = editor.layoutInto (148, false);
    EXPECT_EQ (editor.layoutInto (60, true), heightAt148);
    EXPECT_EQ (editor.chipsArea, chipsAt148);
    EXPECT_EQ (editor.panelArea, panelAt148);
    EXPECT_EQ (editor.footerArea.getWidth(), 60);
    // 60 - 28 leaves 32 pixels, and Save takes them all.
    EXPECT_EQ (editor.saveButton.getWidth(), 32);
    EXPECT_EQ (editor.cancelButton.getWidth(), 0);
}

TEST_F (ZirovUzielEditorTest, AChipEndingExactlyAtTheMarginStaysAndOnePixelMoreWraps)
{
    capture (kCSevenSharpNine); // ROOT, QUALITY, TONE and "+ ADD"
    ASSERT_EQ (editor.chips.size(), 3u);
    // Starts one gap left of the margin, so that adding 8 before the first chip lands on x 14.
    int rowEnd = 14 - 8;
    for (const auto& c : editor.chips)
        rowEnd += 8 + chipWidth (c);
    const int exact = juce::jmax (rowEnd + 14, ZirovUzielEditor::kMinLayoutWidth);
    // If the minimum width had won, the last chip would end short of the margin and the boundary
    // would not be tested.
    ASSERT_EQ (exact, rowEnd + 14) << "the row must be wider than the narrowest layout";

    editor.layoutInto (exact, true);
    EXPECT_EQ (editor.chips.back().bounds.getY(), 72);
    EXPECT_EQ (editor.chips.back().bounds.getRight(), exact - 14);
    checkChipFlow (editor, exact);

    editor.layoutInto (exact - 1, true);
    // One pixel less and the TONE chip starts the second row, at 72 + 40 = 112.
    EXPECT_EQ (editor.chips.back().bounds.getPosition(), juce::Point<int> (14, 112));
    checkChipFlow (editor, exact - 1);
}

TEST_F (ZirovUzielEditorTest, TonesPanelGroupsSitAboveTheirCells)
{
    capture (kCSevenSharpNine);
    // Selects tone 3 as well as opening the panel; without a selected tone that has a second
    // spelling, the fourth group would be absent.
    clickAt (findChip ("TONE")->bounds);
    editor.setSize (600, editor.layoutInto (600, false));
    ASSERT_EQ (editor.groups.size(), 4u);
    const char* titles[] = { "CHORD TONES", "EXTENSIONS", "ALTERATIONS", "SPELL IT AS" };
    const int counts[] = { 3, 3, 5, 3 }; // 4 7 10 | 2 5 9 | 1 3 6 8 11 | Auto #9 b3
    size_t cellIndex = 0;
    int y = editor.panelTitleArea.getBottom();
    for (size_t g = 0; g < editor.groups.size(); ++g)
    {
        SCOPED_TRACE (titles[g]);
        const auto& group = editor.groups[g];
        EXPECT_EQ (group.title, titles[g]);
        EXPECT_EQ (group.count, counts[g]);
        // A heading is 22 high and spans the inside of the panel, 600 - 30 = 570 pixels.
        EXPECT_EQ (group.bounds, juce::Rectangle<int> (15, y, 570, 22));
        for (int k = 0; k < group.count; ++k, ++cellIndex)
            EXPECT_EQ (editor.cells[cellIndex].bounds.getY(), y + 22);
        // Heading, one row of cells with its line, and a gap of 4. One row is enough because no
        // group here has more than five cells.
        y += 22 + 31 + 4;
    }
    EXPECT_EQ (editor.helpArea.getY(), y + 6);
    // Tone cells read as this quality names them: a tritone over C7 is #11, not b5.
    EXPECT_EQ (findCell (CellKind::Tone, 6)->text, "#11");
}

//==============================================================================
TEST_F (ZirovUzielEditorTest, PaintFillsTheChosenCellAndDotsTheSoundingOnes)
{
    capture (kAMinor7);
    const auto image = LookTestSupport::render (editor);
    const auto rootCell = findCell (CellKind::Root, 0)->bounds;
    const auto& theme = look.context.theme();
    // The current root's cell is filled with the selected-row colour, an idle one with bgBase.
    EXPECT_TRUE (LookTestSupport::near (image.getPixelAt (rootCell.getX() + 2, rootCell.getBottom() - 3), juce::Colour (theme.rowSelected)));
    // One semitone above A is Bb, which is neither the root nor a sounding note, so its cell has
    // the plain fill.
    const auto idle = findCell (CellKind::Root, 1)->bounds;
    EXPECT_TRUE (LookTestSupport::near (image.getPixelAt (idle.getX() + 2, idle.getBottom() - 3), juce::Colour (theme.bgBase)));
    // The sounding dot of the root cell, top right, in the accent.
    EXPECT_TRUE (LookTestSupport::near (image.getPixelAt (rootCell.getRight() - 7, rootCell.getY() + 6), juce::Colour (theme.accent)));
}

TEST_F (ZirovUzielEditorTest, TheHeaderArrowIsARealGlyphNotTheMissingGlyphBox)
{
    // JUCE 7 draws a character its face lacks as the face's box; the arrow must be an arrow.
    const auto font = HarmoFonts::mono ({}, 15.0f, 400);
    // Returns the bounds of the drawn shape, not of the character's advance, so different glyphs
    // can be told apart by their proportions. A glyph that draws nothing gives an empty rectangle.
    auto outline = [&font] (juce::juce_wchar ch)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, juce::String::charToString (ch), 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);
        return path.getBounds();
    };
    const auto arrow = outline (0x2192);
    const auto missing = outline (0xE7FF); // a private-use character no face maps
    ASSERT_FALSE (arrow.isEmpty());
    EXPECT_GT (arrow.getWidth(), arrow.getHeight()); // wider than tall, unlike the box
    // Checks the premise of the test: only while the missing-glyph box is taller than wide does
    // the arrow's shape prove anything.
    EXPECT_LT (missing.getWidth(), missing.getHeight()) << "the box this test tells apart";
    EXPECT_NE (arrow, missing);
}
} // namespace
