/*
 * Feeds music states and settings straight into the note pills widget and reads back the row it
 * fills: labels, colour positions, bounds and flags. No canvas or engine takes part, and the calls
 * act at once, so no test here runs the message loop. The fixture builds a fresh widget for each
 * test, but the cases inside a test share it, so each case also checks the change from the one
 * before. Two tests count repaints or allocations to hold that unchanged input costs nothing.
 */
#include "widgets/harmony/NotePillsWidget.h"

#include "HarmonyTestSupport.h"

#include "canvas/SettingsStack.h"
#include "support/AllocationCounter.h"

using HarmonyTest::state;

namespace
{
struct Pills : ::testing::Test
{
    NotePillsWidget widget { noMidiHub() };

    void SetUp() override
    {
        // Pill widths come from the row's height and alignment from its width, so the widget needs
        // a size before it gets any notes.
        widget.setSize (400, 40);
        widget.setVisible (true);
    }

    // Joins the labels in pill order with single spaces; an empty row gives an empty string, which
    // the silence case relies on.
    juce::String labels() const
    {
        juce::StringArray texts;
        for (auto* pill : widget.row.pills)
            texts.add (pill->label);
        return texts.joinIntoString (" ");
    }
};
} // namespace

TEST_F (Pills, OnePillPerPitchClassInOrderWithColourPositionsAlongTheAccent)
{
    struct Case
    {
        std::vector<int> notes;
        const char* labels;
        std::vector<float> positions;
    };
    // Positions spread evenly from 0 to 1: pill i of n sits at i / (n - 1), so three pills give 0,
    // 0.5 and 1. A lone pill would divide by zero and takes the middle, 0.5. Silence comes last so
    // that there are pills to remove.
    const Case cases[] {
        { { 62 }, "D", { 0.5f } },
        { { 62, 69 }, "D A", { 0.0f, 1.0f } },
        { { 60, 64, 67 }, "C E G", { 0.0f, 0.5f, 1.0f } },
        { { 60, 64, 67, 72 }, "C E G", { 0.0f, 0.5f, 1.0f } }, // the octave adds no pill
        { {}, "", {} },                                        // silence removes every pill
    };

    for (const auto& c : cases)
    {
        widget.setMusicState (state (c.notes));
        EXPECT_EQ (labels(), c.labels);
        // Stops the test on a wrong pill count, because the loop below indexes the expected
        // positions by pill.
        ASSERT_EQ ((size_t) widget.row.pills.size(), c.positions.size());
        for (int i = 0; i < widget.row.pills.size(); ++i)
        {
            const auto* pill = widget.row.pills[i];
            EXPECT_FLOAT_EQ (pill->position, c.positions[(size_t) i]) << c.labels << " " << i;
            EXPECT_TRUE (pill->lit);
            EXPECT_TRUE (pill->isVisible());
            EXPECT_EQ (pill->getParentComponent(), &widget.row);
        }
        EXPECT_EQ (widget.row.labels.size(), c.positions.size());
        EXPECT_EQ (widget.row.litFlags, std::vector<bool> (c.positions.size(), true));
    }
}

TEST_F (Pills, AHeldChordBuildsItsPillsOnceAndSteadyFramesAllocateNothing)
{
    for (const int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        widget.setLabelMode (mode);
        const auto held = state ({ 60, 63, 67, 70 });
        // A lone D first makes the chord arrive as a change in each of the three modes, so the
        // pills recorded next belong to this mode's chord.
        widget.setMusicState (state ({ 62 }));
        widget.setMusicState (held);
        std::vector<const NotePill*> built (widget.row.pills.begin(), widget.row.pills.end());
        ASSERT_EQ (built.size(), 4u);

        // The counters allocate too, so they are set up before the allocation count starts.
        std::vector<std::unique_ptr<HarmonyTest::RepaintCounter>> repaints;
        for (auto* pill : widget.row.pills)
            repaints.push_back (std::make_unique<HarmonyTest::RepaintCounter> (*pill));

        {
            // Counts until the closing brace, so the block holds only the steady frames and the
            // reading of the count.
            ScopedAllocationCount allocations;
            for (int frame = 0; frame < 120; ++frame)
                widget.setMusicState (held);
            EXPECT_EQ (allocations.count(), 0u);
        }
        // Compares addresses, not labels: the same four pill objects must still stand in the same
        // order.
        EXPECT_EQ (std::vector<const NotePill*> (widget.row.pills.begin(), widget.row.pills.end()), built);
        for (const auto& r : repaints)
            EXPECT_EQ (r->count(), 0);
    }
}

