#include "WindowTestSupport.h"
#include "base/AppPaths.h"
#include "base/SafeXml.h"
#include "base/TonariumLog.h"
#include "canvas/WidgetFrame.h"
#include "engine/PluginProcessor.h"
#include "look/HarmoTheme.h"
#include "music/ChordDictionary.h"
#include "support/CapturedLog.h"
#include "support/Mutator.h"
#include "support/ProcessorProbe.h"
#include "support/ScopedWrapperType.h"
#include "support/TinyPack.h"
#include "uisettings/UiSettings.h"
#include "widgets/BuiltInWidgetTypes.h"
#include "widgets/keyboard/KeyboardWidget.h"
#include "window/PluginEditor.h"
#include "window/layout/BuiltInLayouts.h"

#include <functional>
#include <random>

namespace
{
juce::File layoutPresetFile (const juce::String& name)
{
    return WidgetCanvas::presetsDir().getChildFile (name + ".xml");
}

void writePreset (const juce::String& name, const juce::String& rootAttributes, const juce::String& children = R"(<Widget type="notePills" gx="1" gy="1" gw="4" gh="1"/>)")
{
    layoutPresetFile (name).replaceWithText (R"(<?xml version="1.0"?><TonariumLayout cols="12" rows="8" )" + rootAttributes + ">" + children + "</TonariumLayout>");
}

class PluginEditorLayoutsTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        TonariumLog::initialise();
        AppPaths::appDataFolder().deleteRecursively();
        AppPaths::appDataFolder().createDirectory();
    }

    void TearDown() override
    {
        HarmoTheme::applyTheme (HarmoTheme::Mode::dark, AccentPaint { AccentPaint::kDefaultColour, {} });
        AppPaths::appDataFolder().deleteRecursively();
    }
};

std::vector<juce::String> types (const WidgetCanvas& canvas)
{
    std::vector<juce::String> result;
    for (const auto* frame : canvas.frames)
        result.push_back (frame->type);
    return result;
}

ChordDefinition cMajorLabel (const juce::String& name, bool on = true)
{
    ChordDefinition d;
    d.mask = ChordDictionary::maskFor (std::vector<int> { 60, 64, 67 });
    d.id = name;
    d.on = on;
    return d;
}
} // namespace

//==============================================================================
// Start-up and named layouts

TEST_F (PluginEditorLayoutsTest, AFirstStartShowsTheWideLayoutWithNothingActive)
{
    AudioPluginAudioProcessor processor;
    processor.prefs().edit().play.soundSource = SoundSource::plugin;
    AudioPluginAudioProcessorEditor editor (processor);

    EXPECT_EQ (types (*editor.canvas), (std::vector<juce::String> { "chordName", "circleOfFifths", "keyboard", "musicStaff" }));
    EXPECT_TRUE (editor.layouts().activeName().isEmpty());
    EXPECT_FALSE (editor.layouts().isDirty());
    EXPECT_EQ (processor.prefs().values().play.internalInstrument, "cp80");
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.vizColorMap, 1);
    EXPECT_EQ (editor.playController().pluginMode(), PlayController::PluginMode::hosted) << "the copied layout carries no instrument choice";
    EXPECT_EQ (editor.playController().sourceMode(), PlayController::SourceMode::instrument);
    EXPECT_EQ (editor.getWidth(), 1265);
    EXPECT_EQ (editor.getHeight(), 821);
}

