/*
 * Exercises the editor as a whole: what its constructor applies from stored settings and the
 * layout file, how its bars, canvas, options and dialogs are wired together, and what its
 * destructor saves and releases. Most tests write settings or files first, because the constructor
 * is what reads them, then build an editor over a processor and call the same callbacks a click
 * would. The processor has to outlive the editor, which installs callbacks on it and removes them
 * when it goes. Some tests override the wrapper type or the desktop's see-through ability, which
 * must be done before the editor is built.
 */
#include "window/PluginEditor.h"
#include "CompositorStandIn.h"
#include "EditorTestSupport.h"
#include "base/AppPaths.h"
#include "base/TonariumLog.h"
#include "canvas/WidgetFrame.h"
#include "engine/PluginProcessor.h"
#include "look/LookContext.h"
#include "music/ChordDetector.h"
#include "options/chords/ChordPages.h"
#include "platform/TonariumNative.h"
#include "support/CapturedLog.h"
#include "support/ProcessorProbe.h"
#include "support/ScopedSeeThroughDesktop.h"
#include "support/ScopedWrapperType.h"
#include "support/TestMouse.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"
#include "uisettings/UiSettings.h"
#include "widgets/harmony/ChordNaming.h"
#include "widgets/keyboard/KeyboardWidget.h"
#include "window/chrome/ShutdownScreen.h"

#include <functional>

namespace
{
juce::File layoutFile() { return WidgetCanvas::layoutFile(); }

/** A working layout on a 12 x 8 grid: root attributes, then children (XML text). */
void writeLayout (const juce::String& children, const juce::String& rootAttributes = {})
{
    // Replaces the whole file, so this has to run before the editor that should load it is built.
    // The children and attributes are pasted in unescaped and must be well-formed XML themselves.
    layoutFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TonariumLayout cols=\"12\" rows=\"8\" " + rootAttributes + ">" + children + "</TonariumLayout>");
}

class PluginEditorTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The built-in layouts count as copied and none is the default: these tests start from
        // the canvas's own arrangement (the first start has tests of its own).
        WidgetCanvas::factorySeedMarkerFile().replaceWithText ("1");
    }
};

std::vector<juce::String> typesOnCanvas (const WidgetCanvas& canvas)
{
    // Keeps the canvas's frame order, so a comparison checks the order of the widgets as well as
    // their types.
    std::vector<juce::String> types;
    for (const auto* frame : canvas.frames)
        types.push_back (frame->type);
    return types;
}
} // namespace

//==============================================================================
// Construction: stored settings reach the process-wide state and the children.

