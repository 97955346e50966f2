/*
 * Opens the options window in a real editor and checks where each setting goes. Values travel two
 * ways: opening pushes the stored settings into the panel's controls, and the panel's callbacks
 * carry a change back to the preferences, the layout, the look or a running part. Tests mostly
 * call these callbacks directly in place of clicks, then read the settings, the editor and the
 * files on disk. The window comes and goes while the panel stays with the editor. Tests that need
 * real keyboard focus have a fixture of their own, which skips them unless they have the display
 * to themselves.
 */
#include "window/options/OptionsController.h"
#include "EditorWindowFixture.h"
#include "canvas/WidgetCanvas.h"
#include "look/paint/AccentPaint.h"
#include "online/BuildSettings.h"
#include "online/TonariumAnalytics.h"
#include "options/OptionsNav.h"
#include "options/OptionsPanel.h"
#include "platform/LiveOutput.h"
#include "platform/X11EventWake.h"
#include "support/Openbox.h"
#include "support/OptionsSpy.h"
#include "support/PrivatePipeWire.h"
#include "support/TestWait.h"
#include "support/WindowMapWatch.h"
#include "uisettings/UiSettings.h"
#include "widgets/timeline/PadGridWidget.h"
#include "window/layout/ChordDisplayController.h"

#include <map>
#include <string>
#include <vector>

namespace
{
class OptionsControllerTest : public EditorWindowFixture
{
protected:
    // Looked up through the editor at each call, because a test may reset the editor and open a
    // new one; a reference kept across that would dangle.
    OptionsController& options() { return editor->optionsWindow(); }
    OptionsPanel& panel() { return editor->options(); }
    // The writable settings, used to put a state in place before an opening. Writing here does not
    // touch the panel's controls; the next openOptions shows the values.
    UiSettings& ui() { return UiSettings::of (processor->prefs().edit()); }
    // The same settings read-only, as they stand in memory. Whether something was saved has to be
    // read from the files instead.
    const UiSettings& stored() const { return UiSettings::of (processor->prefs().values()); }
};
} // namespace

//==============================================================================
// Pushing

TEST_F (OptionsControllerTest, OpeningFiresNoCallbackButTheSavingOfANewSolidAccent)
{
    open();
    constexpr juce::uint32 custom = 0xFF123456;
    // The test needs a colour that the palette does not offer, since only such a colour is new
    // enough to be added to the saved ones.
    ASSERT_EQ (std::count (OptionsPanel::accentPalette().begin(), OptionsPanel::accentPalette().end(), custom), 0);
    ui().look.accentColour = custom;
    // An empty paint makes the accent a solid colour. The one saved accent already there lets the
    // test see at which end the new one is added.
    ui().look.accentPaint = {};
    ui().look.savedAccents = { 0xFF00FF00 };

    // The spy notes the name of each callback and still passes the call on, so the accent is
    // really stored and the checks after the opening can look at it.
    OptionsSpy spy (panel(), OptionsSpy::Earlier::stillCalled);
    spy.spyOn (panel().midiInputRows, "midiInputRows");
    // With -1 no page is asked for and the panel stays on the one it has.
    options().openOptions (-1);

    EXPECT_EQ (spy.names(), std::vector<std::string> { "onSavedAccentsChanged" });
    EXPECT_EQ (stored().look.savedAccents, (std::vector<juce::uint32> { custom, 0xFF00FF00 })) << "the new accent goes first, and is stored";
    // The colours are written as decimal numbers, so the custom one is converted the same way. The
    // comma shows that the older accent follows it.
    EXPECT_TRUE (AudioPluginAudioProcessor::getAppPrefsFile().loadFileAsString().contains ("savedAccents=\"" + juce::String (custom) + ",")) << "and saved";

    spy.calls.clear();
    // Closing and opening again pushes the same values a second time. Now that the accent is in
    // the list, even the saving callback must stay silent.
    options().close();
    options().openOptions (-1);
    EXPECT_TRUE (spy.calls.empty()) << "a saved accent is not added twice";
    EXPECT_EQ (stored().look.savedAccents.size(), 2u);
}

TEST_F (OptionsControllerTest, OpeningShowsTheStoredValues)
{
    open();
    auto& s = ui();
    s.look.themeMode = ThemeMode::light;
    s.look.glowEnabled = false;
    s.look.frameRate = FramePacing::fixed60;
    // The panel's index lies one above the stored number, so 2 must show as 3 in the table below.
    s.look.vizColorMap = 2;
    // Lies beyond the styles the panel offers: the row for it expects index 2, not 5.
    s.chords.noteNames = (NoteNameStyle) 5;
    s.chords.holdLastChord = true;
    s.canvas.canvasBgColour = OptionsPanel::backdropPalette().back();
    // Counted from zero, so this is the one the table calls status item 4. Item 3 stays on and
    // would reveal an index that is off by one.
    s.window.statusBarItem[3] = false;
    s.window.imageBrowsePath = "/pictures/cat.png";
    processor->prefs().edit().lesson.lessonDelayMs = 350;
    processor->prefs().edit().lesson.hearLessonPartner = true;
    // Stored as text and shown by the id of a combo box entry. Ids are not positions: JUCE keeps 0
    // for no selection, so they count from a higher number.
    processor->prefs().edit().lesson.studentTrackAccent = "FF5B8CFF";
    // The stored switch is on, yet the status line checked at the end must still say that live
    // output is not available.
    processor->prefs().edit().video.syphonEnabled = true;

    options().openOptions (-1);

    auto& c = panel().controls();
    struct Row
    {
        const char* what;
        // Switches, lists and the slider are all turned into int, so on and off read as 1 and 0
        // and one table can hold them together.
        int shown, expected;
    };
    const Row rows[] {
        { "theme", c.themeMode.selectedIndex, 1 },
        { "glow", c.glow.on, 0 },
        { "frame rate", c.frameRate.selectedIndex, 1 },
        { "meter map", panel().shown().meterMapIndex, 3 },
        { "note names, limited", panel().shown().noteNamesIndex, 2 },
        { "hold last chord", c.holdLastChord.on, 1 },
        { "backdrop swatch", panel().shown().backdropIndex, (int) OptionsPanel::backdropPalette().size() - 1 },
        { "status item 4", c.statusItems[3].on, 0 },
        { "status item 3", c.statusItems[2].on, 1 },
        { "lesson delay", (int) c.syncDelay.getValue(), 350 },
        { "hear partner", c.hearPartner.on, 1 },
        { "partner colour Blue", c.partnerColour.getSelectedId(), 2 },
        { "no lesson running", c.startLesson.on, 0 },
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.shown, row.expected) << row.what;
    EXPECT_EQ (panel().appearance().pictureStartPath, "/pictures/cat.png");
    EXPECT_EQ (panel().video().liveStatus.getText(), "Not available in this build.");
    EXPECT_FALSE (panel().updateButton().isVisible()) << "no updater in this build";
}

