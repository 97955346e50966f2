#include "HandClocks.h"
#include "WindowTestSupport.h"
#include "base/AppPaths.h"
#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "engine/midifile/MidiFileReader.h"
#include "look/LookContext.h"
#include "platform/VideoRecorder.h"
#include "support/CapturedLog.h"
#include "support/FakeVideoRecorder.h"
#include "support/ProcessorProbe.h"
#include "support/ScopedWrapperType.h"
#include "support/TestPaths.h"
#include "window/PluginEditor.h"

#include <memory>

namespace
{
/** An editor on hand-set clocks, its takes going to a fresh folder and its clipboard kept. */
class PluginEditorTakesTest : public WindowTest, protected HandClocks
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        AppPaths::appDataFolder().deleteRecursively();
        AppPaths::appDataFolder().createDirectory();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    void open (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Undefined)
    {
        editor.reset();
        processor.reset();
        {
            const ScopedWrapperType type (wrapper);
            processor = std::make_unique<AudioPluginAudioProcessor>();
        }
        processor->play().noteState().prepare();
        processor->takes().recorder().recSaveDir = folder;
        processor->prefs().values().video.videoSaveDir = folder.getFullPathName();
        processor->takes().seams().bytesFreeOn = [this] (const juce::File&)
        { return freeBytes; };
        processor->takes().seams().makeVideoRecorder = [this]
        {
            auto r = std::make_unique<FakeVideoRecorder>();
            video = r.get();
            return r;
        };

        editor = std::make_unique<AudioPluginAudioProcessorEditor> (*processor);
        editor->stopTimer();
        editor->setSize (1100, 720);
        editor->copyToClipboard = [this] (const juce::String& text)
        { clipboard.add (text); };
        editor->lookContext.setFramePace (LookContext::FramePace::fixedStep); // every frame is one unit
        drive (editor->frame().pump());
    }

    void frame (juce::int64 wallStepMs = 17)
    {
        tick (wallStepMs);
        editor->runFrame();
    }

    void pushNote (juce::int64 sample, int note)
    {
        const juce::uint8 on[3] { 0x90, (juce::uint8) note, 100 };
        EXPECT_TRUE (processor->takes().midiRecorder().push (sample, on, 3));
    }

    juce::String toast() const { return editor->recordOverlay.toast.message; }

    /** A plain file where a folder should be: nothing can be created below it. */
    static juce::File unwritableFolder()
    {
        const auto blocker = TestPaths::freshFolder ("blocked").getChildFile ("not a folder");
        blocker.replaceWithText ("x");
        return blocker.getChildFile ("takes");
    }

    juce::File folder = TestPaths::freshFolder ("takes");
    juce::int64 freeBytes = 50000000000;
    FakeVideoRecorder* video = nullptr;
    juce::StringArray clipboard;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
    bool logOpen = []
    {
        TonariumLog::initialise();
        return true;
    }();
    CapturedLog log;
};
} // namespace

TEST_F (PluginEditorTakesTest, TheToggleRecordsInTheChosenFormatWhereItCanBeMade)
{
    using WT = juce::AudioProcessor::WrapperType;
    struct Case
    {
        const char* name;
        WT wrapper;
        RecordFormat format;
        bool audio, midi, video;
    };
    const Case cases[] = {
        { "audio", WT::wrapperType_Undefined, RecordFormat::audio, true, false, false },
        { "MIDI", WT::wrapperType_Undefined, RecordFormat::midi, false, true, false },
        { "video outside the standalone window", WT::wrapperType_VST3, RecordFormat::video, true, false, false },
        { "video in the standalone window", WT::wrapperType_Standalone, RecordFormat::video, false, false, true },
    };

    for (const auto& c : cases)
    {
        open (c.wrapper);
        editor->addToDesktop (0); // a native window to record
        processor->prefs().values().takes.recordFormat = c.format;

        editor->toggleRecording();
        EXPECT_EQ (processor->takes().recorder().isRecording(), c.audio) << c.name;
        EXPECT_EQ (processor->takes().midiRecorder().isRecording(), c.midi) << c.name;
        EXPECT_EQ (processor->takes().videoTake().videoRecording.load(), c.video) << c.name;
        EXPECT_TRUE (editor->statusBar.recording) << c.name;
        EXPECT_TRUE (editor->statusBar.recordControl.recording) << c.name;

        // No format change while a take runs.
        editor->changeRecordFormat (c.format == RecordFormat::midi ? 0 : 2);
        EXPECT_EQ (processor->prefs().values().takes.recordFormat, c.format) << c.name;

        editor->toggleRecording();
        if (c.video)
        {
            ASSERT_NE (video, nullptr);
            EXPECT_EQ (video->stops, 1);
            editor->toggleRecording(); // a toggle while stopping asks again and starts nothing
            EXPECT_EQ (video->stops, 2);
            EXPECT_EQ (video->starts, 1);
            video->onStopped ({}, false, false);
            frame(); // the frame sees the take end
        }
        EXPECT_FALSE (editor->anyTakeRecording()) << c.name;
        EXPECT_FALSE (editor->statusBar.recording) << c.name;
        editor->removeFromDesktop();
    }
}

