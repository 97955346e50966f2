// The keyboard widget's settings page: its rows, what each applies, and when it reports a change.

#include "KeyboardWidgetTestSupport.h"

using namespace KeyboardTest;

namespace
{
// Row indexes of the page, in order.
enum Row
{
    // The values are used as indexes into getRows(), so they must follow the page exactly, group
    // headings included. A row inserted in the page needs its entry at the same place here, or the
    // later tests operate the wrong control.
    kRangeGroup,
    kKeys,
    kStart,
    kLookGroup,
    kStyle,
    kColours,
    kEdges,
    kLabelsGroup,
    kNames,
    kContent,
    kPosition,
    kOctaves,
    kBehaviourGroup,
    kFade,
    kSustain,
    kWheelsGroup,
    kGlide,
    kBendRange,
    kBendShows,
    kMeters
};

// Both ends are inclusive: 36 to 96 is 61 keys.
struct KeySpan
{
    int low, high;
};

/** A widget, its page and a count of the page's change reports. */
struct Page
{
    // The range is set before the page is built, because the size and start rows take their items
    // and selection from it.
    explicit Page (KeySpan range = { 36, 96 })
    {
        widget->setSize (800, 150);
        widget->setRange (range.low, range.high);
        rebuild();
    }

    // The page shows the settings as they were when it was built, so a test that changes the
    // widget directly calls this again. The change count carries on, and the stack pointer is
    // fetched anew because the old page is gone.
    void rebuild()
    {
        // The callback holds this object's address, so a Page must stay where it was built.
        editor = widget->createSettingsEditor ([this]
                                               { ++changes; });
        stack = dynamic_cast<SettingsStack*> (editor.get());
    }

    KeyboardRig rig;
    // Declared after the rig that makes it and before the editor. Members are destroyed in
    // reverse, so the page normally goes first, then the widget, then the rig.
    std::unique_ptr<KeyboardWidget> widget = rig.make();
    std::unique_ptr<juce::Component> editor;
    // Points into the editor and owns nothing; null if the editor is not a SettingsStack.
    SettingsStack* stack = nullptr;
    int changes = 0;
};
} // namespace

TEST (KeyboardWidgetSettings, TwentyRowsInFiveGroupsWithTheirTexts)
{
    Page page;
    ASSERT_NE (page.stack, nullptr);
    const auto& rows = page.stack->getRows();
    // Stops the test on a wrong count, since the loop below would read past the twenty captions if
    // there were more rows.
    ASSERT_EQ (rows.size(), 20u);

    const char* captions[] { "Range", "Keys", "Start", "Look", "Key style", "Note colours", "Edges", "Labels", "Show note names", "Content", "Position", "Show octave labels", "Behaviour", "Fade sustained notes", "Show sustain button", "Wheels", "Pitch bend glide", "Bend range", "Bend shows", "Wheel meters" };
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (rows[i].isGroup ? rows[i].title : rows[i].label->getText(), captions[i]) << i;

    // A parent is the index of the switch that shows or hides the row; -1 means the row stands on
    // its own.
    EXPECT_EQ (rows[kContent].parentRow, kNames);
    EXPECT_EQ (rows[kPosition].parentRow, kNames);
    EXPECT_EQ (rows[kBendRange].parentRow, kGlide);
    EXPECT_EQ (rows[kBendShows].parentRow, kGlide);
    EXPECT_EQ (rows[kOctaves].parentRow, -1);

    EXPECT_EQ (itemsOf (*page.stack, kKeys), juce::StringArray ({ "25 keys", "37 keys", "49 keys", "61 keys", "76 keys", "88 keys" }));
    // The two entries named Accent are different modes. An item's mode is its index less one: Auto
    // is -1, the first Accent 1, the second 2, and Neon 7.
    EXPECT_EQ (itemsOf (*page.stack, kColours), juce::StringArray ({ "Auto", "Rainbow (fifths)", "Accent", "Accent", "Magma", "Viridis", "Ice", "Mono", "Neon" }));
    EXPECT_EQ (itemsOf (*page.stack, kContent), juce::StringArray ({ "Note names", "Degrees (I bIII V)", "Degrees (1 b3 5)" }));
    EXPECT_EQ (itemsOf (*page.stack, kBendShows), juce::StringArray ({ "Glide", "Shift" }));
    const auto ranges = itemsOf (*page.stack, kBendRange);
    ASSERT_EQ (ranges.size(), 8);
    // The literal is split because a hex escape takes in every hex digit that follows, so the 1 of
    // the number would become part of the second byte.
    EXPECT_EQ (ranges[0], juce::String (juce::CharPointer_UTF8 ("\xc2\xb1"
                                                                "1 semitone")));
    EXPECT_EQ (ranges[7], juce::String (juce::CharPointer_UTF8 ("\xc2\xb1"
                                                                "48 semitones")));

    // The expected names come from the style table itself, so a new style needs no change here.
    juce::StringArray styleNames;
    for (const auto& s : KeyboardStyles::all())
        styleNames.add (s.name);
    EXPECT_EQ (itemsOf (*page.stack, kStyle), styleNames);

    // Hidden children while their switch is off.
    EXPECT_TRUE (page.stack->isRowShown (kContent));
    EXPECT_FALSE (page.stack->isRowShown (kBendRange));
}

