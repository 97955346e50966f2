/*
 * Runs the editor window over real layout files in an emptied data folder and checks what
 * choosing, saving, renaming, undoing and reading layouts do to the canvas, the preferences, the
 * sound and the window's size. Tests write presets as XML and pick them by menu id, which is a
 * fixed first id plus the name's position in the list of names passed along with it. The outcome
 * is read from the live objects or from the working layout file. The processor is declared before
 * the editor that refers to it, so it outlives it. The last test feeds in damaged layouts in bulk
 * and checks ranges instead of exact values.
 */
#include "WindowTestSupport.h"
#include "base/AppPaths.h"
#include "base/SafeXml.h"
#include "base/TonariumLog.h"
#include "canvas/LayoutFile.h"
#include "canvas/WidgetFrame.h"
#include "engine/PluginProcessor.h"
#include "music/ChordDictionary.h"
#include "support/CapturedLog.h"
#include "support/HangGuard.h"
#include "support/Mutator.h"
#include "support/ProcessorProbe.h"
#include "support/ScopedWrapperType.h"
#include "support/TinyPack.h"
#include "uisettings/UiSettings.h"
#include "widgets/BuiltInWidgetTypes.h"
#include "widgets/keyboard/KeyboardWidget.h"
#include "window/PluginEditor.h"
#include "window/layout/BuiltInLayouts.h"

#include <random>

namespace
{
// A layout's name is its file name, so whether this file exists tells whether the named layout
// does. Nothing is created here.
juce::File layoutPresetFile (const juce::String& name)
{
    return WidgetCanvas::presetsDir().getChildFile (name + ".xml");
}

// Writes a named layout, replacing one of the same name. `rootAttributes` is pasted into the root
// tag as it is, so the caller supplies complete, quoted attributes. The default child is a single
// notePills widget, which the start-up layout does not have, so seeing it alone on the canvas
// proves that the preset was loaded.
void writePreset (const juce::String& name, const juce::String& rootAttributes, const juce::String& children = R"(<Widget type="notePills" gx="1" gy="1" gw="4" gh="1"/>)")
{
    layoutPresetFile (name).replaceWithText (R"(<?xml version="1.0"?><TonariumLayout cols="12" rows="8" )" + rootAttributes + ">" + children + "</TonariumLayout>");
}

// The processor and editor are left to each test, because what they do on construction is part of
// what is tested: some tests prepare preferences or a layout file before the window opens.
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
        // Runs after the test's own processor and editor are gone, so what they write while
        // closing is removed as well.
        AppPaths::appDataFolder().deleteRecursively();
    }
};

// The widget types in the canvas's own frame order, so comparing the result checks order and
// duplicates as well as presence.
std::vector<juce::String> types (const WidgetCanvas& canvas)
{
    std::vector<juce::String> result;
    for (const auto* frame : canvas.frames)
        result.push_back (frame->type);
    return result;
}
} // namespace

//==============================================================================
// Start-up and named layouts

TEST_F (PluginEditorLayoutsTest, AFirstStartShowsTheWideLayoutWithNothingActive)
{
    AudioPluginAudioProcessor processor;
    // Set before the window opens, so a start-up layout that carried an instrument choice would
    // overwrite it and fail the mode checks below.
    processor.prefs().edit().play.soundSource = SoundSource::plugin;
    AudioPluginAudioProcessorEditor editor (processor, processor);

    EXPECT_EQ (types (editor.widgetCanvas()), (std::vector<juce::String> { "chordName", "circleOfFifths", "keyboard", "musicStaff" }));
    // The wide layout is only copied into the working layout; its name does not become the active
    // one.
    EXPECT_TRUE (editor.layouts().activeName().isEmpty());
    EXPECT_FALSE (editor.layouts().isDirty());
    EXPECT_EQ (processor.prefs().values().play.internalInstrument, "cp80");
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.vizColorMap, 1);
    EXPECT_EQ (editor.playController().pluginMode(), PlayController::PluginMode::hosted) << "the copied layout carries no instrument choice";
    EXPECT_EQ (editor.playController().sourceMode(), PlayController::SourceMode::instrument);
    EXPECT_EQ (editor.getWidth(), 1265);
    EXPECT_EQ (editor.getHeight(), 821);
}