TEST_F (PluginEditorTakesTest, AMidiTakeIsSavedOnceAndReadsBackWithItsNotes)
{
    open();
    processor->prefs().values().takes.recordFormat = RecordFormat::midi;
    processor->play().metronome().controls().bpm = 90.0;

    editor->toggleRecording();
    pushNote (0, 60);
    pushNote (24000, 64);
    pushNote (48000, 67);
    editor->toggleRecording();

    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.mid");
    ASSERT_EQ (files.size(), 1);
    const auto parsed = MidiFileReader::read (files.getFirst());
    ASSERT_NE (parsed.schedule, nullptr) << parsed.error;
    juce::Array<int> notes;
    juce::Array<float> seconds;
    for (const auto& e : parsed.schedule->events)
        if (e.startsNote())
        {
            notes.add (e.note());
            seconds.add (e.seconds);
        }
    EXPECT_EQ (notes, juce::Array<int> ({ 60, 64, 67 }));
    EXPECT_NEAR (parsed.schedule->startBpm, 90.0, 0.001);
    // The take's samples become beats at its own tempo: 24000 samples at the prepared rate.
    ASSERT_EQ (seconds.size(), 3);
    EXPECT_NEAR (seconds[1], 24000.0 / processor->takes().sampleRate(), 0.002);

    EXPECT_EQ (editor->statusBar.savedFile, files.getFirst().getFullPathName());
    EXPECT_EQ (clipboard, juce::StringArray (files.getFirst().getFullPathName()));
    EXPECT_EQ (toast(), juce::String ("MIDI copied to clipboard"));
    EXPECT_TRUE (log.contains ("MIDI take saved: " + files.getFirst().getFileName()));
}

TEST_F (PluginEditorTakesTest, EmptyAndLostMidiTakesAreToldApart)
{
    struct Case
    {
        const char* name;
        bool withNote, playback, focus, unwritable;
        juce::String note, toast;
    };
    const juce::String nothing ("Nothing recorded - no MIDI notes were played during the take");
    const juce::String playback ("Nothing recorded - MIDI file playback isn't recorded, only what you play");
    const auto lost = unwritableFolder();
    const auto lostText = "Could not save the MIDI take in " + lost.getFullPathName() + ". Check the save folder and the free disk space.";
    const Case cases[] = {
        { "empty", false, false, false, false, nothing, {} },
        { "empty in focus mode", false, false, true, false, nothing, nothing },
        { "only the file played", false, true, false, false, playback, {} },
        { "lost to the disk", true, false, false, true, {}, lostText },
    };

    for (const auto& c : cases)
    {
        open();
        if (c.unwritable)
            processor->takes().recorder().recSaveDir = lost;
        processor->prefs().values().takes.recordFormat = RecordFormat::midi;
        processor->midiFile().transport().playing = c.playback;
        editor->focusMode = c.focus;

        editor->toggleRecording();
        if (c.withNote)
            pushNote (0, 60);
        editor->toggleRecording();

        EXPECT_EQ (editor->statusBar.noteText, c.note) << c.name;
        EXPECT_EQ (toast(), c.toast) << c.name;
        EXPECT_TRUE (editor->statusBar.savedFile.isEmpty()) << c.name;
        EXPECT_TRUE (clipboard.isEmpty()) << c.name;
    }
    EXPECT_TRUE (log.contains ("MIDI take empty -- nothing saved (MIDI file playback is not recorded)"));
    EXPECT_TRUE (log.contains ("MIDI take lost: the file could not be written in " + lost.getFullPathName()));
}