// Builds a page for each range and checks the size shown, the offered starts, their names and the
// selected start.
TEST (KeyboardWidgetSettings, TheRangeRowsShowTheSizeAndTheStartsItAllows)
{
    struct Case
    {
        const char* name;
        int low, high;
        int sizeItem;
        std::vector<int> starts;
        int startItem;
    };
    // The starts are the Cs from 24 up whose range still ends by 108, plus the current start, in
    // ascending order. For 61 keys, 48 ends at 108 and fits, while 60 would end at 120. For 76
    // keys only 24 fits, and 28 joins it as the current start. 88 keys offer 21 alone. The 30 keys
    // match no listed size, so the size row falls back to its first item, yet the starts are
    // worked out for 30 keys: 72 ends at 101, 84 would end at 113.
    const Case cases[] {
        { "61 keys at 36", 36, 96, 3, { 24, 36, 48 }, 1 },
        { "88 keys", 21, 108, 5, { 21 }, 0 },
        { "76 keys", 28, 103, 4, { 24, 28 }, 1 },
        { "25 keys at 60", 60, 84, 0, { 24, 36, 48, 60, 72, 84 }, 3 },
        { "30 keys from a layout", 40, 69, 0, { 24, 36, 40, 48, 60, 72 }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Page page ({ c.low, c.high });
        EXPECT_EQ (boxOf (*page.stack, kKeys).getSelectedItemIndex(), c.sizeItem);
        EXPECT_EQ (page.widget->startNotes(), c.starts);
        juce::StringArray names;
        for (const int note : c.starts)
            names.add (NoteNames::midiNoteInKey (note, 4, 0, 0));
        EXPECT_EQ (itemsOf (*page.stack, kStart), names);
        EXPECT_EQ (boxOf (*page.stack, kStart).getSelectedItemIndex(), c.startItem);
    }

    Page c3;
    EXPECT_EQ (itemsOf (*c3.stack, kStart)[2], "C3") << "note 48 reads C3";
    // Note 24 is C1, two octaves below the C3 at 48, so 21 is three semitones lower, A0.
    Page grand ({ 21, 108 });
    EXPECT_EQ (itemsOf (*grand.stack, kStart)[0], "A0");
}

// A start is kept when it is a C and the new size fits above it: 49 keys from 48 end at 96.
// Otherwise the size brings its own start, 21 for 88 keys and 36 for 61.
TEST (KeyboardWidgetSettings, PickingASizeKeepsACStartThatFitsElseTakesTheSizesOwn)
{
    struct Case
    {
        int low, high, item;
        int newLow, newHigh;
        std::vector<int> starts;
    };
    const Case cases[] {
        { 36, 96, 5, 21, 108, { 21 } },                    // 36 + 88 reaches 110
        { 36, 96, 0, 36, 60, { 24, 36, 48, 60, 72, 84 } }, // 36 is a C and 25 keys fit
        { 28, 103, 3, 36, 96, { 24, 36, 48 } },            // 28 is no C
        { 84, 108, 3, 36, 96, { 24, 36, 48 } },            // 84 + 61 reaches 110
        { 48, 72, 2, 48, 96, { 24, 36, 48, 60 } },         // 49 keys from 48
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.low) + " item " + juce::String (c.item));
        Page page ({ c.low, c.high });
        choose (*page.stack, kKeys, c.item);
        EXPECT_EQ (page.widget->kbLow, c.newLow);
        EXPECT_EQ (page.widget->kbHigh, c.newHigh);
        // The stored range and the one the keys are drawn with are separate values and have to
        // move together.
        EXPECT_EQ (page.widget->keyboard.getRangeStart(), c.newLow);
        EXPECT_EQ (page.widget->keyboard.getRangeEnd(), c.newHigh);
        EXPECT_EQ (page.changes, 1) << "the start row is refilled without a report of its own";
        EXPECT_EQ (itemsOf (*page.stack, kStart).size(), (int) c.starts.size());
        // The position of the new low note in the expected list is the item that must be selected
        // after the refill.
        const auto at = std::find (c.starts.begin(), c.starts.end(), c.newLow) - c.starts.begin();
        EXPECT_EQ (boxOf (*page.stack, kStart).getSelectedItemIndex(), (int) at);
    }
}