TEST_F (PluginEditorLayoutsTest, ChoosingRenamingDuplicatingAndDeletingNamedLayouts)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    writePreset ("Alpha", R"(themeMode="0" width="900" height="600")");
    WidgetCanvas::setDefaultPreset ("Alpha");

    auto names = LayoutMenu::namesIn (WidgetCanvas::presetsDir());
    ASSERT_EQ (names[0], "Alpha");

    // Choosing it loads it, clears a changed mark and makes it active.
    editor.layouts().setDirty (true);
    editor.layouts().menuChosen (LayoutMenu::firstLayout + 0, names);
    EXPECT_EQ (types (*editor.canvas), std::vector<juce::String> { "notePills" });
    EXPECT_EQ (editor.layouts().activeName(), "Alpha");
    EXPECT_EQ (WidgetCanvas::getActivePreset(), "Alpha");
    EXPECT_FALSE (editor.layouts().isDirty());
    EXPECT_FALSE (WidgetCanvas::activePresetDirtyFile().exists());
    EXPECT_EQ (editor.chrome().topBar().layoutButton().getButtonText(), "ALPHA");
    EXPECT_EQ (editor.getWidth(), 900);
    EXPECT_TRUE (LayoutMenu::build (editor.layouts().menuState())[1].ticked);

    // A change shows the Save button; saving hides it.
    editor.canvas->onLayoutChanged();
    EXPECT_TRUE (editor.layouts().isDirty());
    EXPECT_TRUE (editor.chrome().topBar().saveButton().isVisible());
    editor.layouts().saveActive();
    EXPECT_FALSE (editor.layouts().isDirty());
    EXPECT_FALSE (editor.chrome().topBar().saveButton().isVisible());

    // Rename keeps the old file, and the default keeps naming it.
    editor.layouts().menuChosen (LayoutMenu::rename, names);
    ASSERT_TRUE (editor.prompts().promptCard().isVisible());
    editor.prompts().promptCard().onConfirm ("  Beta  ");
    EXPECT_TRUE (layoutPresetFile ("Alpha").existsAsFile());
    EXPECT_TRUE (layoutPresetFile ("Beta").existsAsFile());
    EXPECT_EQ (editor.layouts().activeName(), "Beta");
    EXPECT_EQ (WidgetCanvas::getDefaultPreset(), "Alpha");

    // Duplicate proposes the name with " copy".
    editor.layouts().menuChosen (LayoutMenu::duplicate, names);
    editor.prompts().promptCard().onConfirm ("Beta copy");
    EXPECT_EQ (editor.layouts().activeName(), "Beta copy");
    EXPECT_TRUE (layoutPresetFile ("Beta copy").existsAsFile());

    // An empty or blank name does nothing.
    editor.layouts().menuChosen (LayoutMenu::saveAsNew, names);
    editor.prompts().promptCard().onConfirm ("   ");
    EXPECT_EQ (editor.layouts().activeName(), "Beta copy");

    // Set, then unset, as default.
    editor.layouts().menuChosen (LayoutMenu::toggleDefault, names);
    EXPECT_EQ (WidgetCanvas::getDefaultPreset(), "Beta copy");
    const auto menu = LayoutMenu::build (editor.layouts().menuState());
    const auto toggle = std::find_if (menu.begin(), menu.end(), [] (const auto& item)
                                      { return item.id == LayoutMenu::toggleDefault; });
    ASSERT_NE (toggle, menu.end());
    EXPECT_EQ (toggle->text, "Unset as default");
    editor.layouts().menuChosen (LayoutMenu::toggleDefault, names);
    EXPECT_TRUE (WidgetCanvas::getDefaultPreset().isEmpty());

    // Deleting the active default layout leaves nothing active and the built-in arrangement.
    editor.layouts().menuChosen (LayoutMenu::toggleDefault, names);
    editor.layouts().menuChosen (LayoutMenu::deleteLayout, names);
    EXPECT_FALSE (layoutPresetFile ("Beta copy").exists());
    EXPECT_TRUE (WidgetCanvas::getDefaultPreset().isEmpty());
    EXPECT_TRUE (editor.layouts().activeName().isEmpty());
    EXPECT_EQ (editor.chrome().topBar().layoutButton().getButtonText(), "LAYOUT");
    EXPECT_EQ (editor.canvas->frames.size(), 6);

    // Ids beyond the list and a dismissed menu do nothing.
    editor.layouts().menuChosen (LayoutMenu::firstLayout + 99, names);
    editor.layouts().menuChosen (0, names);
    EXPECT_TRUE (editor.layouts().activeName().isEmpty());
}

TEST_F (PluginEditorLayoutsTest, ALayoutWhoseFileWentSinceTheMenuWasBuiltChangesNothing)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    writePreset ("Alpha", "");
    editor.layouts().setActive ("Teaching Layout");
    editor.layouts().setDirty (true);
    const auto names = LayoutMenu::namesIn (WidgetCanvas::presetsDir());
    const auto before = types (*editor.canvas);

    layoutPresetFile ("Alpha").deleteFile();
    editor.layouts().menuChosen (LayoutMenu::firstLayout + names.indexOf ("Alpha"), names);

    EXPECT_EQ (editor.layouts().activeName(), "Teaching Layout");
    EXPECT_TRUE (editor.layouts().isDirty());
    EXPECT_EQ (types (*editor.canvas), before);
}