TEST_F (PluginEditorTest, StoredSettingsAreAppliedAtConstruction)
{
    // store changes the settings before the editor exists. expect then gets the finished editor
    // together with the same settings, so a row can tell what is shown from what is stored.
    struct Case
    {
        const char* what;
        std::function<void (Settings&)> store;
        std::function<void (AudioPluginAudioProcessorEditor&, const Settings&)> expect;
    };

    const Case cases[] {
        { "frame rate 1 selects fixed steps",
          [] (Settings& s)
          { UiSettings::of (s).look.frameRate = FramePacing::fixed60; },
          [] (auto& e, auto&)
          { EXPECT_EQ (LookContext::of (e.widgetCanvas()).framePace(), LookContext::FramePace::fixedStep); } },
        { "frame rate 0 follows the display",
          [] (Settings& s)
          { UiSettings::of (s).look.frameRate = FramePacing::displayRefresh; },
          [] (auto& e, auto&)
          { EXPECT_EQ (LookContext::of (e.widgetCanvas()).framePace(), LookContext::FramePace::measured); } },
        { "note names 7 are used as 2",
          [] (Settings& s)
          { UiSettings::of (s).chords.noteNames = (NoteNameStyle) 7; },
          [] (auto& e, auto& s)
          {
              // Out-of-range styles are brought to the nearest end: 7 becomes 2 here and -3
              // becomes 0 in the next row. The widgets and the status bar must get the same
              // limited value.
              EXPECT_EQ (LookContext::of (e.widgetCanvas()).chordDisplay().noteNameStyle, 2);
              EXPECT_EQ (e.chrome().statusBar().keySpelling, 2);
              EXPECT_EQ ((int) UiSettings::of (s).chords.noteNames, 7) << "the stored value stays";
          } },
        { "note names -3 are used as 0",
          [] (Settings& s)
          { UiSettings::of (s).chords.noteNames = (NoteNameStyle) -3; },
          [] (auto& e, auto&)
          {
              EXPECT_EQ (LookContext::of (e.widgetCanvas()).chordDisplay().noteNameStyle, 0);
              EXPECT_EQ (e.chrome().statusBar().keySpelling, 0);
          } },
        { "no global key and no widget answering starts in key 0 and stores it",
          [] (Settings& s)
          { UiSettings::of (s).chords.globalKeyIndex = -1; },
          [] (auto& e, auto& s)
          {
              // Unlike the out-of-range styles, this fallback is written back: the stored -1 has
              // become 0 once the editor is built.
              EXPECT_EQ (UiSettings::of (s).chords.globalKeyIndex, 0);
              EXPECT_EQ (e.chrome().statusBar().keyIndex, 0);
          } },
        { "a stored global key reaches the widgets and the status bar",
          [] (Settings& s)
          { UiSettings::of (s).chords.globalKeyIndex = 7; },
          [] (auto& e, auto& s)
          {
              EXPECT_EQ (UiSettings::of (s).chords.globalKeyIndex, 7);
              EXPECT_EQ (e.chrome().statusBar().keyIndex, 7);
              // With no frames the loop below would check nothing and still pass.
              ASSERT_FALSE (e.widgetCanvas().frames.isEmpty());
              for (const auto* frame : e.widgetCanvas().frames)
                  EXPECT_EQ (frame->widget->keyIndex, 7) << frame->type;
          } },
        { "grid 100 is drawn at 48 while the edit bar shows what is stored",
          [] (Settings& s)
          { UiSettings::of (s).canvas.editGridPx = 100; },
          [] (auto& e, auto& s)
          {
              // The canvas limits the spacing it draws to between 8 and 48 pixels, so 100 gives 48
              // and, in the next row, 4 gives 8. The label and the stored value keep the number as
              // it was entered.
              EXPECT_EQ (e.widgetCanvas().gridPx, 48);
              EXPECT_EQ (e.editing().editBar().gridValueLabel.getText(), "100px");
              EXPECT_EQ (UiSettings::of (s).canvas.editGridPx, 100);
          } },
        { "grid 4 is drawn at 8",
          [] (Settings& s)
          { UiSettings::of (s).canvas.editGridPx = 4; },
          [] (auto& e, auto&)
          {
              EXPECT_EQ (e.widgetCanvas().gridPx, 8);
              EXPECT_EQ (e.editing().editBar().gridValueLabel.getText(), "4px");
          } },
        { "snap off: canvas free, SNAP drawn plain",
          [] (Settings& s)
          { UiSettings::of (s).canvas.editSnap = false; },
          [] (auto& e, auto&)
          {
              EXPECT_FALSE (e.widgetCanvas().snapEnabled);
              EXPECT_FALSE (e.editing().editBar().snapOn);
              EXPECT_EQ (e.editing().editBar().snapButton.style, IconTextButton::faceplate);
          } },
        { "snap on: SNAP drawn lit",
          [] (Settings& s)
          { UiSettings::of (s).canvas.editSnap = true; },
          [] (auto& e, auto&)
          {
              EXPECT_TRUE (e.widgetCanvas().snapEnabled);
              EXPECT_EQ (e.editing().editBar().snapButton.style, IconTextButton::accentOutline);
          } },
        { "a video format shows as audio where video takes cannot be made",
          [] (Settings& s)
          { UiSettings::of (s).takes.recordFormat = RecordFormat::video; },
          [] (auto& e, auto& s)
          {
              // The replacement is for display only. The stored choice remains video, so starting
              // up where video takes cannot be made does not lose it.
              EXPECT_EQ (e.chrome().statusBar().recordFormat, RecordFormat::audio);
              EXPECT_EQ (e.chrome().statusBar().recordControl.recordFormat, RecordFormat::audio);
              EXPECT_EQ (UiSettings::of (s).takes.recordFormat, RecordFormat::video);
          } },
        { "the MIDI format is shown as it is",
          [] (Settings& s)
          { UiSettings::of (s).takes.recordFormat = RecordFormat::midi; },
          [] (auto& e, auto&)
          { EXPECT_EQ (e.chrome().statusBar().recordFormat, RecordFormat::midi); } },
        { "hidden status-bar items stay hidden",
          [] (Settings& s)
          { UiSettings::of (s).window.statusBarItem[3] = false; },
          [] (auto& e, auto&)
          {
              EXPECT_FALSE (e.chrome().statusBar().itemShown[3]);
              // The neighbouring item is checked too, to show that the stored flag hides its own
              // item and not the whole group.
              EXPECT_TRUE (e.chrome().statusBar().itemShown[2]);
          } },
        { "a hosted plug-in as the sound source selects plug-in mode",
          [] (Settings& s)
          { s.play.soundSource = SoundSource::plugin; },
          [] (auto& e, auto&)
          {
              // A single stored value decides two things here: the plug-in mode and the source
              // mode, which becomes instrument.
              EXPECT_EQ (e.playController().pluginMode(), PlayController::PluginMode::hosted);
              EXPECT_EQ (e.playController().sourceMode(), PlayController::SourceMode::instrument);
              EXPECT_EQ (e.chrome().topBar().pluginModeSelector().selectedIndex, 1);
          } },
        { "the sampled instrument selects built-in mode",
          [] (Settings& s)
          { s.play.soundSource = SoundSource::sampled; },
          [] (auto& e, auto&)
          {
              EXPECT_EQ (e.playController().pluginMode(), PlayController::PluginMode::builtIn);
              EXPECT_EQ (e.chrome().topBar().pluginModeSelector().selectedIndex, 0);
          } },
        { "a lesson delay above 2 s gives 2000 ms",
          [] (Settings& s)
          { s.lesson.lessonDelayMs = 9000; },
          [] (auto& e, auto&)
          { EXPECT_EQ (e.lessons().client().getDelayMs(), 2000); } },
        { "sustain on lights the status bar's Sustain",
          [] (Settings& s)
          { s.play.sustainEnabled = true; },
          [] (auto& e, auto&)
          { EXPECT_TRUE (e.chrome().statusBar().sustainLatched); } },
        { "hold and bass keep follow the stored options",
          [] (Settings& s)
          {
              UiSettings::of (s).chords.holdLastChord = true;
              UiSettings::of (s).chords.keepBassNote = true;
              UiSettings::of (s).chords.holdFadeHeld = true;
          },
          [] (auto& e, auto&)
          {
              const auto& hold = LookContext::of (e.widgetCanvas()).chordDisplay().hold;
              EXPECT_TRUE (hold.holdLastChord);
              EXPECT_TRUE (hold.keepBassNote);
              EXPECT_TRUE (hold.fadeHeld);
              // The one option this row leaves unset must stay off. The next row sets only that
              // one, so between them a mix-up between it and the other three would show.
              EXPECT_FALSE (hold.labelOnly);
          } },
        { "hold limited to chord labels follows the stored option",
          [] (Settings& s)
          { UiSettings::of (s).chords.holdLabelOnly = true; },
          [] (auto& e, auto&)
          {
              const auto& hold = LookContext::of (e.widgetCanvas()).chordDisplay().hold;
              EXPECT_TRUE (hold.labelOnly);
              EXPECT_FALSE (hold.holdLastChord || hold.keepBassNote || hold.fadeHeld);
          } },
        { "the light theme is in force before the look-and-feel is made",
          [] (Settings& s)
          { UiSettings::of (s).look.themeMode = ThemeMode::light; },
          [] (auto& e, auto&)
          {
              const auto& theme = LookContext::of (e).theme();
              EXPECT_EQ (theme.mode, Theme::Mode::light);
              // The list background is set when the look-and-feel is made. If the theme were
              // applied after that, the colour here would still be the one of the earlier theme.
              EXPECT_EQ (e.getLookAndFeel().findColour (juce::ListBox::backgroundColourId), juce::Colour (theme.bgSurface));
              // The window hands its look down: to its bars, its canvas and the overlay that may
              // sit on the desktop.
              for (const juce::Component* c : { (const juce::Component*) &e.chrome().statusBar(), (const juce::Component*) &e.widgetCanvas(), (const juce::Component*) &e.overlay().badge })
                  EXPECT_EQ (LookContext::of (*c).theme().mode, Theme::Mode::light);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AudioPluginAudioProcessor processor;
        // Stored between building the processor and building the editor, because the editor's
        // constructor is the step under test.
        c.store (processor.prefs().edit());
        {
            // The inner scope ends the editor while the processor it refers to still exists.
            AudioPluginAudioProcessorEditor editor (processor, processor);
            c.expect (editor, processor.prefs().values());
        }
    }
}

TEST_F (PluginEditorTest, StoredChordDefinitionsAreNormalisedAndPutInForce)
{
    AudioPluginAudioProcessor processor;
    ChordDefinition d;
    d.id = "5b1f0c54-50d5-4a7c-9e7a-0d6d8f4a3f11";
    d.mask = 0b10010000; // bit 0 missing: normalising sets it
    d.root = 14;         // reduced to 0..11
    d.voicing = { 7, 4, 4 };
    UiSettings::of (processor.prefs().edit()).chords.chordDefinitions = { d };

    AudioPluginAudioProcessorEditor editor (processor, processor);

    const auto& definitions = *LookContext::of (editor.widgetCanvas()).chordDisplay().definitions;
    // Calling front() on an empty list is undefined, so the size has to stop the test and not
    // merely report.
    ASSERT_EQ (definitions.size(), 1u);
    const auto& inForce = definitions.front();
    // Bits 4 and 7 were set; adding bit 0 gives the set 0, 4, 7.
    EXPECT_EQ (inForce.mask, 0b10010001);
    // 14 taken modulo 12 is 2.
    EXPECT_EQ (inForce.root, 2);
    // The voicing is sorted and loses its duplicate: 7, 4, 4 becomes 4, 7.
    EXPECT_EQ (inForce.voicing, (std::vector<int> { 4, 7 }));
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).chords.chordDefinitions.front().root, 14) << "the stored list is copied, not changed";
}

