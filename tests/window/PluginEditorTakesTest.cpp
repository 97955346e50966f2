/*
 * Exercises recording, the MIDI activity light and the bug report facts through a complete editor
 * whose time is moved by hand. open() builds a processor that saves its takes to a fresh folder,
 * then an editor whose own timer is stopped; after that frame() advances the clock and runs one
 * frame. Tests act through the status bar's callbacks and run a frame before reading what the bar
 * shows.
 */
#include "EditorTestSupport.h"
#include "HandClocks.h"
#include "engine/PluginProcessor.h"
#include "look/LookContext.h"
#include "support/HeldNotes.h"
#include "support/ProcessorProbe.h"
#include "support/TestPaths.h"
#include "uisettings/UiSettings.h"
#include "window/PluginEditor.h"

#include <memory>

namespace
{
/** An editor on hand-set clocks, its takes going to a fresh folder. */
class PluginEditorTakesTest : public EditorTest, protected HandClocks
{
protected:
    void TearDown() override
    {
        // The editor refers to the processor and has to go first. Both are gone before the base
        // class tears down.
        editor.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    void open()
    {
        editor.reset();
        processor.reset();
        processor = std::make_unique<AudioPluginAudioProcessor>();
        ProcessorProbe::noteState (*processor).prepare();
        // Set before the editor is built, so that no take from these tests can land in the user's
        // own folder.
        ProcessorProbe::recorder (*processor).recSaveDir = folder;

        editor = std::make_unique<AudioPluginAudioProcessorEditor> (*processor, *processor);
        // Frames now run only when frame() is called, which makes them countable.
        editor->stopTimer();
        editor->setSize (1100, 720);
        editor->look().context().setFramePace (LookContext::FramePace::fixedStep); // every frame is one unit
        drive (editor->frame().pump());
    }

    void frame (juce::int64 wallStepMs = 17)
    {
        // The clock moves before the frame runs, so that the frame sees the new time.
        tick (wallStepMs);
        editor->runFrame();
    }

    juce::File folder = TestPaths::freshFolder ("takes");
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
};
} // namespace

TEST_F (PluginEditorTakesTest, TheStatusBarsRecordControlsDriveTakesThroughTheWindow)
{
    open();
    // Keeps the test from replacing what is on the system clipboard.
    UiSettings::of (processor->prefs().edit()).takes.copyRecordingToClipboard = false;
    frame();

    editor->chrome().statusBar().onRecordFormat (RecordFormat::midi);
    EXPECT_EQ (UiSettings::of (processor->prefs().values()).takes.recordFormat, RecordFormat::midi);
    // Back to audio, because the take recorded next is looked for as a WAV file.
    editor->chrome().statusBar().onRecordFormat (RecordFormat::audio);

    editor->chrome().statusBar().onRecord();
    frame();
    EXPECT_TRUE (processor->takes().audioTakeRunning());
    EXPECT_TRUE (editor->takesController().anyRecording());
    EXPECT_TRUE (editor->chrome().statusBar().recording);

    editor->chrome().statusBar().onRecord();
    frame();
    EXPECT_FALSE (editor->takesController().anyRecording());
    EXPECT_FALSE (editor->chrome().statusBar().recording);
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_FALSE (files.isEmpty());
    EXPECT_EQ (editor->chrome().statusBar().savedFile, files.getFirst().getFullPathName());
}

TEST_F (PluginEditorTakesTest, TheMidiLightStaysLitForNineFrameUnitsAfterTheLastNote)
{
    open();
    frame();
    const auto play = [this]
    { HeldNotes::strike (*processor, { 60 }); };

    play();
    juce::Array<bool> lit;
    for (int i = 0; i < 10; ++i)
    {
        frame();
        lit.add (editor->chrome().statusBar().midiActive);
    }
    // One strike gives eight lit readings: frames 1 to 8 are lit, frames 9 and 10 are dark.
    EXPECT_EQ (lit, juce::Array<bool> ({ true, true, true, true, true, true, true, true, false, false }));

    // Notes every few frames keep it lit.
    for (int i = 0; i < 30; ++i)
    {
        // Strikes come at frames 0, 5, 10 and so on. A gap of five frames is shorter than the
        // eight lit readings of a single strike, so the light must not go out in between.
        if (i % 5 == 0)
            play();
        frame();
        EXPECT_TRUE (editor->chrome().statusBar().midiActive) << i;
    }
}

TEST_F (PluginEditorTakesTest, TheBugReportFactsDescribeThisWindow)
{
    open();
    editor->layouts().setActive ("Wide Layout");
    const auto info = editor->prompts().bugReportDialog().systemInfoProvider();
    ASSERT_NE (info, nullptr);
    // The size that open() gave the editor.
    EXPECT_EQ (info->getProperty ("editorSize").toString(), juce::String ("1100x720"));
    EXPECT_EQ (info->getProperty ("layout").toString(), juce::String ("Wide Layout"));
    EXPECT_EQ (info->getProperty ("appVersion").toString(), juce::String (TONARIUM_VERSION_STRING));
    EXPECT_FALSE (info->hasProperty ("hostedPlugin"));
    EXPECT_FALSE (info->hasProperty ("audioDevice")); // no shell device manager here
    // Only the kind of value is checked, since the inputs present depend on the machine.
    EXPECT_TRUE (info->getProperty ("midiInputs").isArray());
}