TEST_F (PluginEditorLayoutsTest, ANewLayoutTakesOnlyTheDefaultsLook)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    writePreset ("Styled", R"(themeMode="1" accentColour="4284189951" canvasGutter="8" uiSize="2" noteFont="IBM Plex Mono" sourceMode="0" pluginMode="0" internalInstrument="wurlitzer" aspectRatio="2.0")", R"(<Widget type="keyboard"/><Audio appGain="0.1"/>)");
    WidgetCanvas::setDefaultPreset ("Styled");
    editor.layouts().setActive ("Styled");
    ProcessorProbe::mixer (processor).controls (0).gain = 0.9f;
    const auto instrument = processor.prefs().values().play.internalInstrument;
    const auto source = editor.playController().sourceMode();

    editor.layouts().menuChosen (LayoutMenu::newLayout, {});

    EXPECT_TRUE (editor.canvas->frames.isEmpty());
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.themeMode, ThemeMode::light);
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.accentColour, 0xFF5B8CFFu);
    EXPECT_EQ (editor.canvas->gutter, 8);
    EXPECT_EQ (editor.uiSize, 2);
    EXPECT_EQ (editor.noteFont, "IBM Plex Mono");
    EXPECT_EQ (juce::Colour (HarmoTheme::appWindow), juce::Colour (HarmoTheme::appWindow)); // applied without a crash
    EXPECT_EQ (processor.prefs().values().play.internalInstrument, instrument);
    EXPECT_EQ (editor.playController().sourceMode(), source);
    EXPECT_EQ (editor.chrome().window().aspectRatio(), 0.0);
    EXPECT_FLOAT_EQ (ProcessorProbe::mixer (processor).controls (0).gain.load(), 0.9f);
    EXPECT_TRUE (editor.layouts().activeName().isEmpty());
    EXPECT_FALSE (editor.layouts().isDirty());

    const auto saved = juce::parseXML (WidgetCanvas::layoutFile());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getChildByName ("Widget"), nullptr) << "the working layout is empty now";
}

TEST_F (PluginEditorLayoutsTest, UndoAndRedoReapplyTheStateButNeverResizeOrReloadThePack)
{
    ASSERT_TRUE (installTinyPack (AppPaths::appDataFolder().getChildFile ("Instruments"), "E-Pianos/CP80/CP80.sfz"));
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    for (int i = 0; i < 200 && ! ProcessorProbe::sampledInstrument (processor).loaded.load(); ++i)
        pump (10);
    ASSERT_TRUE (ProcessorProbe::sampledInstrument (processor).loaded.load()) << "the start-up layout's pack";
    writePreset ("Small", R"(width="700" height="500" internalInstrument="cp80")");
    editor.layouts().menuChosen (LayoutMenu::firstLayout + LayoutMenu::namesIn (WidgetCanvas::presetsDir()).indexOf ("Small"), LayoutMenu::namesIn (WidgetCanvas::presetsDir()));
    ASSERT_EQ (editor.getWidth(), 700);

    const int packLoads = ProcessorProbe::sampledInstrument (processor).generation.load();
    editor.setSize (800, 560);
    editor.canvas->pushUndo();
    editor.canvas->frames.clear();
    editor.canvas->undo();
    editor.canvas->redo();
    editor.canvas->undo();

    EXPECT_EQ (editor.getWidth(), 800);
    EXPECT_EQ (editor.getHeight(), 560);
    EXPECT_EQ (types (*editor.canvas), std::vector<juce::String> { "notePills" });
    EXPECT_EQ (ProcessorProbe::sampledInstrument (processor).generation.load(), packLoads) << "the loaded pack stays";

    // Switching to another layout with the same pack loads nothing either.
    editor.layouts().menuChosen (LayoutMenu::firstLayout + LayoutMenu::namesIn (WidgetCanvas::presetsDir()).indexOf ("Wide Layout"), LayoutMenu::namesIn (WidgetCanvas::presetsDir()));
    editor.layouts().menuChosen (LayoutMenu::firstLayout + LayoutMenu::namesIn (WidgetCanvas::presetsDir()).indexOf ("Teaching Layout"), LayoutMenu::namesIn (WidgetCanvas::presetsDir()));
    EXPECT_EQ (ProcessorProbe::sampledInstrument (processor).generation.load(), packLoads);
}