TEST_F (OptionsControllerTest, TheStandaloneOffersLiveOutputWithoutAskingAServiceWhenTheOptionsOpen)
{
    // Whether a service answers is the frame loop's keeper's to ask, off the message thread, and
    // only while the switch is on: the switch is usable before any service answers.
    PrivatePipeWire daemon;
    juce::String error;
    ASSERT_TRUE (daemon.start (error)) << error;

    // Opened as a standalone this time. The offer must then be there with the status Off, where
    // the test before found it not available.
    open (juce::AudioProcessor::wrapperType_Standalone);
    options().openOptions (-1);
    // The private service is running, so a null output here means that opening the options did not
    // look for it.
    EXPECT_EQ (processor->takes().liveOutput(), nullptr) << "opening the options asked the service";
    EXPECT_TRUE (panel().video().offer().liveOutput);
    EXPECT_EQ (panel().video().liveStatus.getText(), "Off.");
    // Closed by hand because daemon is a local: it ends with this function, before the fixture's
    // TearDown would take the editor down.
    close();
}

//==============================================================================
// The window

TEST_F (OptionsControllerTest, OneWindowThatKeepsItsPageAndScrollAcrossOpenings)
{
    open();
    options().openOptions (ChordDisplayController::kChordDefinitionsPage);
    auto* first = options().window();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getName(), "Options");
    EXPECT_EQ (panel().page(), ChordDisplayController::kChordDefinitionsPage);
    // The window shows the editor's panel and does not own it, which is why page and scroll
    // position can outlast a closing.
    EXPECT_EQ (first->getContentComponent(), &panel());

    // Changed while the window is open, so the switch can only show the new value if a second
    // opening pushes the settings again.
    ui().look.themeMode = ThemeMode::light;
    options().openOptions (-1);
    EXPECT_EQ (options().window(), first) << "a second opening raises the same window";
    EXPECT_EQ (panel().controls().themeMode.selectedIndex, 1) << "and shows the values again";

    options().openOptions (0);
    panel().scroller().setViewPosition (0, 40);
    // Read back after setting it, since a viewport limits the position to what its content allows;
    // the later check compares with the place really reached.
    const auto scrolled = panel().scroller().getViewPosition();
    // This deletes the window, so first must not be used from here on.
    first->closeButtonPressed();
    EXPECT_EQ (options().window(), nullptr);

    options().openOptions (-1);
    ASSERT_NE (options().window(), nullptr);
    EXPECT_EQ (panel().page(), 0);
    EXPECT_EQ (panel().scroller().getViewPosition(), scrolled);
}

TEST_F (OptionsControllerTest, TheSettingsButtonAndTheLabelRequestOpenTheWindow)
{
    open();
    // Calls the button's handler directly, which is what a click would run.
    editor->chrome().topBar().settingsButton().onClick();
    ASSERT_NE (options().window(), nullptr) << "the gear opens the options, not the shell's dialog";
    // Closed again so that the window found below can only have come from the label's request.
    options().close();

    editor->widgetCanvas().onZirovUzielRequest ({ VizWidget::ZirovUzielRequest::Action::openDefinitions, {}, {} });
    ASSERT_NE (options().window(), nullptr);
    EXPECT_EQ (panel().page(), ChordDisplayController::kChordDefinitionsPage);
}