TEST_F (PluginEditorTakesTest, ARefusedAudioTakeIsWordedByTheFreeSpace)
{
    struct Case
    {
        juce::int64 freeBytes;
        const char* toast;
    };
    const Case cases[] = {
        { 400000000, "Not enough disk space to record: only 0.4 GB free. Free up space to start recording." },
        { 1000000000, "Could not start recording - the audio file could not be created. Check the save folder in Settings." },
        { 0, "Could not start recording - the audio file could not be created. Check the save folder in Settings." },
    };
    for (const auto& c : cases)
    {
        freeBytes = c.freeBytes;
        open();
        processor->takes().recorder().recSaveDir = unwritableFolder();
        editor->toggleRecording();
        EXPECT_FALSE (processor->takes().recorder().isRecording()) << c.freeBytes;
        EXPECT_FALSE (editor->statusBar.recording) << c.freeBytes;
        EXPECT_EQ (toast(), juce::String (c.toast)) << c.freeBytes;
    }
    EXPECT_EQ (log.countContaining ("Audio take refused: could not open the recording files in "), 3);
}

TEST_F (PluginEditorTakesTest, AnnouncedFilesSkipTheMissingAndCountStems)
{
    open();
    juce::Array<juce::File> stems;
    for (int i = 1; i <= 3; ++i)
    {
        stems.add (folder.getChildFile ("take_T" + juce::String (i) + ".wav"));
        stems.getReference (i - 1).replaceWithText ("x");
    }
    const auto gone = folder.getChildFile ("gone.wav");

    struct Case
    {
        const char* name;
        juce::Array<juce::File> files;
        bool copy;
        juce::String note, toast;
        int copies;
    };
    const auto first = stems[0].getFullPathName();
    const Case cases[] = {
        { "three stems", stems, true, "Saved to " + first + " +2 stems", "Audio copied to clipboard (3 stems)", 1 },
        { "one file", { stems[0] }, true, "Saved to " + first, "Audio copied to clipboard", 1 },
        { "a missing file first", { gone, stems[1] }, true, "Saved to " + stems[1].getFullPathName(), "Audio copied to clipboard", 1 },
        { "all deleted", { gone }, true, {}, {}, 0 },
        { "no clipboard copy", stems, false, "Saved to " + first + " +2 stems", {}, 0 },
    };
    for (const auto& c : cases)
    {
        open();
        processor->prefs().values().takes.copyRecordingToClipboard = c.copy;
        clipboard.clear();
        editor->announceRecording (c.files, AudioPluginAudioProcessorEditor::audioTake);
        EXPECT_EQ (editor->statusBar.noteText, c.note) << c.name;
        EXPECT_EQ (toast(), c.toast) << c.name;
        EXPECT_EQ (clipboard.size(), c.copies) << c.name;
    }

    open();
    editor->announceRecording (stems, AudioPluginAudioProcessorEditor::audioTake);
    EXPECT_EQ (clipboard[0], stems[0].getFullPathName() + "\n" + stems[1].getFullPathName() + "\n" + stems[2].getFullPathName());
}

TEST_F (PluginEditorTakesTest, StallsOfAVideoTakeAreLoggedUpToTwentyAndAllCounted)
{
    open();
    frame();
    processor->takes().videoTake().videoRecording = true;
    frame(); // sees the take start

    for (int i = 0; i < 21; ++i)
        frame (250);
    frame (40);
    processor->takes().videoTake().videoRecording = false;
    frame();

    EXPECT_EQ (log.countContaining ("Video: UI tick stalled 250 ms mid-take."), 20);
    EXPECT_TRUE (log.contains ("Video: UI tick during the take -- worst gap 250 ms, 21 over 100 ms."));

    // A new take counts afresh.
    processor->takes().videoTake().videoRecording = true;
    frame();
    frame (250);
    processor->takes().videoTake().videoRecording = false;
    frame();
    EXPECT_EQ (log.countContaining ("Video: UI tick stalled 250 ms mid-take."), 21);
    EXPECT_TRUE (log.contains ("Video: UI tick during the take -- worst gap 250 ms, 1 over 100 ms."));
}