TEST_F (PluginEditorLayoutsTest, AStoredSizeOnTheFloorOpensAtTheDefaultAndIsSavedSoon)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    editor.layoutDisplays = []
    { return std::vector<WindowGeometry::Display> { { { 0, 0, 1280, 800 }, { 0, 0, 1280, 780 }, true } }; };
    editor.frame().pump().millisecondCounter = []
    { return (juce::uint32) 10000; };
    writePreset ("Clamped", R"(width="460" height="300")");

    CapturedLog log;
    editor.layouts().menuChosen (LayoutMenu::firstLayout + LayoutMenu::namesIn (WidgetCanvas::presetsDir()).indexOf ("Clamped"), LayoutMenu::namesIn (WidgetCanvas::presetsDir()));

    EXPECT_EQ (editor.getWidth(), 1100);
    EXPECT_EQ (editor.getHeight(), 740);
    EXPECT_EQ (editor.chrome().window().layoutContentSize(), juce::Point<int> (1100, 740));
    EXPECT_EQ (editor.chrome().window().lastContentSize(), juce::Point<int> (1100, 740));
    EXPECT_EQ (log.countContaining ("Layout resolution 460x300 is on the minimum-size floor"), 1);
    EXPECT_EQ (editor.frame().pump().layoutSaveDeadline, 10500u);
}

TEST_F (PluginEditorLayoutsTest, APluginStateFromALayoutIsKeptUntilThePluginLoads)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    writePreset ("Synth", "", R"(<Widget type="notePills"/><Audio><ExternalInstrument name="Vital" state="QUJD"/></Audio>)");

    editor.layouts().menuChosen (LayoutMenu::firstLayout + LayoutMenu::namesIn (WidgetCanvas::presetsDir()).indexOf ("Synth"), LayoutMenu::namesIn (WidgetCanvas::presetsDir()));

    // Saved before the plug-in could be restored: the state read is written, not an empty one.
    const auto saved = juce::parseXML (WidgetCanvas::layoutFile());
    ASSERT_NE (saved, nullptr);
    const auto* audio = saved->getChildByName ("Audio");
    ASSERT_NE (audio, nullptr);
    ASSERT_EQ (audio->getNumChildElements(), 1);
    EXPECT_EQ (audio->getChildByName ("ExternalInstrument")->getStringAttribute ("state"), "QUJD");

    // Once a plug-in loaded, the live one is what layouts carry.
    ProcessorProbe::externalInstrument (processor).onPluginLoaded();
    EXPECT_EQ (editor.unrestoredPluginState, nullptr);
}

//==============================================================================
// Canvas hosting, inspector and type defaults