TEST_F (OptionsControllerTest, EveryWayOfClosingDeletesTheWindowAndKeepsThePanel)
{
    open();
    struct Case
    {
        const char* how;
        std::function<void (OptionsPanel&)> close;
    };
    // The closing routes beside the title bar button. Two of them do more than close, and what
    // they leave behind is checked after the loop.
    const Case cases[] {
        { "close request", [] (OptionsPanel& p)
          { p.onCloseRequested(); } },
        { "Focus mode", [] (OptionsPanel& p)
          { p.onLeaveEditMode(); } },
        { "Report a bug", [] (OptionsPanel& p)
          { p.onReportBug(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        // Opens on page 3 in each round. Finding that page still set after the close shows that
        // the panel has outlived its window.
        options().openOptions (3);
        ASSERT_NE (options().window(), nullptr);
        c.close (panel());
        EXPECT_EQ (options().window(), nullptr);
        EXPECT_EQ (panel().page(), 3);
    }
    EXPECT_TRUE (editor->chrome().focusMode()) << "\"Focus mode\" entered focus mode";
    EXPECT_TRUE (editor->prompts().bugReportDialog().isVisible()) << "\"Report a bug\" opened the report";
}

TEST_F (OptionsControllerTest, FocusModeLeavesEditModeAndSavesTheLayout)
{
    open();
    editor->widgetCanvas().setEditMode (true);
    // Deleted so that finding it again below proves a save made after this point.
    WidgetCanvas::layoutFile().deleteFile();
    options().openOptions (-1);
    panel().onLeaveEditMode();
    EXPECT_FALSE (editor->widgetCanvas().editMode);
    EXPECT_TRUE (WidgetCanvas::layoutFile().existsAsFile());
    EXPECT_TRUE (editor->chrome().focusMode());
}

// The minimum is the display's height less 48, held between 480 and 700. So 600 gives 552 and 748
// gives 700, while 500 would give 452 and is raised to 480. With no known display the upper value,
// 700, is used.
TEST (OptionsWindow, TheMinimumHeightFollowsThePrimaryDisplay)
{
    struct Case
    {
        std::optional<int> displayHeight;
        int minimum;
    };
    const Case cases[] { { 500, 480 }, { 527, 480 }, { 528, 480 }, { 600, 552 }, { 748, 700 }, { 1080, 700 }, { std::nullopt, 700 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.displayHeight.value_or (-1));
        EXPECT_EQ (OptionsWindow::minimumHeight (c.displayHeight), c.minimum);
    }
}

TEST_F (OptionsControllerTest, TheWindowTakesItsLimitsFromTheInjectedDisplay)
{
    open();
    // A panel of the test's own, so that the controllers made here do not take over the callbacks
    // of the editor's panel. It is declared outside the loop and outlives each of them.
    OptionsPanel ownPanel;
    ownPanel.setLookContext (editor->look().context());
    for (const auto height : { 500, 1080 })
    {
        OptionsController::Hooks hooks;
        // Feeds the controller a display height in place of the real one, so the limits do not
        // depend on the machine that runs the test.
        hooks.primaryDisplayHeight = [height]() -> std::optional<int>
        { return height; };
        // The false stands for not standalone, which is why the window is expected to stay on top.
        OptionsController controller (*processor, ownPanel, editor->look().context(), false, std::move (hooks));
        controller.openOptions (-1);
        ASSERT_NE (controller.window(), nullptr);
        auto* limits = controller.window()->getConstrainer();
        EXPECT_EQ (limits->getMinimumHeight(), OptionsWindow::minimumHeight (height));
        EXPECT_EQ (limits->getMinimumWidth(), OptionsWindow::kMinWidth);
        EXPECT_EQ (limits->getMaximumWidth(), OptionsWindow::kMaxWidth);
        EXPECT_TRUE (controller.window()->isAlwaysOnTop()) << "inside a host it stays above the host's windows";
    }
}

namespace
{
/** The user sees the window once, already where it is placed: never a small window in a corner
    first. Its title bar is the desktop's, and changing that on the desktop shows a window at once;
    inside a host it is also kept above the host's windows, which makes it anew. */
void expectShownOnceWherePlaced (AudioPluginAudioProcessor& processor, const LookContext& look)
{
    OptionsPanel ownPanel;
    ownPanel.setLookContext (look);
    for (const bool standalone : { true, false })
    {
        SCOPED_TRACE (standalone ? "standalone" : "inside a host");
        OptionsController controller (processor, ownPanel, look, standalone, {});
        // Starts before the window is made, so that even a showing in the middle of the opening is
        // recorded.
        WindowMapWatch watch;
        ASSERT_TRUE (watch.watching());
        controller.openOptions (-1);
        ASSERT_NE (controller.window(), nullptr);
        auto& window = *controller.window();
        ASSERT_TRUE (window.isUsingNativeTitleBar());
        // Taken after the opening has finished. The watch must then report exactly one showing, of
        // this very window and at these bounds; an earlier one at another place would make the
        // list longer.
        const auto placed = window.getScreenBounds();

        EXPECT_EQ (watch.seenOnceShown (window), (std::vector<WindowMapWatch::Seen> { { WindowMapWatch::windowOf (window), placed } }));
        // Closes this window before the next round starts a new watch.
        controller.close();
    }
}

using OptionsControllerUnderAWindowManager = UnderAWindowManagerOf<OptionsControllerTest>;
} // namespace

TEST_F (OptionsControllerTest, TheWindowIsFirstShownWhereItIsPlaced)
{
    open();
    expectShownOnceWherePlaced (*processor, editor->look().context());
}

// Runs the same check with a window manager on the display, which has its own say in when and
// where a window appears.
TEST_F (OptionsControllerUnderAWindowManager, TheWindowIsFirstShownWhereItIsPlaced)
{
    open();
    expectShownOnceWherePlaced (*processor, editor->look().context());
}

//==============================================================================
// The updater (none on this platform: its callbacks are driven by hand)

TEST_F (OptionsControllerTest, AFoundUpdateShowsOnceAsAToastAndStaysAsADot)
{
    open();
    auto& updater = processor->prefs().autoUpdater();
    // Checked first because calling an empty std::function throws.
    ASSERT_TRUE (updater.onUpdateFound != nullptr);

    // Emptied so that the text below must come from this very call.
    editor->overlay().toast.message = {};
    updater.onUpdateFound();
    EXPECT_EQ (editor->overlay().toast.message, "A new version of Tonarium is available - see Settings");
    // A colour of 0 means that no dot is drawn.
    EXPECT_NE (editor->chrome().topBar().settingsButton().dotColour, 0u);
    EXPECT_EQ (panel().updateButton().getButtonText(), "Update available");

    // Emptied again: the repeated announcement has to leave it empty, while the dot and the
    // button's text carry the news on.
    editor->overlay().toast.message = {};
    updater.onUpdateFound();
    EXPECT_TRUE (editor->overlay().toast.message.isEmpty()) << "once per run";

    // Disabled by hand, as during a running check. Both ways a check can end, no update found and
    // cycle finished, must enable the button again, and neither may take back the label of the
    // update found before.
    panel().updateButton().setEnabled (false);
    updater.onNoUpdateFound();
    EXPECT_TRUE (panel().updateButton().isEnabled());
    panel().updateButton().setEnabled (false);
    updater.onCycleFinished();
    EXPECT_TRUE (panel().updateButton().isEnabled());
    EXPECT_EQ (panel().updateButton().getButtonText(), "Update available");
}

//==============================================================================
// Where each callback saves

TEST_F (OptionsControllerTest, EachCallbackSavesWhereItsSettingLives)
{
    open();
    options().openOptions (-1);
    const auto prefsFile = AudioPluginAudioProcessor::getAppPrefsFile();
    const auto layoutFile = WidgetCanvas::layoutFile();
    // A widget with a colour map of its own, so the meter map cases can see whether a choice
    // reaches the widgets and not just the settings.
    auto* pads = dynamic_cast<PadGridWidget*> (editor->widgetCanvas().addWidget ("padGrid", 0, 0, 2, 2, {}));
    ASSERT_NE (pads, nullptr);

    // One paint has two stops and the other three, so the number of stops in the theme tells which
    // of them was applied.
    AccentPaint dragged, committed;
    dragged.stops = { { 0.0f, 0xFF112233 }, { 1.0f, 0xFF445566 } };
    committed.stops = { { 0.0f, 0xFF778899 }, { 0.5f, 0xFF445566 }, { 1.0f, 0xFF112233 } };

    struct Case
    {
        const char* name;
        // Invokes one callback of the panel with a fixed value. One case goes through the status
        // bar instead, to see the sustain switch in the panel follow it.
        std::function<void (OptionsPanel&)> call;
        // What must change besides memory: the preferences file, the working layout file and the
        // layout's changed mark. They are independent: a dragged gradient touches none until it is
        // committed, the meter map writes the layout without marking it, and a backdrop picture
        // changes all three. Sustain, the status items, the file tempo and live output write
        // neither file at once.
        bool prefs, layout, dirty;
        // Looks at the stored setting and often also at the part that uses it, for the two can
        // differ. A lesson delay of 3000 is stored as given while the client runs with 2000, note
        // names 5 display as style 2, a gutter of 30 becomes 24, UI size 7 becomes 2 with a scale
        // of 1.1, and the accent 0x80FF0000 is made opaque in the theme.
        std::function<bool()> inMemory;
    };
    // The cases run in this order on one editor, and some build on those before. The negative
    // meter map expects the pads still at the 4 set just before it. Status items 7 and -1 are out
    // of range and expect no item switched off, so they have to precede item 2, which does switch
    // one off. Clearing the backdrop picture expects the browse path that the picture before it
    // left. The display frame rate undoes the fixed one. A new case belongs where it keeps these
    // expectations true.
    const Case cases[] {
        { "theme", [] (OptionsPanel& p)
          { p.onThemeMode (1); },
          false,
          true,
          true,
          [this]
          { return stored().look.themeMode == ThemeMode::light && editor->look().context().theme().mode == Theme::Mode::light; } },
        { "gradient dragged", [&] (OptionsPanel& p)
          { p.onAccentPaint (dragged, false); },
          false,
          false,
          false,
          [&]
          { return stored().look.accentPaint == dragged.toString() && editor->look().context().theme().accentPaint.stops.size() == 2; } },
        { "gradient committed", [&] (OptionsPanel& p)
          { p.onAccentPaint (committed, true); },
          false,
          true,
          true,
          [&]
          { return stored().look.accentPaint == committed.toString() && editor->look().context().theme().accentPaint.stops.size() == 3; } },
        { "translucent solid accent", [] (OptionsPanel& p)
          { p.onAccentColour (0x80FF0000); },
          false,
          true,
          true,
          [this]
          { return stored().look.accentColour == 0x80FF0000 && stored().look.accentPaint.isEmpty() && editor->look().context().theme().accent == 0xFFFF0000; } },
        { "saved accents", [] (OptionsPanel& p)
          { p.onSavedAccentsChanged ({ 0xFF0000FF }); },
          true,
          false,
          false,
          [this]
          { return stored().look.savedAccents == std::vector<juce::uint32> { 0xFF0000FF }; } },
        { "meter map", [] (OptionsPanel& p)
          { p.onMeterColourMap (4); },
          false,
          true,
          false,
          [this, pads]
          { return stored().look.vizColorMap == 4 && editor->widgetCanvas().colorTheme == 4 && pads->colorMap == 4; } },
        { "negative meter map", [] (OptionsPanel& p)
          { p.onMeterColourMap (-1); },
          false,
          true,
          false,
          [this, pads]
          { return stored().look.vizColorMap == -1 && pads->colorMap == 4; } },
        { "note names 5", [] (OptionsPanel& p)
          { p.onNoteNames (5); },
          true,
          false,
          false,
          [this]
          { return (int) stored().chords.noteNames == 5 && editor->look().context().chordDisplay().noteNameStyle == 2; } },
        { "glow", [] (OptionsPanel& p)
          { p.onGlowEnabled (false); },
          true,
          false,
          false,
          [this]
          { return ! stored().look.glowEnabled && ! editor->look().context().values().glowEnabled; } },
        { "particles off", [] (OptionsPanel& p)
          { p.onParticlesEnabled (false); },
          true,
          false,
          false,
          [this]
          { return ! stored().look.particles && ! editor->look().context().values().particles; } },
        { "gutter 30", [] (OptionsPanel& p)
          { p.onCanvasGutter (30); },
          false,
          true,
          true,
          [this]
          { return editor->widgetCanvas().gutter == 24; } },
        { "ui size 7", [] (OptionsPanel& p)
          { p.onUiSize (7); },
          false,
          true,
          true,
          [this]
          { return editor->look().uiSize() == 2 && juce::approximatelyEqual (editor->look().uiScale(), 1.1f); } },
        { "status item 7", [] (OptionsPanel& p)
          { p.onStatusBarItem (7, false); },
          false,
          false,
          false,
          [this]
          { return std::count (stored().window.statusBarItem.begin(), stored().window.statusBarItem.end(), false) == 0; } },
        { "status item -1", [] (OptionsPanel& p)
          { p.onStatusBarItem (-1, false); },
          false,
          false,
          false,
          [this]
          { return std::count (stored().window.statusBarItem.begin(), stored().window.statusBarItem.end(), false) == 0; } },
        { "status item 2", [] (OptionsPanel& p)
          { p.onStatusBarItem (2, false); },
          false,
          false,
          false,
          [this]
          { return ! stored().window.statusBarItem[2]; } },
        { "sustain", [] (OptionsPanel& p)
          { p.onSustainPedal (true); },
          false,
          false,
          false,
          [this]
          { return processor->prefs().values().play.sustainEnabled && editor->chrome().statusBar().sustainLatched; } },
        { "sustain from the status bar", [this] (OptionsPanel&)
          { editor->chrome().statusBar().onSustainLatch (true); },
          false,
          false,
          false,
          [this]
          { return processor->prefs().values().play.sustainEnabled && panel().controls().sustainPedal.on; } },
        { "backdrop fit", [] (OptionsPanel& p)
          { p.onBackdropFit (2); },
          false,
          true,
          true,
          [this]
          { return stored().canvas.canvasBgFit == CanvasFit::stretch; } },
        { "lesson delay", [] (OptionsPanel& p)
          { p.onLessonDelay (3000); },
          true,
          false,
          false,
          [this]
          { return processor->prefs().values().lesson.lessonDelayMs == 3000 && editor->lessons().client().getDelayMs() == 2000; } },
        { "follow file tempo", [] (OptionsPanel& p)
          { p.onFollowMidiFileTempo (false); },
          false,
          false,
          false,
          [this]
          { return ! processor->prefs().values().play.playerSyncMetronomeTempo; } },
        { "GPU effects off", [] (OptionsPanel& p)
          { p.onGpuEffects (false); },
          true,
          false,
          false,
          [this]
          { return ! stored().look.gpuEffects && ! editor->look().context().values().gpuEffects; } },
        { "glow amount", [] (OptionsPanel& p)
          { p.onGlowAmount (0.25f); },
          true,
          false,
          false,
          [this]
          { return stored().look.glowAmount == 0.25f && editor->look().context().values().glowAmount == 0.25f; } },
        { "fixed frame rate", [] (OptionsPanel& p)
          { p.onFrameRate (1); },
          true,
          false,
          false,
          [this]
          { return stored().look.frameRate == FramePacing::fixed60 && editor->look().context().framePace() == LookContext::FramePace::fixedStep; } },
        { "display frame rate", [] (OptionsPanel& p)
          { p.onFrameRate (0); },
          true,
          false,
          false,
          [this]
          { return stored().look.frameRate == FramePacing::displayRefresh && editor->look().context().framePace() == LookContext::FramePace::measured; } },
        { "interface font", [] (OptionsPanel& p)
          { p.onInterfaceFont ("DejaVu Serif"); },
          true,
          false,
          false,
          [this]
          { return stored().look.globalFont == "DejaVu Serif" && editor->look().context().values().interfaceFamily == "DejaVu Serif"; } },
        { "widget font", [] (OptionsPanel& p)
          { p.onWidgetFont ("DejaVu Sans Mono"); },
          false,
          true,
          true,
          [this]
          { return editor->look().noteFont() == "DejaVu Sans Mono" && editor->look().context().values().widgetFamily == "DejaVu Sans Mono"; } },
        { "hold last chord", [] (OptionsPanel& p)
          { p.onHoldLastChord (true); },
          true,
          false,
          false,
          [this]
          { return stored().chords.holdLastChord && editor->look().context().chordDisplay().hold.holdLastChord; } },
        { "hold label only", [] (OptionsPanel& p)
          { p.onHoldLabelOnly (true); },
          true,
          false,
          false,
          [this]
          { return stored().chords.holdLabelOnly && editor->look().context().chordDisplay().hold.labelOnly; } },
        { "fade held notes", [] (OptionsPanel& p)
          { p.onFadeHeldNotes (true); },
          true,
          false,
          false,
          [this]
          { return stored().chords.holdFadeHeld && editor->look().context().chordDisplay().hold.fadeHeld; } },
        { "keep bass note", [] (OptionsPanel& p)
          { p.onKeepBassNote (true); },
          true,
          false,
          false,
          [this]
          { return stored().chords.keepBassNote && editor->look().context().chordDisplay().hold.keepBassNote; } },
        { "canvas colour", [] (OptionsPanel& p)
          { p.onCanvasBackgroundColour (0xFF203040); },
          false,
          true,
          true,
          [this]
          { return stored().canvas.canvasBgColour == 0xFF203040; } },
        { "backdrop picture", [] (OptionsPanel& p)
          { p.onBackdropPicture ("/pictures/dog.png"); },
          true,
          true,
          true,
          [this]
          { return stored().canvas.canvasBgImage == "/pictures/dog.png" && stored().window.imageBrowsePath == "/pictures/dog.png" && panel().appearance().pictureStartPath == "/pictures/dog.png"; } },
        { "no backdrop picture", [] (OptionsPanel& p)
          { p.onBackdropPicture ({}); },
          false,
          true,
          true,
          [this]
          { return stored().canvas.canvasBgImage.isEmpty() && stored().window.imageBrowsePath == "/pictures/dog.png"; } },
        { "backdrop dim", [] (OptionsPanel& p)
          { p.onBackdropDim (0.3f); },
          false,
          true,
          true,
          [this]
          { return stored().canvas.canvasBgDim == 0.3f; } },
        { "saved gradients", [] (OptionsPanel& p)
          { p.onSavedGradientsChanged ({ { "g-1", "Dusk", { { 0.0f, 0xFF102030 }, { 1.0f, 0xFFA0B0C0 } } } }); },
          true,
          false,
          false,
          [this]
          {
              // The gradient must reach both the settings and the look, with the same stops in
              // each. The size is tested before kept[0] is read, so an empty list fails the check
              // and is not indexed.
              const auto& kept = stored().look.gradients;
              return kept.size() == 1 && kept[0].id == "g-1" && kept[0].name == "Dusk" && editor->look().context().values().gradients.size() == 1
                     && editor->look().context().values().gradients[0].stops == kept[0].stops;
          } },
        { "live output", [] (OptionsPanel& p)
          { p.onLiveOutputEnabled (true); },
          false,
          false,
          false,
          [this]
          { return processor->prefs().values().video.syphonEnabled && panel().video().liveStatus.getText() == "Not available in this build."; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A known state on disk: both files as the settings stand, nothing marked changed.
        processor->prefs().save();
        editor->widgetCanvas().saveToFile();
        // Cleared after the layout has been written, so that a mark found below must stem from the
        // callback.
        editor->layouts().setDirty (false);
        // The test compares contents and not times, so a save that writes the same text counts as
        // no change. Each case marked as saving must therefore set a value that differs from the
        // one just stored.
        const auto prefsBefore = prefsFile.loadFileAsString();
        const auto layoutBefore = layoutFile.loadFileAsString();

        c.call (panel());

        EXPECT_TRUE (c.inMemory());
        // Both sides are booleans, so a file that is written without need fails just like one that
        // is not written at all.
        EXPECT_EQ (prefsFile.loadFileAsString() != prefsBefore, c.prefs) << "prefs.xml";
        EXPECT_EQ (layoutFile.loadFileAsString() != layoutBefore, c.layout) << "working layout";
        EXPECT_EQ (editor->layouts().isDirty(), c.dirty) << "changed mark";
    }
}

//==============================================================================
// The keyboard

namespace
{
/** The keyboard follows the display's active window, so these run alone on the display (ctest's
    window.options_keyboard); in the parallel run they skip themselves. */
class OptionsKeyboardTest : public OptionsControllerTest
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from here, so no base set-up runs and the test body is left out.
        // GoogleTest still calls TearDown, which has to cope with a fixture that was not set up.
        if (! aloneOnTheDisplay())
            GTEST_SKIP() << "needs the display to itself: ctest runs it alone as window.options_keyboard";
        OptionsControllerTest::SetUp();
    }

    /** A standalone editor in its window on the desktop, holding the keyboard. */
    void showWithTheKeyboard()
    {
        open (juce::AudioProcessor::wrapperType_Standalone);
        // A component can hold the keyboard only while it is showing, so the editor goes into its
        // window and that window comes to the front before the focus is asked for.
        putInWindow();
        window->toFront (true);
        editor->grabKeyboardFocus();
        // The display grants the focus some time after the request, so messages are run until it
        // has arrived. A failed ASSERT leaves only this helper, which is why the tests call it
        // inside ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return editor->hasKeyboardFocus (true); }));
    }
};
} // namespace

TEST_F (OptionsKeyboardTest, EscapeClosesTheWindowAndTheMainWindowTakesTheKeyboardBack)
{
    // From here on the editor holds the keyboard, which is the state each round has to get back
    // to.
    ASSERT_NO_FATAL_FAILURE (showWithTheKeyboard());
    auto& controls = ProcessorProbe::metronome (*processor).controls();
    // The main window's shortcut for the metronome. It makes a good probe, as its effect can be
    // read from the metronome's running flag.
    const juce::KeyPress shiftSpace (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, ' ');

    struct Case
    {
        const char* where; // what holds the options window's keyboard when Escape comes
        // Moves the keyboard to the place under test after the window has opened; for the search
        // field there is nothing to do.
        std::function<void (OptionsPanel&)> focus;
    };
    const Case cases[] {
        { "the search field, as the window opens", [] (OptionsPanel&) {} },
        { "a control inside the page", [] (OptionsPanel& p)
          {
              // Asks JUCE for the first control on the page that takes the keyboard, so the case
              // does not depend on a particular one. The ASSERTs inside leave only this lambda,
              // and the round goes on after a failure.
              auto* control = juce::KeyboardFocusTraverser().getDefaultComponent (&p.pageContent());
              ASSERT_NE (control, nullptr);
              control->grabKeyboardFocus();
              ASSERT_TRUE (control->hasKeyboardFocus (false));
          } },
        { "the window itself", [] (OptionsPanel& p)
          { p.getTopLevelComponent()->grabKeyboardFocus(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        // Opens the window anew in each round, since the Escape of the round before has deleted
        // it.
        options().openOptions (1);
        ASSERT_NE (options().window(), nullptr);
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return panel().search().hasKeyboardFocus (false); }))
            << "typing searches at once";
        c.focus (panel());
        runPostedMessages();

        // The key is handed to the native window's peer, so it takes the usual way from there to
        // whatever holds the keyboard, without a real key press on the display.
        auto* peer = options().window()->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        runPostedMessages();
        EXPECT_EQ (options().window(), nullptr) << "Escape closes the options";

        // The display hands the focus over in its own time: its events may come a moment later.
        EXPECT_TRUE (pumpMessagesUntil ([this]
                                        { return editor->hasKeyboardFocus (true) && window->getPeer()->isFocused(); }))
            << "the main window has the keyboard again";

        // A shortcut pressed on the main window, with no click first, reaches it.
        const bool before = controls.running.load();
        window->getPeer()->handleKeyPress (shiftSpace);
        EXPECT_NE (controls.running.load(), before) << "Shift+Space toggled the metronome";
    }
}

// The main window keeps reading active while no control of ours holds the keyboard. Under a window
// manager a window that opens (the options, a dialog) takes the display's focus on the manager's
// time, and for a moment nothing of ours holds the keyboard while the main window still reads
// active: a frame then must not pull the display's focus back to the main window.
TEST_F (OptionsKeyboardTest, AFrameLeavesTheFocusWithAnotherWindowWhileTheMainWindowStillReadsActive)
{
    // Begins with the main window in front and holding the keyboard, so that its active flag is
    // set before the focus is taken away.
    ASSERT_NO_FATAL_FAILURE (showWithTheKeyboard());
    ASSERT_TRUE (window->getPeer()->isFocused() && window->isActiveWindow());

    // The display gives a new window its focus, as a window manager does once it has taken it in,
    // and none of the messages that would bring the flags up to date run. (A plain component: a
    // top-level window takes the keyboard itself as it shows.)
    juce::Component opened;
    opened.setBounds (300, 300, 200, 120);
    opened.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    opened.setVisible (true);
    // Asks the display itself for the focus. No messages are run afterwards, so the main window
    // has not yet heard that it lost it.
    opened.getPeer()->grabFocus();
    ASSERT_TRUE (opened.getPeer()->isFocused());
    // Takes the keyboard from the editor inside JUCE alone. Together with the step before, this
    // leaves no component holding it while the main window's flag is still set.
    juce::Component::unfocusAllComponents();
    ASSERT_TRUE (window->isActiveWindow()) << "the moment this is about";

    // Runs a single frame of the editor, the step that might reach for the focus.
    frame();

    EXPECT_TRUE (opened.getPeer()->isFocused()) << "the frame took the display's focus back to the main window";

    // Once the main window has the display's focus again, a frame gives it the keyboard.
    opened.setVisible (false);
    // Hiding the other window does not by itself bring the focus back, so the main window asks for
    // it and the wait below confirms both its peer and its flag.
    window->toFront (true);
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return window->getPeer()->isFocused() && window->isActiveWindow(); }));
    // Dropped once more, so that the editor can have the keyboard afterwards only because the
    // frame gave it back.
    juce::Component::unfocusAllComponents();
    frame();
    EXPECT_TRUE (editor->hasKeyboardFocus (true));
}

