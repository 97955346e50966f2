#include "window/takes/TakesController.h"
#include "../EditorTestSupport.h"
#include "../HandClocks.h"
#include "engine/PluginProcessor.h"
#include "engine/midifile/MidiFileReader.h"
#include "support/CapturedLog.h"
#include "support/FakeVideoRecorder.h"
#include "support/ProcessorProbe.h"
#include "support/ScopedWrapperType.h"
#include "support/TestPaths.h"
#include "uisettings/UiSettings.h"
#include "window/chrome/StatusBar.h"
#include "window/takes/RecBadge.h"
#include "window/takes/RecordOverlay.h"
#include "window/takes/TakeMessages.h"

#include <memory>

namespace
{
/** Takes of a processor whose files go to a fresh folder, shown in a status bar and an overlay
    of their own, with the clipboard, the focus mode and the window in the test's hands. */
class TakesControllerTest : public EditorTest, protected HandClocks
{
protected:
    void TearDown() override
    {
        takes.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    void open (bool standalone = false)
    {
        takes.reset();
        processor.reset();
        {
            const ScopedWrapperType type (standalone ? juce::AudioProcessor::wrapperType_Standalone : juce::AudioProcessor::wrapperType_Undefined);
            processor = std::make_unique<AudioPluginAudioProcessor>();
        }
        ProcessorProbe::noteState (*processor).prepare();
        ProcessorProbe::recorder (*processor).recSaveDir = folder;
        processor->prefs().edit().video.videoSaveDir = folder.getFullPathName();
        ProcessorProbe::videoSeams (*processor).bytesFreeOn = [this] (const juce::File&)
        { return freeBytes; };
        ProcessorProbe::videoSeams (*processor).makeVideoRecorder = [this]() -> std::unique_ptr<VideoRecorder>
        {
            if (! recorderExists)
                return nullptr;
            auto r = std::make_unique<FakeVideoRecorder>();
            video = r.get();
            return r;
        };
        video = nullptr;
        sourcePushes = 0;
        statusBar.setSize (1100, 28);
        statusBar.showNote ({});
        statusBar.savedFile.clear();
        overlay.toast.message.clear();

        TakesController::Hooks hooks;
        hooks.focusMode = [this]
        { return focusMode; };
        hooks.takeStateChanged = [this]
        { ++sourcePushes; };
        hooks.nativeWindow = [this]
        { return window; };
        hooks.copyToClipboard = [this] (const juce::String& text)
        { clipboard.add (text); };
        takes = std::make_unique<TakesController> (*processor, statusBar, overlay, standalone, std::move (hooks));
        drive (pump);
    }

    /** The frame's take steps, in the frame's order. */
    void frame (juce::int64 wallStepMs = 17)
    {
        tick (wallStepMs);
        pump.beginFrame();
        pump.wallClockGap();
        takes->checkVideoStall (pump);
        pump.commitWallClock();
        if (takes->updateStatus (pump.millisecondCounter()))
            statusBar.resized();
        takes->updateVideoTake();
    }

    void pushNote (juce::int64 sample, int note)
    {
        const juce::uint8 on[3] { 0x90, (juce::uint8) note, 100 };
        EXPECT_TRUE (ProcessorProbe::midiRecorder (*processor).push (sample, on, 3));
    }

    juce::String toast() const { return overlay.toast.message; }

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
    bool recorderExists = true;
    juce::StringArray clipboard;
    bool focusMode = false;
    int sourcePushes = 0;
    int nativeHandle = 0; // stands for the window's native view
    TakesController::NativeWindow window { &nativeHandle, 0, 0, true };
    FramePump pump;
    StatusBar statusBar;
    RecordOverlay overlay { false };
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<TakesController> takes;
    bool logOpen = [] // before the capture, which a later opening would replace
    {
        TonariumLog::initialise();
        return true;
    }();
    CapturedLog log;
};
} // namespace

TEST_F (TakesControllerTest, TheToggleRecordsInTheChosenFormatWhereItCanBeMade)
{
    struct Case
    {
        const char* name;
        bool standalone;
        RecordFormat format;
        bool audio, midi, video;
    };
    const Case cases[] = {
        { "audio", false, RecordFormat::audio, true, false, false },
        { "MIDI", false, RecordFormat::midi, false, true, false },
        { "video outside the standalone window", false, RecordFormat::video, true, false, false },
        { "video in the standalone window", true, RecordFormat::video, false, false, true },
    };

    for (const auto& c : cases)
    {
        open (c.standalone);
        UiSettings::of (processor->prefs().edit()).takes.recordFormat = c.format;

        takes->toggle();
        EXPECT_EQ (processor->takes().audioTakeRunning(), c.audio) << c.name;
        EXPECT_EQ (processor->takes().midiTakeRunning(), c.midi) << c.name;
        EXPECT_EQ (processor->takes().videoTakeRunning(), c.video) << c.name;
        EXPECT_TRUE (takes->anyRecording()) << c.name;
        EXPECT_TRUE (statusBar.recording) << c.name;
        EXPECT_TRUE (statusBar.recordControl.recording) << c.name;

        // No format change while a take runs.
        takes->changeFormat (c.format == RecordFormat::midi ? RecordFormat::audio : RecordFormat::midi);
        EXPECT_EQ (UiSettings::of (processor->prefs().values()).takes.recordFormat, c.format) << c.name;

        takes->toggle();
        if (c.video)
        {
            ASSERT_NE (video, nullptr);
            EXPECT_EQ (video->stops, 1);
            EXPECT_EQ (video->nativeView, &nativeHandle);
            takes->toggle(); // a toggle while stopping asks again and starts nothing
            EXPECT_EQ (video->stops, 2);
            EXPECT_EQ (video->starts, 1);
            video->onStopped ({}, false, false);
            frame(); // the frame sees the take end
        }
        EXPECT_FALSE (takes->anyRecording()) << c.name;
        EXPECT_FALSE (statusBar.recording) << c.name;
    }
}

TEST_F (TakesControllerTest, TheBarOffersVideoWhereTheStandaloneWindowHasARecorder)
{
    struct Case
    {
        const char* name;
        bool standalone, recorder, offered;
    };
    const Case cases[] = {
        { "standalone with a recorder", true, true, true },
        { "standalone without one", true, false, false },
        { "inside a host", false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recorderExists = c.recorder;
        open (c.standalone);
        EXPECT_EQ (statusBar.videoAvailable, c.offered);
        if (c.standalone && c.recorder)
        {
            ASSERT_NE (video, nullptr) << "the recorder is made when the window opens";
            EXPECT_EQ (video->starts, 0);
        }

        bool itemEnabled = false;
        const auto menu = statusBar.recordMenu();
        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
            if (items.getItem().text == "Video + audio (mp4)")
                itemEnabled = items.getItem().isEnabled;
        EXPECT_EQ (itemEnabled, c.offered);

        // A stored video choice is shown where it can be made, and kept either way.
        UiSettings::of (processor->prefs().edit()).takes.recordFormat = RecordFormat::video;
        frame();
        EXPECT_EQ (statusBar.recordFormat, c.offered ? RecordFormat::video : RecordFormat::audio);
        EXPECT_EQ (statusBar.recordControl.recordFormat, statusBar.recordFormat);
        EXPECT_EQ (UiSettings::of (processor->prefs().values()).takes.recordFormat, RecordFormat::video);

        // Choosing it from the menu sticks only where it is offered.
        statusBar.recordFormat = RecordFormat::audio;
        StatusBar::recordMenuHandler (statusBar) (2);
        EXPECT_EQ (statusBar.recordFormat, c.offered ? RecordFormat::video : RecordFormat::audio);
    }
}

TEST_F (TakesControllerTest, TheFormatIsClampedStoredAndShownBetweenTakes)
{
    struct Case
    {
        int asked;
        RecordFormat stored;
    };
    const Case cases[] = { { 2, RecordFormat::midi }, { 0, RecordFormat::audio }, { 1, RecordFormat::video }, { 7, RecordFormat::midi }, { -3, RecordFormat::audio } };

    open();
    for (const auto& c : cases)
    {
        takes->changeFormat ((RecordFormat) c.asked);
        EXPECT_EQ (UiSettings::of (processor->prefs().values()).takes.recordFormat, c.stored) << c.asked;
        EXPECT_EQ (statusBar.recordControl.recordFormat, c.stored) << c.asked;
    }
}

TEST_F (TakesControllerTest, AMidiTakeIsSavedOnceAndReadsBackWithItsNotes)
{
    open();
    UiSettings::of (processor->prefs().edit()).takes.recordFormat = RecordFormat::midi;
    ProcessorProbe::metronome (*processor).controls().bpm = 90.0;

    takes->toggle();
    pushNote (0, 60);
    pushNote (24000, 64);
    pushNote (48000, 67);
    takes->toggle();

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

    EXPECT_EQ (statusBar.savedFile, files.getFirst().getFullPathName());
    EXPECT_EQ (clipboard, juce::StringArray (files.getFirst().getFullPathName()));
    EXPECT_EQ (toast(), juce::String ("MIDI copied to clipboard"));
    EXPECT_TRUE (log.contains ("MIDI take saved: " + files.getFirst().getFileName()));
}

TEST_F (TakesControllerTest, EmptyAndLostMidiTakesAreToldApart)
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
            ProcessorProbe::recorder (*processor).recSaveDir = lost;
        UiSettings::of (processor->prefs().edit()).takes.recordFormat = RecordFormat::midi;
        processor->midiFile().requests().playing = c.playback;
        focusMode = c.focus;

        takes->toggle();
        if (c.withNote)
            pushNote (0, 60);
        takes->toggle();

        EXPECT_EQ (statusBar.noteText, c.note) << c.name;
        EXPECT_EQ (toast(), c.toast) << c.name;
        EXPECT_TRUE (statusBar.savedFile.isEmpty()) << c.name;
        EXPECT_TRUE (clipboard.isEmpty()) << c.name;
    }
    EXPECT_TRUE (log.contains ("MIDI take empty -- nothing saved (MIDI file playback is not recorded)"));
    EXPECT_TRUE (log.contains ("MIDI take lost: the file could not be written in " + lost.getFullPathName()));
}