TEST_F (PluginEditorLayoutsTest, APaletteWidgetIsCentredAndTakesTheStoredDefaults)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    editor.inspector.setVisible (true);

    juce::XmlElement defaults ("keyboard");
    defaults.setAttribute ("kbLow", 36);
    defaults.setAttribute ("kbHigh", 60);
    defaults.setAttribute ("font", "IBM Plex Mono");
    defaults.setAttribute ("glowMode", 7);
    defaults.setAttribute ("glowAmount", 9.0);
    defaults.setAttribute ("noteNames", 2);
    defaults.setAttribute ("accentPaint", "FF00FF00");
    editor.canvas->onSaveTypeDefaults ("keyboard", defaults);

    const auto* info = builtInWidgetTypes().find ("keyboard");
    ASSERT_NE (info, nullptr);
    const int before = editor.canvas->frames.size();
    editor.addWidgetFromPalette ("keyboard");

    ASSERT_EQ (editor.canvas->frames.size(), before + 1);
    const auto* frame = editor.canvas->frames.getLast();
    EXPECT_FLOAT_EQ (frame->gx, juce::jmax (0.0f, (float) (editor.canvas->cols - info->defaultW) / 2.0f));
    EXPECT_FLOAT_EQ (frame->gy, juce::jmax (0.0f, (float) (editor.canvas->rows - info->defaultH) / 2.0f));
    const auto* widget = frame->widget.get();
    EXPECT_EQ (widget->fontFamily, "IBM Plex Mono");
    EXPECT_EQ (widget->glowMode, 1);
    EXPECT_FLOAT_EQ (widget->glowAmount, 2.0f);
    EXPECT_EQ (widget->noteNames, 2);
    EXPECT_EQ (widget->accentText, "FF00FF00");
    juce::XmlElement settings ("Widget");
    widget->writeSettings (settings);
    EXPECT_EQ (settings.getIntAttribute ("kbLow"), 36);
    EXPECT_EQ (editor.canvas->selection.size(), 1);
    EXPECT_EQ (editor.canvas->selection.getFirst(), frame) << "the new widget is selected";
    EXPECT_EQ (editor.inspector.titleLabel.getText(), builtInWidgetTypes().titleOf ("keyboard")) << "the open inspector follows it";

    // A keyboard from a layout gets none of it.
    editor.canvas->applyLayoutXml (*juce::parseXML (R"(<TonariumLayout cols="12" rows="8"><Widget type="keyboard" gx="0" gy="0" gw="4" gh="2"/></TonariumLayout>)"), false);
    EXPECT_TRUE (editor.canvas->frames[0]->widget->fontFamily.isEmpty());
    EXPECT_EQ (editor.canvas->frames[0]->widget->noteNames, -1);

    // An unknown type adds nothing but still marks the layout changed.
    editor.layouts().setDirty (false);
    editor.addWidgetFromPalette ("noSuchWidget");
    EXPECT_EQ (editor.canvas->frames.size(), 1);
    EXPECT_TRUE (editor.layouts().isDirty());
}

TEST_F (PluginEditorLayoutsTest, DefaultsStoredTwiceKeepTheLaterAsTheLastEntry)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);

    juce::XmlElement first ("x"), other ("x"), second ("x");
    first.setAttribute ("kbLow", 30);
    other.setAttribute ("timeMs", 5);
    second.setAttribute ("kbLow", 40);
    editor.storeTypeDefaults ("KEYBOARD", first);
    editor.storeTypeDefaults ("oscilloscope", other);
    editor.storeTypeDefaults ("keyboard", second);

    const auto prefs = juce::parseXML (AudioPluginAudioProcessor::getAppPrefsFile());
    ASSERT_NE (prefs, nullptr);
    const auto* store = prefs->getChildByName ("WidgetDefaults");
    ASSERT_NE (store, nullptr);
    ASSERT_EQ (store->getNumChildElements(), 2);
    EXPECT_EQ (store->getChildElement (1)->getIntAttribute ("kbLow"), 40);
    EXPECT_TRUE (store->getChildElement (1)->getTagName().equalsIgnoreCase ("keyboard"));
    ASSERT_NE (editor.canvas->typeDefaults ("Keyboard"), nullptr) << "found without regard to case";
    EXPECT_EQ (editor.canvas->typeDefaults ("Keyboard")->getIntAttribute ("kbLow"), 40);
    EXPECT_EQ (editor.canvas->typeDefaults ("spectrum"), nullptr);
    EXPECT_EQ (editor.recordOverlay.toast.message, "Saved as the default " + builtInWidgetTypes().titleOf ("keyboard").toLowerCase());
}

TEST_F (PluginEditorLayoutsTest, OldKeyboardDefaultsAreTakenIntoTheStore)
{
    AudioPluginAudioProcessor processor;
    processor.prefs().apply (*juce::parseXML (R"(<TonariumPrefs><WidgetDefaults><keyboard kbLow="21"/></WidgetDefaults><KeyboardDefaults kbLow="48"/></TonariumPrefs>)"));

    const auto written = processor.prefs().createXml();
    EXPECT_EQ (written->getChildByName ("KeyboardDefaults"), nullptr);
    const auto* store = written->getChildByName ("WidgetDefaults");
    ASSERT_NE (store, nullptr);
    ASSERT_EQ (store->getNumChildElements(), 1);
    EXPECT_EQ (store->getChildElement (0)->getIntAttribute ("kbLow"), 48);
}