// Calls the search field's Escape handler directly, so no real focus is needed and the test can
// run beside others. With text present the first call empties the field and keeps the window; with
// the field empty the second call closes it.
TEST_F (OptionsControllerTest, EscapeWithTextInTheSearchClearsItFirst)
{
    open();
    options().openOptions (1);
    panel().search().setText ("midi");
    // Delivers what setting the text has posted, so the handler meets the search in its settled
    // state.
    runPostedMessages();
    panel().search().onEscapeKey();
    EXPECT_TRUE (panel().search().isEmpty());
    EXPECT_NE (options().window(), nullptr) << "the first Escape only clears the search";
    panel().search().onEscapeKey();
    EXPECT_EQ (options().window(), nullptr);
}

TEST_F (OptionsKeyboardTest, TabLeavesAVisibleMarkInTheOptionsAndThePrompts)
{
    // Only a standalone editor in a real window is used here, because both the options and the
    // prompt card are checked with keys sent through a peer.
    open (juce::AudioProcessor::wrapperType_Standalone);
    putInWindow();
    window->toFront (true);

    options().openOptions (1);
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return panel().search().hasKeyboardFocus (false); }));
    runPostedMessages();
    // The search field already has the keyboard, but no Tab was pressed yet: focus alone must not
    // show the mark.
    EXPECT_FALSE (panel().keyboardMark().isVisible());
    options().window()->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    runPostedMessages();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // These checks go together: the focus has left the search field, is still somewhere inside the
    // panel, and the mark is drawn around that very control.
    ASSERT_NE (focused, &panel().search()) << "Tab moved on";
    EXPECT_TRUE (panel().isParentOf (focused)) << "and stayed in the panel";
    EXPECT_TRUE (panel().keyboardMark().isVisible());
    EXPECT_EQ (panel().keyboardMark().marked(), focused);
    options().close();
    // The main window takes the display's focus back as the options close, and its focus event,
    // which hands the keyboard to the control that last held it there, has come in by the time a
    // user asks for a name.
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { X11EventWake::wake(); return window->getPeer()->isFocused(); }));
    // Repeats until wake reports that nothing came in. A focus event left waiting could otherwise
    // take the keyboard from the prompt's text field just after it is shown.
    ASSERT_TRUE (pumpMessagesUntil ([]
                                    { return ! X11EventWake::wake(); }));

    auto& prompt = editor->prompts().promptCard();
    prompt.show ("Save Layout As", "Name this layout", "My Layout", "Save");
    ASSERT_TRUE (pumpMessagesUntil ([&prompt]
                                    { return prompt.textField.hasKeyboardFocus (false); }));
    runPostedMessages();
    // Starting in the text field, three Tabs go to Cancel, to the confirm button and back to the
    // field. Coming full circle shows that the focus does not slip out into the editor behind the
    // card.
    for (auto* expected : std::initializer_list<juce::Component*> { &prompt.cancelButton, &prompt.confirmButton, &prompt.textField })
    {
        window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
        runPostedMessages();
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), expected) << "Tab keeps to the card";
        EXPECT_EQ (prompt.keyboardMark().marked(), expected);
        EXPECT_TRUE (prompt.keyboardMark().isVisible());
    }
    // Ends the prompt as a user would, so that no open card is left when the editor goes.
    prompt.cancel();
}