// One long walk in which each step starts from the state the one before left: Alpha is chosen,
// changed and saved, renamed to Beta, duplicated as "Beta copy", made the default and deleted.
// `names` is taken once at the start and not refreshed, which is enough because the later choices
// are fixed commands or ids that match no layout.
TEST_F (PluginEditorLayoutsTest, ChoosingRenamingDuplicatingAndDeletingNamedLayouts)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    writePreset ("Alpha", R"(themeMode="0" width="900" height="600")");
    WidgetCanvas::setDefaultPreset ("Alpha");

    auto names = LayoutMenu::namesIn (WidgetCanvas::presetsDir());
    // Alpha has to come first, because the choice below uses position 0.
    ASSERT_EQ (names[0], "Alpha");

    // Choosing it loads it, clears a changed mark and makes it active.
    editor.layouts().setDirty (true);
    editor.layouts().menuChosen (LayoutMenu::firstLayout + 0, names);
    EXPECT_EQ (types (editor.widgetCanvas()), std::vector<juce::String> { "notePills" });
    EXPECT_EQ (editor.layouts().activeName(), "Alpha");
    EXPECT_EQ (WidgetCanvas::getActivePreset(), "Alpha");
    EXPECT_FALSE (editor.layouts().isDirty());
    // The changed mark is also kept as a file, so both the flag and the file have to be cleared.
    EXPECT_FALSE (WidgetCanvas::activePresetDirtyFile().exists());
    EXPECT_EQ (editor.chrome().topBar().layoutButton().getButtonText(), "ALPHA");
    EXPECT_EQ (editor.getWidth(), 900);
    EXPECT_TRUE (LayoutMenu::build (editor.layouts().menuState())[1].ticked);

    // A change shows the Save button; saving hides it.
    editor.widgetCanvas().onLayoutChanged();
    EXPECT_FALSE (editor.layouts().isDirty()) << "told of a change that left the layout as saved";
    // Writing the field tells nobody, so the callback is run by hand. One grid column is enough to
    // differ from the saved layout.
    editor.widgetCanvas().frames[0]->gx += 1.0f;
    editor.widgetCanvas().onLayoutChanged();
    EXPECT_TRUE (editor.layouts().isDirty());
    EXPECT_TRUE (editor.chrome().topBar().saveButton().isVisible());
    editor.layouts().saveActive();
    EXPECT_FALSE (editor.layouts().isDirty());
    EXPECT_FALSE (editor.chrome().topBar().saveButton().isVisible());

    // Rename keeps the old file, and the default keeps naming it.
    editor.layouts().menuChosen (LayoutMenu::rename, names);
    ASSERT_TRUE (editor.prompts().promptCard().isVisible());
    // Calling `onConfirm` stands in for the user confirming the card. The spaces around the name
    // are trimmed, so the file is "Beta.xml".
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
    // Three spaces trim to nothing and count as no name, so the active layout stays and no copy is
    // made.
    editor.prompts().promptCard().onConfirm ("   ");
    EXPECT_EQ (editor.layouts().activeName(), "Beta copy");

    // Set, then unset, as default.
    editor.layouts().menuChosen (LayoutMenu::toggleDefault, names);
    EXPECT_EQ (WidgetCanvas::getDefaultPreset(), "Beta copy");
    const auto menu = LayoutMenu::build (editor.layouts().menuState());
    // Looked up by id, so the check does not depend on where the menu places the entry.
    const auto toggle = std::find_if (menu.begin(), menu.end(), [] (const auto& item)
                                      { return item.id == LayoutMenu::toggleDefault; });
    ASSERT_NE (toggle, menu.end());
    EXPECT_EQ (toggle->text, "Unset as default");
    editor.layouts().menuChosen (LayoutMenu::toggleDefault, names);
    EXPECT_TRUE (WidgetCanvas::getDefaultPreset().isEmpty());

    // Deleting the active default layout leaves nothing active and the built-in arrangement.
    editor.layouts().menuChosen (LayoutMenu::toggleDefault, names);
    // The line above made the layout the default again, so this deletes one that is both active
    // and default, and both settings have to be cleared with it.
    editor.layouts().menuChosen (LayoutMenu::deleteLayout, names);
    EXPECT_FALSE (layoutPresetFile ("Beta copy").exists());
    EXPECT_TRUE (WidgetCanvas::getDefaultPreset().isEmpty());
    EXPECT_TRUE (editor.layouts().activeName().isEmpty());
    EXPECT_EQ (editor.chrome().topBar().layoutButton().getButtonText(), "LAYOUT");
    // Six widgets, not the four of the wide layout that a first start shows.
    EXPECT_EQ (editor.widgetCanvas().frames.size(), 6);

    // Ids beyond the list and a dismissed menu do nothing.
    editor.layouts().menuChosen (LayoutMenu::firstLayout + 99, names);
    // JUCE's menus return 0 when they are dismissed, so no entry may use that id.
    editor.layouts().menuChosen (0, names);
    EXPECT_TRUE (editor.layouts().activeName().isEmpty());
}