TEST_F (Pills, LabelsNamesOrDegreesInTheWidgetsKeyAndStyle)
{
    struct Case
    {
        int mode, key, style;
        std::vector<int> notes;
        const char* labels;
    };
    // Key indices 0 to 11 are used here for major keys by tonic, and 16 is E minor, 12 + 4.
    // Without a chord, degrees count from the tonic: E over G is (4 - 7 + 12) % 12 = 9 semitones,
    // the sixth. With a chord they count from its root, whatever the key.
    const Case cases[] {
        { 0, 0, 0, { 60, 63, 67 }, "C Eb G" },
        { 1, 0, 0, { 60, 63, 67 }, "I bIII V" },
        { 2, 0, 0, { 60, 63, 67 }, "1 b3 5" },
        { 0, 16, 0, { 60, 63, 67 }, "C D# G" }, // E minor spells with sharps
        { 0, 0, 2, { 60, 63, 71 }, "Do Mib Ti" },
        { 2, 2, 0, { 62 }, "1" }, // a lone D in D major, no chord: degrees above the tonic
        { 1, 2, 0, { 62 }, "I" },
        { 1, 2, 0, { 66 }, "III" },
        { 2, 7, 0, { 64 }, "6" },               // no chord: above G, the tonic of G major
        { 1, 0, 0, { 67, 71, 74 }, "I III V" }, // a chord's degrees are above its root, not the key
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + c.labels);
        // The fields are written directly, without the setters, so refreshNoteNames has to bring
        // the labels up to date. The first four cases sound the same chord and differ only in
        // these fields.
        widget.notePillsLabel = c.mode;
        widget.keyIndex = c.key;
        widget.noteNames = c.style;
        widget.setMusicState (state (c.notes));
        widget.refreshNoteNames();
        EXPECT_EQ (labels(), c.labels);
    }
}

TEST_F (Pills, DegreeModesSizePillsForTheirWidestLabel)
{
    // Asks a separate row of the same height what width a given sample needs, which gives the
    // expected value without going through the widget.
    const auto widthFor = [&] (const juce::String& sample)
    {
        NotePillRow probe;
        probe.widestLabel = sample;
        int width = 0, gap = 0;
        probe.pillMetrics (widget.row.getHeight(), width, gap);
        return width;
    };

    struct Case
    {
        int mode;
        const char* sample;
    };
    const Case cases[] { { 1, "bXIII" }, { 2, "#11" }, { 0, "Bb" } }; // the key's longest name, ties to the higher
    widget.setMusicState (state ({ 60, 67 }));                        // labels I and V, 1 and 5, C and G
    for (const auto& c : cases)
    {
        widget.setLabelMode (c.mode);
        EXPECT_EQ (widget.row.widestLabel, c.sample);
        EXPECT_EQ (widget.row.pills[0]->getWidth(), widthFor (c.sample)) << c.sample;
    }
    // Guards the checks above: if the metrics ignored the sample, all widths would be equal and
    // those comparisons would prove nothing.
    EXPECT_GT (widthFor ("bXIII"), widthFor ("V"));
}

TEST_F (Pills, AFontChangeRepaintsOnlyThePillsWhoseFamilyDiffered)
{
    // Tall enough that the pills keep their base width in either font: a resize would repaint
    // every pill, and that is not what is measured here.
    widget.setSize (400, 100);
    widget.setMusicState (state ({ 60, 64, 67 }));
    // The middle pill already has the new family, so it is the one that must not repaint: counts
    // 1, 0, 1.
    widget.row.pills[1]->fontFamily = "IBM Plex Sans";
    std::vector<juce::Rectangle<int>> bounds;
    for (auto* pill : widget.row.pills)
        bounds.push_back (pill->getBounds());

    std::vector<std::unique_ptr<HarmonyTest::RepaintCounter>> repaints;
    for (auto* pill : widget.row.pills)
        repaints.push_back (std::make_unique<HarmonyTest::RepaintCounter> (*pill));

    widget.fontFamily = "IBM Plex Sans";
    widget.fontFamilyChanged();
    EXPECT_EQ (widget.row.fontFamily, "IBM Plex Sans");
    std::vector<int> counts;
    for (const auto& r : repaints)
        counts.push_back (r->count());
    EXPECT_EQ (counts, (std::vector<int> { 1, 0, 1 }));
    for (int i = 0; i < widget.row.pills.size(); ++i)
    {
        EXPECT_EQ (widget.row.pills[i]->fontFamily, "IBM Plex Sans");
        EXPECT_EQ (widget.row.pills[i]->getBounds(), bounds[(size_t) i]);
    }

    // A second call with the same family finds no pill that differs, so the first pill's count
    // stays at 1.
    widget.fontFamilyChanged();
    EXPECT_EQ (repaints[0]->count(), 1);
}

