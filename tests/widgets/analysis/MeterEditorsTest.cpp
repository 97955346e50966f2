/*
 * Checks the settings editors of the VU, loudness and stereometer widgets, and how the widgets
 * cope with damaged settings. Helpers open a fresh editor and read its rows as text, or reach one
 * row's choice box; a test then picks an item and looks at the widget's field and at the count of
 * change callbacks. Rows are addressed by position, so adding or moving a row means updating the
 * indices as well as the expected lists. The last test feeds random attribute values through
 * reading, ticking, painting and opening the editor.
 */
#include "AnalyserTestSupport.h"

#include "canvas/SettingsStack.h"
#include "widgets/analysis/LoudnessWidget.h"
#include "widgets/analysis/StereometerWidget.h"
#include "widgets/analysis/VuMeterWidget.h"

#include <gtest/gtest.h>

namespace
{
/** The editor's rows as text: "[group]" for a group, else the caption, joined by "|". */
juce::String rowsOf (VizWidget& widget)
{
    // No change callback is needed, as the rows are read and nothing is picked.
    auto editor = widget.createSettingsEditor ({});
    auto* stack = dynamic_cast<SettingsStack*> (editor.get());
    // The returned text makes the comparison in the test fail with a readable message instead of
    // dereferencing null.
    if (stack == nullptr)
        return "no stack";
    juce::StringArray rows;
    for (const auto& row : stack->getRows())
        rows.add (row.isGroup ? "[" + row.title + "]" : row.label->getText());
    return rows.joinIntoString ("|");
}

/** The choice box of row `index` of a fresh editor, kept alive with it. */
struct EditorRow
{
    // The index counts group headings too: in the VU editor "[Source]" is 0, "Channel" 1,
    // "[Display]" 2 and "Ballistics" 3. It must lie within the rows, as it is not checked. The
    // counter is captured by reference and has to outlive the editor.
    EditorRow (VizWidget& widget, int index, int& changes)
        : editor (widget.createSettingsEditor ([&changes]
                                               { ++changes; }))
    {
        auto* stack = dynamic_cast<SettingsStack*> (editor.get());
        box = stack != nullptr ? dynamic_cast<juce::ComboBox*> (stack->getRows()[(size_t) index].control) : nullptr;
    }

    std::unique_ptr<juce::Component> editor;
    // Points into the editor and is valid as long as that lives; it stays null when the row's
    // control is not a combo box.
    juce::ComboBox* box = nullptr;
};
} // namespace

TEST (MeterEditors, EachMeterListsItsRowsInOrder)
{
    TapFeeder feed;
    VuMeterWidget vu (feed.tap, GpuFx::global(), noCompare());
    LoudnessWidget loudness (feed.tap, GpuFx::global(), noCompare());
    StereometerWidget stereo (feed.tap, GpuFx::global(), noCompare());
    EXPECT_EQ (rowsOf (vu), "[Source]|Channel|[Display]|Ballistics|[Look]|Gradient|Background");
    EXPECT_EQ (rowsOf (loudness), "[Display]|Mode|[Look]|Background");
    EXPECT_EQ (rowsOf (stereo), "[Display]|Mode|Polarity|Gain|Style|[Look]|Gradient|Correlation bar|Background|Guides");
}

TEST (MeterEditors, TheStereometersChoicesMapOntoItsStoredValuesBothWays)
{
    // Editor items list "Scaled" first and "RGB" (the balance, stored 7) second.
    struct Case
    {
        int row;
        int stored;     // the widget's value before the editor opens
        int shown;      // the item the editor selects for it
        int picked;     // the item then chosen
        int afterwards; // the value it stores
    };
    // For the gradient in row 6, the balance, stored as 7, sits at item 1 and pushes later items
    // up by one: stored 4 shows as item 5, and picking item 7 stores 6. Values without an item,
    // such as mode 5 or gradient -3, show item 0. A gain of 40 shows item 4 yet stays 40 until
    // something is picked.
    const Case cases[] {
        { 1, StereometerWidget::kLissajous, 2, 0, StereometerWidget::kScaled },
        { 1, 5, 0, 3, StereometerWidget::kCorrelation }, // an unknown mode shows as the first item
        { 6, StereometerWidget::kBalance, 1, 2, StereometerWidget::kBands },
        { 6, 4, 5, 7, 6 },
        { 6, -3, 0, 1, StereometerWidget::kBalance },
        { 3, 40, 4, 2, 2 }, // a gain read from a layout shows limited
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.row) + ": " + juce::String (c.stored));
        TapFeeder feed;
        StereometerWidget stereo (feed.tap, GpuFx::global(), noCompare());
        // A reference to the field that the row edits, so the same lines can set and check mode,
        // gradient or gain.
        auto& value = c.row == 1 ? stereo.mode : c.row == 6 ? stereo.dotMode
                                                            : stereo.stereoGain;
        value = c.stored;
        int changes = 0;
        EditorRow row (stereo, c.row, changes);
        ASSERT_NE (row.box, nullptr);
        EXPECT_EQ (row.box->getSelectedItemIndex(), c.shown);
        EXPECT_EQ (value, c.stored); // showing the editor changes nothing
        // The synchronous notification runs the editor's handlers before this call returns, so the
        // stored value can be checked at once.
        row.box->setSelectedItemIndex (c.picked, juce::sendNotificationSync);
        EXPECT_EQ (value, c.afterwards);
        // One pick reports one change, and opening the editor reported none.
        EXPECT_EQ (changes, 1);
    }
}

