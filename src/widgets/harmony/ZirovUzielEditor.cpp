/*
 * Edits how a captured set of notes is named as a chord. setCapture sorts the notes, has them read
 * and takes the stored definition or derives one; rebuild turns it into chips, cells, groups and
 * help text, and layoutInto gives these their rectangles. Clicks are matched against the
 * rectangles, change the section, the selected tone or the definition, and go through afterEdit,
 * which rebuilds, lays out, tells the host and repaints. The paint methods only read the results,
 * and rebuilt chips and cells have empty bounds until a layout has been applied.
 */
#include "widgets/harmony/ZirovUzielEditor.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "music/ChordDetector.h"
#include "music/ChordDictionary.h"
#include "music/NoteNames.h"
#include "widgets/harmony/ChordNaming.h"

#include <algorithm>
#include <cmath>

namespace
{
using Section = ZirovUzielEditor::Section;
using CellKind = ZirovUzielEditor::CellKind;

constexpr int kMargin = 14;
constexpr int kHeaderTop = 14, kEditorHeaderHeight = 48, kRecaptureWidth = 170;
// The row step is chip height plus gap, 32 + 8 = 40; layoutInto uses the three separately, so they
// have to change together.
constexpr int kChipHeight = 32, kChipGap = 8, kChipRowStep = 40, kChipPadding = 26, kAddPadding = 22;
constexpr int kTitleRowHeight = 30, kGroupTitleHeight = 22, kGroupGap = 4;
// Cells sit one pixel apart: 30 + 1 = 31 downward, and layoutInto adds the same pixel between
// columns.
constexpr int kCellHeight = 30, kCellStep = 31, kCellMinWidth = 55;
constexpr int kButtonHeight = 30, kSaveMinWidth = 92, kCancelMinWidth = 80;
constexpr int kMaxHelpLines = 40;

const juce::String kAddText ("+ ADD");

juce::Font chipTitleFont (const LookContext& look) { return look.uiMonoFont (8.5f, 500); }
juce::Font chipValueFont (const LookContext& look) { return look.uiMonoFont (14.0f, 500); }
juce::Font capsFont (const LookContext& look) { return look.uiMonoFont (9.5f, 500).withExtraKerningFactor (0.14f); }
juce::Font helpFont (const LookContext& look) { return look.uiFont (11.5f, 400); }

// Rounds up, since a box cut to the truncated width could clip the last glyph: 41.2 becomes 42.
int ceilTextWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

/** The help paragraph word-wrapped at a width, its first line's top at y = 0, at most 40 lines. */
juce::GlyphArrangement helpGlyphs (const LookContext& look, const juce::String& text, int width)
{
    juce::GlyphArrangement glyphs;
    if (text.isEmpty())
        return glyphs;
    const auto font = helpFont (look);
    glyphs.addJustifiedText (font, text, 0.0f, font.getAscent(), (float) juce::jmax (width, 1), juce::Justification::left);
    const float lastBaseline = font.getAscent() + (float) (kMaxHelpLines - 1) * font.getHeight() + 0.5f;
    // Runs backwards, because removing a glyph shifts the indices of those after it.
    for (int i = glyphs.getNumGlyphs(); --i >= 0;)
        if (glyphs.getGlyph (i).getBaselineY() > lastBaseline)
            glyphs.removeRangeOfGlyphs (i, 1);
    return glyphs;
}

int helpHeight (const LookContext& look, const juce::String& text, int width)
{
    if (text.isEmpty())
        return 0;
    // Hosts measure and then apply the same width, and wrapping the paragraph is the slow part.
    static juce::String lastText;
    // One entry serves all editors and there is no lock, so this belongs to the message thread.
    // The font is part of the key, as a change of look alters the wrapping at the same width.
    static juce::Font lastFont;
    static int lastWidth = -1, lastHeight = 0;
    const auto font = helpFont (look);
    if (text != lastText || width != lastWidth || font != lastFont)
    {
        lastText = text;
        lastFont = font;
        lastWidth = width;
        lastHeight = (int) std::ceil (helpGlyphs (look, text, width).getBoundingBox (0, -1, true).getHeight());
    }
    return lastHeight;
}

/** A colour moved toward white: each channel keeps keep of its distance from 255 (alpha kept). */
juce::Colour towardWhite (juce::uint32 argb, int keepNum, int keepDen)
{
    const juce::Colour c (argb);
    // With 5/7 a channel of 105 is 150 short of white, keeps 150 * 5 / 7 = 107 of that and becomes
    // 148. Multiplying before dividing matters in integer arithmetic: 5 / 7 alone would be 0.
    auto lift = [&] (juce::uint8 v)
    { return (juce::uint8) (255 - (255 - v) * keepNum / keepDen); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

void drawCaps (juce::Graphics& g, const LookContext& look, const juce::String& text, juce::Rectangle<int> area, juce::Justification just)
{
    g.setFont (capsFont (look));
    g.drawText (text.toUpperCase(), area, just, true);
}

// The natural 9, 11 and 13 in semitones above the root, folded into one octave. The TONES panel
// lists other notes outside the quality as alterations.
bool isExtension (int interval) { return interval == 2 || interval == 5 || interval == 9; }

const char* const kRootHelp = "Which note the label is written on. The definition stores the distance from the bass, so it "
                              "holds on every other root you play this shape from. A dot marks the notes actually sounding.";
const char* const kQualityHelp = "The core triad or seventh. It is NOT read off the notes: picking a quality whose fifth is "
                                 "perfect, over a voicing that has none, is how you say \"read that tritone as a #11, not as "
                                 "this chord's own b5\".";
const char* const kTonesHelp = "Every interval this quality doesn't already own, named by what THIS chord would call it -- so "
                               "one cell is #11 or b5 depending on the quality above. Switching a chord tone off is an "
                               "omission. Print order follows the app's symbol style, not the order you added them. Pick a "
                               "tone to choose which NAME it prints -- #5 or b13, #11 or b5 -- including names the symbol "
                               "absorbs, which still change the keyboard and pill labels.";
} // namespace

ZirovUzielEditor::ZirovUzielEditor()
{
    // Leaves the keyboard focus to the host, which handles Return and Escape.
    setWantsKeyboardFocus (false);
    miniKeyboard.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (miniKeyboard);

    scopeControl.segments = { "Always", "This session" };
    scopeControl.selectedIndex = 0;
    // Only sessionOnly changes here; definition.session keeps its old value, so whoever saves must
    // take the scope from sessionOnly.
    scopeControl.onChange = [this] (int index)
    {
        sessionOnly = index == 1;
        repaint();
    };
    addAndMakeVisible (scopeControl);

    cancelButton.style = IconTextButton::outline;
    cancelButton.onClick = [this]
    {
        if (onCancel)
            onCancel();
    };
    addAndMakeVisible (cancelButton);

    saveButton.style = IconTextButton::filled;
    saveButton.icon = IconTextButton::save;
    saveButton.onClick = [this]
    {
        if (onSave)
            onSave();
    };
    addAndMakeVisible (saveButton);

    // Gives the first layout chips and cells to place before a capture arrives; with no notes,
    // Save is disabled.
    rebuild();
}

ZirovUzielEditor::~ZirovUzielEditor() = default;

// Relies on setCapture having sorted the notes, so that the front one is the lowest. Without
// notes, distances count from pitch class 0.
int ZirovUzielEditor::bassPitchClass() const { return notes.empty() ? 0 : IntervalSet::reduce (notes.front()); }

void ZirovUzielEditor::setCapture (const std::vector<int>& capturedNotes, const std::optional<ChordDefinition>& stored)
{
    notes = capturedNotes;
    std::sort (notes.begin(), notes.end());
    reading = ChordDetector::detect (notes);

    // A stored definition wins over the reading, but its mask is then replaced by that of the
    // notes just played, so the sounding dots show the present voicing. With no notes the mask
    // stays as it was.
    definition = stored.has_value() ? *stored : ChordDictionary::fromReading (reading, notes);
    if (! notes.empty())
        definition.mask = ChordDictionary::maskFor (notes);

    sessionOnly = definition.session;
    // Writing the field doesn't run onChange, which is why sessionOnly is set separately above.
    scopeControl.selectedIndex = sessionOnly ? 1 : 0;
    scopeControl.repaint();

    // Distances from the lowest note, octaves kept: 60, 64, 79 become 0, 4, 19.
    std::vector<int> offsets;
    for (int n : notes)
        offsets.push_back (n - notes.front());
    miniKeyboard.setVoicing (offsets);

    // Drops the tone picked for the previous chord, which may not exist in this one. Loading isn't
    // a user edit, hence false: onChanged stays silent.
    section = Section::Root;
    selectedTone = -1;
    afterEdit (false);
}

// Derives the chips, cells, groups, help text and Save's state from definition, section and
// selectedTone without altering any of the three. Callers must lay out afterwards, since the new
// chips and cells start with empty bounds.
void ZirovUzielEditor::rebuild()
{
    const int bass = bassPitchClass();
    const auto quality = definition.quality;
    const auto& spelling = definition.spelling;
    const auto toneSet = ChordDetector::chordToneSet (quality);
    // Wraps sums past 11 and negative values alike: a bass of 7 with a root 9 above it gives 16,
    // which names pitch class 4.
    auto nameOf = [this] (int pc)
    { return NoteNames::pitchClassInKey (((pc % 12) + 12) % 12, nameStyle, keyIndex); };

    chips.clear();
    cells.clear();
    groups.clear();

    const bool tonesOpen = section == Section::Tones;
    // definition.root is a distance from the bass, so the bass is added to name it. A chip's
    // target is an interval, or -1 for no tone, or -2 for the BASS chip, which mouseDown treats as
    // a toggle.
    chips.push_back ({ {}, "ROOT", nameOf (definition.root + bass), Section::Root, -1, section == Section::Root, false });
    const auto suffix = ChordDetector::qualitySuffix (quality);
    chips.push_back ({ {}, "QUALITY", suffix.isEmpty() ? "maj" : suffix, Section::Quality, -1, section == Section::Quality, false });
    // Compares the chord with what its quality owns: if the quality owns 0, 4 and 7 and the
    // definition holds 0, 2 and 4, then 2 gets a TONE chip and 7 an OMIT chip.
    for (int interval : definition.intervals)
        if (interval != 0 && ! toneSet.contains (interval))
            chips.push_back ({ {}, "TONE", ChordDetector::intervalDegreeName (interval, quality, definition.intervals, &spelling), Section::Tones, interval, tonesOpen && selectedTone == interval, false });
    // Named within the quality's full tone set, since the missing tone isn't among the
    // definition's own intervals.
    for (int tone : ChordDetector::getChordTones (quality))
        if (tone != 0 && ! definition.intervals.contains (tone))
            chips.push_back ({ {}, "OMIT", "no " + ChordDetector::intervalDegreeName (tone, quality, toneSet, &spelling), Section::Tones, tone, tonesOpen && selectedTone == tone, false });
    // Shown only when the root isn't the bass note. With slash off the chip stays but is drawn
    // struck through, so a click can bring it back.
    if (definition.root != 0)
        chips.push_back ({ {}, "BASS", "/" + nameOf (bass), Section::Root, -2, false, ! definition.slash });

    switch (section)
    {
        case Section::Root:
            panelTitle = "ROOT";
            helpText = kRootHelp;
            // Cells run upward from the bass, so a cell's index is its distance from the bass, the
            // same unit as definition.root and the bits of the mask.
            for (int i = 0; i < 12; ++i)
                cells.push_back ({ {}, nameOf (i + bass), CellKind::Root, i, i == definition.root, ((definition.mask >> i) & 1) != 0, false });
            break;

        case Section::Quality:
            panelTitle = "QUALITY";
            helpText = kQualityHelp;
            // The cell index is a position in kQualities, which clickCell uses to look the quality
            // up again.
            for (int p = 0; p < (int) kQualities.size(); ++p)
            {
                const auto s = ChordDetector::qualitySuffix (kQualities[(size_t) p]);
                cells.push_back ({ {}, s.isEmpty() ? "maj" : s, CellKind::Quality, p, kQualities[(size_t) p] == quality, false, false });
            }
            break;

        case Section::Tones:
        {
            panelTitle = "TONES";
            helpText = kTonesHelp;
            std::vector<int> lists[3];
            // Each interval from 1 to 11 lands in exactly one list. Chord tones are tested first,
            // so 5 isn't offered as an extension when the quality itself owns it. Interval 0 is
            // left out because the root can't be switched off.
            for (int interval = 1; interval < 12; ++interval)
                lists[toneSet.contains (interval) ? 0 : (isExtension (interval) ? 1 : 2)].push_back (interval);
            const char* const titles[3] = { "CHORD TONES", "EXTENSIONS", "ALTERATIONS" };
            for (int l = 0; l < 3; ++l)
            {
                if (lists[l].empty())
                    continue;
                // layoutInto hands out cell rectangles by these counts, so each must equal the
                // number of cells pushed for its group.
                groups.push_back ({ {}, titles[l], (int) lists[l].size() });
                for (int interval : lists[l])
                {
                    // Names the tone as if it were already in the chord, so a cell that is off
                    // shows the name it would get when switched on.
                    auto with = definition.intervals;
                    with.insert (interval);
                    cells.push_back ({ {}, ChordDetector::intervalDegreeName (interval, quality, with, &spelling), CellKind::Tone, interval, definition.intervals.contains (interval), false, false });
                }
            }

            // Spellings are offered only for a selected tone that is in the chord; after an
            // omission the group disappears.
            const auto choices = selectedTone > 0 && definition.intervals.contains (selectedTone)
                                     ? ChordDetector::spellingChoices (selectedTone, quality)
                                     : juce::StringArray();
            if (! choices.isEmpty())
            {
                const auto entry = spelling.find (selectedTone);
                // One more than the choices, for the Auto cell, whose index -1 tells clickCell to
                // remove the spelling.
                groups.push_back ({ {}, "SPELL IT AS", choices.size() + 1 });
                cells.push_back ({ {}, "Auto", CellKind::Spelling, -1, entry == spelling.end(), false, false });

                auto without = spelling;
                without.erase (selectedTone);
                // The suffix with no spelling set for this tone is the yardstick: a choice that
                // leaves it unchanged is marked absorbed, as its name won't show in the symbol.
                // Both trials work on copies, so the definition isn't touched.
                const auto plain = ChordDetector::buildSuffix (quality, definition.intervals, ChordDetector::SuffixStyle::Full, &without);
                for (int j = 0; j < choices.size(); ++j)
                {
                    auto withChoice = spelling;
                    withChoice[selectedTone] = choices[j];
                    const bool absorbed = ChordDetector::buildSuffix (quality, definition.intervals, ChordDetector::SuffixStyle::Full, &withChoice) == plain;
                    cells.push_back ({ {}, choices[j], CellKind::Spelling, j, entry != spelling.end() && entry->second == choices[j], false, absorbed });
                }
            }
            break;
        }
    }

    // Bit 0 of the mask is the bass itself, so a mask of 1 is a single pitch class, perhaps in
    // several octaves, and can't be saved.
    saveButton.setEnabled (! notes.empty() && definition.mask > 1);
}

// Works out every rectangle for a width and returns the height needed; only apply stores them.
// Hosts measure with false and resized applies with true, and sharing one calculation keeps the
// measured height equal to the one drawn.
int ZirovUzielEditor::layoutInto (int width, bool apply)
{
    const int W = juce::jmax (width, kMinLayoutWidth);

    juce::Rectangle<int> header, keyboard, recapture;
    int chipsTop = kMargin;
    if (showHeader)
    {
        header = { kMargin, kHeaderTop, W - 2 * kMargin, kEditorHeaderHeight };
        keyboard = { kMargin, 22, 168, 32 };
        recapture = { W - kMargin - kRecaptureWidth, kHeaderTop, kRecaptureWidth, kEditorHeaderHeight };
        chipsTop = 72;
    }

    // Chips, then the "+ ADD" box, flow left to right and wrap.
    std::vector<juce::Rectangle<int>> chipBounds;
    int x = kMargin, y = chipsTop;
    auto place = [&] (int w)
    {
        // With W = 400 the right limit is 386, so a chip 90 wide at x = 300 would end at 390 and
        // wraps. The test for x > kMargin keeps a chip that is too wide for any row from leaving
        // an empty row above it.
        if (x > kMargin && x + w > W - kMargin)
        {
            x = kMargin;
            y += kChipRowStep;
        }
        juce::Rectangle<int> r (x, y, w, kChipHeight);
        x += w + kChipGap;
        return r;
    };
    for (const auto& chip : chips)
        chipBounds.push_back (place (juce::jmax (ceilTextWidth (chipTitleFont (LookContext::of (*this)), chip.title), ceilTextWidth (chipValueFont (LookContext::of (*this)), chip.value)) + kChipPadding));
    const auto add = place (ceilTextWidth (chipValueFont (LookContext::of (*this)), kAddText) + kAddPadding);
    // The add box was placed last, so y is the final row: with three rows the area is 80 + 32 =
    // 112 high.
    const juce::Rectangle<int> chipsBox (kMargin, chipsTop, W - 2 * kMargin, y - chipsTop + kChipHeight);

    // The panel: a title row, then grids of cells (under group titles in the TONES panel).
    const int panelTop = y + 44;
    const juce::Rectangle<int> titleRow (kMargin, panelTop, W - 2 * kMargin, kTitleRowHeight);
    int cy = panelTop + kTitleRowHeight;
    // W = 600 gives 570 / 55 = 10 columns. The width left after the 9 one-pixel gaps is 561, so
    // cells are 56 wide and the grid takes 569 of the 570 pixels. The lower limit of one column
    // avoids a division by zero.
    const int columns = juce::jmax (1, (W - 30) / kCellMinWidth);
    const int cellWidth = (W - columns - 29) / columns;

    std::vector<juce::Rectangle<int>> cellBounds, groupBounds;
    auto grid = [&] (int count)
    {
        for (int k = 0; k < count; ++k)
            cellBounds.emplace_back (15 + (k % columns) * (cellWidth + 1), cy + (k / columns) * kCellStep, cellWidth, kCellHeight);
        // Rounds up to whole rows: 12 cells in 10 columns take (12 + 9) / 10 = 2 rows, 62 pixels.
        cy += kCellStep * ((count + columns - 1) / columns);
    };
    if (groups.empty())
        grid ((int) cells.size());
    else
        for (const auto& group : groups)
        {
            groupBounds.emplace_back (15, cy, W - 30, kGroupTitleHeight);
            cy += kGroupTitleHeight;
            grid (group.count);
            cy += kGroupGap;
        }

    // Must be the width of the help rectangle below, because paintPanel wraps the text again at
    // that width and would otherwise need a different height.
    const int h = helpHeight (LookContext::of (*this), helpText, W - 50);
    const juce::Rectangle<int> help (24, cy + 6, W - 50, h);
    const juce::Rectangle<int> panel (kMargin, panelTop, W - 2 * kMargin, cy + h + 16 - panelTop);

    // The footer keeps the width given, so a narrow host squeezes the buttons rather than cuts them.
    const juce::Rectangle<int> footer (0, cy + h + 28, width, 46);
    const int buttonY = cy + h + 36;
    // Space is handed out from the right: Save, the gap, Cancel, then the scope switch. Each takes
    // at most the room left, so the room can reach zero but not go negative. At width 200 there
    // are 172 pixels; if both buttons want no more than their minimum, Save takes 92, the gap 8,
    // Cancel the remaining 72, and the scope switch gets nothing.
    int room = juce::jmax (width - 2 * kMargin, 0);
    int right = kMargin + room;
    const int saveWidth = juce::jmin (room, juce::jmax (saveButton.getIdealWidth(), kSaveMinWidth));
    const juce::Rectangle<int> save (right - saveWidth, buttonY, saveWidth, kButtonHeight);
    room -= saveWidth;
    right -= saveWidth;
    const int gap = juce::jmin (room, kChipGap);
    room -= gap;
    right -= gap;
    const int cancelWidth = juce::jmin (room, juce::jmax (cancelButton.getIdealWidth(), kCancelMinWidth));
    const juce::Rectangle<int> cancel (right - cancelWidth, buttonY, cancelWidth, kButtonHeight);
    room -= cancelWidth;
    room -= juce::jmin (room, 12);
    // Half the room, between 118 and 150 while there is enough: 280 gives 140, 400 gives 150. The
    // threshold of 236 is twice 118, so the width doesn't jump there; with less than 118 left, the
    // switch takes what remains.
    const int scopeWidth = juce::jmin (room, room >= 236 ? juce::jmin (room / 2, 150) : 118);
    const juce::Rectangle<int> scope (kMargin, buttonY, scopeWidth, kButtonHeight);

    if (apply)
    {
        headerArea = header;
        keyboardArea = keyboard;
        recaptureArea = recapture;
        chipsArea = chipsBox;
        addBox = add;
        panelArea = panel;
        panelTitleArea = titleRow;
        helpArea = help;
        footerArea = footer;
        // The rectangles were pushed in list order, so index i belongs to the same chip, cell or
        // group.
        for (size_t i = 0; i < chips.size(); ++i)
            chips[i].bounds = chipBounds[i];
        for (size_t i = 0; i < cells.size() && i < cellBounds.size(); ++i)
            cells[i].bounds = cellBounds[i];
        for (size_t i = 0; i < groups.size(); ++i)
            groups[i].bounds = groupBounds[i];
        // Empty when the header is off, which leaves the keyboard no area to draw in.
        miniKeyboard.setBounds (keyboard);
        scopeControl.setBounds (scope);
        cancelButton.setBounds (cancel);
        saveButton.setBounds (save);
    }
    // The bottom edge of the footer: it starts 28 below cy + h and is 46 high, 74 together.
    return cy + h + 74;
}

juce::String ZirovUzielEditor::readingText() const
{
    // The detector's own reading, set by setCapture and untouched by edits, so the header can set
    // it against the user's version.
    return reading.isChord() ? ChordNaming::symbolFor (reading, nameStyle, keyIndex) : juce::String ("--");
}

juce::String ZirovUzielEditor::yoursText() const
{
    // The same limit that disables Save in rebuild: a mask below 2 holds no note besides the bass.
    if (notes.empty() || definition.mask < 2)
        return "--";
    return ChordDictionary::labelFor (definition, bassPitchClass(), nameStyle, keyIndex);
}

juce::String ZirovUzielEditor::scopeNote() const
{
    return sessionOnly ? "Added to your definitions, switched off at the next launch." : "Added to your definitions.";
}

void ZirovUzielEditor::setNaming (int style, int key)
{
    if (style == nameStyle && key == keyIndex)
        return;
    nameStyle = style;
    keyIndex = key;
    // New names change the chips' widths and so the wrapping, which calls for the full pass; the
    // definition is unchanged, so it isn't reported as an edit.
    afterEdit (false);
}

//==============================================================================
void ZirovUzielEditor::afterEdit (bool edited)
{
    // Runs before the rebuild: the listener sees the edited definition, while chips and cells are
    // still the old ones.
    if (edited && onChanged)
        onChanged();
    // Order matters: rebuild empties the bounds, resized fills them again at the present width,
    // and only then can the host measure the new height and perhaps resize the editor once more.
    // resized is called directly because JUCE calls it only when the size changes.
    rebuild();
    resized();
    if (onLayoutChanged)
        onLayoutChanged();
    repaint();
}

// Applies one cell to the definition and tells whether it took effect, so that mouseDown can skip
// the rebuild and the change callback after a click that did nothing.
bool ZirovUzielEditor::clickCell (const Cell& cell)
{
    auto& d = definition;
    switch (cell.kind)
    {
        case CellKind::Root:
        {
            const int i = cell.index;
            if (i == d.root)
                return false;
            // Intervals are counted from the root, so a new root makes the old ones, the quality
            // and the spellings meaningless. Intervals and quality are worked out again from the
            // mask, which discards tones switched by hand, and the slash comes on unless the root
            // is the bass.
            d.root = i;
            d.intervals = ChordDictionary::intervalsFor (d.mask, i);
            d.quality = ChordDetector::analyseQuality (d.intervals);
            d.slash = i != 0;
            d.spelling.clear();
            return true;
        }
        case CellKind::Quality:
        {
            const auto q = kQualities[(size_t) juce::jlimit (0, (int) kQualities.size() - 1, cell.index)];
            if (q == d.quality)
                return false;
            // The intervals stay as they are: tones that the new quality owns but the chord lacks
            // turn into OMIT chips at the next rebuild.
            d.quality = q;
            // Drops spellings the new quality doesn't offer. erase returns the next entry, so the
            // loop steps on by itself only when it keeps one.
            for (auto it = d.spelling.begin(); it != d.spelling.end();)
                if (! ChordDetector::spellingChoices (it->first, q).contains (it->second))
                    it = d.spelling.erase (it);
                else
                    ++it;
            return true;
        }
        case CellKind::Tone:
        {
            const int t = cell.index;
            if (t == 0)
                return false;
            if (d.intervals.contains (t))
            {
                // The spelling goes with the tone, so switching it on again starts from the
                // automatic name.
                d.intervals.erase (t);
                d.spelling.erase (t);
            }
            else
            {
                d.intervals.insert (t);
            }
            // Keeps the root in the set whatever was toggled.
            d.intervals.insert (0);
            // Selecting the tone makes rebuild offer its spellings if it was just switched on.
            selectedTone = t;
            return true;
        }
        case CellKind::Spelling:
        {
            if (selectedTone < 1)
                return false;
            const int j = cell.index;
            // Auto means having no entry. erase returns how many it removed, so Auto on a tone
            // without a spelling counts as no change.
            if (j < 0)
                return d.spelling.erase (selectedTone) > 0;
            const auto choices = ChordDetector::spellingChoices (selectedTone, d.quality);
            if (j >= choices.size())
                return false;
            // The subscript creates an empty entry when there is none; it is filled just below
            // unless it already holds the choice.
            auto& entry = d.spelling[selectedTone];
            if (entry == choices[j])
                return false;
            entry = choices[j];
            return true;
        }
    }
    return false;
}

void ZirovUzielEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();

    for (const auto& chip : chips)
        if (chip.bounds.contains (pos))
        {
            // The one chip that edits the chord: it toggles the slash and leaves the open panel
            // alone. The others only choose what the panel shows, so they pass false to afterEdit.
            if (chip.target == -2)
            {
                definition.slash = ! definition.slash;
                afterEdit (true);
                return;
            }
            if (section == chip.kind && selectedTone == chip.target)
                return;
            // Both values are copied out before afterEdit clears the chip list. After that the
            // chip reference is dead, so the loop has to be left at once.
            section = chip.kind;
            selectedTone = chip.target;
            afterEdit (false);
            return;
        }

    if (addBox.contains (pos))
    {
        // Opens the TONES panel with no tone selected; a click while it already shows that changes
        // nothing.
        if (section == Section::Tones && selectedTone == -1)
            return;
        section = Section::Tones;
        selectedTone = -1;
        afterEdit (false);
        return;
    }

    if (showHeader && recaptureArea.contains (pos))
    {
        if (onRecapture)
            onRecapture();
        return;
    }

    for (const auto& cell : cells)
        if (cell.bounds.contains (pos))
        {
            const auto copy = cell; // the edit rebuilds the cell list
            if (clickCell (copy))
                afterEdit (true);
            return;
        }
}

void ZirovUzielEditor::updateHover (juce::Point<int> pos)
{
    // -1 means nothing under the pointer and -2 in the chip slot means the add box, the value
    // paintAddBox looks for.
    int cell = -1, chip = -1;
    for (int i = 0; i < (int) cells.size() && cell < 0; ++i)
        if (cells[(size_t) i].bounds.contains (pos))
            cell = i;
    for (int i = 0; i < (int) chips.size() && chip < 0; ++i)
        if (chips[(size_t) i].bounds.contains (pos))
            chip = i;
    if (chip < 0 && addBox.contains (pos))
        chip = -2;

    // Mouse moves within one cell or chip end here, so crossing it costs no repaints.
    if (cell == hoverCell && chip == hoverChip)
        return;
    hoverCell = cell;
    hoverChip = chip;
    setMouseCursor (cell >= 0 || chip != -1 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ZirovUzielEditor::mouseMove (const juce::MouseEvent& e) { updateHover (e.getPosition()); }

void ZirovUzielEditor::mouseExit (const juce::MouseEvent&)
{
    if (hoverCell == -1 && hoverChip == -1)
        return;
    hoverCell = -1;
    hoverChip = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void ZirovUzielEditor::lookAndFeelChanged()
{
    // New fonts change text widths, wrapping and the help height, so everything is placed again.
    // The chips' and cells' contents don't depend on the look, so no rebuild is needed.
    resized();
    if (onLayoutChanged)
        onLayoutChanged();
    repaint();
}

void ZirovUzielEditor::resized() { layoutInto (getWidth(), true); }

//==============================================================================
void ZirovUzielEditor::paint (juce::Graphics& g)
{
    paintHeader (g);
    paintChips (g);
    paintAddBox (g);
    paintPanel (g);
    paintFooter (g);
}

void ZirovUzielEditor::paintHeader (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    if (! showHeader || headerArea.isEmpty())
        return;

    int x = keyboardArea.getRight() + 16;
    const int top = headerArea.getY();
    // Draws a caption over its value and moves x past the wider of the two plus 14, so the next
    // item follows whatever the length. The caption is measured in capitals because drawCaps
    // prints it that way.
    auto block = [&] (const juce::String& title, juce::uint32 titleColour, const juce::String& value, juce::uint32 valueColour, float size)
    {
        const auto valueFont = LookContext::of (*this).uiMonoFont (size, 500);
        const int w = juce::jmax (ceilTextWidth (capsFont (LookContext::of (*this)), title.toUpperCase()), ceilTextWidth (valueFont, value));
        g.setColour (juce::Colour (titleColour));
        drawCaps (g, LookContext::of (*this), title, { x, top + 2, w, 12 }, juce::Justification::centredLeft);
        g.setColour (juce::Colour (valueColour));
        g.setFont (valueFont);
        g.drawText (value, juce::Rectangle<int> (x, top + 16, w, (int) size + 8), juce::Justification::centredLeft, false);
        x += w + 14;
    };

    block ("Tonarium calls it", theme.textFaint, readingText(), theme.textDim, 17.0f);

    g.setColour (juce::Colour (theme.textFaint));
    g.setFont (LookContext::of (*this).uiMonoFont (15.0f, 400));
    g.drawText (juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92")), juce::Rectangle<int> (x, top, 18, headerArea.getHeight()), juce::Justification::centred, false);
    x += 22;

    block ("Yours", theme.accent, yoursText(), theme.textPrimary, 23.0f);

    // Long chord names push x to the right; the hint is left out rather than drawn over them.
    if (x + 10 < recaptureArea.getX())
    {
        g.setColour (juce::Colour (theme.textFaint));
        drawCaps (g, LookContext::of (*this), "Play again to recapture", recaptureArea, juce::Justification::centredRight);
    }
}

void ZirovUzielEditor::paintChips (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const float r = roundedCorners ? 8.0f : 0.0f;
    for (int i = 0; i < (int) chips.size(); ++i)
    {
        const auto& chip = chips[(size_t) i];
        const auto b = chip.bounds;
        // A chip that hasn't been laid out yet has no area.
        if (b.isEmpty())
            continue;
        g.setColour (juce::Colour (chip.selected ? theme.rowSelected : (hoverChip == i ? theme.bgHover : theme.bgElevated)));
        g.fillRoundedRectangle (b.toFloat(), r);
        g.setColour (chip.selected ? juce::Colour (theme.accent).withAlpha ((juce::uint8) 0xBF) : juce::Colour (theme.border));
        g.drawRoundedRectangle (b.toFloat().reduced (0.5f), r, 1.0f);

        // A 32-pixel chip has 24 inside its 4-pixel margins: 10 for the title and 14 for the
        // value.
        const int t = juce::jmin (b.getHeight() - 8, 10);
        g.setColour (juce::Colour (chip.selected ? theme.accent : theme.textFaint));
        g.setFont (chipTitleFont (LookContext::of (*this)).withExtraKerningFactor (0.12f));
        g.drawText (chip.title, juce::Rectangle<int> (b.getX() + 9, b.getY() + 4, b.getWidth() - 18, t), juce::Justification::centredLeft, false);

        const juce::Rectangle<int> valueArea (b.getX() + 9, b.getY() + 4 + t, b.getWidth() - 18, b.getHeight() - 8 - t);
        g.setColour (juce::Colour (chip.struck ? theme.textFaint : (chip.selected ? theme.textPrimary : theme.textSecondary)));
        g.setFont (chipValueFont (LookContext::of (*this)));
        g.drawText (chip.value, valueArea, juce::Justification::centredLeft, false);
        if (chip.struck)
        {
            g.setColour (juce::Colour (theme.textFaint));
            // Measured from the text, so the line crosses the value only and not the whole chip.
            g.fillRect ((float) valueArea.getX(), (float) (valueArea.getCentreY() + 1), chipValueFont (LookContext::of (*this)).getStringWidthFloat (chip.value), 1.0f);
        }
    }
}

void ZirovUzielEditor::paintAddBox (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    if (addBox.isEmpty())
        return;
    const float r = roundedCorners ? 8.0f : 0.0f;
    const bool tones = section == Section::Tones;
    g.setColour (juce::Colour (hoverChip == -2 ? theme.bgHover : theme.bgBase));
    g.fillRoundedRectangle (addBox.toFloat(), r);

    juce::Path outline, dashed;
    outline.addRoundedRectangle (addBox.toFloat().reduced (0.5f), r);
    const float dashes[] = { 3.0f, 3.0f };
    // createDashedStroke returns the dashes as closed shapes, so they are filled, not stroked
    // again.
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (tones ? juce::Colour (theme.accent).withAlpha ((juce::uint8) 0xB2) : juce::Colour (theme.dashBorder));
    g.fillPath (dashed);

    g.setColour (juce::Colour (tones ? theme.accent : theme.textDim));
    g.setFont (LookContext::of (*this).uiMonoFont (12.0f, 400));
    g.drawText (kAddText, addBox, juce::Justification::centred, false);
}

void ZirovUzielEditor::paintPanel (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    if (panelArea.isEmpty())
        return;
    const float r = roundedCorners ? 8.0f : 0.0f;
    g.setColour (juce::Colour (theme.bgDeepest));
    g.fillRoundedRectangle (panelArea.toFloat(), r);
    g.setColour (juce::Colour (theme.border));
    g.drawRoundedRectangle (panelArea.toFloat().reduced (0.5f), r, 1.0f);

    g.setColour (towardWhite (theme.accent, 5, 7));
    drawCaps (g, LookContext::of (*this), panelTitle, panelTitleArea.withTrimmedLeft (12).withTrimmedRight (12), juce::Justification::centredLeft);
    g.setColour (juce::Colour (theme.chromeHairline));
    g.fillRect (panelArea.getX() + 1, panelTitleArea.getBottom(), panelArea.getWidth() - 2, 1);

    g.setColour (juce::Colour (theme.textFaint));
    for (const auto& group : groups)
        drawCaps (g, LookContext::of (*this), group.title, { group.bounds.getX() + 11, group.bounds.getY() + 6, group.bounds.getWidth() - 22, group.bounds.getHeight() - 6 }, juce::Justification::centredLeft);

    const auto onText = towardWhite (theme.accent, 2, 3);
    // Set once for all cells, and only after the group titles, because drawCaps changes the font.
    g.setFont (LookContext::of (*this).uiMonoFont (12.5f, 400));
    for (int i = 0; i < (int) cells.size(); ++i)
    {
        const auto& cell = cells[(size_t) i];
        const auto b = cell.bounds;
        g.setColour (juce::Colour (cell.on ? theme.rowSelected : (hoverCell == i ? theme.bgHover : theme.bgBase)));
        g.fillRect (b);
        if (cell.on)
        {
            g.setColour (juce::Colour (theme.accent).withAlpha ((juce::uint8) 0x99));
            g.drawRect (b, 1);
        }
        g.setColour (cell.on ? onText : juce::Colour (theme.textSecondary));
        g.drawText (cell.text, b, juce::Justification::centred, false);
        // The left dot marks a spelling the symbol absorbs, the right one a sounding note. rebuild
        // sets the first only on spelling cells and the second only on root cells, so no cell
        // shows both.
        if (cell.absorbed)
        {
            g.setColour (juce::Colour (theme.textFaint));
            g.fillRect (b.getX() + 5, b.getY() + 5, 3, 3);
        }
        if (cell.sounding)
        {
            g.setColour (juce::Colour (cell.on ? theme.accent : theme.textFaint));
            g.fillRect (b.getRight() - 8, b.getY() + 5, 3, 3);
        }
    }

    g.setColour (juce::Colour (theme.chromeHairline));
    g.fillRect (panelArea.getX() + 1, helpArea.getY() - 8, panelArea.getWidth() - 2, 1);
    g.setColour (juce::Colour (theme.textDim));
    // The glyphs are laid out from the origin, so they are moved to the help area as they are
    // drawn.
    helpGlyphs (LookContext::of (*this), helpText, helpArea.getWidth()).draw (g, juce::AffineTransform::translation ((float) helpArea.getX(), (float) helpArea.getY()));
}

void ZirovUzielEditor::paintFooter (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    if (footerArea.isEmpty())
        return;
    g.setColour (juce::Colour (theme.chromeHairline));
    g.fillRect (footerArea.getX(), footerArea.getY(), footerArea.getWidth(), 1);

    const int left = scopeControl.getRight() + 12;
    const int right = cancelButton.getX() - 12;
    // The note takes what is left between the scope switch and Cancel, 12 pixels clear of each,
    // and is dropped when that is 40 pixels or less.
    if (right - left > 40)
    {
        g.setColour (juce::Colour (theme.textFaint));
        g.setFont (helpFont (LookContext::of (*this)));
        // At most two lines, and a minimum scale of 1 keeps the letters from being squeezed.
        g.drawFittedText (scopeNote(), left, footerArea.getY(), right - left, footerArea.getHeight(), juce::Justification::centredLeft, 2, 1.0f);
    }
}