TEST_F (PluginEditorLayoutsTest, TensOfThousandsOfUnknownPartsAreReadAndCarriedAtALinearCost)
{
    // Read and carried in time that grows with the square of their number, each of these took
    // from ten seconds to more than a minute before the window showed. The attribute names sort
    // after every other name the process holds: JUCE's parser inserts each new name into a sorted
    // pool of its own, which costs the square of the number of new names sorting before others
    // (the layout benchmark shows it), and here only what the application does is bounded.
    const auto attributeName = [] (const char* prefix, int i)
    { return prefix + juce::String (i).paddedLeft ('0', 5); };
    // Each case raises one count and leaves the others at zero, so a slow path shows up under its
    // own name.
    struct Case
    {
        const char* what;
        int elements, rootAttributes, widgetAttributes;
    };
    const Case cases[] {
        { "50,000 unknown elements", 50000, 0, 0 },
        { "50,000 unknown root attributes", 0, 50000, 0 },
        { "a widget of 20,000 unknown attributes", 0, 0, 20000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryOutputStream text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TonariumLayout schemaVersion=\"1\" cols=\"12\" rows=\"8\" width=\"900\" height=\"600\"";
        // Padded to five digits, the names are written in sorted order: zzRoot00007 comes before
        // zzRoot00010, while an unpadded zzRoot10 would sort before zzRoot7. Each new name then
        // goes at the end of the parser's pool, where inserting is cheap.
        for (int i = 0; i < c.rootAttributes; ++i)
            text << " " << attributeName ("zzRoot", i) << "=\"" << i << "\"";
        text << ">\n  <Widget type=\"spectrum\" gx=\"0\" gy=\"0\" gw=\"6\" gh=\"3\"";
        for (int i = 0; i < c.widgetAttributes; ++i)
            text << " " << attributeName ("zzWidget", i) << "=\"" << i << "\"";
        text << "/>\n";
        for (int i = 0; i < c.elements; ++i)
            text << "  <Unknown n=\"" << i << "\"/>\n";
        text << "</TonariumLayout>\n";
        // The working layout, which the window reads when it opens; no named layout is involved.
        const auto file = WidgetCanvas::layoutFile();
        ASSERT_TRUE (file.replaceWithText (text.toString()));
        ASSERT_LT (file.getSize(), SafeXml::kMaxFileBytes) << "within the reader's bound";

        {
            // A start reads it, and a save carries it into the next file.
            const HangGuard guard (juce::String ("a start and a save over ") + c.what, 30000);
            // Both are destroyed before the guard declared above them, so closing the window and
            // the processor counts towards the time as well.
            AudioPluginAudioProcessor processor;
            AudioPluginAudioProcessorEditor editor (processor, processor);
            EXPECT_EQ (types (editor.widgetCanvas()), std::vector<juce::String> { "spectrum" });
            editor.widgetCanvas().saveToFile();
        }

        EXPECT_FALSE (file.getSiblingFile ("layout.xml.bad").exists());
        const auto saved = LayoutFile::readWorking (file);
        ASSERT_NE (saved, nullptr);
        int unknown = 0;
        // The running number checks the order too: the first element has to carry 0, the next 1
        // and so on. The count afterwards catches elements missing from the end.
        for (const auto* child : saved->getChildWithTagNameIterator ("Unknown"))
            EXPECT_EQ (child->getIntAttribute ("n"), unknown++);
        EXPECT_EQ (unknown, c.elements);
        const auto* widget = saved->getChildByName ("Widget");
        ASSERT_NE (widget, nullptr);
        EXPECT_EQ (widget->getStringAttribute ("type"), "spectrum");
        using Carried = std::tuple<const juce::XmlElement*, const char*, int>;
        // Only the first, middle and last attribute are looked up, for 50,000 those numbered 0,
        // 25000 and 49999. JUCE finds an attribute by walking a list, so checking every one would
        // itself cost the square of their number. A count of zero is skipped, as its last index
        // would be -1.
        for (const auto& [element, name, count] : { Carried { saved.get(), "zzRoot", c.rootAttributes }, Carried { widget, "zzWidget", c.widgetAttributes } })
            for (const auto i : { 0, count / 2, count - 1 })
                if (count > 0)
                    EXPECT_EQ (element->getStringAttribute (attributeName (name, i)), juce::String (i)) << name << i;
        EXPECT_EQ (saved->getIntAttribute ("cols"), 12);
        EXPECT_TRUE (saved->hasAttribute ("themeMode")) << "the window's own attributes are written too";
    }
}

TEST_F (PluginEditorLayoutsTest, ALayoutWhoseFileWentSinceTheMenuWasBuiltChangesNothing)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    writePreset ("Alpha", "");
    editor.layouts().setActive ("Teaching Layout");
    // Marked as changed so that a failed choice which still cleared the mark, as a successful one
    // does, would be noticed.
    editor.layouts().setDirty (true);
    const auto names = LayoutMenu::namesIn (WidgetCanvas::presetsDir());
    const auto before = types (editor.widgetCanvas());

    // The names were read while the file still existed, as an open menu would hold them. Read
    // after the deletion, `indexOf` would give -1 and the id would no longer mean Alpha.
    layoutPresetFile ("Alpha").deleteFile();
    editor.layouts().menuChosen (LayoutMenu::firstLayout + names.indexOf ("Alpha"), names);

    EXPECT_EQ (editor.layouts().activeName(), "Teaching Layout");
    EXPECT_TRUE (editor.layouts().isDirty());
    EXPECT_EQ (types (editor.widgetCanvas()), before);
}