TEST_F (OptionsControllerTest, EachStoredHoldSettingOpensOnItsOwnSwitch)
{
    open();
    auto& c = panel().controls();
    struct Case
    {
        const char* what;
        // A pointer to a member, so one loop can write any of the four flags. The switch beside it
        // is a reference into the panel's controls, which stay in place while the window is closed
        // and opened.
        bool ChordDisplaySettings::*setting;
        const ToggleSwitch& toggle;
    };
    const Case cases[] {
        { "hold last chord", &ChordDisplaySettings::holdLastChord, c.holdLastChord },
        { "label only", &ChordDisplaySettings::holdLabelOnly, c.holdLabelOnly },
        { "fade held notes", &ChordDisplaySettings::holdFadeHeld, c.fadeHeldNotes },
        { "keep bass note", &ChordDisplaySettings::keepBassNote, c.keepBassNote },
    };
    for (const auto& stored : cases)
    {
        SCOPED_TRACE (stored.what);
        // Turns on the flag of the current case and clears the other three, telling the cases
        // apart by their addresses. With a single flag on, two switches that show each other's
        // setting are found out, which flags all set alike would hide.
        for (const auto& each : cases)
            ui().chords.*each.setting = &each == &stored;
        // The settings were written behind the panel's back, so it takes an opening to show them.
        options().openOptions (-1);
        for (const auto& each : cases)
            EXPECT_EQ (each.toggle.on, &each == &stored) << "the switch of " << each.what;
        options().close();
    }
}