TEST_F (Pills, ReadsItsSettingsClampedAndLeniently)
{
    struct Case
    {
        const char* align;
        const char* label;
        int alignment, mode;
    };
    // Both settings run from 0 to 2. The twenty-digit number is too large even for 64 bits and
    // must still end at the upper limit, not wrap round to some other value.
    const Case cases[] {
        { "7", "5", 2, 2 },
        { "-3", "-1", 0, 0 },
        { "left", "x", 0, 0 }, // not a number reads 0
        { "99999999999999999999", "1", 2, 1 },
        { nullptr, nullptr, 1, 2 }, // missing attributes keep the current values
    };
    for (const auto& c : cases)
    {
        // Every case starts from 1 and 2, so the values expected for missing attributes differ
        // from the 0 that unreadable text gives.
        widget.setAlignment (1);
        widget.setLabelMode (2);
        juce::XmlElement e ("Widget");
        if (c.align != nullptr)
            e.setAttribute ("notePillsAlign", c.align);
        if (c.label != nullptr)
            e.setAttribute ("notePillsLabel", c.label);
        widget.readSettings (e);
        EXPECT_EQ (widget.notePillsAlign, c.alignment) << e.toString();
        EXPECT_EQ (widget.row.alignment, c.alignment) << e.toString();
        EXPECT_EQ (widget.notePillsLabel, c.mode) << e.toString();
    }

    widget.setAlignment (2);
    widget.setLabelMode (1);
    juce::XmlElement written ("Widget");
    widget.writeSettings (written);
    // A new widget starts at alignment 1 and label mode 0, so 2 and 1 can only have come from the
    // written element.
    NotePillsWidget other (noMidiHub());
    other.readSettings (written);
    EXPECT_EQ (other.notePillsAlign, 2);
    EXPECT_EQ (other.notePillsLabel, 1);
}

TEST_F (Pills, AlignmentPlacesTheGroup)
{
    widget.setMusicState (state ({ 60, 64 }));
    // The group's left and right edges, in the row's coordinates. They can be compared with the
    // widget's width because the row spans it.
    const auto span = [&]
    { return std::pair { widget.row.pills[0]->getX(), widget.row.pills[1]->getRight() }; };

    widget.setAlignment (0);
    EXPECT_EQ (span().first, 0);
    widget.setAlignment (2);
    EXPECT_EQ (span().second, widget.getWidth());
    widget.setAlignment (1);
    // The space left over may be odd and cannot then be halved exactly, hence the tolerance of one
    // pixel.
    EXPECT_NEAR (span().first, widget.getWidth() - span().second, 1);
}

TEST_F (Pills, SettingsRowsApplyAtOnceAndIgnoreADeletedWidget)
{
    // Held by pointer, not taken from the fixture, so that it can be deleted while its editor is
    // still alive.
    auto owned = std::make_unique<NotePillsWidget> (noMidiHub());
    owned->setSize (400, 40);
    owned->setMusicState (state ({ 60, 63, 67 }));
    int changes = 0;
    auto editor = owned->createSettingsEditor ([&]
                                               { ++changes; });
    auto* stack = dynamic_cast<SettingsStack*> (editor.get());
    ASSERT_NE (stack, nullptr);
    const auto& rows = stack->getRows();
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[0].title, "Display");
    EXPECT_EQ (rows[1].label->getText(), "Show");
    EXPECT_EQ (rows[2].label->getText(), "Align");
    auto* show = dynamic_cast<juce::ComboBox*> (rows[1].control);
    auto* align = dynamic_cast<juce::ComboBox*> (rows[2].control);
    ASSERT_NE (show, nullptr);
    ASSERT_NE (align, nullptr);
    EXPECT_EQ (show->getItemText (1), "Degrees (I bIII V)");
    EXPECT_EQ (show->getItemText (2), "Degrees (1 b3 5)");
    EXPECT_EQ (align->getItemText (1), "Center");
    EXPECT_EQ (align->getSelectedItemIndex(), 1);

    // The synchronous notification runs the row's callback inside this call, so the new label can
    // be read on the next line. Eb is three semitones above C, hence bIII.
    show->setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (owned->row.pills[1]->label, "bIII");
    align->setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (owned->row.alignment, 2);
    EXPECT_EQ (changes, 2);

    // The combo boxes outlive the widget they edit. Their callbacks must notice that it is gone:
    // they may neither touch it nor report a change, so the count stays at 2.
    owned.reset();
    show->setSelectedItemIndex (2, juce::sendNotificationSync);
    align->setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (changes, 2);
}