TEST_F (PluginEditorTakesTest, AnEndedVideoTakeIsAnnouncedOnlyWhenItWroteAFile)
{
    open (juce::AudioProcessor::wrapperType_Standalone);
    editor->addToDesktop (0);
    processor->prefs().values().takes.recordFormat = RecordFormat::video;
    processor->prefs().values().video.videoMaxSizeMB = 500;
    frame();

    const auto first = folder.getChildFile ("first.mov");
    first.replaceWithText ("movie");

    struct Case
    {
        const char* name;
        juce::File file;
        bool wrote, cap;
        juce::String error;
        juce::String savedFile, toast;
    };
    const Case cases[] = {
        { "a written take", first, true, false, {}, first.getFullPathName(), "Video copied to clipboard" },
        // The previous take's file is not announced again.
        { "a take that wrote nothing", {}, false, false, {}, {}, {} },
        { "stopped at the cap", first, true, true, {}, first.getFullPathName(), "Stopped at the 500 MB size limit" },
        { "failed", {}, false, false, "Writing the video file failed: encoder", {}, "Writing the video file failed: encoder" },
    };

    for (const auto& c : cases)
    {
        editor->statusBar.showNote ({});
        editor->statusBar.savedFile.clear();
        editor->recordOverlay.toast.message.clear();

        editor->toggleRecording();
        ASSERT_TRUE (processor->takes().videoTake().videoRecording.load()) << c.name;
        frame();
        editor->toggleRecording();
        if (c.error.isNotEmpty())
            video->onError (c.error);
        else
            video->onStopped (c.file, c.wrote, c.cap);
        frame();

        EXPECT_EQ (editor->statusBar.savedFile, c.savedFile) << c.name;
        EXPECT_EQ (toast(), c.toast) << c.name;
        EXPECT_FALSE (editor->statusBar.recording) << c.name;
    }
    editor->removeFromDesktop();
}

TEST_F (PluginEditorTakesTest, TheMidiLightStaysLitForNineFrameUnitsAfterTheLastNote)
{
    open();
    frame();
    const auto play = [this]
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        processor->play().noteState().firstPass (midi);
        processor->play().noteState().afterMerge (midi, true, processor->play().keyboardState(), 256);
    };

    play();
    juce::Array<bool> lit;
    for (int i = 0; i < 10; ++i)
    {
        frame();
        lit.add (editor->statusBar.midiActive);
    }
    EXPECT_EQ (lit, juce::Array<bool> ({ true, true, true, true, true, true, true, true, false, false }));

    // Notes every few frames keep it lit.
    for (int i = 0; i < 30; ++i)
    {
        if (i % 5 == 0)
            play();
        frame();
        EXPECT_TRUE (editor->statusBar.midiActive) << i;
    }
}

TEST_F (PluginEditorTakesTest, StatusValuesRepaintOnlyWhenTheyChange)
{
    open();
    frame();
    frame();

    auto* recorder = new RepaintRecorder(); // the control owns it
    auto& repaints = *recorder;
    auto& control = editor->statusBar.recordControl;
    control.setCachedComponentImage (recorder);
    recorder->clear(); // setting it repaints once

    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_FALSE (repaints.everything);
    EXPECT_TRUE (repaints.areas.isEmpty());

    processor->prefs().values().takes.recordFormat = RecordFormat::midi;
    frame();
    EXPECT_EQ (control.recordFormat, 2);
    EXPECT_FALSE (repaints.areas.isEmpty() && ! repaints.everything);
    repaints.clear();

    editor->toggleRecording();
    repaints.clear();
    for (int i = 0; i < 59; ++i)
        frame();
    EXPECT_EQ (control.elapsedSeconds, 0);
    EXPECT_TRUE (repaints.areas.isEmpty() && ! repaints.everything);
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ (control.elapsedSeconds, 1);
    EXPECT_FALSE (repaints.areas.isEmpty() && ! repaints.everything);

    control.setCachedComponentImage (nullptr);
    editor->toggleRecording();
}

TEST_F (PluginEditorTakesTest, TheBugReportFactsDescribeThisWindow)
{
    open();
    editor->layouts().setActive ("Wide Layout");
    const auto info = editor->prompts().bugReportDialog().systemInfoProvider();
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getProperty ("editorSize").toString(), juce::String ("1100x720"));
    EXPECT_EQ (info->getProperty ("layout").toString(), juce::String ("Wide Layout"));
    EXPECT_EQ (info->getProperty ("appVersion").toString(), juce::String (TONARIUM_VERSION_STRING));
    EXPECT_FALSE (info->hasProperty ("hostedPlugin"));
    EXPECT_FALSE (info->hasProperty ("audioDevice")); // no shell device manager here
    EXPECT_TRUE (info->getProperty ("midiInputs").isArray());
}