TEST (KeyboardWidgetSettings, PickingAStartMovesTheRangeAndKeepsItsSize)
{
    Page page ({ 36, 96 });
    // Item 2 of 24, 36 and 48. The 61 keys then end at 48 + 60 = 108.
    choose (*page.stack, kStart, 2); // 48
    EXPECT_EQ (page.widget->kbLow, 48);
    EXPECT_EQ (page.widget->kbHigh, 108);
    EXPECT_EQ (page.changes, 1);
}

// A combo box that reports no selection hands the rows -1: rows with a table send nothing.
TEST (KeyboardWidgetSettings, IndexesOutsideTheItemsChangeNothingAndReportNothing)
{
    for (const int row : { kKeys, kStart, kStyle, kBendRange })
    {
        SCOPED_TRACE (row);
        Page page;
        // Glide is on so that the bend range row is shown, and Mono makes sure a style is set that
        // a stray index could overwrite.
        page.widget->readSettings (element ({ { "kbBendGlide", "1" }, { "kbStyle", "Mono" } }));
        page.rebuild();
        // The written settings are taken before and after, so a change to any saved value shows
        // up, not just one to the row under test.
        juce::XmlElement before ("Widget");
        page.widget->writeSettings (before);

        choose (*page.stack, row, -1);

        juce::XmlElement after ("Widget");
        page.widget->writeSettings (after);
        EXPECT_TRUE (after.isEquivalentTo (&before, false));
        EXPECT_EQ (page.changes, 0);
    }
}

