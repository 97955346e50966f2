/*
 * Works the controls of an options panel as a user would and compares the callbacks that follow,
 * recorded by a spy as lines of text, with the expected ones. The helpers at the top turn a choice
 * into a mouse release, a synchronous change or a posted button click. The first test runs a table
 * of such actions against one panel, the second repeats a few with no callback set, and the third
 * goes the other way: it pushes values in through the setters and expects silence. Together they
 * keep user changes, which must be reported, apart from pushed state, which must not.
 */
#include "options/OptionsPanel.h"
#include "support/OptionsSpy.h"
#include "support/TestMouse.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

namespace
{
// Sends only the release, with no press before it. That is enough for the segmented controls and
// toggle switches used here, which change on mouse up.
void releaseOn (juce::Component& c, juce::Point<float> at)
{
    c.mouseUp (mouseEventOn (c, at, juce::ModifierKeys::leftButtonModifier, at));
}

/** A click on segment `index` of a segmented control. */
void chooseSegment (SegmentedControl& control, int index)
{
    // The fixed size makes the segment width known, whatever the layout did before. With three
    // segments each is 100 wide, so index 1 is hit at x = 150, the middle of its segment and well
    // away from a boundary.
    control.setSize (300, 30);
    const float w = 300.0f / (float) control.segments.size();
    releaseOn (control, { w * ((float) index + 0.5f), 15.0f });
}

void flip (ToggleSwitch& toggle)
{
    // Gives the switch bounds of its own, so that the release at (19, 10) falls in its middle even
    // if its page was never laid out.
    toggle.setSize (38, 21);
    releaseOn (toggle, { 19.0f, 10.0f });
}

void choose (juce::ComboBox& combo, int id)
{
    // Takes the item's id, not its index; in a JUCE combo box id 0 means that nothing is chosen.
    // The synchronous notification runs the handler before this call returns, so the spy already
    // holds the result when the test compares.
    combo.setSelectedId (id, juce::sendNotificationSync);
}

void slide (juce::Slider& slider, double value)
{
    slider.setValue (value, juce::sendNotificationSync);
}

void press (juce::Button& button)
{
    button.triggerClick(); // delivered as a posted message
    // Without this the click would still be waiting in the queue when the calls are compared, and
    // would turn up in a later case.
    runPostedMessages();
}
} // namespace