TEST_F (PluginEditorLayoutsTest, ANewLayoutTakesOnlyTheDefaultsLook)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    // The preset mixes what a new layout takes over (theme, accent, gutter, interface size, font)
    // with what it must leave alone (source, instrument, aspect ratio, gain).
    writePreset ("Styled", R"(themeMode="1" accentColour="4284189951" canvasGutter="8" uiSize="2" noteFont="IBM Plex Mono" sourceMode="0" pluginMode="0" internalInstrument="wurlitzer" aspectRatio="2.0")", R"(<Widget type="keyboard"/><Audio appGain="0.1"/>)");
    WidgetCanvas::setDefaultPreset ("Styled");
    editor.layouts().setActive ("Styled");
    // Far from the 0.1 in the preset, so a gain taken over by mistake shows in the check below.
    ProcessorProbe::mixer (processor).controls (0).gain = 0.9f;
    const auto instrument = processor.prefs().values().play.internalInstrument;
    const auto source = editor.playController().sourceMode();

    // The list of names can be empty, because this id is a command and not a position in the list.
    editor.layouts().menuChosen (LayoutMenu::newLayout, {});

    EXPECT_TRUE (editor.widgetCanvas().frames.isEmpty());
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.themeMode, ThemeMode::light);
    // The file holds the colour as a decimal number: 4284189951 is 0xFF5B8CFF.
    EXPECT_EQ (UiSettings::of (processor.prefs().values()).look.accentColour, 0xFF5B8CFFu);
    EXPECT_EQ (editor.widgetCanvas().gutter, 8);
    EXPECT_EQ (editor.look().uiSize(), 2);
    EXPECT_EQ (editor.look().noteFont(), "IBM Plex Mono");
    // In force in the look the window hands down.
    const auto& look = editor.look().context();
    EXPECT_EQ (look.theme().mode, Theme::Mode::light);
    EXPECT_EQ (look.theme().accent, 0xFF5B8CFFu);
    EXPECT_EQ (look.values().widgetFamily, "IBM Plex Mono");
    EXPECT_EQ (processor.prefs().values().play.internalInstrument, instrument);
    EXPECT_EQ (editor.playController().sourceMode(), source);
    // Zero means no fixed ratio; the preset's 2.0 must not come through.
    EXPECT_EQ (editor.chrome().window().aspectRatio(), 0.0);
    EXPECT_FLOAT_EQ (ProcessorProbe::mixer (processor).controls (0).gain.load(), 0.9f);
    EXPECT_TRUE (editor.layouts().activeName().isEmpty());
    EXPECT_FALSE (editor.layouts().isDirty());

    // The test saves nothing itself, so the file shows that choosing a new layout also writes the
    // working one.
    const auto saved = juce::parseXML (WidgetCanvas::layoutFile());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getChildByName ("Widget"), nullptr) << "the working layout is empty now";
}