TEST_F (PluginEditorLayoutsTest, TheGearOpensAndClosesTheInspectorAndASelectionOfTwoClosesIt)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    auto& canvas = *editor.canvas;
    auto* first = canvas.frames[0];
    auto* second = canvas.frames[1];

    canvas.onGearClicked (first->widget.get(), first->type, {});
    EXPECT_TRUE (editor.inspector.isVisible());
    canvas.onGearClicked (first->widget.get(), first->type, {});
    EXPECT_FALSE (editor.inspector.isVisible());
    canvas.onGearClicked (first->widget.get(), first->type, {});

    canvas.selectFrame (first, {});
    canvas.selectFrame (second, juce::ModifierKeys::shiftModifier);
    EXPECT_FALSE (editor.inspector.isVisible()) << "two selected close it";
    canvas.selectFrame (second, {});
    EXPECT_FALSE (editor.inspector.isVisible()) << "one selected again does not reopen it";
}

TEST_F (PluginEditorLayoutsTest, InspectorEditsActOnTheOneSelectedWidgetOnly)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    auto& canvas = *editor.canvas;
    auto* frame = canvas.frames[0];

    editor.inspector.onNoteNamesChanged (2);
    EXPECT_EQ (frame->widget->noteNames, -1) << "nothing selected";
    EXPECT_TRUE (canvas.undoStack.empty());

    canvas.selectFrame (frame, {});
    editor.inspector.onNoteNamesChanged (9);
    editor.inspector.onGlowChanged (-5, 3.0f);
    editor.inspector.onFontChanged ("IBM Plex Mono");
    editor.inspector.onAccentChanged ("FF123456");
    EXPECT_EQ (frame->widget->noteNames, 2);
    EXPECT_EQ (frame->widget->glowMode, -1);
    EXPECT_FLOAT_EQ (frame->widget->glowAmount, 2.0f);
    EXPECT_EQ (frame->widget->fontFamily, "IBM Plex Mono");
    EXPECT_EQ (frame->widget->accentText, "FF123456");
    EXPECT_EQ (canvas.undoStack.size(), 1u) << "quick edits coalesce";
    EXPECT_TRUE (juce::parseXML (WidgetCanvas::layoutFile())->toString().contains ("FF123456")) << "saved at once";
}

TEST_F (PluginEditorLayoutsTest, ADuplicateStaysInsideTheGrid)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    auto& canvas = *editor.canvas;
    canvas.applyLayoutXml (*juce::parseXML (R"(<TonariumLayout cols="12" rows="8">
        <Widget type="notePills" gx="10" gy="7" gw="2" gh="1" noteNames="1"/>
        <Widget type="chordName" gx="0" gy="0" gw="4" gh="2"/>
        <Widget type="keyBadge" gx="5" gy="3" gw="2" gh="1"/></TonariumLayout>)"),
                           false);

    editor.inspector.onDuplicate();
    EXPECT_EQ (canvas.frames.size(), 3) << "nothing selected";

    canvas.selectAll();
    editor.inspector.onDuplicate();
    ASSERT_EQ (canvas.frames.size(), 6);

    struct Expected
    {
        float gx, gy;
    };
    const Expected expected[] { { 10, 7 }, { 1, 1 }, { 6, 4 } };
    for (int i = 0; i < 3; ++i)
    {
        const auto* copy = canvas.frames[3 + i];
        EXPECT_EQ (copy->type, canvas.frames[i]->type);
        EXPECT_FLOAT_EQ (copy->gx, expected[i].gx) << copy->type;
        EXPECT_FLOAT_EQ (copy->gy, expected[i].gy) << copy->type;
        EXPECT_NE (copy->widget->uid, canvas.frames[i]->widget->uid);
    }
    EXPECT_EQ (canvas.frames[3]->widget->noteNames, 1);
    EXPECT_EQ (canvas.selection.size(), 3) << "the selection stays";
}

TEST_F (PluginEditorLayoutsTest, ThePaletteOpensOnlyInEditMode)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);

    editor.editBar.onAddWidget();
    EXPECT_FALSE (editor.paletteOpen);
    EXPECT_FALSE (editor.palette.isVisible());

    editor.canvas->setEditMode (true);
    editor.editBar.onAddWidget();
    EXPECT_TRUE (editor.paletteOpen);
    EXPECT_TRUE (editor.palette.isVisible());
    EXPECT_EQ (editor.editBar.addButton.style, IconTextButton::filled);

    editor.palette.onClose();
    EXPECT_FALSE (editor.palette.isVisible());
    EXPECT_EQ (editor.editBar.addButton.style, IconTextButton::faceplate);
}