TEST (OptionsCallbacks, EachControlFiresItsOwnCallbackWithItsValue)
{
    OptionsPanel panel;
    panel.setSize (1000, 800);
    auto& c = panel.controls();
    // Fills the input list before the table runs: the "Input" case picks id 2 and expects the
    // second name, "USB".
    panel.setInputDevices ({ "Built-in", "USB" }, {});
    const auto fonts = panel.families();
    // The font cases read fonts[0] and fonts[1], so the test has to stop here if there are fewer
    // families.
    ASSERT_GE (fonts.size(), 2);
    const SavedGradient threeStops { "id-edited", "Edited", { { 0.0f, 0xFF5B8CFF }, { 0.5f, 0xFFB45BFF }, { 1.0f, 0xFFFF5B5B } } };
    const auto twoStops = AccentPaint { 0xFF5B8CFF, { threeStops.stops[1], threeStops.stops[2] } }.toString();

    struct Case
    {
        const char* control;
        std::function<void()> act;
        // The exact calls in order. A missing call, an extra one or a swapped pair fails the case.
        std::vector<std::string> calls;
    };
    // The cases share one panel and run from top to bottom, so each starts from what the earlier
    // ones left. A flip expects true because its switch is still off when its turn comes.
    // Callbacks carry the value and not the id: item 3 of the clip length reports 30, and item 3
    // of the format reports 32. The grab button is the one case with two calls, and their order
    // counts.
    const std::vector<Case> cases {
        { "Mode", [&]
          { chooseSegment (c.themeMode, 1); },
          { "onThemeMode(1)" } },
        { "Fit", [&]
          { chooseSegment (c.fit, 3); },
          { "onBackdropFit(3)" } },
        { "Frame rate", [&]
          { chooseSegment (c.frameRate, 1); },
          { "onFrameRate(1)" } },
        { "UI size", [&]
          { chooseSegment (c.uiSize, 2); },
          { "onUiSize(2)" } },
        { "Dim", [&]
          { slide (c.dim, 0.35); },
          { "onBackdropDim(0.35)" } },
        { "Amount", [&]
          { slide (c.glowAmount, 0.6); },
          { "onGlowAmount(0.60)" } },
        { "Gutter", [&]
          { slide (c.gutter, 12); },
          { "onCanvasGutter(12)" } },
        { "Glow", [&]
          { flip (c.glow); },
          { "onGlowEnabled(true)" } },
        { "GPU acceleration", [&]
          { flip (c.gpu); },
          { "onGpuEffects(true)" } },
        { "Transparent background", [&]
          { flip (c.transparent); },
          { "onTransparentBackground(true)" } },
        { "Start a lesson", [&]
          { flip (c.startLesson); },
          { "onHostLesson(true)" } },
        { "Hear their playing", [&]
          { flip (c.hearPartner); },
          { "onHearLessonPartner(true)" } },
        { "Sustain pedal", [&]
          { flip (c.sustainPedal); },
          { "onSustainPedal(true)" } },
        { "Hold last chord", [&]
          { flip (c.holdLastChord); },
          { "onHoldLastChord(true)" } },
        { "Only hold the label", [&]
          { flip (c.holdLabelOnly); },
          { "onHoldLabelOnly(true)" } },
        { "Fade held notes", [&]
          { flip (c.fadeHeldNotes); },
          { "onFadeHeldNotes(true)" } },
        { "Keep bass note", [&]
          { flip (c.keepBassNote); },
          { "onKeepBassNote(true)" } },
        { "Show status bar", [&]
          { flip (c.showStatusBar); },
          { "onStatusBarVisible(true)" } },
        { "Status item Key", [&]
          { flip (c.statusItems[4]); },
          { "onStatusBarItem(4,true)" } },
        { "Share usage data", [&]
          { flip (c.shareUsage); },
          { "onShareUsageData(true)" } },
        { "Copy to clipboard", [&]
          { flip (c.copyToClipboard); },
          { "onCopyToClipboard(true)" } },
        { "Partner colour, same as accent", [&]
          { choose (c.partnerColour, 1); },
          { "onLessonPartnerColour('')" } },
        { "Partner colour, blue", [&]
          { choose (c.partnerColour, 2); },
          { "onLessonPartnerColour('FF5B8CFF')" } },
        { "Interface font", [&]
          { choose (c.interfaceFont, 2); },
          { "onInterfaceFont('" + fonts[1].toStdString() + "')" } },
        { "Widget font", [&]
          { choose (c.widgetFont, 1); },
          { "onWidgetFont('" + fonts[0].toStdString() + "')" } },
        { "Clip length", [&]
          { choose (c.clipLength, 3); },
          { "onClipLength(30)" } },
        { "Format", [&]
          { choose (c.bitDepth, 3); },
          { "onRecordBitDepth(32)" } },
        { "Input", [&]
          { choose (c.inputDevice, 2); },
          { "onInputDevice('USB')" } },
        { "Record", [&]
          { press (c.recordButton); },
          { "onToggleRecording()" } },
        { "Record video", [&]
          { press (c.videoButton); },
          { "onToggleVideoRecording()" } },
        { "Focus mode", [&]
          { press (c.focusButton); },
          { "onLeaveEditMode()" } },
        { "Remove picture", [&]
          { press (c.removeButton); },
          { "onBackdropPicture('')" } },
        { "Report a bug (page)", [&]
          { press (c.reportBugButton); },
          { "onReportBug()" } },
        { "Report a bug (footer)", [&]
          { press (panel.footerReportBugButton()); },
          { "onReportBug()" } },
        { "Done", [&]
          { press (panel.doneButton()); },
          { "onCloseRequested()" } },
        { "Cancel", [&]
          { press (panel.cancelButton()); },
          { "onCloseRequested()" } },
        { "Check for updates", [&]
          { press (panel.updateButton()); },
          { "onCheckForUpdates()" } },
        { "Grab clip, clicked", [&]
          { c.grabClip.mouseDown (mouseEventOn (c.grabClip, {}, {}, {})); c.grabClip.mouseUp (mouseEventOn (c.grabClip, {}, {}, {})); },
          { "onGrabClip()", "onShowSavedFiles(0 files)" } },
        { "Chord capture", [&]
          { panel.startChordCapture(); },
          { "onChordCaptureActive(true)" } },
    };

    OptionsSpy spy (panel);
    EXPECT_EQ (spy.attached, 77);
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.control);
        // Only the record is cleared between cases; the panel keeps its state.
        spy.calls.clear();
        k.act();
        EXPECT_EQ (spy.calls, k.calls);
    }
    // Left behind by the update case. No result has been pushed since, so the button still waits,
    // disabled.
    EXPECT_EQ (panel.updateButton().getButtonText(), "Checking...");
    EXPECT_FALSE (panel.updateButton().isEnabled());
    // The clip length case chose 30, and that text has to survive the later click on the button.
    EXPECT_EQ (c.grabClip.text, "Grab last 30s") << "the clip length renames the button";
}