TEST_F (PluginEditorTest, OutsideTheStandaloneShellTheOverlayLivesInTheWindow)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);

    EXPECT_FALSE (editor.isStandalone());
    EXPECT_EQ (editor.overlay().getParentComponent(), &editor);
    EXPECT_FALSE (editor.overlay().isOnDesktop());
    EXPECT_EQ (editor.chrome().floatingControls(), nullptr);
    EXPECT_TRUE (editor.chrome().window().tracksContentSize());
    // Armed straight away here. In the standalone shell it is still unarmed at this point, as the
    // test for that case checks.
    EXPECT_TRUE (editor.chrome().window().resizeTrackerArmed());
    EXPECT_EQ (editor.getWidth(), 1100);
    EXPECT_EQ (editor.getHeight(), 740);
    EXPECT_EQ (editor.widgetCanvas().getParentComponent(), &editor);
    EXPECT_TRUE (editor.widgetCanvas().isVisible());
    // These are attached to the window from the start but hidden, so showing one later takes no
    // further set-up of its parent.
    for (auto* hidden : std::initializer_list<juce::Component*> { &editor.editing().editBar(), &editor.editing().palette(), &editor.prompts().promptCard(), &editor.prompts().bugReportDialog(), &editor.chords().dialog(), &editor.editing().inspector() })
    {
        EXPECT_EQ (hidden->getParentComponent(), &editor);
        EXPECT_FALSE (hidden->isVisible());
    }
    // The status bar follows its preference, on by default, along the bottom.
    EXPECT_TRUE (editor.chrome().statusBar().isVisible());
    // The bar is 48 high and ends at the bottom of the 740 high window, so its top is at 692.
    EXPECT_EQ (editor.chrome().statusBar().getBounds(), juce::Rectangle<int> (0, 740 - 48, 1100, 48));
    // The options panel is the exception: it has no parent in the editor's component tree after
    // construction.
    EXPECT_EQ (editor.options().getParentComponent(), nullptr);
    EXPECT_TRUE (editor.options().fullSize);
}

TEST (TonariumNative, SeesACompositingManagerByTheSelectionItOwns)
{
    // The only test that claims the selection: the display is shared by tests running at once.
    EXPECT_FALSE (TonariumNative::seeThroughDesktopWindows()) << "the test display runs no compositing manager";
    {
        // The selection is held for the lifetime of this object. The check after the block shows
        // that the answer is worked out again and not remembered.
        CompositorStandIn compositor;
        EXPECT_TRUE (TonariumNative::seeThroughDesktopWindows());
    }
    EXPECT_FALSE (TonariumNative::seeThroughDesktopWindows());
}