TEST (MeterEditors, TheVuAndLoudnessChoicesStoreTheirItemIndex)
{
    TapFeeder feed;
    VuMeterWidget vu (feed.tap, GpuFx::global(), noCompare());
    int changes = 0;
    {
        // The inner scopes destroy each editor before the next one opens, while the counter
        // carries on.
        EditorRow ballistics (vu, 3, changes);
        ballistics.box->setSelectedItemIndex (1, juce::sendNotificationSync);
        EXPECT_FALSE (vu.fast);
    }
    {
        EditorRow channel (vu, 1, changes);
        channel.box->setSelectedItemIndex (4, juce::sendNotificationSync);
        EXPECT_EQ (vu.channel, VuMeterWidget::kSide);
    }
    LoudnessWidget loudness (feed.tap, GpuFx::global(), noCompare());
    EditorRow mode (loudness, 1, changes);
    mode.box->setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_EQ (loudness.mode, 3);
    // One change for each of the three picks, across both widgets.
    EXPECT_EQ (changes, 3);
}

TEST (MeterEditors, MutatedLayoutAttributesNeverBreakATickAPaintOrTheEditor)
{
    // Values a hand-edited or damaged layout may hold, in every attribute the meters read.
    const char* const values[] { "0", "1", "-1", "7", "99", "2147483648", "-99999999999", "1e30", "nan", "inf", "-inf", "", "abc", "3.7", " 2", "0x10" };
    // The same element is given to all three widgets, so one random text can reach several of them
    // under a shared name such as "mode".
    const char* const names[] { "channel", "fast", "colorMap", "mode", "style", "dotMode", "stereoUnipolar", "stereoGain", "stereoCorrBar", "showBg", "showGuides", "stereoLimits" };
    // A fixed seed repeats the same sequence on every run, so a failing round can be reproduced.
    juce::Random random (55);
    CpuBoard cpu;
    TapFeeder feed;
    VuMeterWidget vu (feed.tap, cpu.board, noCompare());
    LoudnessWidget loudness (feed.tap, cpu.board, noCompare());
    StereometerWidget stereo (feed.tap, cpu.board, noCompare());
    VizWidget* const widgets[] { &vu, &loudness, &stereo };
    for (auto* w : widgets)
        w->setSize (120, 140);

    // The widgets live through all the rounds, so state left by one set of bad values is carried
    // into the next.
    for (int round = 0; round < 200; ++round)
    {
        juce::XmlElement element ("Widget");
        for (const auto* name : names)
            if (random.nextInt (3) != 0)
                element.setAttribute (name, values[random.nextInt ((int) std::size (values))]);
        SCOPED_TRACE (element.toString());
        // The tone moves from 200 to 399 Hz over the rounds, and its level can reach almost 1.5,
        // beyond full scale.
        feed.sine (200.0 + round, 800, random.nextFloat() * 1.5f, random.nextFloat() * 2.0f - 1.0f);
        for (auto* w : widgets)
        {
            w->readSettings (element);
            // The tick follows the read, so the new values pass through the measuring code before
            // the paint and the editor use them.
            w->audioTick();
            const auto image = analyserImage (*w);
            EXPECT_TRUE (image.isValid());
            EXPECT_NE (w->createSettingsEditor ({}), nullptr);
        }
        EXPECT_TRUE (std::isfinite (stereo.correlation()) && std::abs (stereo.correlation()) <= 1.0f);
        // The gain in use must stay within 1 to 24 whatever was read; the stored field itself may
        // lie outside that range.
        EXPECT_TRUE (stereo.gain() >= 1.0f && stereo.gain() <= 24.0f);
        EXPECT_TRUE (std::isfinite (loudness.value()));
        EXPECT_TRUE (std::isfinite (vu.bar (0).level) && vu.bar (0).level >= -120.0f);
    }
}