// Each case starts from a fresh page, works one control and expects exactly one report. The checks
// look at the stored setting and, for many rows, at its effect on the keyboard or the header too.
TEST (KeyboardWidgetSettings, ChoicesAndSwitchesApplyAtOnceAndReportOnce)
{
    struct Case
    {
        const char* name;
        int row;
        int item; // -2: flip the switch
        std::function<bool (const KeyboardWidget&)> applied;
    };
    // The switches flip from a fresh widget's values: names and octaves start on, the fade, the
    // pill and the meters start off. That is why turning the names off, or moving them onto the
    // keys, leaves no header at all.
    const Case cases[] {
        { "style", kStyle, 5, [] (const KeyboardWidget& w)
          { return w.kbStyle == "Neon" && w.keyboard.style.kind == KeyboardStyle::kNeon; } },
        { "first Accent", kColours, 2, [] (const KeyboardWidget& w)
          { return w.kbKeyColor == 1 && w.keyboard.keyColourMode == 1; } },
        { "second Accent", kColours, 3, [] (const KeyboardWidget& w)
          { return w.kbKeyColor == 2 && w.keyboard.keyColourMode == 2; } },
        { "Auto", kColours, 0, [] (const KeyboardWidget& w)
          { return w.kbKeyColor == -1 && w.keyboard.keyColourMode == -1; } },
        { "note names off", kNames, -2, [] (const KeyboardWidget& w)
          { return ! w.kbShowNoteNames && w.headerHeight() == 0; } },
        { "Roman degrees", kContent, 1, [] (const KeyboardWidget& w)
          { return w.kbNoteLabelMode == 1 && w.keyboard.widestLabel == "bXIII"; } },
        { "on the keys", kPosition, 1, [] (const KeyboardWidget& w)
          { return w.kbLabelPlacement == 1 && w.headerHeight() == 0; } },
        { "octaves off", kOctaves, -2, [] (const KeyboardWidget& w)
          { return ! w.kbShowOctaves && ! w.keyboard.showOctaves; } },
        { "fade on", kFade, -2, [] (const KeyboardWidget& w)
          { return w.kbSustainFade && w.keyboard.sustainFade; } },
        { "pill on", kSustain, -2, [] (const KeyboardWidget& w)
          { return w.kbShowSustain && w.headerHeight() > 0; } },
        { "shift", kBendShows, 1, [] (const KeyboardWidget& w)
          { return w.kbBendMode == 1 && w.keyboard.bendMode == 1; } },
        { "48 semitones", kBendRange, 7, [] (const KeyboardWidget& w)
          { return w.kbBendRange == 48; } },
        { "meters on", kMeters, -2, [] (const KeyboardWidget& w)
          { return w.kbWheelStrips && w.keyboard.getX() == w.stripWidth() && w.stripWidth() > 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Page page;
        // A fresh page already shows Auto, and picking the shown item again would be no change, so
        // another colour is picked first.
        if (c.row == kColours && c.item == 0)
            choose (*page.stack, kColours, 4);
        // Plants an entry so that the halo cache is not empty; only then does finding it empty
        // afterwards prove that the colour change cleared it.
        page.widget->keyboard.whiteHalos[1] = nullptr;
        // The extra pick for the Auto case has already been reported, so the count starts again
        // here.
        page.changes = 0;

        if (c.item == -2)
            flip (*page.stack, c.row);
        else
            choose (*page.stack, c.row, c.item);
        EXPECT_TRUE (c.applied (*page.widget));
        EXPECT_EQ (page.changes, 1);
        if (c.row == kColours)
        {
            EXPECT_TRUE (page.widget->keyboard.whiteHalos.empty()) << "the halos were coloured by the old mode";
        }
    }
}

TEST (KeyboardWidgetSettings, TurningGlideOffWithTheWheelHeldReturnsTheKeys)
{
    Page page;
    page.widget->readSettings (element ({ { "kbBendGlide", "1" }, { "kbBendRange", "2" } }));
    page.rebuild();
    // The wheel is fully down and stays there for the next steps: -8192 with a range of 2 bends by
    // -2.
    page.widget->setWheels (-8192, 0);
    EXPECT_FLOAT_EQ (page.widget->keyboard.bendSemitones, -2.0f);

    // The new range must act on the wheel position already held, without a further wheel message.
    choose (*page.stack, kBendRange, 5); // ±12
    EXPECT_FLOAT_EQ (page.widget->keyboard.bendSemitones, -12.0f);

    flip (*page.stack, kGlide);
    // Exactly zero, although the wheel is still down; a rest would leave the keys drawn off their
    // places.
    EXPECT_EQ (page.widget->keyboard.bendSemitones, 0.0f);
    EXPECT_FALSE (page.stack->isRowShown (kBendRange));

    // A range from a layout that the list does not hold shows ±2 and stays until picked.
    page.widget->readSettings (element ({ { "kbBendRange", "4" } }));
    page.rebuild();
    EXPECT_EQ (boxOf (*page.stack, kBendRange).getSelectedItemIndex(), 1);
    // Building the page must not write the shown fallback back, or merely opening the settings
    // would change the layout.
    EXPECT_EQ (page.widget->kbBendRange, 4);
}

// The inspector saves the layout on every report: a drag reports once, at its end.
TEST (KeyboardWidgetSettings, DraggingEdgesRepaintsAllAlongButReportsOnce)
{
    Page page;
    auto& slider = sliderOf (*page.stack, kEdges);
    // The slider needs a width before the drag positions below are worked out from it.
    page.stack->setSize (300, page.stack->getHeight());
    page.stack->resized();
    auto* box = page.stack->getRows()[kEdges].valueBox;
    ASSERT_NE (box, nullptr);

    const float w = (float) slider.getWidth(), y = (float) slider.getHeight() / 2.0f;
    const juce::Point<float> start (2.0f, y);
    const auto mods = juce::ModifierKeys::leftButtonModifier;
    slider.mouseDown (mouseEventOn (slider, start, mods, start));
    std::vector<float> edges;
    for (const float x : { w * 0.3f, w * 0.6f, w * 0.9f })
    {
        // The keyboard's own edge value is noted after each step, to show that it follows during
        // the drag and not only on release.
        slider.mouseDrag (mouseEventOn (slider, { x, y }, mods, start, 1, true));
        edges.push_back (page.widget->keyboard.keyEdge);
    }
    // The button is still held, so nothing may have been reported yet.
    EXPECT_EQ (page.changes, 0);
    EXPECT_LT (edges.front(), edges.back()) << "the keyboard follows the drag";
    EXPECT_FLOAT_EQ (page.widget->kbKeyEdge, page.widget->keyboard.keyEdge);
    slider.mouseUp (mouseEventOn (slider, { w * 0.9f, y }, mods, start, 1, true));
    EXPECT_EQ (page.changes, 1);

    // The synchronous notification runs the listeners before the call returns, so the text and the
    // count can be checked on the next lines.
    slider.setValue (0.35, juce::sendNotificationSync);
    EXPECT_EQ (box->getText(), "35%");
    EXPECT_EQ (page.changes, 2) << "a change without the button held reports at once";
    slider.setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (box->getText(), "100%");
    EXPECT_FLOAT_EQ (page.widget->kbKeyEdge, 1.0f);
}

// Undo or a layout switch can delete the widget while the inspector still shows its page.
TEST (KeyboardWidgetSettings, ThePageOutlivingTheWidgetTouchesNothing)
{
    Page page;
    // Only the widget goes; the page and its callbacks live on. Each control below must notice
    // that its widget is gone instead of using the old pointer.
    page.widget.reset();

    choose (*page.stack, kKeys, 5);
    choose (*page.stack, kStart, 0);
    choose (*page.stack, kStyle, 2);
    choose (*page.stack, kColours, 4);
    flip (*page.stack, kNames);
    flip (*page.stack, kGlide);
    sliderOf (*page.stack, kEdges).setValue (0.5, juce::sendNotificationSync);
    // No report either, since the inspector would save the layout for a change that never
    // happened.
    EXPECT_EQ (page.changes, 0);
}

TEST (KeyboardWidgetSettings, TheStartRowNamesNotesInTheWidgetsStyleAndKey)
{
    Page page ({ 36, 96 });
    page.widget->noteNames = 1;
    // The start names are made when the page is built, so the new naming style needs a new page.
    page.rebuild();
    EXPECT_EQ (itemsOf (*page.stack, kStart)[0], NoteNames::midiNoteInKey (24, 4, 1, 0));
    // Shows that the two styles really name note 24 differently; otherwise the check above would
    // also pass with the style ignored.
    EXPECT_NE (itemsOf (*page.stack, kStart)[0], NoteNames::midiNoteInKey (24, 4, 0, 0));
}