TEST_F (OptionsControllerTest, TheUsageDataChoiceSurvivesARestart)
{
    // The choice lives in the process-wide analytics state: as a fresh process has it, and so
    // again after the test, whatever it ends in.
    TonariumAnalytics::state().enabled = true;
    BuildSettings::overridePosthog ("http://127.0.0.1:9", "test-key"); // a build with analytics
    // A scope guard and not plain lines at the end, because a failed ASSERT returns early and the
    // changed state would then reach the tests that follow in this process.
    const auto freshAgain = juce::ScopeGuard { []
                                               {
                                                   TonariumAnalytics::state().enabled = true;
                                                   BuildSettings::overridePosthog ({}, {});
                                               } };
    open();
    options().openOptions (-1);
    // The choice must start out on, or switching it off below would prove nothing.
    ASSERT_TRUE (panel().controls().shareUsage.on) << "on from the first start";

    panel().onShareUsageData (false);
    // The choice takes effect at once in the running process, before any restart.
    EXPECT_FALSE (TonariumAnalytics::isEnabled());

    // A new process starts with sharing on until its preferences say otherwise.
    const auto restart = [this]
    {
        // Goes down in the order of a quit: the window, the editor, then the processor whose
        // preferences hold the choice. The process-wide flag is put back on before opening, since
        // it would otherwise carry the old choice over and hide a missing save.
        options().close();
        editor.reset();
        processor.reset();
        TonariumAnalytics::state().enabled = true;
        open();
        options().openOptions (-1);
    };
    restart();
    // restart has just set this flag to on, so off can only come from the saved preferences being
    // read and applied.
    EXPECT_FALSE (TonariumAnalytics::isEnabled());
    EXPECT_FALSE (processor->prefs().values().usage.shareUsageData);
    EXPECT_FALSE (panel().controls().shareUsage.on);

    // And back on, which the next start keeps too.
    panel().onShareUsageData (true);
    // restart leaves the flag on in any case, so the switch, which shows the setting loaded from
    // disk, is the telling check this time.
    restart();
    EXPECT_TRUE (TonariumAnalytics::isEnabled());
    EXPECT_TRUE (panel().controls().shareUsage.on);
}

