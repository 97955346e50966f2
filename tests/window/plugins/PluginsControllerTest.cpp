/*
 * Connects a plug-ins controller to a real processor, two buttons and an overlay, then drives it
 * through the processor's catalogue and plug-in host callbacks or through its own menu, list and
 * load calls. Results are read back from the buttons, the toast, the log, the menu built from the
 * controller's state and the counters that the hooks raise. Scans and loads finish later on, so
 * those tests pump messages until the result shows.
 */
#include "window/plugins/PluginsController.h"
#include "../EditorTestSupport.h"
#include "engine/PluginProcessor.h"
#include "look/IconTextButton.h"
#include "support/CapturedLog.h"
#include "support/ProcessorProbe.h"
#include "support/TestPaths.h"
#include "window/takes/RecordOverlay.h"

#include <memory>

namespace
{
/** A processor's plug-ins shown in buttons and an overlay of the test's own, the hooks counted. */
class PluginsControllerTest : public EditorTest
{
protected:
    // The controller is built last because its constructor takes the processor, the buttons, the
    // overlay and the hooks.
    void SetUp() override
    {
        EditorTest::SetUp();
        processor = std::make_unique<AudioPluginAudioProcessor>();
        processor->prepareToPlay (48000.0, 256);
        plugins = std::make_unique<PluginsController> (*processor, pluginButton, scanButton, overlay, hooks());
    }

    // The controller goes first: on destruction it clears the callbacks it set inside the
    // processor, so the processor must still exist then.
    void TearDown() override
    {
        plugins.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    // Each hook only raises its counter, so a test can tell both that a hook was called and how
    // often. The lambdas hold the fixture's address, which stays valid because TearDown destroys
    // the controller before the fixture goes.
    PluginsController::Hooks hooks()
    {
        PluginsController::Hooks h;
        h.instrumentChanged = [this]
        { ++instrumentChanges; };
        h.relayout = [this]
        { ++relayouts; };
        h.layoutChanged = [this]
        { ++layoutChanges; };
        h.pluginLoaded = [this]
        { ++loads; };
        return h;
    }

    /** An instrument the catalogue knows, with the given file. */
    void know (const juce::String& name, const juce::String& file)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = file;
        d.isInstrument = true;
        // This changes the catalogue's list without telling the controller, which sees the entry
        // only after a scan report or refreshList().
        ProcessorProbe::pluginCatalogue (*processor).knownPluginList.addType (d);
    }

    IconTextButton pluginButton, scanButton;
    RecordOverlay overlay { false };
    int instrumentChanges = 0, relayouts = 0, layoutChanges = 0, loads = 0;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<PluginsController> plugins;
};
} // namespace

TEST_F (PluginsControllerTest, AFinishedScanReportRefreshesTheListTheButtonsAndTheMenu)
{
    // Item 1 is the placeholder that the menu shows while the list is empty.
    EXPECT_EQ (TopBarMenus::pluginMenu (plugins->state (1)).find (1)->text, "No plugins found");

    know ("Alpha", "/nowhere/Alpha.vst3");
    know ("Beta", "/nowhere/Beta.vst3");
    EXPECT_TRUE (plugins->available().isEmpty()) << "nothing until a report";

    // The callback is called directly with 2 of 2 done, which stands for a finished scan without
    // touching any folder.
    ProcessorProbe::pluginCatalogue (*processor).onScanProgress (2, 2, {});
    ASSERT_EQ (plugins->available().size(), 2);
    // The names are taken in the controller's own order, so the test does not rely on how the
    // catalogue sorts them. The menu check below needs that same order: index 0 is item 100 and
    // index 1 is item 101.
    const juce::StringArray names { plugins->available()[0].name, plugins->available()[1].name };
    EXPECT_TRUE (names.contains ("Alpha") && names.contains ("Beta"));
    EXPECT_EQ (scanButton.getButtonText(), "Scan");
    EXPECT_TRUE (scanButton.isEnabled());
    EXPECT_EQ (pluginButton.getButtonText(), "Select plugin");
    EXPECT_EQ (instrumentChanges, 1);
    EXPECT_EQ (relayouts, 1);

    const auto menu = TopBarMenus::pluginMenu (plugins->state (1));
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_NE (menu.find (100 + i), nullptr) << "the menu numbers the list in its order";
        EXPECT_EQ (menu.find (100 + i)->text, names[i]);
        EXPECT_FALSE (menu.find (100 + i)->ticked);
    }
    EXPECT_EQ (menu.find (1), nullptr);
}

// A scan over a folder that links back to itself ends, and the scan button says what it skipped.
TEST_F (PluginsControllerTest, TheScanButtonSaysWhatAScanOfAHostileFolderSkipped)
{
    const auto folder = TestPaths::freshFolder ("looping-plugins");
    // Two links back to the folder itself are the two skipped entries that the tooltip must count.
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("back1"), true));
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("back2"), true));
    auto& catalogue = ProcessorProbe::pluginCatalogue (*processor);
    catalogue.searchPathOverride = juce::FileSearchPath (folder.getFullPathName());

    ASSERT_TRUE (plugins->runMenuChoice ({ TopBarMenus::Action::scanFast }));
    // The scan goes on after the menu choice returns, so the tooltip is read only once the
    // catalogue reports that it has stopped.
    EXPECT_TRUE (pumpUntil ([&]
                            { return ! catalogue.isScanInProgress(); }));
    EXPECT_EQ (scanButton.getTooltip(), "Rescan plugin folders (the last scan skipped 2 entries it could not use; the log names them)");
    EXPECT_TRUE (scanButton.isEnabled());
}

TEST_F (PluginsControllerTest, AFailedLoadIsALogLineAToastAndNoLayoutChange)
{
    CapturedLog log;
    know ("Gone", "/nowhere/Gone.vst3");
    // load() takes an index into the controller's list, so the list must hold the new entry first.
    plugins->refreshList();

    plugins->load (0);
    // The failure arrives after load() returns, and its log line is the sign that it has been
    // handled.
    ASSERT_TRUE (pumpUntil ([&log]
                            { return log.countContaining ("External instrument: ") > 0; }));
    EXPECT_EQ ("External instrument: " + overlay.toast.message, log.last()) << "the toast shows the message as it came";
    EXPECT_FALSE (processor->plugins().isLoaded());
    EXPECT_EQ (instrumentChanges, 1);
    EXPECT_EQ (layoutChanges, 0);
    EXPECT_EQ (loads, 0);
}

TEST_F (PluginsControllerTest, NoEditorWindowWithoutAPluginEditor)
{
    plugins->openEditor();
    EXPECT_EQ (plugins->editorWindow(), nullptr);
    EXPECT_EQ (layoutChanges, 0);
}

TEST_F (PluginsControllerTest, TheHostsEventsReachOnlyALivingController)
{
    auto& host = ProcessorProbe::externalInstrument (*processor);
    ASSERT_NE (host.onPluginError, nullptr);
    host.onPluginError ("broken");
    EXPECT_EQ (overlay.toast.message, "broken");

    // Destroying the controller alone, with the processor still alive, shows that no callback is
    // left pointing at it.
    plugins.reset();
    EXPECT_EQ (host.onPluginError, nullptr);
    EXPECT_EQ (host.onPluginLoaded, nullptr);
    EXPECT_EQ (host.onBeforePluginUnload, nullptr);
    EXPECT_EQ (ProcessorProbe::pluginCatalogue (*processor).onScanProgress, nullptr);
    EXPECT_EQ (ProcessorProbe::pluginCatalogue (*processor).onScanFinished, nullptr);
}