TEST_F (PluginEditorTest, InTheStandaloneShellTheOverlayAndFloatingButtonAreDesktopWindows)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    // Forces the answer to yes, so that the result does not depend on the display the test runs
    // on. Like the wrapper type, it has to be in place before the editor is built.
    ScopedSeeThroughDesktop seeThrough (ChromeController::seeThroughDesktop, true);
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);

    EXPECT_TRUE (editor.isStandalone());
    EXPECT_TRUE (editor.overlay().isOnDesktop());
    EXPECT_NE (editor.overlay().getParentComponent(), &editor);
    // The pointer is null outside the standalone shell, so it is checked before it is
    // dereferenced.
    ASSERT_NE (editor.chrome().floatingControls(), nullptr);
    auto& floating = *editor.chrome().floatingControls();
    EXPECT_FALSE (floating.isVisible());
    EXPECT_FALSE (floating.isOnDesktop()) << "a hidden desktop window would keep its refresh timer running";
    // Visibility decides whether the button is on the desktop: showing it puts it there, and
    // hiding it takes it off again.
    floating.setVisible (true);
    EXPECT_TRUE (floating.isOnDesktop());
    EXPECT_TRUE (floating.isAlwaysOnTop());
    floating.setVisible (false);
    EXPECT_FALSE (floating.isOnDesktop());
    EXPECT_TRUE (editor.chrome().window().tracksContentSize());
    EXPECT_FALSE (editor.chrome().window().resizeTrackerArmed()) << "armed once the window is configured";

    editor.chrome().setFocusMode (true);
    // Calls what the floating button calls when pressed, which has to end focus mode.
    editor.chrome().floatingControls()->onLeave();
    EXPECT_FALSE (editor.chrome().focusMode());
}

TEST_F (PluginEditorTest, WithoutACompositingManagerTheStandaloneOverlayLivesInTheWindow)
{
    // Its see-through pixels would show black over the canvas for as long as a toast shows.
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    ScopedSeeThroughDesktop seeThrough (ChromeController::seeThroughDesktop, false);
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    // There is no window around the editor in this test, so it becomes a desktop window itself and
    // its children can really show.
    editor.addToDesktop (0);
    editor.setVisible (true);

    EXPECT_FALSE (editor.overlay().isOnDesktop());
    EXPECT_EQ (editor.overlay().getParentComponent(), &editor);
    ASSERT_NE (editor.chrome().floatingControls(), nullptr) << "the floating button is opaque and stays a desktop window";
    editor.chrome().floatingControls()->setVisible (true);
    EXPECT_TRUE (editor.chrome().floatingControls()->isOnDesktop());
    editor.chrome().floatingControls()->setVisible (false);

    editor.overlay().showToast ("Saved", 3000);
    EXPECT_TRUE (editor.overlay().isVisible());
    EXPECT_TRUE (editor.getLocalBounds().contains (editor.overlay().getBounds()));
    // An empty rectangle inside the window would pass the containment check above, so the size is
    // checked as well.
    EXPECT_FALSE (editor.overlay().getBounds().isEmpty());
    EXPECT_TRUE (editor.overlay().getLocalBounds().contains (editor.overlay().toast.getBounds()));
}

//==============================================================================
// Wiring order.

TEST_F (PluginEditorTest, TheStartUpLoadReportsNoChangeButUsesTheLayoutHooks)
{
    WidgetCanvas::presetsDir().getChildFile ("Practice.xml").replaceWithText ("<TonariumLayout/>");
    // The active layout's name is kept on disk, so it has to be written before the editor is
    // built.
    WidgetCanvas::setActivePreset ("Practice");
    // Holds more than widgets on purpose: an Audio element and root attributes for the window,
    // which must survive a load followed by a save.
    writeLayout (R"(<Audio><ExternalInstrument name="x"/></Audio><Widget type="chordName" gx="0" gy="0" gw="4" gh="2"/>)",
                 R"(width="900" height="600" themeOverride="1")");
    // Kept as text, so that even a rewrite with the same meaning but other formatting would be
    // noticed.
    const auto before = layoutFile().loadFileAsString();

    AudioPluginAudioProcessor processor;
    // A load that reported a key change would overwrite this 5, which is checked again after
    // construction.
    UiSettings::of (processor.prefs().edit()).chords.globalKeyIndex = 5;
    AudioPluginAudioProcessorEditor editor (processor, processor);

    EXPECT_EQ (editor.layouts().activeName(), "Practice");
    EXPECT_FALSE (editor.layouts().isDirty());
    EXPECT_FALSE (WidgetCanvas::activePresetDirtyFile().existsAsFile());
    EXPECT_EQ (layoutFile().loadFileAsString(), before) << "loading writes nothing";
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).chords.globalKeyIndex, 5);
    EXPECT_EQ (editor.chrome().window().layoutContentSize(), juce::Point<int> (900, 600)) << "the size hook ran during the load";

    // Every callback installed after the load is in place.
    ASSERT_TRUE (editor.widgetCanvas().onLayoutChanged);
    ASSERT_TRUE (editor.widgetCanvas().onGlobalKeyChanged);
    // A widget is really moved before the change is reported, so the layout does differ from the
    // one that was loaded.
    editor.widgetCanvas().frames[0]->gx += 1.0f;
    editor.widgetCanvas().onLayoutChanged();
    EXPECT_TRUE (editor.layouts().isDirty());
    // The changed state is kept twice, in memory and as a marker file. The next start reads the
    // marker.
    EXPECT_TRUE (WidgetCanvas::activePresetDirtyFile().existsAsFile());

    editor.widgetCanvas().onGlobalKeyChanged (9);
    // A key change coming from the canvas goes both to the settings and to the status bar.
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).chords.globalKeyIndex, 9);
    EXPECT_EQ (editor.chrome().statusBar().keyIndex, 9);

    // The window-level parts of the layout that the reader kept go back out with the next write.
    editor.widgetCanvas().saveToFile();
    const auto written = juce::parseXML (layoutFile());
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("themeOverride"), "1");
    ASSERT_NE (written->getChildByName ("Audio"), nullptr);
    EXPECT_NE (written->getChildByName ("Audio")->getChildByName ("ExternalInstrument"), nullptr);
}