TEST_F (OptionsControllerTest, WithoutAnalyticsTheUsageChoiceSaysItIsNotAvailable)
{
    TonariumAnalytics::state().enabled = true;
    const auto freshAgain = juce::ScopeGuard { []
                                               {
                                                   TonariumAnalytics::state().enabled = true;
                                                   BuildSettings::overridePosthog ({}, {});
                                               } };
    // Finds the line under the switch by its title in the current page's layout. An unknown title
    // gives an empty string, and the check for the start of the text then fails.
    const auto hintOf = [this]
    {
        for (const auto& d : panel().pageLayout().decorations)
            if (d.title == "Share usage data")
                return d.text;
        return juce::String();
    };

    open();
    // A reference into the panel, which survives the closing below, so the same switch can be
    // checked after the second opening.
    const auto& toggle = panel().controls().shareUsage;
    ASSERT_FALSE (TonariumAnalytics::isConfigured()) << "the test build has no analytics";
    // The layout searched by hintOf is that of the page on show, so the support page has to be
    // open.
    options().openOptions (OptionsNav::support);
    EXPECT_FALSE (toggle.on) << "shown off, though the stored choice is on";
    EXPECT_FALSE (toggle.isEnabled());
    EXPECT_EQ (hintOf(), TonariumAnalytics::kNotConfigured);
    // What the switch shows and what is stored part ways here: showing it off must not write off
    // into the preferences, or the choice would be lost for a build with analytics.
    EXPECT_TRUE (processor->prefs().values().usage.shareUsageData) << "the stored choice is kept";
    options().close();

    // Set while the window is closed. The next opening has to ask again whether analytics are
    // there and must not reuse its first answer.
    BuildSettings::overridePosthog ("http://127.0.0.1:9", "test-key");
    options().openOptions (OptionsNav::support);
    EXPECT_TRUE (toggle.on);
    EXPECT_TRUE (toggle.isEnabled());
    EXPECT_TRUE (hintOf().startsWith ("Sends anonymous usage events"));
}