TEST_F (TakesControllerTest, ARefusedAudioTakeIsWordedByTheFreeSpace)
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
        ProcessorProbe::recorder (*processor).recSaveDir = unwritableFolder();
        takes->toggle();
        EXPECT_FALSE (processor->takes().audioTakeRunning()) << c.freeBytes;
        EXPECT_FALSE (statusBar.recording) << c.freeBytes;
        EXPECT_EQ (toast(), juce::String (c.toast)) << c.freeBytes;
    }
    EXPECT_EQ (log.countContaining ("Audio take refused: could not open the recording files in "), 3);
}

TEST_F (TakesControllerTest, AnnouncedFilesSkipTheMissingAndCountStems)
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
        UiSettings::of (processor->prefs().edit()).takes.copyRecordingToClipboard = c.copy;
        clipboard.clear();
        takes->announce (c.files, TakesController::Kind::audio);
        EXPECT_EQ (statusBar.noteText, c.note) << c.name;
        EXPECT_EQ (toast(), c.toast) << c.name;
        EXPECT_EQ (clipboard.size(), c.copies) << c.name;
    }

    open();
    takes->announce (stems, TakesController::Kind::audio);
    EXPECT_EQ (clipboard[0], stems[0].getFullPathName() + "\n" + stems[1].getFullPathName() + "\n" + stems[2].getFullPathName());
}

