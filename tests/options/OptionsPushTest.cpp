/*
 * Pushes stored settings into an OptionsPanel through its setters and checks what its controls and
 * its shown() state then hold. A push is not a user's edit, so several tests end by checking that
 * the spy recorded no callback; the exception is a new solid accent, which setAccent adds to the
 * saved ones and reports. Tables of cases run on one panel, so each row starts from the state the
 * row before it left.
 */
#include "look/HarmoFonts.h"
#include "options/OptionsPanel.h"
#include "support/OptionsSpy.h"
#include "support/TextMutator.h"

#include <gtest/gtest.h>

namespace
{
struct OptionsPush : ::testing::Test
{
    OptionsPush() { panel.setSize (1000, 800); }

    // The spy is built from the panel, so the panel is declared first and outlives it.
    OptionsPanel panel;
    OptionsSpy spy { panel };
};
} // namespace

TEST_F (OptionsPush, AnUnknownSolidAccentIsSavedFirstAndReportedOnce)
{
    std::vector<juce::uint32> twelve;
    // Two more than the limit: 0xFF100000 to 0xFF10000D go in, and the ones ending in 0C and 0D
    // are cut.
    for (juce::uint32 i = 0; i < 14; ++i)
        twelve.push_back (0xFF100000 + i);
    panel.setSavedAccents (twelve);
    EXPECT_EQ (panel.shown().savedAccents.size(), 12u) << "cut to the first 12";

    // The text carries the paint, the number a solid colour beside it. 0xFF123456 is neither a
    // preset nor saved yet, so it goes to the front and 0xFF10000B falls off the full list.
    panel.setAccent ("FF123456", 0xFF123456);
    ASSERT_EQ (spy.calls.size(), 1u);
    EXPECT_EQ (panel.shown().savedAccents.size(), 12u);
    EXPECT_EQ (panel.shown().savedAccents.front(), 0xFF123456u);
    EXPECT_EQ (panel.shown().savedAccents.back(), 0xFF10000Au) << "the oldest goes";
    EXPECT_EQ (spy.calls.front(), "onSavedAccentsChanged(" + OptionsSpy::text (panel.shown().savedAccents) + ")");

    // Already saved, so this push adds nothing; neither do the preset and the gradient after it,
    // and the count of calls stays at 1.
    panel.setAccent ("FF123456", 0xFF123456);
    panel.setAccent ("FFEAB308", 0xFFEAB308);                        // a preset
    panel.setAccent ("0.0000:FF010203,1.0000:FF040506", 0xFF010203); // a gradient
    EXPECT_EQ (spy.calls.size(), 1u) << "opening again changes nothing";
    EXPECT_EQ (panel.controls().accentStyle.selectedIndex, 1);
    EXPECT_EQ (panel.shown().accentPaint.stops.size(), 2u);

    panel.setAccent ("not a paint", 0xFFFF5B5B);
    EXPECT_EQ (panel.shown().accentPaint, (AccentPaint { 0xFFFF5B5B, {} })) << "unusable text falls back to the solid accent";
    EXPECT_EQ (panel.controls().accentStyle.selectedIndex, 0);
}