TEST_F (PluginEditorLayoutsTest, UndoAndRedoReapplyTheStateButNeverResizeOrReloadThePack)
{
    // Installed before the processor exists, so that the load at start-up finds it.
    ASSERT_TRUE (installTinyPack (AppPaths::appDataFolder().getChildFile ("Instruments"), "E-Pianos/CP80/CP80.sfz"));
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    // The pack is not loaded yet when the constructors return, so messages are pumped for at most
    // 200 rounds. The assertion below tells a load from a timeout.
    for (int i = 0; i < 200 && ! ProcessorProbe::sampledInstrument (processor).loaded.load(); ++i)
        pump (10);
    ASSERT_TRUE (ProcessorProbe::sampledInstrument (processor).loaded.load()) << "the start-up layout's pack";
    writePreset ("Small", R"(width="700" height="500" internalInstrument="cp80")");
    editor.layouts().menuChosen (LayoutMenu::firstLayout + LayoutMenu::namesIn (WidgetCanvas::presetsDir()).indexOf ("Small"), LayoutMenu::namesIn (WidgetCanvas::presetsDir()));
    ASSERT_EQ (editor.getWidth(), 700);

    // Compared again at the end: a reload would change the number even if it brought back the same
    // pack. It is read after "Small" is chosen, so only what follows counts.
    const int packLoads = ProcessorProbe::sampledInstrument (processor).generation.load();
    // Differs from the 700 x 500 stored in the layout, so an undo that applied the stored size
    // would show. It is set before the undo step is recorded.
    editor.setSize (800, 560);
    editor.widgetCanvas().pushUndo();
    // Emptied directly, after the step was recorded: the first undo brings the notePills widget
    // back, redo empties the canvas again, and the second undo has to end with the widget.
    editor.widgetCanvas().frames.clear();
    editor.widgetCanvas().undo();
    editor.widgetCanvas().redo();
    editor.widgetCanvas().undo();

    EXPECT_EQ (editor.getWidth(), 800);
    EXPECT_EQ (editor.getHeight(), 560);
    EXPECT_EQ (types (editor.widgetCanvas()), std::vector<juce::String> { "notePills" });
    EXPECT_EQ (ProcessorProbe::sampledInstrument (processor).generation.load(), packLoads) << "the loaded pack stays";

    // Switching to another layout with the same pack loads nothing either.
    editor.layouts().menuChosen (LayoutMenu::firstLayout + LayoutMenu::namesIn (WidgetCanvas::presetsDir()).indexOf ("Wide Layout"), LayoutMenu::namesIn (WidgetCanvas::presetsDir()));
    editor.layouts().menuChosen (LayoutMenu::firstLayout + LayoutMenu::namesIn (WidgetCanvas::presetsDir()).indexOf ("Teaching Layout"), LayoutMenu::namesIn (WidgetCanvas::presetsDir()));
    EXPECT_EQ (ProcessorProbe::sampledInstrument (processor).generation.load(), packLoads);
}