TEST_F (PluginEditorTest, AChangedMarkerOnDiskIsShownAtStartUp)
{
    WidgetCanvas::presetsDir().getChildFile ("Practice.xml").replaceWithText ("<TonariumLayout/>");
    WidgetCanvas::setActivePreset ("Practice");
    // Leaves the marker as an earlier session with unsaved changes would have left it.
    WidgetCanvas::setActivePresetDirty (true);

    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);

    EXPECT_TRUE (editor.layouts().isDirty());
}

TEST_F (PluginEditorTest, EditBarChangesAreStoredAndReachTheCanvas)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);

    editor.editing().editBar().onGridChanged (64);
    // The same split as at construction: 64 is stored as entered while the canvas draws 48. The 12
    // that follows is within the limits and reaches the canvas unchanged.
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).canvas.editGridPx, 64);
    EXPECT_EQ (editor.widgetCanvas().gridPx, 48);
    editor.editing().editBar().onGridChanged (12);
    EXPECT_EQ (editor.widgetCanvas().gridPx, 12);

    editor.editing().editBar().onSnapChanged (false);
    EXPECT_FALSE (UiSettings::of (processor.prefs().values()).canvas.editSnap);
    EXPECT_FALSE (editor.widgetCanvas().snapEnabled);
}

TEST_F (PluginEditorTest, InstrumentAndPluginCallbacksAreInstalledAndReleasedWithTheWindow)
{
    AudioPluginAudioProcessor processor;

    // isSet looks at the processor each time it is called, so one table serves both for the check
    // while the window is open and for the one after it has gone.
    struct Slot
    {
        const char* name;
        std::function<bool()> isSet;
    };
    const Slot slots[] {
        { "update found", [&]
          { return (bool) processor.prefs().autoUpdater().onUpdateFound; } },
        { "no update", [&]
          { return (bool) processor.prefs().autoUpdater().onNoUpdateFound; } },
        { "update cycle", [&]
          { return (bool) processor.prefs().autoUpdater().onCycleFinished; } },
        { "instrument loaded", [&]
          { return (bool) ProcessorProbe::sampledInstrument (processor).onLoaded; } },
        { "scan progress", [&]
          { return (bool) ProcessorProbe::pluginCatalogue (processor).onScanProgress; } },
        { "scan finished", [&]
          { return (bool) ProcessorProbe::pluginCatalogue (processor).onScanFinished; } },
        { "plug-in loaded", [&]
          { return (bool) ProcessorProbe::externalInstrument (processor).onPluginLoaded; } },
        { "plug-in error", [&]
          { return (bool) ProcessorProbe::externalInstrument (processor).onPluginError; } },
        { "before unload", [&]
          { return (bool) ProcessorProbe::externalInstrument (processor).onBeforePluginUnload; } },
    };

    {
        // The block ends the editor and leaves the processor alive, which is the situation the
        // second loop needs.
        AudioPluginAudioProcessorEditor editor (processor, processor);
        for (const auto& slot : slots)
            EXPECT_TRUE (slot.isSet()) << slot.name;

        // Called as the scanner would call it, with 3 of 10 files done. The button turns into a
        // progress display and cannot be pressed meanwhile.
        ProcessorProbe::pluginCatalogue (processor).onScanProgress (3, 10, "a.vst3");
        EXPECT_EQ (editor.chrome().topBar().scanButton().getButtonText(), "3/10");
        EXPECT_FALSE (editor.chrome().topBar().scanButton().isEnabled());
        EXPECT_EQ (editor.chrome().topBar().scanButton().getTooltip(), "Scanning: a.vst3");
    }

    // The callbacks belong to the processor and would still point at the window after it is
    // deleted, so the destructor has to empty each of these slots.
    for (const auto& slot : slots)
        EXPECT_FALSE (slot.isSet()) << slot.name << " still reaches a deleted window";
}

//==============================================================================
// Widget factory.

TEST_F (PluginEditorTest, ACapturedChordReachesTheWindowsOptionsPanelOrItsLabelDialog)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    auto& feed = editor.playController().feed();

    // Starting a capture also drops the notes of the one before, which is why the panel is empty
    // again after the second start below.
    editor.options().startChordCapture();
    // The target decides who gets the notes: the options panel here, the label dialog in the
    // second half. The other one must stay untouched.
    feed.onChordCaptured ({ 60, 64, 67 }, MusicFeed::CaptureTarget::panel);
    EXPECT_EQ (editor.options().capturedNotes(), (std::vector<int> { 60, 64, 67 }));
    EXPECT_FALSE (editor.chords().dialog().isVisible());

    editor.options().startChordCapture();
    feed.onChordCaptured ({ 62, 65, 69 }, MusicFeed::CaptureTarget::dialog);
    EXPECT_TRUE (editor.options().capturedNotes().empty());
    EXPECT_TRUE (editor.chords().dialog().isVisible());
    EXPECT_EQ (editor.chords().dialog().editor.notes, (std::vector<int> { 62, 65, 69 }));
    // The dialog covers the whole window.
    EXPECT_EQ (editor.chords().dialog().getBounds(), editor.getLocalBounds());
}