TEST_F (TakesControllerTest, StallsOfAVideoTakeAreLoggedUpToTwentyAndAllCounted)
{
    open();
    frame();
    ProcessorProbe::videoTake (*processor).videoRecording = true;
    frame(); // sees the take start

    for (int i = 0; i < 21; ++i)
        frame (250);
    frame (40);
    ProcessorProbe::videoTake (*processor).videoRecording = false;
    frame();

    EXPECT_EQ (log.countContaining ("Video: UI tick stalled 250 ms mid-take."), 20);
    EXPECT_TRUE (log.contains ("Video: UI tick during the take -- worst gap 250 ms, 21 over 100 ms."));

    // A new take counts afresh.
    ProcessorProbe::videoTake (*processor).videoRecording = true;
    frame();
    frame (250);
    ProcessorProbe::videoTake (*processor).videoRecording = false;
    frame();
    EXPECT_EQ (log.countContaining ("Video: UI tick stalled 250 ms mid-take."), 21);
    EXPECT_TRUE (log.contains ("Video: UI tick during the take -- worst gap 250 ms, 1 over 100 ms."));
}

TEST_F (TakesControllerTest, AnEndedVideoTakeIsAnnouncedOnlyWhenItWroteAFile)
{
    open (true);
    UiSettings::of (processor->prefs().edit()).takes.recordFormat = RecordFormat::video;
    processor->prefs().edit().video.videoMaxSizeMB = 500;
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
        statusBar.showNote ({});
        statusBar.savedFile.clear();
        overlay.toast.message.clear();

        takes->toggle();
        ASSERT_TRUE (processor->takes().videoTakeRunning()) << c.name;
        frame();
        takes->toggle();
        if (c.error.isNotEmpty())
            video->onError (c.error);
        else
            video->onStopped (c.file, c.wrote, c.cap);
        frame();

        EXPECT_EQ (statusBar.savedFile, c.savedFile) << c.name;
        EXPECT_EQ (toast(), c.toast) << c.name;
        EXPECT_FALSE (statusBar.recording) << c.name;
    }
}