//==============================================================================
// Chord labels

TEST_F (PluginEditorLayoutsTest, ChordLabelRequests)
{
    using Action = VizWidget::ZirovUzielRequest::Action;
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);

    struct Case
    {
        const char* what;
        std::vector<ChordDefinition> stored;
        VizWidget::ZirovUzielRequest request;
        bool dialogOpens;
        std::function<void (const std::vector<ChordDefinition>& stored, const std::vector<ChordDefinition>& inForce)> expect;
    };

    const Case cases[] {
        { "a new label for one note opens nothing", {}, { Action::newLabel, { 60 }, {} }, false, {} },
        { "nor for one note in two octaves", {}, { Action::newLabel, { 60, 72 }, {} }, false, {} },
        { "a new label for a chord opens the dialog", {}, { Action::newLabel, { 60, 64, 67 }, {} }, true, {} },
        { "editing a chord whose only label is off opens nothing", { cMajorLabel ("Home", false) }, { Action::editLabel, { 60, 64, 67 }, {} }, false, {} },
        { "editing a chord with a label on opens it", { cMajorLabel ("Home") }, { Action::editLabel, { 60, 64, 67 }, {} }, true, {} },
        { "switching off keeps every entry of the mask, off",
          { cMajorLabel ("A"), cMajorLabel ("B", false) },
          { Action::switchOff, {}, cMajorLabel ("x") },
          false,
          [] (const std::vector<ChordDefinition>& list, const std::vector<ChordDefinition>&)
          {
              ASSERT_EQ (list.size(), 2u);
              EXPECT_FALSE (list[0].on);
              EXPECT_FALSE (list[1].on);
          } },
        { "adopting a reading keeps one label per mask in force",
          { cMajorLabel ("Old") },
          { Action::adoptReading, {}, []
            {
                auto reading = cMajorLabel ("New");
                reading.slash = false;
                return reading;
            }() },
          false,
          [] (const std::vector<ChordDefinition>& list, const std::vector<ChordDefinition>& inForceList)
          {
              ASSERT_EQ (list.size(), 2u);
              EXPECT_FALSE (list[1].on) << "the old label stays, off";
              const auto* inForce = ChordDictionary::definitionFor (inForceList, cMajorLabel ("").mask);
              ASSERT_NE (inForce, nullptr);
              EXPECT_EQ (inForce->id, "New");
          } },
        { "an unknown action does nothing", {}, { (Action) 9, { 60, 64, 67 }, {} }, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor.zirovUzielDialog.setVisible (false);
        editor.applyChordDefinitions (c.stored);
        const auto& look = LookContext::of (*editor.canvas);
        const auto before = look.chordDisplay().definitions;

        editor.canvas->onZirovUzielRequest (c.request);

        EXPECT_EQ (editor.zirovUzielDialog.isVisible(), c.dialogOpens);
        if (c.expect)
        {
            c.expect (UiSettings::of (processor.prefs().values()).chords.chordDefinitions, *look.chordDisplay().definitions);
            EXPECT_NE (look.chordDisplay().definitions, before) << "a new list: the next frame shows it";
            EXPECT_TRUE (AudioPluginAudioProcessor::getAppPrefsFile().loadFileAsString().contains ("ChordDefinitions"));
        }
    }

    editor.canvas->onZirovUzielRequest ({ Action::openDefinitions, {}, {} });
    EXPECT_EQ (editor.optionsPageRequested, 5);
}

TEST_F (PluginEditorLayoutsTest, ASessionOnlyLabelIsOffOnceThePreferencesAreReadAgain)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);

    editor.zirovUzielDialog.onSave (cMajorLabel ("Today"), true);
    ASSERT_EQ (UiSettings::of (processor.prefs().values()).chords.chordDefinitions.size(), 1u);
    EXPECT_TRUE (UiSettings::of (processor.prefs().values()).chords.chordDefinitions[0].session);
    ASSERT_NE (ChordDictionary::definitionFor (*LookContext::of (*editor.canvas).chordDisplay().definitions, cMajorLabel ("").mask), nullptr) << "in force now";

    AudioPluginAudioProcessor later;
    later.prefs().load();
    ASSERT_EQ (UiSettings::of (later.prefs().values()).chords.chordDefinitions.size(), 1u);
    EXPECT_FALSE (UiSettings::of (later.prefs().values()).chords.chordDefinitions[0].on);
}