TEST_F (OptionsPush, StoredNumbersOutsideTheirRangeShowTheNearestChoice)
{
    // `push` and `shown` run later, inside the loop; indexes are widened to double so that they
    // share one type with the slider values.
    struct Case
    {
        const char* what;
        std::function<void()> push;
        std::function<double()> shown;
        double expected;
    };
    auto& c = panel.controls();
    // What counts as nearest differs by setting: theme mode -3 gives -1, no selection, while fit
    // -2 gives 0. Meter maps are shown one place after the stored number, so -1 is at 0 and 5 at
    // 6. A canvas colour is looked up by value, and one that is not on offer gives -1.
    const std::vector<Case> cases {
        { "theme mode 5", [&]
          { panel.setThemeMode (5); },
          [&]
          { return c.themeMode.selectedIndex; },
          1 },
        { "theme mode -3", [&]
          { panel.setThemeMode (-3); },
          [&]
          { return c.themeMode.selectedIndex; },
          -1 },
        { "fit 7", [&]
          { panel.setBackdropPicture ("/p.png", 7, 0.0f); },
          [&]
          { return c.fit.selectedIndex; },
          3 },
        { "fit -2", [&]
          { panel.setBackdropPicture ("/p.png", -2, 0.0f); },
          [&]
          { return c.fit.selectedIndex; },
          0 },
        { "dim 2", [&]
          { panel.setBackdropPicture ("/p.png", 0, 2.0f); },
          [&]
          { return c.dim.getValue(); },
          0.8 },
        { "dim -1", [&]
          { panel.setBackdropPicture ("/p.png", 0, -1.0f); },
          [&]
          { return c.dim.getValue(); },
          0.0 },
        { "map -1", [&]
          { panel.setMeterColourMap (-1); },
          [&]
          { return panel.shown().meterMapIndex; },
          0 },
        { "map -9", [&]
          { panel.setMeterColourMap (-9); },
          [&]
          { return panel.shown().meterMapIndex; },
          0 },
        { "map 5", [&]
          { panel.setMeterColourMap (5); },
          [&]
          { return panel.shown().meterMapIndex; },
          6 },
        { "note names 9", [&]
          { panel.setNoteNames (9); },
          [&]
          { return panel.shown().noteNamesIndex; },
          2 },
        { "ui size -4", [&]
          { panel.setUiSize (-4); },
          [&]
          { return c.uiSize.selectedIndex; },
          0 },
        { "frame rate 144", [&]
          { panel.setFrameRate (144); },
          [&]
          { return c.frameRate.selectedIndex; },
          1 },
        { "frame rate 0", [&]
          { panel.setFrameRate (0); },
          [&]
          { return c.frameRate.selectedIndex; },
          0 },
        { "gutter 99", [&]
          { panel.setGutter (99); },
          [&]
          { return c.gutter.getValue(); },
          24 },
        { "canvas colour absent", [&]
          { panel.setCanvasColour (0xFF123456); },
          [&]
          { return panel.shown().backdropIndex; },
          -1 },
        { "canvas colour default", [&]
          { panel.setCanvasColour (0); },
          [&]
          { return panel.shown().backdropIndex; },
          0 },
        { "canvas colour blue", [&]
          { panel.setCanvasColour (0xFF0047BB); },
          [&]
          { return panel.shown().backdropIndex; },
          7 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        k.push();
        // The allowed difference is a few units in the last place of a double, so the dim limit
        // must be held as the double 0.8; 0.8f widened would miss it.
        EXPECT_DOUBLE_EQ (k.shown(), k.expected);
    }
    EXPECT_EQ (c.themeMode.segments[1], "Light");
    EXPECT_EQ (c.fit.segments[3], "Tile");
    EXPECT_EQ (c.gutterReadout.getText(), "24px");
    EXPECT_TRUE (spy.calls.empty());
}

TEST_F (OptionsPush, ThePartnerColourShowsTheOfferedColourItNames)
{
    struct Case
    {
        const char* stored;
        int id;
    };
    // Ids start at 1 because a ComboBox uses 0 for no selection. The gradient gets 0 although both
    // of its colours are on offer, since only a solid colour is matched.
    const Case cases[] { { "", 1 }, { "FF5B8CFF", 2 }, { "FF4DD0E1", 7 }, { "FF123456", 0 }, { "0.0000:FF5B8CFF,1.0000:FF4DD0E1", 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        panel.setLessonPartnerColour (c.stored);
        EXPECT_EQ (panel.controls().partnerColour.getSelectedId(), c.id);
    }
    EXPECT_TRUE (spy.calls.empty());
}

TEST_F (OptionsPush, AFontFamilyThatIsNotInstalledShowsTheFirstWithoutCallingBack)
{
    auto& c = panel.controls();
    panel.setInterfaceFont ("No Such Family 123");
    EXPECT_EQ (c.interfaceFont.getSelectedId(), 1);
    panel.setWidgetFont ({});
    EXPECT_EQ (c.widgetFont.getText(), HarmoFonts::monoFamilyName()) << "no widget font: the embedded mono face";
    // Item ids count from 1 and the families from 0, so families()[1] has id 2. The list has to
    // hold at least two families for this step.
    const auto second = panel.families()[1];
    panel.setInterfaceFont (second);
    EXPECT_EQ (c.interfaceFont.getSelectedId(), 2);
    EXPECT_TRUE (spy.calls.empty());
}

TEST_F (OptionsPush, TheRecordingSettersWriteTheirLines)
{
    struct Case
    {
        juce::Array<int> tracks;
        const char* line;
    };
    // Tracks are stored from 0 and named from T1, so { 2 } reads T3. An empty list reads as the
    // first track alone, and the wording changes from two tracks up.
    const Case cases[] {
        { {}, "1 track (T1) \xc2\xb7 one file per take" },
        { { 2 }, "1 track (T3) \xc2\xb7 one file per take" },
        { { 1, 2, 3 }, "3 tracks \xc2\xb7 T2, T3, T4 \xc2\xb7 one file each" },
        { { 0, 2 }, "2 tracks \xc2\xb7 T1, T3 \xc2\xb7 one file each" },
    };
    auto& c = panel.controls();
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.line);
        panel.setRecordTracks (k.tracks);
        // The dot is two bytes of UTF-8, and fromUTF8 is needed because juce::String takes a plain
        // char pointer as ASCII.
        EXPECT_EQ (c.trackSummaryLabel.getText(), juce::String::fromUTF8 (k.line));
    }

    struct Config
    {
        int seconds, bits, clipId, bitsId;
        const char* caption;
    };
    // The lists show a choice they hold, while the caption keeps the pushed seconds: 12 selects
    // the second length but reads "Grab last 12s". Of the depths, 16 and 24 have items 1 and 2,
    // and the other values here, 20, 32 and 0, land on item 3.
    const Config configs[] { { 45, 20, 4, 3, "Grab last 45s" }, { 12, 24, 2, 2, "Grab last 12s" }, { 10, 16, 1, 1, "Grab last 10s" }, { -5, 32, 1, 3, "Grab last -5s" }, { 30, 0, 3, 3, "Grab last 30s" } };
    for (const auto& k : configs)
    {
        SCOPED_TRACE (k.seconds);
        panel.setRecordingConfig (k.seconds, k.bits, juce::File ("/tmp/takes"));
        EXPECT_EQ (c.clipLength.getSelectedId(), k.clipId);
        EXPECT_EQ (c.bitDepth.getSelectedId(), k.bitsId);
        EXPECT_EQ (c.grabClip.text, k.caption);
        EXPECT_EQ (c.recordingsFolderLabel.getText(), "/tmp/takes");
    }

    panel.setInputDevices ({ "A", "B", "B" }, "B");
    EXPECT_EQ (c.inputDevice.getSelectedId(), 2) << "the first of equal names";
    // A second push replaces the devices rather than adding to them, so 1 item is left; a name
    // that is not among them selects nothing.
    panel.setInputDevices ({ "A" }, "Gone");
    EXPECT_EQ (c.inputDevice.getSelectedId(), 0);
    EXPECT_EQ (c.inputDevice.getNumItems(), 1);

    panel.setRecordingState (true);
    EXPECT_EQ (c.recordButton.getButtonText(), "Stop");
    EXPECT_EQ (c.recordStatusLabel.getText(), juce::String::fromUTF8 ("Recording\xe2\x80\xa6"));
    panel.setVideoRecordingState (false);
    EXPECT_EQ (c.videoButton.getButtonText(), "Record video");
    EXPECT_EQ (c.videoStatusLabel.getText(), "Idle");
    EXPECT_TRUE (spy.calls.empty());
}

