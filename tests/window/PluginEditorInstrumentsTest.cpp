/*
 * Drives the plug-in window over a real processor and checks that a change of instrument reaches
 * the menus, the top bar, the layout's changed mark and the toast. Tests fill the processor's
 * plug-in list themselves, by scanning the test bundle or adding a made-up entry, then make
 * choices through the controllers as menu entries do. Results are read back from the preferences
 * and the window. A load and the panic report take effect later, so those tests pump messages
 * until the effect shows.
 */
#include "WindowTestSupport.h"
#include "base/AppPaths.h"
#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "support/CapturedLog.h"
#include "support/ProcessorProbe.h"
#include "window/PluginEditor.h"

namespace
{
/** The window with the project's own VST3 instrument scanned for real into the processor's list. */
class PluginEditorInstrumentsTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        TonariumLog::initialise();
        AppPaths::appDataFolder().deleteRecursively();
        AppPaths::appDataFolder().createDirectory();
        processor = std::make_unique<AudioPluginAudioProcessor>();
        processor->prepareToPlay (48000.0, 256);
        editor = std::make_unique<AudioPluginAudioProcessorEditor> (*processor, *processor);
        // Only the name is set; the fixture writes no layout file for it.
        editor->layouts().setActive ("Mine");
    }

    void TearDown() override
    {
        // The window was built on a reference to the processor, so it goes first. The folder goes
        // last, which also removes whatever either of them writes while closing.
        editor.reset();
        processor.reset();
        AppPaths::appDataFolder().deleteRecursively();
    }

    /** Scans the test instrument's bundle into the known list, as one finished scan would. */
    void scanTestSynth()
    {
        auto& catalogue = ProcessorProbe::pluginCatalogue (*processor);
        juce::OwnedArray<juce::PluginDescription> found;
        juce::VST3PluginFormat vst3;
        // With true, JUCE skips a file the list already knows and that has not changed, but still
        // reports its types in `found`, so `found` is checked rather than the return value.
        catalogue.knownPluginList.scanAndAddFile (TONARIUM_TEST_SYNTH_BUNDLE, true, found, vst3);
        ASSERT_FALSE (found.isEmpty());
        // One file of one done: this report makes the window read the list again.
        catalogue.onScanProgress (1, 1, {});
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
};
} // namespace

TEST_F (PluginEditorInstrumentsTest, AScanReportRefreshesTheListAndTheMenus)
{
    editor->playController().choosePluginMode (1);
    EXPECT_TRUE (editor->pluginsController().available().isEmpty());
    // Item 1 is there only while the list is empty; after the scan it has to be gone.
    EXPECT_EQ (TopBarMenus::pluginMenu (editor->pluginsController().state ((int) editor->playController().pluginMode())).find (1)->text, "No plugins found");

    scanTestSynth();
    ASSERT_EQ (editor->pluginsController().available().size(), 1) << "the finished scan's report refreshes the list";
    EXPECT_EQ (editor->pluginsController().available()[0].name, "TestSynth");
    EXPECT_EQ (editor->chrome().topBar().scanButton().getButtonText(), "Scan");

    const auto menu = TopBarMenus::pluginMenu (editor->pluginsController().state ((int) editor->playController().pluginMode()));
    // The only plug-in in the list gets id 100.
    ASSERT_NE (menu.find (100), nullptr);
    EXPECT_EQ (menu.find (100)->text, "TestSynth");
    EXPECT_FALSE (menu.find (100)->ticked);
    EXPECT_EQ (menu.find (1), nullptr);

    // The overflow menu folds the same section with its own ids.
    TopBarMenus::OverflowState state;
    state.sourceMenuInOverflow = true;
    state.plugins = editor->pluginsController().state ((int) editor->playController().pluginMode());
    EXPECT_EQ (TopBarMenus::overflowMenu (state).find (100)->text, "TestSynth");
}