//==============================================================================
// The live output's status line

namespace
{
// An output that publishes nothing: the four flags are set by the test and simply handed back by
// the queries. They are independent of each other, so states that a real output would hardly
// reach, such as stopped yet with clients, can be tried as well.
struct StatusOutput final : LiveOutput
{
    bool start (void*, int, const juce::String&, AlphaMode, juce::String&) override { return true; }
    void stop() override {}
    void updateGeometry (void*, int) override {}
    bool isRunning() const override { return running; }
    bool isPublished() const override { return published; }
    bool canReportClients() const override { return reports; }
    bool hasClients() const override { return clients; }
    bool running = true, published = true, reports = true, clients = false;
};
} // namespace

TEST (OptionsControllerLiveStatus, EachStateOfTheOutputHasItsLine)
{
    // The arguments come in the order of the struct's flags: running, published, reports, clients.
    const auto make = [] (bool running, bool published, bool reports, bool clients)
    {
        auto out = std::make_unique<StatusOutput>();
        out->running = running;
        out->published = published;
        out->reports = reports;
        out->clients = clients;
        return out;
    };
    // These own the outputs and live to the end of the test, since the table below holds bare
    // pointers to them.
    const auto waiting = make (true, true, true, false), connected = make (true, true, true, true), starting = make (true, false, true, false),
               stopped = make (false, true, true, true), silent = make (true, true, false, false);
    struct Case
    {
        bool available;
        const char* error;
        const LiveOutput* output;
        // Chooses the names in the line: 0 gives the plain one, 1 the premultiplied one and 2
        // both, joined by a plus sign.
        int mode;
        const char* status;
    };
    // The rows follow the order in which the answers win. Not available comes before everything,
    // then an error text, and both are tried with a connected output that must not override them.
    // No output, or one that is not running, reads Off even if its other flags are set. Next comes
    // a server not yet announced. An output that cannot report its clients gets the bare line,
    // without a word about waiting or connected.
    const Case cases[] {
        { false, "", connected.get(), 0, "Not available in this build." },
        { true, "The PipeWire service stopped; waiting for it to return.", connected.get(), 0, "The PipeWire service stopped; waiting for it to return." },
        { true, "", nullptr, 0, "Off." },
        { true, "", stopped.get(), 0, "Off." },
        { true, "", starting.get(), 0, "Starting - capturing, server not announced yet." },
        { true, "", silent.get(), 1, "Publishing as \"Tonarium Premultiplied\"." },
        { true, "", waiting.get(), 0, "Publishing as \"Tonarium\" - waiting for an app to connect." },
        { true, "", connected.get(), 2, "Publishing as \"Tonarium\" + \"Tonarium Premultiplied\" - connected." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (OptionsController::liveOutputStatus (c.available, c.error, c.output, c.mode), juce::String (c.status));
}