TEST_F (OptionsPush, AChordIsCapturedOnlyWhileListeningRelativeToTheFirstNote)
{
    panel.setChordCapture ({ 60, 64, 67 });
    EXPECT_TRUE (panel.capturedNotes().empty()) << "idle: ignored";
    panel.startChordCapture();
    // Offsets are counted from the first note, not the lowest: 64 gives 0, 60 gives -4 and is left
    // off the keyboard, 67 gives 3. The capture also ends the listening, so the later { 50 }
    // changes nothing.
    panel.setChordCapture ({ 64, 60, 67 });
    EXPECT_EQ (panel.capturedNotes(), (std::vector<int> { 64, 60, 67 }));
    EXPECT_EQ (panel.definitionMode(), OptionsPanel::DefinitionMode::captured);
    EXPECT_EQ (panel.controls().captureKeyboard.notes, (std::set<int> { 0, 3 })) << "negative offsets are not keys";
    panel.setChordCapture ({ 50 });
    EXPECT_EQ (panel.capturedNotes(), (std::vector<int> { 64, 60, 67 })) << "captured: ignored";
}

TEST_F (OptionsPush, TransparencyRelaysOutOnlyWhenTheWindowsAbilityChanges)
{
    panel.showPage (OptionsNav::interface);
    const auto cardsBefore = panel.pageLayout().chromes.size();
    // The first argument is the switch, the second the window's ability. The ability is new here,
    // so the page gains a card; the next push changes the first argument alone.
    panel.setCanvasTransparent (true, true);
    EXPECT_TRUE (panel.controls().transparent.on);
    EXPECT_EQ (panel.pageLayout().chromes.size(), cardsBefore + 1) << "the Capture card";
    EXPECT_TRUE (panel.controls().focusButton.isVisible());
    panel.setCanvasTransparent (false, true);
    EXPECT_FALSE (panel.controls().transparent.on);
    EXPECT_TRUE (spy.calls.empty());
}