TEST_F (PluginEditorLayoutsTest, AStoredSizeOnTheFloorOpensAtTheDefaultAndIsSavedSoon)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    // The clock stands still at 10000, which lets the save deadline be checked exactly.
    editor.frame().pump().millisecondCounter = []
    { return (juce::uint32) 10000; };
    writePreset ("Clamped", R"(width="460" height="300")");
    // The editor is not on the desktop: the primary display decides.
    const auto expected = LayoutLevelState::resolve (460, 300, 0.0, WindowGeometry::desktopDisplays(), {});
    // Without a replaced size the checks below would prove nothing.
    ASSERT_TRUE (expected.replaced);

    // Opened only now, so lines logged while the window started are not counted.
    CapturedLog log;
    editor.layouts().menuChosen (LayoutMenu::firstLayout + LayoutMenu::namesIn (WidgetCanvas::presetsDir()).indexOf ("Clamped"), LayoutMenu::namesIn (WidgetCanvas::presetsDir()));

    EXPECT_EQ (editor.getWidth(), expected.target.x);
    EXPECT_EQ (editor.getHeight(), expected.target.y);
    EXPECT_EQ (editor.chrome().window().layoutContentSize(), expected.target);
    EXPECT_EQ (editor.chrome().window().lastContentSize(), expected.target);
    EXPECT_EQ (log.countContaining ("Layout resolution 460x300 is on the minimum-size floor"), 1);
    // The save is due 500 after the fixed clock: 10000 + 500 = 10500.
    EXPECT_EQ (editor.frame().pump().layoutSaveDeadline, 10500u);
}

TEST_F (PluginEditorLayoutsTest, APluginStateFromALayoutIsKeptUntilThePluginLoads)
{
    // Declared first, because JUCE settles a processor's wrapper type in its constructor.
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    // The state is opaque text here: it only has to come back unchanged.
    writePreset ("Synth", "", R"(<Widget type="notePills"/><Audio><ExternalInstrument name="Vital" state="QUJD"/></Audio>)");

    editor.layouts().menuChosen (LayoutMenu::firstLayout + LayoutMenu::namesIn (WidgetCanvas::presetsDir()).indexOf ("Synth"), LayoutMenu::namesIn (WidgetCanvas::presetsDir()));

    // Saved before the plug-in could be restored: the state read is written, not an empty one.
    const auto pluginStateSaved = []
    {
        // Reads the file afresh on each call. A missing file or element gives "(none)", which
        // keeps it apart from an element whose state is empty, the result expected at the end.
        const auto saved = juce::parseXML (WidgetCanvas::layoutFile());
        const auto* audio = saved != nullptr ? saved->getChildByName ("Audio") : nullptr;
        const auto* state = audio != nullptr ? audio->getChildByName ("ExternalInstrument") : nullptr;
        return state != nullptr ? state->getStringAttribute ("state") : juce::String ("(none)");
    };
    EXPECT_EQ (pluginStateSaved(), "QUJD");

    // Once a plug-in loaded, the live one is what layouts carry: none is loaded here.
    ProcessorProbe::externalInstrument (processor).onPluginLoaded();
    editor.widgetCanvas().saveToFile();
    EXPECT_EQ (pluginStateSaved(), "");
}

//==============================================================================
// Canvas editing through the whole window

