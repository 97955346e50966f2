/*
 * Checks the detection page: which toggle rows the card shows for each state of the hold switches,
 * and whether a flipped switch lays the page out before it reports. The fixture opens the page in
 * a sized panel, and the tests read the rows back from the laid-out decorations. State goes in
 * through setDetection or a simulated click and comes out through those rows, the controls'
 * visibility and the panel's callbacks.
 */
#include "options/OptionsPanel.h"
#include "support/TestMouse.h"

#include <gtest/gtest.h>

namespace
{
struct DetectionPage : ::testing::Test
{
    DetectionPage()
    {
        panel.setSize (1000, 800);
        panel.showPage (OptionsNav::detection);
    }

    /** The toggle rows' titles, top to bottom, and whether the closing note follows them. */
    std::vector<juce::String> rows() const
    {
        std::vector<juce::String> titles;
        // Whatever is not toggle text reads as "note", so a stray decoration lengthens the list
        // and fails the comparison.
        for (const auto& d : panel.pageLayout().decorations)
            titles.push_back (d.kind == Decoration::toggleText ? d.title : juce::String ("note"));
        return titles;
    }

    void flip (ToggleSwitch& toggle)
    {
        toggle.mouseUp (mouseEventOn (toggle, { 19.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, { 19.0f, 10.0f }));
    }

    OptionsPanel panel;
};
} // namespace

TEST_F (DetectionPage, TheHoldSwitchesDecideWhichRowsTheCardShows)
{
    struct Case
    {
        bool hold, labelOnly;
        std::vector<juce::String> rows;
    };
    const Case cases[] {
        { false, false, { "Sustain pedal", "Hold last chord", "note" } },
        { false, true, { "Sustain pedal", "Hold last chord", "note" } },
        { true, false, { "Sustain pedal", "Hold last chord", "Only hold the label", "Fade held notes", "Keep bass note", "note" } },
        { true, true, { "Sustain pedal", "Hold last chord", "Only hold the label", "Keep bass note", "note" } },
    };
    auto& c = panel.controls();
    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String ((int) k.hold) + juce::String ((int) k.labelOnly));
        panel.setDetection (false, { k.hold, k.labelOnly, false, false });
        EXPECT_EQ (rows(), k.rows);
        EXPECT_EQ (c.holdLabelOnly.isVisible(), k.hold);
        EXPECT_EQ (c.fadeHeldNotes.isVisible(), k.hold && ! k.labelOnly);
        ASSERT_EQ (panel.pageLayout().chromes.size(), 1u);
        EXPECT_EQ (panel.pageLayout().chromes[0].title, "Reading what you play");
    }
}

TEST_F (DetectionPage, TheHoldSwitchesLayThePageOutBeforeTheyReportAndTheOthersOnlyReport)
{
    auto& c = panel.controls();
    panel.setDetection (false, { true, false, false, false });
    struct Case
    {
        ToggleSwitch* toggle;
        std::function<void (bool)>* callback;
        bool relays;
    };
    // The two relaying switches come last because the flips add up: the earlier ones are tried
    // with their rows still shown, and after the label switch has hidden one row the hold switch
    // still has two others to hide.
    const Case cases[] {
        { &c.sustainPedal, &panel.onSustainPedal, false },
        { &c.fadeHeldNotes, &panel.onFadeHeldNotes, false },
        { &c.keepBassNote, &panel.onKeepBassNote, false },
        { &c.holdLabelOnly, &panel.onHoldLabelOnly, true }, // hides "Fade held notes"
        { &c.holdLastChord, &panel.onHoldLastChord, true }, // hides the three rows under it
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.toggle->getTitle());
        const auto before = rows();
        std::vector<juce::String> whenReported;
        bool reported = false;
        *k.callback = [&] (bool on)
        {
            reported = on == k.toggle->on;
            whenReported = rows();
        };
        flip (*k.toggle);
        // A callback that never ran would leave whenReported empty, which differs from before and
        // would pass for a relay; this check rules that out.
        EXPECT_TRUE (reported);
        EXPECT_EQ (whenReported != before, k.relays);
    }
}