TEST_F (PluginEditorInstrumentsTest, ChoosingThePluginLoadsItAndMarksTheLayoutChanged)
{
    scanTestSynth();
    editor->playController().runMenuChoice ({ TopBarMenus::Action::setPluginMode, 1 }, {});
    EXPECT_EQ (processor->prefs().values().play.soundSource.load(), SoundSource::plugin);
    EXPECT_TRUE (editor->layouts().isDirty());
    EXPECT_EQ (editor->chrome().topBar().pluginButton().getButtonText(), "Select plugin");

    // Choosing the mode already marked the layout, so the mark is cleared to show that the load
    // sets it again by itself.
    editor->layouts().setDirty (false);
    ASSERT_TRUE (editor->pluginsController().runMenuChoice (TopBarMenus::resolvePluginMenu (100, editor->pluginsController().available().size())));
    ASSERT_TRUE (pumpUntil ([this]
                            { return processor->plugins().isLoaded(); }));
    // The result is not asserted: if the time runs out, the comparison below fails and prints the
    // text the button really had.
    pumpUntil ([this]
               { return editor->chrome().topBar().pluginButton().getButtonText() == "TestSynth"; },
               2000);
    EXPECT_EQ (editor->chrome().topBar().pluginButton().getButtonText(), "TestSynth");
    EXPECT_TRUE (editor->layouts().isDirty()) << "a loaded plug-in is part of the layout";
    EXPECT_TRUE (TopBarMenus::pluginMenu (editor->pluginsController().state ((int) editor->playController().pluginMode())).find (100)->ticked);
    EXPECT_TRUE (TopBarMenus::pluginMenu (editor->pluginsController().state ((int) editor->playController().pluginMode())).find (2)->enabled);

    // The test instrument has no editor of its own: "Open" does nothing.
    editor->pluginsController().openEditor();
    EXPECT_EQ (editor->pluginsController().editorWindow(), nullptr);
}

TEST_F (PluginEditorInstrumentsTest, AFailedLoadIsALogLineAndAToast)
{
    CapturedLog log;
    // Index 0 is the entry added below, the only one in the list.
    auto broken = TopBarMenus::Choice { TopBarMenus::Action::loadPlugin, 0 };
    juce::PluginDescription missing;
    missing.name = "Gone";
    missing.pluginFormatName = "VST3";
    missing.fileOrIdentifier = "/nowhere/Gone.vst3";
    missing.isInstrument = true;
    ProcessorProbe::pluginCatalogue (*processor).knownPluginList.addType (missing);
    // No scan report comes for an entry added by hand, so the window is told to read the list.
    editor->pluginsController().refreshList();
    ASSERT_EQ (editor->pluginsController().available().size(), 1);
    ASSERT_TRUE (editor->pluginsController().runMenuChoice (broken));

    ASSERT_TRUE (pumpUntil ([&log]
                            { return log.countContaining ("External instrument: ") > 0; }));
    // The log line is the toast's message behind the prefix "External instrument: ", and it has to
    // be the last line logged.
    const auto line = log.lines()[log.lines().size() - 1];
    EXPECT_EQ ("External instrument: " + editor->overlay().toast.message, line) << "the toast shows the message as it came";
    EXPECT_FALSE (processor->plugins().isLoaded());
}

TEST_F (PluginEditorInstrumentsTest, ChoosingNoMidiOutputGivesTheInstrumentBack)
{
    editor->playController().choosePluginMode (1);
    processor->prefs().edit().midi.hardwareMidiOutId = "port-1";
    // Writing the port id only changes a preference; this call turns it into the sound source. The
    // plug-in mode chosen above stays, and is what clearing the port falls back to.
    editor->playController().applySourceMode();
    ASSERT_EQ (processor->prefs().values().play.soundSource.load(), SoundSource::midiOut);

    editor->sourcesController().chooseMidiOutDevice ({});
    EXPECT_EQ (processor->prefs().values().play.soundSource.load(), SoundSource::plugin);
}

TEST_F (PluginEditorInstrumentsTest, TheResetChoiceReleasesNotesAndClearsTheHeldChord)
{
    CapturedLog log;
    // Zeroed so that only the count written below can cause the report. No audio callback runs
    // here, so the request stays set until the test answers it.
    ProcessorProbe::notesReleased (*processor) = 0;
    editor->playController().feed().captureWasLatched = true;
    ASSERT_TRUE (editor->sourcesController().runMenuChoice ({ TopBarMenus::Action::resetStuckNotes }, {}));
    EXPECT_TRUE (ProcessorProbe::panicRequest (*processor).load());
    EXPECT_FALSE (editor->playController().feed().captureWasLatched) << "no held chord stays on screen";

    ProcessorProbe::notesReleased (*processor) = 1; // as the audio callback serves the request
    ASSERT_TRUE (pumpUntil ([&log]
                            { return log.contains ("Panic: released 1 note(s)"); }));
    EXPECT_EQ (editor->overlay().toast.message, "Released 1 stuck note");
}