TEST_F (PluginEditorLayoutsTest, APaletteWidgetMarksTheNamedLayoutChangedAndTheDefaultIsAnnounced)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    editor.layouts().setActive ("Stage");
    editor.widgetCanvas().setEditMode (true);
    // Goes the way a user does: the edit bar's callback opens the palette, and the palette's pick
    // puts the widget on the canvas.
    editor.editing().editBar().onAddWidget();
    ASSERT_TRUE (editor.editing().palette().isVisible());

    const int before = editor.widgetCanvas().frames.size();
    editor.editing().palette().onPick ("keyboard");
    EXPECT_EQ (editor.widgetCanvas().frames.size(), before + 1);
    EXPECT_TRUE (editor.layouts().isDirty());
    EXPECT_TRUE (editor.chrome().topBar().saveButton().isVisible());

    // An element with no attributes is enough, since only the announcement is checked.
    juce::XmlElement defaults ("keyboard");
    editor.widgetCanvas().onSaveTypeDefaults ("keyboard", defaults);
    EXPECT_EQ (editor.overlay().toast.message, "Saved as the default " + builtInWidgetTypes().titleOf ("keyboard").toLowerCase());
}

// Preferences may hold keyboard defaults in two places. Here the store says 21 and the older
// element 48: the older one replaces the store's entry, a single keyboard entry remains, and the
// older element is not written again.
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

//==============================================================================
// Chord labels

TEST_F (PluginEditorLayoutsTest, AWidgetsLabelRequestsReachTheDialogOverTheWindowAndTheOptions)
{
    using Action = VizWidget::ZirovUzielRequest::Action;
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);

    // The canvas passes on what a widget asks for, so calling its callback tests the way from a
    // widget to the window without a mouse click.
    editor.widgetCanvas().onZirovUzielRequest ({ Action::newLabel, { 60, 64, 67 }, {} });
    EXPECT_TRUE (editor.chords().dialog().isVisible());
    EXPECT_EQ (editor.chords().dialog().getBounds(), editor.getLocalBounds());

    ChordDefinition label;
    label.mask = ChordDictionary::maskFor (std::vector<int> { 60, 64, 67 });
    label.id = "Today";
    // Saves as the dialog would. The label is then looked up by its mask through the canvas's own
    // context, the one its widgets draw with.
    editor.chords().dialog().onSave (label, false);
    EXPECT_NE (ChordDictionary::definitionFor (*LookContext::of (editor.widgetCanvas()).chordDisplay().definitions, label.mask), nullptr) << "the canvas's widgets read it";

    editor.widgetCanvas().onZirovUzielRequest ({ Action::openDefinitions, {}, {} });
    EXPECT_NE (editor.optionsWindow().window(), nullptr) << "the options window opens";
    EXPECT_EQ (editor.options().page(), ChordDisplayController::kChordDefinitionsPage);
}

//==============================================================================
// Layouts are outside input.