TEST_F (OptionsPush, UpdateStateShowsOrHidesTheFooterButton)
{
    panel.setUpdate (false, true);
    EXPECT_FALSE (panel.updateButton().isVisible());
    // The button is still hidden here; its text is kept up to date all the same.
    panel.setUpdateChecked();
    EXPECT_EQ (panel.updateButton().getButtonText(), "Update available");
    panel.setUpdate (true, false);
    EXPECT_TRUE (panel.updateButton().isVisible());
    EXPECT_EQ (panel.updateButton().style, IconTextButton::outline);
    EXPECT_EQ (panel.updateButton().getButtonText(), "Check for updates");
}

TEST_F (OptionsPush, MutatedAccentTextsNeverBreakTheSavedAccents)
{
    // The stored accent is outside text: whatever it holds, the push shows a paint and keeps at
    // most 12 saved accents, reporting a change at most once per push.
    TextMutator mutator ("0123456789ABCDEFabcdef.:,-+ xX", 5701);
    const juce::String valid = "0.0000:FFFF5B5B,0.5000:FFEAB308,1.0000:FF3DDC8A";
    panel.setSavedAccents ({ 0xFF000001, 0xFF000002 });
    for (int round = 0; round < 400; ++round)
    {
        // Even rounds start from a gradient and odd ones from a solid colour, so both forms of the
        // text get damaged; the trace prints the text of a failing round.
        const auto text = mutator.mutate (round % 2 == 0 ? valid : juce::String ("FF5B8CFF"));
        SCOPED_TRACE (text);
        const auto before = spy.calls.size();
        panel.setAccent (text, 0xFF5B8CFF);
        EXPECT_LE (spy.calls.size() - before, 1u);
        EXPECT_LE (panel.shown().savedAccents.size(), (size_t) OptionsPanel::kMaxSavedAccents);
        EXPECT_EQ (panel.controls().accentStyle.selectedIndex, panel.shown().accentPaint.isGradient() ? 1 : 0);
    }
}

TEST_F (OptionsPush, EachPushedDetectionSettingReachesItsOwnSwitch)
{
    auto& c = panel.controls();
    struct Case
    {
        const char* what;
        bool sustain;
        HoldOptions hold;
        // A reference, because the check below compares addresses to tell the switches apart.
        const ToggleSwitch& onlyOn;
    };
    const Case cases[] {
        { "sustain pedal", true, {}, c.sustainPedal },
        { "hold last chord", false, { .holdLastChord = true }, c.holdLastChord },
        { "label only", false, { .labelOnly = true }, c.holdLabelOnly },
        { "fade held notes", false, { .fadeHeld = true }, c.fadeHeldNotes },
        { "keep bass note", false, { .keepBassNote = true }, c.keepBassNote },
    };
    for (const auto& pushed : cases)
    {
        SCOPED_TRACE (pushed.what);
        // Each push sets all five switches, so the one turned on by the row before must go off
        // again; 5 pushes times 5 switches make 25 checks.
        panel.setDetection (pushed.sustain, pushed.hold);
        for (const auto& other : cases)
            EXPECT_EQ (other.onlyOn.on, &other.onlyOn == &pushed.onlyOn) << "the switch of " << other.what;
    }
    EXPECT_TRUE (spy.calls.empty()) << "pushing calls nothing back";
}