TEST_F (PluginEditorTest, AnOpenDefinitionEditorSpellsInAKeyPickedInTheStatusBar)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    auto& bar = editor.chrome().statusBar();
    ASSERT_TRUE (bar.onKeyChosen);
    constexpr int eFlatMajor = 3, eMajor = 4;
    // Chosen before the definition editor is opened, so the first reading shows that it starts in
    // the current key.
    bar.onKeyChosen (eFlatMajor);

    // Settings, Chord definitions, Add definition; B flat, D, F, A flat played; Add label.
    editor.optionsWindow().openOptions (ChordDisplayController::kChordDefinitionsPage);
    auto& pages = editor.options().chordPages();
    editor.options().startChordCapture();
    const std::vector<int> played { 58, 62, 65, 68 };
    editor.playController().feed().onChordCaptured (played, MusicFeed::CaptureTarget::panel);
    // triggerClick() only posts a message, so the click takes effect when the posted messages are
    // run on the next line.
    pages.addLabelButton.triggerClick();
    runPostedMessages();
    ASSERT_TRUE (pages.definitionEditor.isShowing());

    // What the main window calls these notes in each key.
    const auto reading = ChordDetector::detect (played);
    // The expected symbols come from the same detector and naming code as the main window's, so
    // the test compares the two places and contains no fixed spelling.
    const auto inEFlat = ChordNaming::symbolFor (reading, 0, eFlatMajor), inE = ChordNaming::symbolFor (reading, 0, eMajor);
    ASSERT_NE (inEFlat, inE) << "the two keys must spell the root apart for this test to mean anything";
    EXPECT_EQ (pages.definitionEditor.readingText(), inEFlat);

    bar.onKeyChosen (eMajor); // picked in the status bar while the editor is open
    EXPECT_EQ (editor.widgetCanvas().globalKeyIndex, eMajor);
    EXPECT_EQ (pages.definitionEditor.keyIndex, eMajor);
    // The same notes are spelled anew while the editor stays open, with no second capture.
    EXPECT_EQ (pages.definitionEditor.readingText(), inE);

    // A new note-name style reaches it too.
    editor.options().onNoteNames (1);
    // Compared with the style in force in the window and not with the number passed in, so the two
    // places cannot drift apart.
    EXPECT_EQ (pages.definitionEditor.nameStyle, LookContext::of (editor.widgetCanvas()).chordDisplay().noteNameStyle);
    EXPECT_EQ (pages.definitionEditor.readingText(), ChordNaming::symbolFor (reading, pages.definitionEditor.nameStyle, eMajor));
    EXPECT_NE (pages.definitionEditor.readingText(), inE);
}

TEST_F (PluginEditorTest, TheParticleControlsOfTheOptionsReachTheCanvassParticleLayer)
{
    AudioPluginAudioProcessor processor;
    UiSettings::of (processor.prefs().edit()).look.particleStyle = ParticleStyle::beam; // style 7
    AudioPluginAudioProcessorEditor editor (processor, processor);
    editor.optionsWindow().openOptions (6); // Appearance
    auto& c = editor.options().controls();
    EXPECT_TRUE (c.particles.on);
    // Two rows show one choice, and -1 means that a row has none of it. The second row starts at
    // style 5, so style 7 is its index 7 - 5 = 2.
    EXPECT_EQ (c.particleStyleRow1.selectedIndex, -1);
    EXPECT_EQ (c.particleStyleRow2.selectedIndex, 2) << "a stored style 7 is the third of the second row";

    auto& layer = editor.widgetCanvas().particles;
    // The particle layer picks its style up when a frame runs, so each check on it follows a
    // runFrame().
    editor.runFrame();
    EXPECT_EQ (layer.getParticleStyle(), 7);

    c.particleStyleRow1.onChange (3); // "Fireworks", as a click reports it
    editor.runFrame();
    EXPECT_EQ (layer.getParticleStyle(), 3);
    EXPECT_EQ ((int) UiSettings::of (processor.prefs().values()).look.particleStyle, 3);
    // Choosing in the first row must clear the second, or two styles would appear chosen.
    EXPECT_EQ (c.particleStyleRow2.selectedIndex, -1);

    // Switched off: stored, in the canvas's look, and the flying particles go with the next frame.
    layer.addStressBurst ({ 0, 0, 400, 300 });
    // If there were no particles to begin with, the count of 0 at the end would prove nothing.
    ASSERT_GT (layer.particleCount(), 0);
    c.particles.onChange (false);
    EXPECT_FALSE (UiSettings::of (processor.prefs().values()).look.particles);
    EXPECT_FALSE (LookContext::of (editor.widgetCanvas()).values().particles);
    editor.runFrame();
    EXPECT_EQ (layer.particleCount(), 0);
}

TEST_F (PluginEditorTest, TheStatusBarsSustainLatchStoresTheSwitchAndRepaintsTheWholeCanvas)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);

    // The canvas takes ownership of the recorder, so it is made with new and never deleted here.
    // The pointer can be used until the image is replaced.
    auto* recorder = new RepaintRecorder();
    editor.widgetCanvas().setCachedComponentImage (recorder);

    // Goes on, off and on again, so that both directions are covered, including a return to an
    // earlier state.
    for (bool on : { true, false, true })
    {
        recorder->clear();
        editor.chrome().statusBar().onSustainLatch (on);
        EXPECT_EQ (processor.play().sustain(), on);
        // A full repaint may arrive as one call for everything or as areas that together cover the
        // canvas, and either will do.
        EXPECT_TRUE (recorder->everything || recorder->areas.containsRectangle (editor.widgetCanvas().getLocalBounds()));
    }
    // Deletes the recorder, so it must not be touched after this line.
    editor.widgetCanvas().setCachedComponentImage (nullptr);
}