TEST_F (PluginEditorLayoutsTest, MutatedLayoutsNeverCrashTheReaderNorLoseTheUsersLayouts)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    // Taken before anything is applied, to be compared with the list at the end.
    const auto userLayouts = LayoutMenu::namesIn (WidgetCanvas::presetsDir());

    // A fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 random (20261213);
    // Covers empty text, numbers too large for a double or for 32 bits (4294967296 is 2 to the
    // power 32), not-a-number, infinities, negative zero, a leading space, hexadecimal and plain
    // words.
    const juce::StringArray values { "", "-1", "0", "1", "2", "7", "1e999", "-1e999", "nan", "inf", "-0", "4294967296", "-9999999999999", "abc", " 1", "0.5625", "\xc3\xa9", "0x10" };
    // Gives 0 to n - 1. As it divides by n, n must not be zero, which is why callers check for
    // children or attributes first.
    const auto pick = [&] (int n)
    { return (int) (random() % (juce::uint32) n); };

    int rounds = 0;
    for (const auto& built : BuiltInLayouts::all())
    {
        for (int round = 0; round < 60; ++round, ++rounds)
        {
            auto layout = juce::parseXML (built.xml);
            ASSERT_NE (layout, nullptr);
            // Makes sure there is an Audio element: the loop below looks it up and uses it without
            // a null check. Changes only touch attributes, so it stays in the tree.
            layout->createNewChildElement ("Audio")->setAttribute ("appGain", "1");

            // The bound is drawn again before each pass, so a layout gets at least one change and
            // at most six.
            for (int m = 0; m < 1 + pick (6); ++m)
            {
                // About one time in three a child element is changed, otherwise the root.
                auto* target = pick (3) == 0 && layout->getNumChildElements() > 0 ? layout->getChildElement (pick (layout->getNumChildElements())) : layout.get();
                if (target->getNumAttributes() > 0 && pick (4) == 0)
                    target->removeAttribute (target->getAttributeName (pick (target->getNumAttributes())));
                else if (target->getNumAttributes() > 0)
                    target->setAttribute (target->getAttributeName (pick (target->getNumAttributes())), values[pick (values.size())]);
                // These are set on the root or on Audio whether or not the layout had them there,
                // so the reader also meets them in places where they do not belong.
                for (const auto* name : { "appGain", "synthVolume", "aspectRatio", "inputTracks" })
                    if (pick (5) == 0)
                        (pick (2) == 0 ? layout.get() : layout->getChildByName ("Audio"))->setAttribute (name, values[pick (values.size())]);
            }

            editor.widgetCanvas().applyLayoutXml (*layout, true);

            // Infinity would pass the comparison with zero, so finiteness is checked separately.
            EXPECT_TRUE (std::isfinite (editor.chrome().window().aspectRatio()) && editor.chrome().window().aspectRatio() >= 0.0);
            for (int slot = 0; slot < 3; ++slot)
            {
                const auto gain = ProcessorProbe::mixer (processor).controls (slot).gain.load();
                // Not-a-number fails both comparisons, so it is caught here too.
                EXPECT_TRUE (gain >= 0.0f && gain <= 1.5f) << gain;
                // Only the lowest four bits may be set: a mask of 0x1f would leave 0x10 here and
                // fail.
                EXPECT_EQ (ProcessorProbe::mixer (processor).controls (slot).trackMask.load() & ~0xf, 0);
            }
            const auto volume = processor.play().synthVolume();
            EXPECT_TRUE (volume >= 0.0f && volume <= 1.0f) << volume;
            EXPECT_TRUE (editor.look().uiSize() >= 0 && editor.look().uiSize() <= 2);
            const auto source = (int) editor.playController().sourceMode();
            EXPECT_TRUE (source >= 0 && source <= 2) << source;
            EXPECT_TRUE (editor.widgetCanvas().gutter >= 0 && editor.widgetCanvas().gutter <= 24);
            EXPECT_GE (editor.chrome().window().layoutContentSize().x, 0);

            // What it writes back parses and reads again.
            const auto written = editor.widgetCanvas().buildLayoutXml (true);
            ASSERT_NE (juce::parseXML (written->toString()), nullptr);
        }
    }

    // Damaged text: what still parses is applied like any layout.
    juce::Random textRandom (20261214);
    // Text that no longer parses gives a null pointer and is skipped, but its round still counts,
    // because the counter moves in the loop's own step.
    for (const auto& built : BuiltInLayouts::all())
        for (int round = 0; round < 40; ++round, ++rounds)
            if (const auto damaged = SafeXml::parse (mutated (built.xml, textRandom)))
            {
                editor.widgetCanvas().applyLayoutXml (*damaged, true);
                EXPECT_TRUE (std::isfinite (editor.chrome().window().aspectRatio()) && editor.chrome().window().aspectRatio() >= 0.0);
                EXPECT_LE (ProcessorProbe::mixer (processor).controls (0).gain.load(), 1.5f);
            }

    // 60 changed trees and 40 damaged texts make 100 rounds per built-in layout, so 400 means four
    // layouts went through both parts.
    EXPECT_EQ (rounds, 400);
    EXPECT_EQ (LayoutMenu::namesIn (WidgetCanvas::presetsDir()), userLayouts) << "no named layout was touched";
    // The list above compares names only; this also checks that the built-in layouts' files still
    // parse.
    for (const auto& built : BuiltInLayouts::all())
        EXPECT_NE (juce::parseXML (layoutPresetFile (built.name)), nullptr);
}