//==============================================================================
// Layouts are outside input.

TEST_F (PluginEditorLayoutsTest, MutatedLayoutsNeverCrashTheReaderNorLoseTheUsersLayouts)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor);
    const auto userLayouts = LayoutMenu::namesIn (WidgetCanvas::presetsDir());

    std::mt19937 random (20261213);
    const juce::StringArray values { "", "-1", "0", "1", "2", "7", "1e999", "-1e999", "nan", "inf", "-0", "4294967296", "-9999999999999", "abc", " 1", "0.5625", "\xc3\xa9", "0x10" };
    const auto pick = [&] (int n)
    { return (int) (random() % (juce::uint32) n); };

    int rounds = 0;
    for (const auto& built : BuiltInLayouts::all())
    {
        for (int round = 0; round < 60; ++round, ++rounds)
        {
            auto layout = juce::parseXML (built.xml);
            ASSERT_NE (layout, nullptr);
            layout->createNewChildElement ("Audio")->setAttribute ("appGain", "1");

            for (int m = 0; m < 1 + pick (6); ++m)
            {
                auto* target = pick (3) == 0 && layout->getNumChildElements() > 0 ? layout->getChildElement (pick (layout->getNumChildElements())) : layout.get();
                if (target->getNumAttributes() > 0 && pick (4) == 0)
                    target->removeAttribute (target->getAttributeName (pick (target->getNumAttributes())));
                else if (target->getNumAttributes() > 0)
                    target->setAttribute (target->getAttributeName (pick (target->getNumAttributes())), values[pick (values.size())]);
                for (const auto* name : { "appGain", "synthVolume", "aspectRatio", "inputTracks" })
                    if (pick (5) == 0)
                        (pick (2) == 0 ? layout.get() : layout->getChildByName ("Audio"))->setAttribute (name, values[pick (values.size())]);
            }

            editor.canvas->applyLayoutXml (*layout, true);

            EXPECT_TRUE (std::isfinite (editor.chrome().window().aspectRatio()) && editor.chrome().window().aspectRatio() >= 0.0);
            for (int slot = 0; slot < 3; ++slot)
            {
                const auto gain = ProcessorProbe::mixer (processor).controls (slot).gain.load();
                EXPECT_TRUE (gain >= 0.0f && gain <= 1.5f) << gain;
                EXPECT_EQ (ProcessorProbe::mixer (processor).controls (slot).trackMask.load() & ~0xf, 0);
            }
            const auto volume = processor.play().synthVolume();
            EXPECT_TRUE (volume >= 0.0f && volume <= 1.0f) << volume;
            EXPECT_TRUE (editor.uiSize >= 0 && editor.uiSize <= 2);
            const auto source = (int) editor.playController().sourceMode();
            EXPECT_TRUE (source >= 0 && source <= 2) << source;
            EXPECT_TRUE (editor.canvas->gutter >= 0 && editor.canvas->gutter <= 24);
            EXPECT_GE (editor.chrome().window().layoutContentSize().x, 0);

            // What it writes back parses and reads again.
            const auto written = editor.canvas->buildLayoutXml (true);
            ASSERT_NE (juce::parseXML (written->toString()), nullptr);
        }
    }

    // Damaged text: what still parses is applied like any layout.
    juce::Random textRandom (20261214);
    for (const auto& built : BuiltInLayouts::all())
        for (int round = 0; round < 40; ++round, ++rounds)
            if (const auto damaged = SafeXml::parse (mutated (built.xml, textRandom)))
            {
                editor.canvas->applyLayoutXml (*damaged, true);
                EXPECT_TRUE (std::isfinite (editor.chrome().window().aspectRatio()) && editor.chrome().window().aspectRatio() >= 0.0);
                EXPECT_LE (ProcessorProbe::mixer (processor).controls (0).gain.load(), 1.5f);
            }

    EXPECT_EQ (rounds, 400);
    EXPECT_EQ (LayoutMenu::namesIn (WidgetCanvas::presetsDir()), userLayouts) << "no named layout was touched";
    for (const auto& built : BuiltInLayouts::all())
        EXPECT_NE (juce::parseXML (layoutPresetFile (built.name)), nullptr);
}