TEST_F (PluginEditorTest, OneKeyboardsSustainPillFlipsTheSwitchOnceForEveryKeyboard)
{
    // Both keyboards show the pill, but the test clicks only the first.
    writeLayout (R"(<Widget type="keyboard" gx="0" gy="0" gw="12" gh="3" kbShowSustain="1"/>)"
                 R"(<Widget type="keyboard" gx="0" gy="4" gw="12" gh="3" kbShowSustain="1"/>)");
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    ASSERT_EQ (editor.widgetCanvas().frames.size(), 2);
    // The cast gives null for any other kind of widget, which the checks below turn into a clear
    // failure.
    auto* first = dynamic_cast<KeyboardWidget*> (editor.widgetCanvas().frames[0]->widget.get());
    auto* second = dynamic_cast<KeyboardWidget*> (editor.widgetCanvas().frames[1]->widget.get());
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first, second);

    editor.createComponentSnapshot (editor.getLocalBounds()); // the pill's place is known once painted
    ASSERT_FALSE (first->sustainHitArea.isEmpty());

    auto* recorder = new RepaintRecorder();
    editor.widgetCanvas().setCachedComponentImage (recorder);

    // The switch starts off, so the first click must turn it on and the second off. If both
    // keyboards toggled it for one click, it would end where it began.
    for (const bool expected : { true, false })
    {
        recorder->clear();
        // Read again in each round, so the click uses the pill's current place.
        const auto centre = first->sustainHitArea.getCentre().toFloat();
        first->mouseDown (mouseEventOn (*first, centre, {}, centre));
        EXPECT_EQ (processor.play().sustain(), expected);
        // Both keyboards must report the processor's state, although the mouse event went to the
        // first alone.
        EXPECT_EQ (first->getSustain(), expected);
        EXPECT_EQ (second->getSustain(), expected);
        EXPECT_TRUE (recorder->everything || recorder->areas.containsRectangle (editor.widgetCanvas().getLocalBounds()));
    }
    editor.widgetCanvas().setCachedComponentImage (nullptr);
}

TEST_F (PluginEditorTest, ALayoutNamingUnknownTypesLoadsTheRestAndKeepsPendingWidgetsWhole)
{
    // Four entries: one with an unknown type, a plain chordName, a Keyboard whose capital K
    // matches no type, and a pianoRoll with extra attributes and children that must come through a
    // save unharmed.
    writeLayout (R"(<Widget type="nonsense" gx="0" gy="0" gw="2" gh="1"/>)"
                 R"(<Widget type="chordName" gx="2" gy="0" gw="4" gh="2"/>)"
                 R"(<Widget type="Keyboard" gx="0" gy="4" gw="12" gh="2"/>)"
                 R"(<Widget type="pianoRoll" gx="0" gy="2" gw="12" gh="2" zoom="3.5" trackColours="1"><Lane id="a"/><Lane id="b"/></Widget>)");

    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);

    // The two unknown entries are left out without stopping the load, and the others keep the
    // order of the file. The capital K shows that type names are compared by case.
    EXPECT_EQ (typesOnCanvas (editor.widgetCanvas()), (std::vector<juce::String> { "chordName", "pianoRoll" }));

    editor.widgetCanvas().saveToFile();
    const auto written = juce::parseXML (layoutFile());
    ASSERT_NE (written, nullptr);
    const auto* roll = written->getChildByAttribute ("type", "pianoRoll");
    ASSERT_NE (roll, nullptr);
    // Saving must write back the attributes and the Lane children as they were read, with the
    // children in the same order, or loading and saving a layout would lose part of it.
    EXPECT_EQ (roll->getStringAttribute ("zoom"), "3.5");
    EXPECT_EQ (roll->getStringAttribute ("trackColours"), "1");
    EXPECT_EQ (roll->getIntAttribute ("gw"), 12);
    ASSERT_EQ (roll->getNumChildElements(), 2);
    EXPECT_EQ (roll->getChildElement (0)->getStringAttribute ("id"), "a");
    EXPECT_EQ (roll->getChildElement (1)->getStringAttribute ("id"), "b");
}

//==============================================================================
// Teardown.

TEST_F (PluginEditorTest, TeardownSavesOnlyAPendingLayoutBetweenOneBeginAndOneDone)
{
    // Both rounds matter: an unconditional save would pass the second, and a missing save would
    // pass the first.
    for (const bool pending : { false, true })
    {
        SCOPED_TRACE (pending ? "autosave pending" : "nothing changed");
        // With the file gone, its existence afterwards shows that the teardown wrote it.
        layoutFile().deleteFile();
        AudioPluginAudioProcessor processor; // opens the application log first
        CapturedLog log;
        {
            AudioPluginAudioProcessorEditor editor (processor, processor);
            if (pending)
                editor.frame().scheduleLayoutSave();
        }

        EXPECT_EQ (layoutFile().existsAsFile(), pending);

        const auto lines = log.lines();
        const int begin = lines.indexOf ("shutdown: editor teardown begin");
        const int done = lines.indexOf ("shutdown: editor teardown done");
        // The index is -1 when the line is missing. The test stops there, since the order of the
        // two lines would then mean nothing.
        ASSERT_GE (begin, 0);
        EXPECT_GT (done, begin);
        // indexOf() finds only the first match, so repeated lines have to be counted separately.
        int begins = 0, dones = 0;
        for (const auto& line : lines)
        {
            begins += line == "shutdown: editor teardown begin" ? 1 : 0;
            dones += line == "shutdown: editor teardown done" ? 1 : 0;
        }
        EXPECT_EQ (begins, 1);
        EXPECT_EQ (dones, 1);
    }
}