TEST_F (TakesControllerTest, AnAlphaTakeOfAnOpaqueWindowIsWarnedAbout)
{
    for (const bool transparent : { false, true })
    {
        open (true);
        UiSettings::of (processor->prefs().edit()).takes.recordFormat = RecordFormat::video;
        processor->prefs().edit().video.videoAlpha = true;
        window.transparent = transparent;

        takes->toggle();
        ASSERT_TRUE (processor->takes().videoTakeRunning()) << transparent;
        const bool warned = toast() == TakeMessages::alphaOverOpaqueCanvas();
        EXPECT_EQ (warned, ! transparent && ! VideoRecorder::alphaCodecs().empty()) << transparent;
        takes->toggle();
        video->onStopped ({}, false, false);
        frame();
    }
}

TEST_F (TakesControllerTest, TheTakeStateReachesTheSourcesAndTheBadgeOncePerChange)
{
    struct Case
    {
        bool focus;
        bool badgeShown;
    };
    for (const auto& c : { Case { false, false }, Case { true, true } })
    {
        open();
        focusMode = c.focus;
        overlay.badge.setVisible (false);
        frame();
        const int pushesBefore = sourcePushes;

        takes->toggle();
        frame();
        frame();
        EXPECT_EQ (sourcePushes, pushesBefore + 1) << c.focus;
        EXPECT_EQ (overlay.badge.isVisible(), c.badgeShown) << c.focus;
        EXPECT_EQ (c.badgeShown && overlay.badge.recording, c.badgeShown) << c.focus;

        takes->toggle();
        frame();
        EXPECT_EQ (sourcePushes, pushesBefore + 2) << c.focus;
        EXPECT_FALSE (overlay.badge.recording) << c.focus;
        overlay.badge.stopTimer();
    }
}

TEST_F (TakesControllerTest, InFocusModeTheBadgeSaysRecThenStoppedAndFadesAwayEachTime)
{
    open();
    focusMode = true;
    frame();
    auto& badge = overlay.badge;
    constexpr int kShownTicks = 120;

    for (const bool recording : { true, false })
    {
        SCOPED_TRACE (recording);
        badge.setVisible (false);
        takes->toggle();
        frame();
        frame();
        ASSERT_TRUE (badge.isVisible());
        EXPECT_EQ (badge.recording, recording);

        badge.stopTimer(); // the test runs its ticks
        for (int i = 0; i < kShownTicks - RecBadge::kFadeTicks; ++i)
            badge.timerCallback();
        EXPECT_TRUE (badge.isVisible());
        EXPECT_EQ (badge.fade(), 1.0f); // opaque until the last ticks
        badge.timerCallback();
        EXPECT_LT (badge.fade(), 1.0f);
        for (int i = 1; i < RecBadge::kFadeTicks - 1; ++i)
            badge.timerCallback();
        EXPECT_TRUE (badge.isVisible());
        badge.timerCallback();
        EXPECT_FALSE (badge.isVisible());
    }
}

TEST_F (TakesControllerTest, StatusValuesRepaintOnlyWhenTheyChange)
{
    open();
    statusBar.setVisible (true);
    statusBar.recordControl.setVisible (true);
    statusBar.recordControl.setBounds (0, 0, 120, 28);
    frame();
    frame();

    auto* recorder = new RepaintRecorder(); // the control owns it
    auto& repaints = *recorder;
    auto& control = statusBar.recordControl;
    control.setCachedComponentImage (recorder);
    recorder->clear(); // setting it repaints once

    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_FALSE (repaints.everything);
    EXPECT_TRUE (repaints.areas.isEmpty());

    UiSettings::of (processor->prefs().edit()).takes.recordFormat = RecordFormat::midi;
    frame();
    EXPECT_EQ (control.recordFormat, RecordFormat::midi);
    EXPECT_FALSE (repaints.areas.isEmpty() && ! repaints.everything);
    repaints.clear();

    takes->toggle();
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
    takes->toggle();
}