TEST (OptionsCallbacks, EmptyCallbacksLeaveEachControlChangingOnlyItself)
{
    OptionsPanel panel;
    panel.setSize (1000, 800);
    auto& c = panel.controls();
    // No spy is attached in this test, so every handler reached below meets an empty callback and
    // still has to update its own control.
    chooseSegment (c.themeMode, 1);
    flip (c.glow);
    slide (c.gutter, 7);
    choose (c.clipLength, 1);
    // This press and the next two actions have no result to compare; they only have to return
    // without calling an empty callback.
    press (panel.doneButton());
    press (c.recordButton);
    c.grabClip.mouseUp (mouseEventOn (c.grabClip, {}, {}, {}));
    EXPECT_EQ (c.themeMode.selectedIndex, 1);
    EXPECT_TRUE (c.glow.on);
    EXPECT_EQ (c.gutterReadout.getText(), "7px");
    EXPECT_EQ (c.grabClip.text, "Grab last 10s");
}

TEST (OptionsCallbacks, NoPushedValueCallsBack)
{
    OptionsPanel panel;
    panel.setSize (1000, 800);
    OptionsSpy spy (panel);
    // Repeats all pushes with each page in front, so that controls are pushed to both while shown
    // and while hidden.
    for (int page = 0; page < OptionsNav::kNumPages; ++page)
    {
        SCOPED_TRACE (page);
        panel.showPage (page);
        panel.setSavedAccents ({ 0xFF112233 });
        panel.setThemeMode (1);
        panel.setAccent ("0.0000:FFFF5B5B,1.0000:FFEAB308", 0xFFFF5B5B);
        panel.setAccent ("FF3DDC8A", 0xFF3DDC8A); // a preset: nothing to save
        panel.setSavedGradients ({ { "a", "Mine", { { 0.0f, 0xFF000000 }, { 1.0f, 0xFFFFFFFF } } } });
        panel.setCanvasColour (0xFF1D1D24);
        // The page number varies the flags, so the pushes bring real changes and not just repeats:
        // page 0 gives true and true, page 1 false and false, page 2 true and false, page 3 false
        // and true.
        panel.setCanvasTransparent (page % 2 == 0, page % 3 == 0);
        panel.setBackdropPicture ("/tmp/picture.png", 2, 0.4f);
        panel.setGlow (true, 0.5f);
        panel.setGpu ({ true, true, page % 2 == 1 });
        panel.setFrameRate (60);
        // Runs through -1, 0 and 1 as the pages go by.
        panel.setMeterColourMap (page % 3 - 1);
        // A family that is not in the list, then an empty name. Whatever the combos show for these
        // must not be reported as a choice.
        panel.setInterfaceFont ("No Such Family");
        panel.setWidgetFont ({});
        panel.setNoteNames (2);
        panel.setUiSize (0);
        panel.setGutter (9);
        panel.setLessonState (true, true);
        panel.setLessonPartnerColour ("FFB07CFF");
        panel.setDetection (true, { true, true, true, true });
        panel.setStatusBar (false, { true, true, false, true, false, true, true });
        panel.setShareUsageData (true);
        panel.setRecordTracks ({ 0, 1 });
        panel.setInputDevices ({ "A", "B" }, "B");
        panel.setRecordingState (true);
        panel.setRecordingConfig (30, 24, juce::File ("/tmp"));
        panel.setSavedFile ({}, 0);
        panel.setVideoRecordingState (true);
        panel.setChordDefinitions ({ ChordDefinition {} });
        panel.setChordCapture ({ 60, 64 });
        panel.setUpdate (true, true);
        panel.setUpdateChecked();
    }
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE (spy.calls.empty()) << spy.calls.front();
}