TEST_F (PluginEditorTest, NoFrameRunsOnceTeardownHasBegun)
{
    AudioPluginAudioProcessor processor;
    auto editor = std::make_unique<AudioPluginAudioProcessorEditor> (processor, processor);
    EXPECT_TRUE (editor->isTimerRunning());
    // Frames have two drivers, the timer and the display. Both must be active now for the teardown
    // to have something to release.
    EXPECT_TRUE (editor->followsDisplay());

    // The destructor releases both drivers before it saves or unhooks anything: a frame timer
    // still running would fire into the half-destroyed window during the dispatch below.
    juce::Component::SafePointer<juce::Component> canvas (&editor->widgetCanvas());
    editor.reset();
    // Runs the message loop after the destructor, so that a callback still queued or a timer left
    // running would get its chance to fire.
    pump (50);
    // A SafePointer turns null when its component is deleted, so this shows that the canvas really
    // went with the editor.
    EXPECT_EQ (canvas, nullptr);
}

TEST_F (PluginEditorTest, ThePluginBuildShowsNoShutdownPanel)
{
    AudioPluginAudioProcessor processor;
    juce::DocumentWindow window ("Tonarium", juce::Colours::black, 0);
    // The window owns the editor from here on, and clearContentComponent() deletes it, as a host
    // closing the window would.
    window.setContentOwned (new AudioPluginAudioProcessorEditor (processor, processor), true);
    window.setVisible (true);
    window.clearContentComponent();

    EXPECT_FALSE (ShutdownScreen::exists());
}

TEST_F (PluginEditorTest, QuittingTheStandaloneWindowLeavesOnePanelOverIt)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    AudioPluginAudioProcessor processor;
    juce::DocumentWindow window ("Tonarium", juce::Colours::black, 0);
    // With the title bar drawn by JUCE, the window's screen bounds include it, so the panel can be
    // compared with the whole window.
    window.setUsingNativeTitleBar (false);
    window.setContentOwned (new AudioPluginAudioProcessorEditor (processor, processor), true);
    // Away from the corner of the screen, so a panel placed at the origin by mistake would not
    // match.
    window.setTopLeftPosition (40, 30);
    window.setVisible (true);
    pump (30);
    // Noted before the editor is deleted, because the panel has to cover the place the window had.
    const auto bounds = window.getScreenBounds();

    window.clearContentComponent();

    // Without the foreground a panel cannot be counted on, so the remaining checks are skipped
    // instead of failing.
    if (! juce::Process::isForegroundProcess())
        GTEST_SKIP() << "the test process is not in the foreground";

    ASSERT_TRUE (ShutdownScreen::exists());
    auto* panel = ShutdownScreen::panel();
    EXPECT_EQ (panel->getScreenBounds(), bounds);
    EXPECT_TRUE (panel->isOnDesktop());
    EXPECT_TRUE (panel->isAlwaysOnTop());
    EXPECT_TRUE (panel->isOpaque());

    // A second quit does not make another.
    ShutdownScreen::show ({ 0, 0, 10, 10 });
    // The second call asks for a small rectangle at the origin. The same pointer and unchanged
    // bounds show that it had no effect on the panel already there.
    EXPECT_EQ (ShutdownScreen::panel(), panel);
    EXPECT_EQ (panel->getScreenBounds(), bounds);

    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    auto out = TestPaths::buildFolder().getChildFile ("test-output/window/shutdown-screen.png");
    out.getParentDirectory().createDirectory();
    // Removed first because the stream would otherwise append to the old picture.
    out.deleteFile();
    if (juce::FileOutputStream stream (out); stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);

    // A pixel close to the corner, away from the text, shows the plain background.
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xFF1A1A1E));
    // The background's brightest channel is 0x1E, 30 of 255 or about 0.12, so it falls below the
    // 0.3 limit and only lighter drawing is counted.
    int textPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            textPixels += image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;
    EXPECT_GT (textPixels, 40) << "the text is drawn";
}

TEST_F (PluginEditorTest, TheCanvasColourLiesOverTheWindowsColourOnlyWhereItIsSeeThrough)
{
    // The window's colour is not laid under an opaque canvas (most repainted pixels would be
    // filled twice); a see-through canvas colour still shows it beneath.
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    const auto windowColour = juce::Colour (LookContext::of (editor).theme().appWindow);
    // The middle of the canvas in the editor's own coordinates, which are also those of the image
    // painted below.
    const auto inCanvas = editor.widgetCanvas().getBounds().getCentre();
    ASSERT_TRUE (editor.widgetCanvas().getBounds().contains (inCanvas));

    // The first colour is opaque, with alpha 0xFF, and the second has alpha 0x80, about half. They
    // take the two different paths through the painting.
    for (const juce::uint32 canvasColour : { 0xFF306090u, 0x80C02010u })
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) canvasColour));
        UiSettings::of (processor.prefs().edit()).canvas.canvasBgColour = canvasColour;
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xFF00FF00)); // what lay there before: never seen through
            // Calling paint() directly draws the editor's own background without its children, so
            // no widget can cover the pixel that is read.
            editor.paint (g);
        }
        // For the opaque colour this gives the canvas colour itself. For the half-transparent one
        // it gives a mix of roughly half window colour and half canvas colour.
        const auto expected = windowColour.overlaidWith (juce::Colour (canvasColour));
        const auto shown = image.getPixelAt (inCanvas.x, inCanvas.y);
        // Blending rounds to whole channel values, so a difference of one step is accepted.
        EXPECT_NEAR (shown.getRed(), expected.getRed(), 1);
        EXPECT_NEAR (shown.getGreen(), expected.getGreen(), 1);
        EXPECT_NEAR (shown.getBlue(), expected.getBlue(), 1);
    }
}
