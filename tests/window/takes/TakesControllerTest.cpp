/*
 * Drives the controller that starts and stops audio, MIDI and video takes and reports them in the
 * status bar, the toast, the badge and the options panel. open() builds a processor and a
 * controller whose hooks write into the fixture's fields; frame() then moves a hand-driven clock
 * and runs one frame's take steps. Audio and MIDI takes end inside toggle(), while a video take
 * ends when its recorder reports it, and the next frame announces the result. Most tests use a
 * fake recorder and call its onStopped or onError themselves. The last ones use the real recorder,
 * a real window and a private PipeWire service.
 */
#include "window/takes/TakesController.h"
#include "../EditorTestSupport.h"
#include "../HandClocks.h"
#include "engine/PluginProcessor.h"
#include "engine/midifile/MidiFileReader.h"
#include "platform/LiveOutput.h"
#include "platform/video/VideoTakeTexts.h"
#include "support/CapturedLog.h"
#include "support/FakeVideoRecorder.h"
#include "support/MovieProbe.h"
#include "support/OptionsSpy.h"
#include "support/PrivatePipeWire.h"
#include "support/ProcessorProbe.h"
#include "support/ScopedWrapperType.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"
#include "uisettings/UiSettings.h"
#include "window/chrome/StatusBar.h"
#include "window/takes/RecBadge.h"
#include "window/takes/RecordOverlay.h"
#include "window/takes/TakeMessages.h"

#include <sys/resource.h>

#include <iostream>
#include <memory>

namespace
{
/** Takes of a processor whose files go to a fresh folder, shown in a status bar and an overlay
    of their own, with the clipboard, the focus mode and the window in the test's hands. */
class TakesControllerTest : public EditorTest, protected HandClocks
{
protected:
    // The controller was built on a reference to the processor, so it goes first, and both go
    // before the base fixture cleans up.
    void TearDown() override
    {
        takes.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    // Can be called again within a test to start over with a new processor and controller. The
    // fixture's settings, such as focusMode, freeBytes and recorderExists, keep their values
    // across calls, and so do clipboard and log; a test that counts entries has to clear the
    // clipboard or allow for earlier ones.
    void open (bool standalone = false)
    {
        takes.reset();
        processor.reset();
        {
            // The processor takes its wrapper type from JUCE while it is being constructed, so the
            // override has to surround the construction and can end right after it.
            const ScopedWrapperType type (standalone ? juce::AudioProcessor::wrapperType_Standalone : juce::AudioProcessor::wrapperType_Undefined);
            processor = std::make_unique<AudioPluginAudioProcessor>();
        }
        ProcessorProbe::noteState (*processor).prepare();
        // Both kinds of takes go to the test's own folder, so nothing lands in the user's real
        // one.
        ProcessorProbe::recorder (*processor).recSaveDir = folder;
        processor->prefs().edit().video.videoSaveDir = folder.getFullPathName();
        // Reads the field when asked, so a test can change the free space at a later point without
        // opening again.
        ProcessorProbe::videoSeams (*processor).bytesFreeOn = [this] (const juce::File&)
        { return freeBytes; };
        // Chooses the recorder by the flags at the time of the call: none at all, the
        // application's own, or a fake that the test steers through the video pointer.
        ProcessorProbe::videoSeams (*processor).makeVideoRecorder = [this]() -> std::unique_ptr<VideoRecorder>
        {
            if (! recorderExists)
                return nullptr;
            if (realRecorder)
                return VideoRecorder::create();
            auto r = std::make_unique<FakeVideoRecorder>();
            // A plain pointer kept beside the unique_ptr that is handed over. It is valid only
            // while the new owner keeps the recorder.
            video = r.get();
            return r;
        };
        // Cleared before the controller is built, because in the standalone window the recorder is
        // made during that construction. Clearing it afterwards would wipe the pointer to the new
        // fake.
        video = nullptr;
        sourcePushes = 0;
        statusBar.setSize (1100, 28);
        // The status bar and the overlay outlive the controller, so what an earlier open() left in
        // them has to be cleared.
        statusBar.showNote ({});
        statusBar.savedFile.clear();
        overlay.toast.message.clear();

        TakesController::Hooks hooks;
        hooks.focusMode = [this]
        { return focusMode; };
        hooks.takeStateChanged = [this]
        { ++sourcePushes; };
        hooks.liveOutputChanged = [this]
        { ++liveOutputPushes; };
        // Asked for when it is needed, so a test can change the window's fields after open() and
        // before it starts a take.
        hooks.nativeWindow = [this]
        { return window; };
        hooks.copyToClipboard = [this] (const juce::String& text)
        { clipboard.add (text); };
        // Keeps the callback instead of answering at once, as a real folder dialog returns before
        // the user has chosen. The test calls pickerAnswer when it wants the choice made.
        hooks.chooseFolder = [this] (const juce::String& title, const juce::File& start, std::function<void (const juce::File&)> chosen)
        {
            pickerTitle = title;
            pickerStart = start;
            pickerAnswer = std::move (chosen);
        };
        hooks.reveal = [this] (const juce::File& f)
        { revealed.add (f.getFullPathName()); };
        takes = std::make_unique<TakesController> (*processor, statusBar, overlay, standalone, std::move (hooks));
        drive (pump);
    }

    /** The frame's take steps, in the frame's order. */
    void frame (juce::int64 wallStepMs = 17)
    {
        tick (wallStepMs);
        pump.beginFrame();
        pump.wallClockGap();
        // Runs between measuring the wall clock gap and committing the clock, so the stall check
        // sees the gap that led to this frame.
        takes->checkVideoStall (pump);
        pump.commitWallClock();
        // A true result means the bar has to be laid out again, which is done here as the window
        // would do it.
        if (takes->updateStatus (pump.millisecondCounter()))
            statusBar.resized();
        // Comes last; a take end that the recorder reported since the previous frame is announced
        // from here.
        takes->updateVideoTake();
    }

    // Puts a note-on with velocity 100 straight into the MIDI recorder at the given sample
    // position, without running audio. No note-off follows, so the tests look at note starts
    // alone.
    void pushNote (juce::int64 sample, int note)
    {
        const juce::uint8 on[3] { 0x90, (juce::uint8) note, 100 };
        EXPECT_TRUE (ProcessorProbe::midiRecorder (*processor).push (sample, on, 3));
    }

    juce::String toast() const { return overlay.toast.message; }

    /** How the window tells a take's end: the video page's status line under the toast, in
        test-output/window. */
    void saveVideoPage (const juce::String& name)
    {
        panel.setSize (760, 900);
        panel.showPage (3);
        overlay.setBounds (panel.getLocalBounds());
        // The overlay is lent to the panel for the snapshot, so the picture holds the toast above
        // the page, and is taken out again right after.
        panel.addAndMakeVisible (overlay);
        const auto shot = panel.createComponentSnapshot (panel.getLocalBounds());
        panel.removeChildComponent (&overlay);
        auto out = TestPaths::buildFolder().getChildFile ("test-output/window/" + name);
        out.getParentDirectory().createDirectory();
        // The stream would append to an existing file, so the picture of an earlier run is removed
        // first.
        out.deleteFile();
        if (juce::FileOutputStream stream (out); stream.openedOk())
            juce::PNGImageFormat().writeImageToStream (shot, stream);
    }

    /** A plain file where a folder should be: nothing can be created below it. */
    static juce::File unwritableFolder()
    {
        // The path returned runs through a file as if it were a folder. Creating something below
        // it therefore fails whatever rights the test runs with, even as root.
        const auto blocker = TestPaths::freshFolder ("blocked").getChildFile ("not a folder");
        blocker.replaceWithText ("x");
        return blocker.getChildFile ("takes");
    }

    // Made once per test and used by each open(), so files written before a second open() are
    // still there.
    juce::File folder = TestPaths::freshFolder ("takes");
    // 50 GB, far above the 1 GB below which a refused take is blamed on the disk.
    juce::int64 freeBytes = 50000000000;
    // The fake made last, or null when open() had none made.
    FakeVideoRecorder* video = nullptr;
    bool recorderExists = true;
    bool realRecorder = false; // the application's own recorder, which pictures a real window
    juce::StringArray clipboard;
    bool focusMode = false;
    int sourcePushes = 0;
    int liveOutputPushes = 0;
    // Its address alone matters: the tests compare it with the view the recorder was given.
    int nativeHandle = 0; // stands for the window's native view
    TakesController::NativeWindow window { &nativeHandle, 0, 0, true };
    juce::String pickerTitle;
    juce::File pickerStart;
    std::function<void (const juce::File&)> pickerAnswer; // the open picker's answer, as the user gives it
    juce::StringArray revealed;
    OptionsPanel panel; // outlives the controller it is wired to
    FramePump pump;
    StatusBar statusBar;
    // A plain child overlay, so toasts and badge don't depend on the application being active.
    RecordOverlay overlay { false };
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    // Declared after the processor it refers to, so it would also be destroyed before it without
    // the reset in TearDown.
    std::unique_ptr<TakesController> takes;
    bool logOpen = [] // before the capture, which a later opening would replace
    {
        TonariumLog::initialise();
        return true;
    }();
    CapturedLog log;
};
} // namespace

// One button serves three kinds of take, chosen by the stored format. Video can be made only in
// the standalone window; elsewhere the same choice falls back to an audio take, as the third case
// shows.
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

        // Ends an audio or MIDI take at once. For video this merely asks the recorder to stop, and
        // the take goes on until onStopped arrives.
        takes->toggle();
        if (c.video)
        {
            ASSERT_NE (video, nullptr);
            EXPECT_EQ (video->stops, 1);
            EXPECT_EQ (video->nativeView, &nativeHandle);
            takes->toggle(); // a toggle while stopping asks again and starts nothing
            EXPECT_EQ (video->stops, 2);
            EXPECT_EQ (video->starts, 1);
            // Reports an end with no file, nothing written and no size limit reached, which is
            // enough to let the take finish.
            video->onStopped ({}, false, false);
            frame(); // the frame sees the take end
        }
        EXPECT_FALSE (takes->anyRecording()) << c.name;
        EXPECT_FALSE (statusBar.recording) << c.name;
    }
}

// Video is on offer when two things hold: the window is the standalone one and the factory
// returned a recorder. The other two cases drop one condition each.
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
        // Set before open(), because the recorder is made there and a later change would not be
        // noticed.
        recorderExists = c.recorder;
        open (c.standalone);
        EXPECT_EQ (statusBar.videoAvailable, c.offered);
        if (c.standalone && c.recorder)
        {
            ASSERT_NE (video, nullptr) << "the recorder is made when the window opens";
            EXPECT_EQ (video->starts, 0);
        }

        // Starts as false, so a menu without the item fails the offered case too. The item is
        // found by its text and not by its position.
        bool itemEnabled = false;
        const auto menu = statusBar.recordMenu();
        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
            if (items.getItem().text == "Video + audio (.mp4)")
                itemEnabled = items.getItem().isEnabled;
        EXPECT_EQ (itemEnabled, c.offered);

        // A stored video choice is shown where it can be made, and kept either way.
        UiSettings::of (processor->prefs().edit()).takes.recordFormat = RecordFormat::video;
        frame();
        // The bar shows audio where video can't be made, but the stored choice is not overwritten.
        // A user's video setting therefore survives a session inside a host.
        EXPECT_EQ (statusBar.recordFormat, c.offered ? RecordFormat::video : RecordFormat::audio);
        EXPECT_EQ (statusBar.recordControl.recordFormat, statusBar.recordFormat);
        EXPECT_EQ (UiSettings::of (processor->prefs().values()).takes.recordFormat, RecordFormat::video);

        // Choosing it from the menu sticks only where it is offered.
        statusBar.recordFormat = RecordFormat::audio;
        // Calls the menu's handler with id 2, the video entry, as if it had been clicked. Where
        // video is not offered, the shown format has to stay at the audio set just before.
        StatusBar::recordMenuHandler (statusBar) (2);
        EXPECT_EQ (statusBar.recordFormat, c.offered ? RecordFormat::video : RecordFormat::audio);
    }
}

// Numbers outside 0 to 2 are moved to the nearest end, so 7 becomes MIDI and -3 becomes audio.
// Both the stored setting and the control must follow each change.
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

// Records three notes, then reads the saved file back with the application's own reader, so pitch,
// tempo and timing are checked through a full round trip.
TEST_F (TakesControllerTest, AMidiTakeIsSavedOnceAndReadsBackWithItsNotes)
{
    open();
    UiSettings::of (processor->prefs().edit()).takes.recordFormat = RecordFormat::midi;
    // Not the usual 120, so a file written with a default tempo instead of the metronome's would
    // be noticed.
    ProcessorProbe::metronome (*processor).controls().bpm = 90.0;

    takes->toggle();
    pushNote (0, 60);
    pushNote (24000, 64);
    pushNote (48000, 67);
    takes->toggle();

    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.mid");
    ASSERT_EQ (files.size(), 1);
    const auto parsed = MidiFileReader::read (files.getFirst());
    // The error text is printed on failure, and the assertion keeps the loop below from reading a
    // missing schedule.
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
    // At 48000 Hz, for example, 24000 samples are 0.5 s, which is 0.75 beats at 90 bpm. The 2 ms
    // of tolerance cover rounding to the file's ticks.
    EXPECT_NEAR (seconds[1], 24000.0 / processor->takes().sampleRate(), 0.002);

    EXPECT_EQ (statusBar.savedFile, files.getFirst().getFullPathName());
    // Compares the whole list, so a second copy of the same take would fail as well.
    EXPECT_EQ (clipboard, juce::StringArray (files.getFirst().getFullPathName()));
    EXPECT_EQ (toast(), juce::String ("MIDI copied to clipboard"));
    EXPECT_TRUE (log.contains ("MIDI take saved: " + files.getFirst().getFileName()));
}

// Tells three outcomes apart: nothing was played, only the file player was running, and notes were
// played but could not be written. The first two are a quiet note in the bar, joined by a toast in
// focus mode; a lost take gets a toast in any case and leaves the bar's note empty.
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
    // Made once, because the expected text has to name the same folder that the take is later
    // pointed at.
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
        // Done after open(), which sets the recorder to the working folder.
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
        // open() does not clear the clipboard, so this also catches a copy made by one of the
        // cases before.
        EXPECT_TRUE (clipboard.isEmpty()) << c.name;
    }
    EXPECT_TRUE (log.contains ("MIDI take empty -- nothing saved (MIDI file playback is not recorded)"));
    EXPECT_TRUE (log.contains ("MIDI take lost: the file could not be written in " + lost.getFullPathName()));
}

// The cause is the same in all cases, a folder that can't be created. Only the reported free space
// differs, which shows that the wording follows that number: 0.4 GB blames the disk, while
// 1000000000 bytes and 0 point to the folder.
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
    // The log is kept over all three cases, so one line for each is expected.
    EXPECT_EQ (log.countContaining ("Audio take refused: could not open the recording files in "), 3);
}

// Runs a good take, a failing one and another good one. The order matters: the last take shows
// that a warning does not stick to the toast of a later success.
TEST_F (TakesControllerTest, AnAudioTakeWhoseWritesFailEndsWithTheWarningMarkNeverTheTick)
{
    open();
    // With copying on, a take written whole ends on a toast with the tick.
    UiSettings::of (processor->prefs().edit()).takes.copyRecordingToClipboard = true;
    auto& recorder = ProcessorProbe::recorder (*processor);
    const std::vector<float> tone (512, 0.25f);
    const float* pair[] { tone.data(), tone.data() };
    // Hands stereo blocks of 512 samples directly to the recorder, without an audio callback.
    const auto record = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            recorder.writeBlock (pair, 2, 512);
    };

    struct Case
    {
        const char* what;
        bool failing;
    };
    for (const auto& c : { Case { "written whole", false }, Case { "the disk fills", true }, Case { "written whole again", false } })
    {
        SCOPED_TRACE (c.what);
        overlay.toast.message.clear();
        // Starting from the wrong value means the check below passes only if the take sets the
        // mark itself.
        overlay.toast.warning = ! c.failing; // the opposite of what the take must leave
        clipboard.clear();
        takes->toggle();
        ASSERT_TRUE (processor->takes().audioTakeRunning());
        record (4);

        juce::String failure;
        if (c.failing)
        {
            // A file-size limit below what the take writes next: its writer's write fails.
            rlimit saved {};
            // The limit applies to the whole process, so the old one is saved to be put back. Only
            // the soft limit is lowered, since an ordinary process may raise that again up to the
            // hard limit.
            getrlimit (RLIMIT_FSIZE, &saved);
            rlimit limit = saved;
            limit.rlim_cur = 100000;
            setrlimit (RLIMIT_FSIZE, &limit);
            // As 16-bit stereo a block takes 512 x 2 x 2 = 2048 bytes, so 100 blocks come to
            // 204800 bytes, well past the limit of 100000. Deeper samples get there sooner.
            record (100);
            // The failure shows up some time after the blocks were handed over, so it is waited
            // for, up to ten seconds.
            const bool failed = pumpMessagesUntil ([&]
                                                   { return processor->takes().audioTakeFailed(); },
                                                   10000);
            // Put back before the assertion, which leaves the test when it fails; the lowered
            // limit would otherwise stay on for whatever the process writes next.
            setrlimit (RLIMIT_FSIZE, &saved);
            ASSERT_TRUE (failed) << "the take's writes never failed";
            frame(); // the frame ends a take whose files can no longer be written
            EXPECT_FALSE (processor->takes().audioTakeRunning());
            // Kept to compare with the toast further down, so the user must be shown the
            // recorder's own reason word for word.
            failure = processor->takes().audioTakeFailure();
            ASSERT_TRUE (failure.startsWith ("Recording stopped: writing ")) << failure;
        }
        else
        {
            takes->toggle();
        }

        EXPECT_FALSE (takes->anyRecording());
        EXPECT_TRUE (overlay.toast.isVisible());
        EXPECT_EQ (overlay.toast.warning, c.failing) << "the amber mark for a failure, the tick for a saved take";
        // And so it is drawn: amber pixels and no green ones for a failure, the other way round
        // for a saved take.
        ASSERT_FALSE (overlay.toast.getLocalBounds().isEmpty());
        const auto picture = overlay.toast.createComponentSnapshot (overlay.toast.getLocalBounds(), false, 1.0f);
        int amber = 0, green = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                // Compared for exact equality, so only fully covered pixels of the mark count and
                // blended edges are left out.
                const auto at = picture.getPixelAt (x, y);
                amber += at == juce::Colour (Toast::kWarningColour) ? 1 : 0;
                green += at == juce::Colour (Toast::kTickColour) ? 1 : 0;
            }
        EXPECT_EQ (amber > 0, c.failing) << amber << " amber pixels";
        EXPECT_EQ (green > 0, ! c.failing) << green << " green pixels";
        if (c.failing)
        {
            EXPECT_EQ (toast(), failure);
            EXPECT_TRUE (clipboard.isEmpty()) << "a take not written whole is copied nowhere";
        }
        else
        {
            EXPECT_TRUE (toast().isNotEmpty());
            EXPECT_EQ (clipboard.size(), 1);
        }
        // The broken file goes, so the next take has room.
        if (c.failing)
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.wav"))
                if (entry.getFile().getSize() >= 90000)
                    entry.getFile().deleteFile();
    }
}

// announce() names the first file that still exists and counts the others. The bar's note adds the
// remaining stems, so three files give "+2 stems", while the toast gives the total, "(3 stems)".
// If no file is left, nothing is said and nothing copied.
TEST_F (TakesControllerTest, AnnouncedFilesSkipTheMissingAndCountStems)
{
    open();
    juce::Array<juce::File> stems;
    for (int i = 1; i <= 3; ++i)
    {
        // The contents don't matter here; the files just have to exist on disk, since announce()
        // skips missing ones.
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
        // Opened again for each case so that note, toast and settings start fresh; the clipboard
        // is cleared separately because open() leaves it alone.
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
    // Index 0 is this copy, because the last case above cleared the clipboard and added nothing.
    // The stems go in as one text with a path on each line.
    EXPECT_EQ (clipboard[0], stems[0].getFullPathName() + "\n" + stems[1].getFullPathName() + "\n" + stems[2].getFullPathName());
}

// The log is limited to 20 stall lines per take so that a bad take can't flood it, while the
// summary at the end still counts them all.
TEST_F (TakesControllerTest, StallsOfAVideoTakeAreLoggedUpToTwentyAndAllCounted)
{
    open();
    frame();
    // Sets the state directly instead of starting a recorder, since the stall check needs only to
    // see that a take runs.
    ProcessorProbe::videoTake (*processor).videoRecording = true;
    frame(); // sees the take start

    // 21 stalls, one more than may be logged: 20 lines are expected, and a summary of 21.
    for (int i = 0; i < 21; ++i)
        frame (250);
    // 40 ms is longer than a normal frame but under the 100 ms from the summary, so it must not
    // raise the count.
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
    // The log still holds the first take's 20 lines, and the one new line makes 21. The second
    // take may log again although the first had used up its share.
    EXPECT_EQ (log.countContaining ("Video: UI tick stalled 250 ms mid-take."), 21);
    EXPECT_TRUE (log.contains ("Video: UI tick during the take -- worst gap 250 ms, 1 over 100 ms."));
}

// Walks through the ways a video take can end. onError brings a reason, onStopped brings the file,
// whether it was written, and whether the size limit ended the take. Some cases send both, and
// then the file is named in the bar while the reason keeps the toast.
TEST_F (TakesControllerTest, AnEndedVideoTakeIsAnnouncedOnlyWhenItWroteAFileAndOnlyACompleteOneWithTheSavedToast)
{
    open (true);
    UiSettings::of (processor->prefs().edit()).takes.recordFormat = RecordFormat::video;
    // The limit is quoted in the expected text for a take stopped at the cap.
    processor->prefs().edit().video.videoMaxSizeMB = 500;
    processor->prefs().edit().video.videoFormat = VideoContainer::mov;
    frame();

    const auto first = folder.getChildFile ("first.mov");
    // The fake recorder writes nothing, so the files it will claim to have written are put there
    // by hand.
    first.replaceWithText ("movie");
    const auto second = folder.getChildFile ("second.mov");
    second.replaceWithText ("movie");
    const juce::String cut ("Recording stopped mid-take: the audio device came back at 44100 Hz, not the take's 48000 Hz. The take keeps what was recorded before that.");

    struct Case
    {
        const char* name;
        juce::File file;
        bool wrote, cap;
        juce::String error;
        juce::String savedFile, toast;
    };
    const Case cases[] = {
        { "a written take", first, true, false, {}, first.getFullPathName(), "Video (.mov) copied to clipboard" },
        // The previous take's file is not announced again.
        { "a take that wrote nothing", {}, false, false, {}, {}, {} },
        { "stopped at the cap", first, true, true, {}, first.getFullPathName(), "Stopped at the 500 MB size limit" },
        { "failed", {}, false, false, "Writing the video file failed: encoder", {}, "Writing the video file failed: encoder" },
        // Its file is named, and its warning stays in place of the saved toast.
        { "cut short, its file kept", second, true, false, cut, second.getFullPathName(), cut },
        // A whole file whose encoder fell behind: kept and named, with the warning, never the tick.
        { "pictures dropped", first, true, false, VideoTakeTexts::picturesDropped (147), first.getFullPathName(), VideoTakeTexts::picturesDropped (147) },
    };

    for (const auto& c : cases)
    {
        // Clears the traces of the case before, so an old file name or toast can't pass for a new
        // one. This matters most for the take that wrote nothing, which must leave both empty.
        statusBar.showNote ({});
        statusBar.savedFile.clear();
        overlay.toast.message.clear();
        overlay.toast.warning = false;

        takes->toggle();
        ASSERT_TRUE (processor->takes().videoTakeRunning()) << c.name;
        frame();
        // Asks the recorder to stop; the calls that follow play its part in reporting the end.
        takes->toggle();
        // The order is error first, then the finished file, so the second report must not replace
        // the warning with a success.
        if (c.error.isNotEmpty())
            video->onError (c.error);
        // A failure without a file reports an error alone. The other cases also report a stop,
        // including the one that wrote nothing.
        if (c.error.isEmpty() || c.wrote)
            video->onStopped (c.file, c.wrote, c.cap);
        frame();
        // A second frame after the end has to change nothing, or a take would be announced twice.
        frame();

        EXPECT_EQ (statusBar.savedFile, c.savedFile) << c.name;
        EXPECT_EQ (toast(), c.toast) << c.name;
        // The mark follows the error text alone, so reaching the size limit is a normal end and
        // not a warning.
        EXPECT_EQ (overlay.toast.warning, c.error.isNotEmpty()) << c.name;
        EXPECT_FALSE (statusBar.recording) << c.name;
    }
}

// A take the recorder finished whose movie is gone (it, or its folder, deleted during the take) is
// not lost without a word: it fails as a full disk does, in the toast, the panel and the log, once.
TEST_F (TakesControllerTest, AVideoTakeWhoseMovieWentDuringTheTakeSaysItIsLost)
{
    open (true);
    // Connects the panel, so that the outcome can be checked there as well as in the toast.
    takes->wireOptions (panel);
    UiSettings::of (processor->prefs().edit()).takes.recordFormat = RecordFormat::video;
    processor->prefs().edit().video.videoMaxSizeMB = 500;
    frame();
    const auto& theme = LookContext::of (panel).theme();
    auto& status = panel.controls().videoStatusLabel;

    struct Case
    {
        const char* what;
        const char* file;
        const char* removed; // deleted before the recorder reports the end
        bool cap;
    };
    const Case cases[] {
        { "the movie deleted", "lost.mov", "lost.mov", false },
        { "its folder deleted", "sub/lost.mov", "sub", false },
        { "its folder deleted, at the cap", "sub2/lost.mov", "sub2", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto movie = folder.getChildFile (c.file);
        movie.getParentDirectory().createDirectory();
        ASSERT_TRUE (movie.replaceWithText ("movie"));
        statusBar.savedFile.clear();
        overlay.toast.message.clear();
        overlay.toast.warning = false;
        clipboard.clear();

        // Starts a new take in each round, which also has to clear the failure of the round
        // before.
        takes->toggle();
        ASSERT_TRUE (processor->takes().videoTakeRunning());
        frame();
        takes->toggle();
        // Deleted after the stop was asked for and before the recorder reports, so the recorder
        // knows nothing of it.
        ASSERT_TRUE (folder.getChildFile (c.removed).deleteRecursively());
        // The recorder claims a written file. The controller therefore has to look for the file
        // itself before it announces anything. In the last case the loss must also win over the
        // size limit message.
        video->onStopped (movie, true, c.cap);
        frame();

        const auto text = "Writing the video file failed: the movie or its folder was deleted during the take. The take is lost: " + movie.getFullPathName() + " no longer exists.";
        EXPECT_EQ (toast(), text);
        EXPECT_TRUE (overlay.toast.warning);
        EXPECT_EQ (status.getText(), text);
        EXPECT_EQ (status.findColour (juce::Label::textColourId), juce::Colour (theme.danger));
        EXPECT_TRUE (statusBar.savedFile.isEmpty());
        EXPECT_TRUE (clipboard.isEmpty());
        // Each case has its own path in the text, so earlier cases don't add to this count.
        EXPECT_EQ (log.countContaining ("Video capture failed: " + text), 1);

        frame();
        EXPECT_EQ (log.countContaining ("Video capture failed: " + text), 1) << "said once";
        EXPECT_EQ (toast(), text);
    }

    // The next take that keeps its movie is announced as ever.
    const auto kept = folder.getChildFile ("kept.mov");
    ASSERT_TRUE (kept.replaceWithText ("movie"));
    takes->toggle();
    frame();
    takes->toggle();
    video->onStopped (kept, true, false);
    frame();
    EXPECT_EQ (statusBar.savedFile, kept.getFullPathName());
    EXPECT_FALSE (overlay.toast.warning);
}

// Here the take's end and its file arrive at different times. The reason is shown as soon as the
// take is cut, but the file may be named only when the recorder has finished writing it.
TEST_F (TakesControllerTest, ATakeCutByADeviceRestartIsAnnouncedOnceItsFileIsWritten)
{
    open (true);
    UiSettings::of (processor->prefs().edit()).takes.recordFormat = RecordFormat::video;
    frame();
    const auto cut = folder.getChildFile ("cut.mov");
    cut.replaceWithText ("movie");

    takes->toggle();
    ASSERT_TRUE (processor->takes().videoTakeRunning());
    frame();

    // The restart ends the take at once with its reason; the recorder finishes the file later.
    const juce::String reason ("Recording stopped mid-take: the audio device restarted, which tears down the capture. Nothing was lost before that point.");
    // Ends the take from the processor's side, with the recorder still at work.
    ASSERT_TRUE (ProcessorProbe::videoTake (*processor).endWithError (reason));
    frame();
    EXPECT_EQ (toast(), reason);
    // The file lies on disk already, yet it must not be named before the recorder reports it.
    EXPECT_TRUE (statusBar.savedFile.isEmpty());

    video->onStopped (cut, true, false);
    frame();
    EXPECT_EQ (statusBar.savedFile, cut.getFullPathName());
    // Emptied by hand, so a repeated announcement on the next frame would fill it again and be
    // seen.
    statusBar.savedFile.clear();
    frame();
    EXPECT_TRUE (statusBar.savedFile.isEmpty()) << "announced once";
}

// A take with alpha over an opaque window would have nothing transparent in it, so the user is
// warned. The take still runs.
TEST_F (TakesControllerTest, AnAlphaTakeOfAnOpaqueWindowIsWarnedAbout)
{
    for (const bool transparent : { false, true })
    {
        open (true);
        UiSettings::of (processor->prefs().edit()).takes.recordFormat = RecordFormat::video;
        processor->prefs().edit().video.videoAlpha = true;
        window.transparent = transparent;
        overlay.toast.message.clear();
        overlay.toast.warning = false;

        takes->toggle();
        ASSERT_TRUE (processor->takes().videoTakeRunning()) << transparent;
        const bool warned = toast() == TakeMessages::alphaOverOpaqueCanvas();
        // Where no codec with alpha is available the warning is not expected either, which keeps
        // the test valid on such machines.
        EXPECT_EQ (warned, ! transparent && ! VideoRecorder::alphaCodecs().empty()) << transparent;
        EXPECT_EQ (overlay.toast.warning, warned) << "the warning mark, never the tick";
        takes->toggle();
        // Finishes the take before the next round opens a new processor.
        video->onStopped ({}, false, false);
        frame();
    }
}

// The state is pushed when a take starts and when it ends, not on each frame. The badge comes up
// in focus mode only.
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
        // The overlay is shared by both rounds, so the badge is hidden first; one left from an
        // earlier round would look like a new one.
        overlay.badge.setVisible (false);
        frame();
        // Counted from here, since opening and the first frame may already have pushed.
        const int pushesBefore = sourcePushes;

        takes->toggle();
        frame();
        // A second frame with the take unchanged, which must not push again.
        frame();
        EXPECT_EQ (sourcePushes, pushesBefore + 1) << c.focus;
        EXPECT_EQ (overlay.badge.isVisible(), c.badgeShown) << c.focus;
        EXPECT_EQ (c.badgeShown && overlay.badge.recording, c.badgeShown) << c.focus;

        takes->toggle();
        frame();
        EXPECT_EQ (sourcePushes, pushesBefore + 2) << c.focus;
        EXPECT_FALSE (overlay.badge.recording) << c.focus;
        // The overlay outlives this round, so its badge must not go on ticking into the next.
        overlay.badge.stopTimer();
    }
}

TEST_F (TakesControllerTest, InFocusModeTheBadgeSaysRecThenStoppedAndFadesAwayEachTime)
{
    open();
    focusMode = true;
    frame();
    auto& badge = overlay.badge;
    // The badge's full life in ticks. The test needs it to know how many ticks come before the
    // fade.
    constexpr int kShownTicks = 120;

    // The first round starts a take and the second ends it, so the badge must come back with a
    // full life for both.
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
        // With a fade of 30 ticks this runs 90, which leaves exactly the 30 at which the badge is
        // still opaque.
        for (int i = 0; i < kShownTicks - RecBadge::kFadeTicks; ++i)
            badge.timerCallback();
        EXPECT_TRUE (badge.isVisible());
        EXPECT_EQ (badge.fade(), 1.0f); // opaque until the last ticks
        badge.timerCallback();
        EXPECT_LT (badge.fade(), 1.0f);
        // Runs from 1 to 28, so 28 ticks: together with the 90 and the single one above that makes
        // 119, and the badge still has one tick left. The next call is the 120th and hides it.
        for (int i = 1; i < RecBadge::kFadeTicks - 1; ++i)
            badge.timerCallback();
        EXPECT_TRUE (badge.isVisible());
        badge.timerCallback();
        EXPECT_FALSE (badge.isVisible());
    }
}

// updateStatus runs on each frame, so writing the same values again must not cost a repaint. The
// recorder is installed in the record control to catch repaints of that control.
TEST_F (TakesControllerTest, StatusValuesRepaintOnlyWhenTheyChange)
{
    open();
    statusBar.setVisible (true);
    statusBar.recordControl.setVisible (true);
    statusBar.recordControl.setBounds (0, 0, 120, 28);
    // Two frames let the first values settle before anything is counted.
    frame();
    frame();

    auto* recorder = new RepaintRecorder(); // the control owns it
    // The reference stays usable only until the cached image is removed at the end of the test,
    // because the control deletes the recorder then.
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
    // Drops the repaint caused by the start itself, so what follows is due to the clock alone.
    repaints.clear();
    // 59 steps of 17 ms are 1003 ms counted from the toggle, but 986 ms counted from the first
    // frame after it; the control must still show 0 here. Three more frames are past one second by
    // either count, and the change of the shown second must bring a repaint.
    for (int i = 0; i < 59; ++i)
        frame();
    EXPECT_EQ (control.elapsedSeconds, 0);
    EXPECT_TRUE (repaints.areas.isEmpty() && ! repaints.everything);
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ (control.elapsedSeconds, 1);
    EXPECT_FALSE (repaints.areas.isEmpty() && ! repaints.everything);

    // Removing the image also deletes the recorder, so repaints must not be touched after this.
    control.setCachedComponentImage (nullptr);
    takes->toggle();
}

//==============================================================================
TEST_F (TakesControllerTest, PushingShowsTheStoredTakeSettingsAndFiresNoCallback)
{
    open (true);
    // Values that differ from one another and are set in the processor alone, so a row that shows
    // its expected value must have been pushed.
    auto& settings = processor->prefs().edit();
    settings.video.videoRes = VideoResolution::p720;
    settings.video.videoFps = 30;
    settings.video.videoFormat = VideoContainer::mp4;
    settings.video.videoMaxSizeMB = 25;
    settings.video.videoTargetSeconds = 120;
    settings.play.captureSyncMs = -40;
    UiSettings::of (settings).takes.copyRecordingToClipboard = false;
    processor->takes().setGrabClipSeconds (30);
    processor->takes().setRecordBitDepth (16);

    // Fills the part of the offer that the controller does not own. Two of the rows below check
    // that pushOptions changes its own part and leaves this one as it was.
    auto offer = panel.video().offer(); // the live output's part belongs to another pusher
    offer.liveOutput = true;
    offer.protocolName = "Elsewhere";
    panel.video().setOffer (offer);

    takes->wireOptions (panel);
    // Put in place after wiring, so that it watches the callbacks the controller has just
    // connected.
    OptionsSpy spy (OptionsSpy::Earlier::stillCalled);
    spy.watchDevicesSourcesAndTakes (panel);
    takes->pushOptions (panel);
    // A control that fired while being filled would write the value straight back as though the
    // user had edited it.
    EXPECT_TRUE (spy.calls.empty()) << spy.joined();

    auto& c = panel.controls();
    auto& v = panel.video();
    struct Row
    {
        const char* name;
        juce::var shown, expected;
    };
    // Some selectors use ids that differ from the stored value: 720p has id 3, 30 fps id 2, a 30 s
    // clip id 3 and 16 bits id 1. Maximum size and target length use the value itself as the id,
    // 25 and 120.
    const Row rows[] = {
        { "resolution", v.resolution.getSelectedId(), 3 },
        { "frame rate", v.frameRate.getSelectedId(), 2 },
        { "format", v.format.getSelectedId(), 2 },
        { "max size", v.maxSize.getSelectedId(), 25 },
        { "target length", v.targetLength.getSelectedId(), 120 },
        { "video folder", v.folderPath.getText(), folder.getFullPathName() },
        { "video capture offered", v.offer().videoCapture, true },
        { "live output kept", v.offer().liveOutput, true },
        { "protocol kept", v.offer().protocolName, "Elsewhere" },
        { "capture sync", c.captureSync.getValue(), -40.0 },
        { "clip length", c.clipLength.getSelectedId(), 3 },
        { "bit depth", c.bitDepth.getSelectedId(), 1 },
        { "recordings folder", c.recordingsFolderLabel.getText(), folder.getFullPathName() },
        { "copy to clipboard", c.copyToClipboard.on, false },
        { "video state", c.videoButton.getButtonText(), "Record video" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (r.shown.toString(), r.expected.toString()) << r.name;
}

// Stored settings can hold numbers this version has no entry for. The panel then shows what a take
// would really use: the first codec of the list, full size, and .mov as the container.
TEST_F (TakesControllerTest, AStoredAlphaCodecOutsideTheListShowsTheOneATakeWouldUse)
{
    open (true);
    const auto codecs = VideoRecorder::alphaCodecs();
    // The check below reads the first codec, so an empty list has to end the test here.
    ASSERT_FALSE (codecs.empty());
    auto& video = processor->prefs().edit().video;
    video.videoAlpha = true;
    video.videoAlphaCodec = 7;
    video.videoRes = (VideoResolution) 9; // outside the list: recorded at full size
    takes->pushOptions (panel);

    EXPECT_TRUE (panel.video().alpha.on);
    EXPECT_EQ (panel.video().alphaCodec.getText(), codecs.front().name);
    EXPECT_EQ (panel.video().resolution.getSelectedId(), 1);
    EXPECT_EQ (panel.video().format.getSelectedId(), 1) << "alpha takes are always .mov";
}

// Calls the panel's callbacks as the controls would and reads back what was stored. Clip length is
// kept within 1 to 300 seconds, the maximum size does not go below 0 and the target length not
// below 1; the other rows check that a valid value is stored unchanged.
TEST_F (TakesControllerTest, RecordingAndVideoSettersKeepTheirLimits)
{
    open (true);
    takes->wireOptions (panel);
    // A reference into the live settings, so the lambdas below read the values as they are after
    // the edit.
    auto& video = processor->prefs().values().video;
    struct Case
    {
        const char* name;
        std::function<void()> edit;
        std::function<int()> stored;
        int expected;
    };
    // Shared by six cases, because they all read the same stored clip length.
    auto clip = [this]
    { return processor->takes().grabClipSeconds(); };
    const Case cases[] = {
        { "clip -3", [&]
          { panel.onClipLength (-3); },
          clip,
          1 },
        { "clip 0", [&]
          { panel.onClipLength (0); },
          clip,
          1 },
        { "clip 1", [&]
          { panel.onClipLength (1); },
          clip,
          1 },
        { "clip 300", [&]
          { panel.onClipLength (300); },
          clip,
          300 },
        { "clip 301", [&]
          { panel.onClipLength (301); },
          clip,
          300 },
        { "clip 30", [&]
          { panel.onClipLength (30); },
          clip,
          30 },
        { "max size -5", [&]
          { panel.onVideoMaxSize (-5); },
          [&]
          { return video.videoMaxSizeMB; },
          0 },
        { "max size 25", [&]
          { panel.onVideoMaxSize (25); },
          [&]
          { return video.videoMaxSizeMB; },
          25 },
        { "target 0", [&]
          { panel.onVideoTargetLength (0); },
          [&]
          { return video.videoTargetSeconds; },
          1 },
        { "target 2", [&]
          { panel.onVideoTargetLength (2); },
          [&]
          { return video.videoTargetSeconds; },
          2 },
        { "target 120", [&]
          { panel.onVideoTargetLength (120); },
          [&]
          { return video.videoTargetSeconds; },
          120 },
        { "resolution", [&]
          { panel.onVideoResolution (2); },
          [&]
          { return (int) video.videoRes; },
          2 },
        { "frame rate", [&]
          { panel.onVideoFrameRate (30); },
          [&]
          { return video.videoFps; },
          30 },
        { "format", [&]
          { panel.onVideoFormat (1); },
          [&]
          { return (int) video.videoFormat; },
          1 },
        { "alpha", [&]
          { panel.onVideoAlpha (true); },
          [&]
          { return (int) video.videoAlpha; },
          1 },
        { "alpha codec", [&]
          { panel.onVideoAlphaCodec (0); },
          [&]
          { return video.videoAlphaCodec; },
          0 },
        { "capture sync", [&]
          { panel.onCaptureSync (-35); },
          [&]
          { return processor->prefs().values().play.captureSyncMs.load(); },
          -35 },
        { "bit depth", [&]
          { panel.onRecordBitDepth (24); },
          [&]
          { return processor->takes().recordBitDepth(); },
          24 },
        { "copy", [&]
          { panel.onCopyToClipboard (false); },
          [&]
          { return (int) UiSettings::of (processor->prefs().values()).takes.copyRecordingToClipboard; },
          0 },
    };
    for (const auto& c : cases)
    {
        // Taken before the edit, to be compared afterwards. Cases such as clip 1 right after clip
        // 0 leave the stored number at 1, and the revision has to move even then.
        const auto revision = processor->prefs().revision();
        c.edit();
        EXPECT_EQ (c.stored(), c.expected) << c.name;
        EXPECT_NE (processor->prefs().revision(), revision) << c.name << ": the session keeps it";
    }
}

// Opens each picker twice, first cancelled and then answered, and checks the stored folder and the
// label both times. Opening alone must change nothing.
TEST_F (TakesControllerTest, AFolderPickerChangesOnlyWhatTheUserChose)
{
    open (true);
    takes->wireOptions (panel);
    takes->pushOptions (panel);
    const auto chosen = TestPaths::freshFolder ("chosen");
    // Changed behind the panel's back, as a way to see when the video rows are refreshed: the
    // resolution selector stays at id 1 until something pushes them.
    processor->prefs().edit().video.videoRes = VideoResolution::p720; // not shown until pushed back

    struct Case
    {
        const char* name;
        std::function<void()> open;
        juce::String title;
        std::function<juce::File()> stored;
        // A reference to the label and not its text, so each check reads what is shown at that
        // moment.
        const juce::Label& shown;
    };
    const Case cases[] = {
        { "recordings", [&]
          { panel.onChooseRecordingsFolder(); },
          "Choose recordings folder",
          [&]
          { return processor->takes().takesFolder(); },
          panel.controls().recordingsFolderLabel },
        { "video", [&]
          { panel.onChooseVideoFolder(); },
          "Choose video folder",
          [&]
          { return processor->takes().videoSaveDir(); },
          panel.video().folderPath },
    };
    for (const auto& c : cases)
    {
        // Reset so that the assertion after the call proves this picker was opened and not the one
        // from the case before.
        pickerAnswer = nullptr;
        c.open();
        ASSERT_TRUE (pickerAnswer != nullptr) << c.name;
        EXPECT_EQ (pickerTitle, c.title) << c.name;
        EXPECT_EQ (pickerStart, folder) << c.name << ": it starts where takes go now";

        // An empty file stands for a dialog closed without a choice.
        pickerAnswer ({}); // cancelled
        EXPECT_EQ (c.stored(), folder) << c.name;
        EXPECT_EQ (c.shown.getText(), folder.getFullPathName()) << c.name;
        EXPECT_EQ (panel.video().resolution.getSelectedId(), 1) << c.name;

        c.open();
        pickerAnswer (chosen);
        EXPECT_EQ (c.stored(), chosen) << c.name;
        EXPECT_EQ (c.shown.getText(), chosen.getFullPathName()) << c.name;
    }
    // 3 is the selector's id for 720p, the value stored at the beginning of the test but not shown
    // until now.
    EXPECT_EQ (panel.video().resolution.getSelectedId(), 3) << "a chosen video folder pushes the video rows back";
}

// Neither folder exists when the test begins, as on a first run. A file manager can't open a
// missing folder, so it must be created before reveal is called.
TEST_F (TakesControllerTest, RevealingAFolderMakesItFirst)
{
    open (true);
    takes->wireOptions (panel);
    const auto videos = folder.getChildFile ("videos");
    const auto recordings = folder.getChildFile ("recordings");
    processor->prefs().edit().video.videoSaveDir = videos.getFullPathName();
    processor->takes().setTakesFolder (recordings);

    panel.onRevealVideoFolder();
    panel.onRevealRecordingsFolder();
    EXPECT_TRUE (videos.isDirectory());
    EXPECT_TRUE (recordings.isDirectory());
    // Videos were revealed first, so the joined list also checks that each button opens its own
    // folder.
    EXPECT_EQ (revealed.joinIntoString ("|"), videos.getFullPathName() + "|" + recordings.getFullPathName());
}

// Follows two takes from the panel's own button: one stopped at the size limit and one that fails.
// The button's text and the status line must agree with the take's real state at each step.
TEST_F (TakesControllerTest, TheVideoTakeAndHowItEndedReachThePanel)
{
    open (true);
    takes->wireOptions (panel);
    processor->prefs().edit().video.videoMaxSizeMB = 500;
    frame();
    const auto& theme = LookContext::of (panel).theme();
    auto& status = panel.controls().videoStatusLabel;
    auto& button = panel.controls().videoButton;

    panel.onToggleVideoRecording();
    ASSERT_TRUE (processor->takes().videoTakeRunning());
    EXPECT_EQ (button.getButtonText(), "Stop video");
    // Checked before a frame has run, so the panel must be told at the click and not a frame
    // later.
    EXPECT_EQ (status.getText(), juce::String::fromUTF8 ("Recording\xe2\x80\xa6"));
    frame();

    panel.onToggleVideoRecording(); // stopping: the take runs until the recorder says it ended
    EXPECT_EQ (video->stops, 1);
    EXPECT_EQ (button.getButtonText(), "Stop video");

    // Nothing was written but the limit was reached, so the status gives the limit as the reason,
    // in the ordinary text colour.
    video->onStopped (folder.getChildFile ("take.mov"), false, true);
    frame();
    EXPECT_EQ (button.getButtonText(), "Record video");
    EXPECT_EQ (status.getText(), "Stopped at the 500 MB size limit");
    EXPECT_EQ (status.findColour (juce::Label::textColourId), juce::Colour (theme.textSecondary));

    panel.onToggleVideoRecording();
    frame();
    // An error without a stop request or onStopped must be enough to end the take.
    video->onError ("Writing the video file failed: encoder");
    frame();
    EXPECT_EQ (button.getButtonText(), "Record video");
    EXPECT_EQ (status.getText(), "Writing the video file failed: encoder");
    EXPECT_EQ (status.findColour (juce::Label::textColourId), juce::Colour (theme.danger));
    // Applying the theme sets the label colours again, which could easily overwrite the red of a
    // failure.
    panel.applyThemeColours(); // as when the options window opens around the panel
    EXPECT_EQ (status.findColour (juce::Label::textColourId), juce::Colour (theme.danger)) << "a failure keeps its colour";

    panel.onToggleVideoRecording();
    EXPECT_EQ (status.findColour (juce::Label::textColourId), juce::Colour (theme.textSecondary)) << "a new take clears it";
}

TEST_F (TakesControllerTest, SavedTakesAreNamedInThePanel)
{
    open (true);
    takes->wireOptions (panel);
    const auto deep = folder.getChildFile ("a folder whose name is long enough to be cut short").getChildFile ("take.mov");
    // juce::File::create also makes the missing parent folder, and the file has to exist or
    // announce() would skip it.
    deep.create();
    // Makes sure the path is long enough to be shortened; with a shorter one the next check would
    // test nothing.
    ASSERT_GT (deep.getFullPathName().length(), 52);
    const auto audio = folder.getChildFile ("take_T1.wav");
    audio.replaceWithText ("wav");

    takes->announce ({ deep }, TakesController::Kind::video);
    EXPECT_EQ (panel.video().windowNote.getText(), "Saved to " + juce::String::fromUTF8 ("\xe2\x80\xa6") + deep.getFullPathName().getLastCharacters (52));

    // The same file given twice counts as two files, hence "+1 stems". Only the beginning and the
    // end of the label are checked, since the path between them depends on where the tests run.
    takes->announce ({ audio, audio }, TakesController::Kind::audio);
    EXPECT_TRUE (panel.controls().savedFileLabel.getText().startsWith ("Saved to ")) << panel.controls().savedFileLabel.getText();
    EXPECT_TRUE (panel.controls().savedFileLabel.getText().endsWith (" +1 stems")) << panel.controls().savedFileLabel.getText();
}

namespace
{
/** A window on the virtual display that changes all over with every picture, so that a movie of
    it grows fast. */
class NoisyWindow final : public juce::Component
{
public:
    // Placed directly on the desktop, because the real recorder needs a window with a native
    // handle.
    NoisyWindow()
    {
        setOpaque (true);
        setBounds (30, 30, 480, 270);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override
    {
        // 480 x 270 pixels divide evenly into 80 x 45 squares of 6 pixels, so the whole surface is
        // covered. The window is declared opaque, which requires that paint leaves no gap.
        for (int y = 0; y < getHeight(); y += 6)
            for (int x = 0; x < getWidth(); x += 6)
            {
                // The random number also fills the alpha bits, so alpha is set to full for the
                // square to cover what lies beneath it.
                g.setColour (juce::Colour ((juce::uint32) random.nextInt()).withAlpha (1.0f));
                g.fillRect (x, y, 6, 6);
            }
    }

private:
    // A fixed seed gives the same sequence of colours on each run, while successive pictures still
    // differ.
    juce::Random random { 11 };
};
} // namespace

// Runs the application's recorder against a real window and lets the size limit end the take. The
// limit, the saved file, its streams and the messages are then checked together.
TEST_F (TakesControllerTest, ARealTakeStopsAtTheSizeLimitWithAWholeFileAndSaysSo)
{
    realRecorder = true;
    open (true);
    takes->wireOptions (panel);
    auto& settings = processor->prefs().edit().video;
    settings.videoMaxSizeMB = 2;
    settings.videoTargetSeconds = 2; // the budget's bitrate fills the limit in about two seconds
    settings.videoFps = 30;
    NoisyWindow picture;
    // The native handle is read just below, so the window has to be up first.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return picture.isShowing(); }));
    // Replaces the placeholder view, which no real recorder could capture.
    window.view = picture.getPeer()->getNativeHandle();
    takes->pushOptions (panel); // as the options window opens: the recorder is on offer

    // The engine's sound, written as the audio callback would while the take runs.
    auto& sound = ProcessorProbe::videoTake (*processor);
    sound.prepare (48000.0);
    // Waits for the ring to be ready, so the sound written below has somewhere to go from the
    // first block on.
    sound.videoAudioRing.waitUntilFilled();
    const std::vector<float> tone (480, 0.2f);
    const float* pair[] { tone.data(), tone.data() };
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    juce::int64 written = 0;
    // Keeps the sound in step with the wall clock by writing the blocks that have fallen due. At
    // 48 samples per ms, 25 ms make 1200 samples due, so two blocks of 480 are written and the
    // remaining 240 wait for the next call.
    const auto feed = [&]
    {
        const auto due = (juce::int64) ((juce::Time::getMillisecondCounterHiRes() - startMs) * 48.0);
        for (; written + 480 <= due; written += 480)
            sound.write (pair, 2, 480);
    };

    frame();
    panel.onToggleVideoRecording();
    ASSERT_TRUE (processor->takes().videoTakeRunning());
    // Everything a running application does has to happen inside this loop: sound, new pictures
    // and frames. The take must end without a call to stop it, and 30 seconds leave room for slow
    // machines.
    const bool ended = pumpMessagesUntil ([&]
                                          {
                                              feed();
                                              picture.repaint();
                                              frame();
                                              return ! processor->takes().videoTakeRunning(); },
                                          30000);
    ASSERT_TRUE (ended) << "the take did not stop at its size limit";
    frame();

    // A loaded machine may also leave pictures out: the warning then follows the reason.
    const juce::String text = "Stopped at the 2 MB size limit";
    const auto status = panel.controls().videoStatusLabel.getText();
    EXPECT_TRUE (status == text || status.startsWith (text + ". Pictures dropped:")) << status;
    EXPECT_EQ (toast(), status);
    EXPECT_EQ (panel.controls().videoButton.getButtonText(), "Record video");

    const juce::File movie (statusBar.savedFile);
    ASSERT_TRUE (movie.existsAsFile()) << statusBar.savedFile;
    EXPECT_GE (movie.getSize(), 1940000); // the recorder's share of the limit was reached
    const auto probe = MovieProbe::of (movie);
    ASSERT_NE (probe.video(), nullptr);
    EXPECT_EQ (probe.video()->codec, "h264");
    EXPECT_GT (probe.video()->frames, 10);
    ASSERT_EQ (probe.audio().size(), 1u);
    // Sound and picture may differ in length by at most one frame at 30 fps.
    EXPECT_NEAR (probe.audio()[0].seconds, probe.video()->seconds, 1.0 / 30.0);
    // Decodes the movie from start to end, which a file cut off at the limit without being
    // finished would not survive.
    EXPECT_TRUE (MovieProbe::playsThrough (movie));

    saveVideoPage ("video-size-limit.png");
}

// The recorder itself, its folder deleted a second into the take: the take ends with the warning
// that it is lost, never the saved tick, and the next take makes the folder again.
TEST_F (TakesControllerTest, ARealTakeWhoseFolderIsDeletedSaysItIsLost)
{
    realRecorder = true;
    // Set before open(), which hands the folder to the processor. A folder of its own can be
    // deleted without touching the files of other tests.
    folder = TestPaths::freshFolder ("doomed-takes");
    open (true);
    takes->wireOptions (panel);
    processor->prefs().edit().video.videoFps = 30;
    NoisyWindow picture;
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return picture.isShowing(); }));
    window.view = picture.getPeer()->getNativeHandle();
    takes->pushOptions (panel);

    // One take of about two seconds, with midway called after the first. An assertion that fails
    // inside returns from this lambda only, so the checks after it still run.
    const auto record = [&] (std::function<void()> midway)
    {
        frame();
        panel.onToggleVideoRecording();
        ASSERT_TRUE (processor->takes().videoTakeRunning());
        const auto startMs = juce::Time::getMillisecondCounterHiRes();
        pumpMessagesUntil ([&]
                           {
                               picture.repaint();
                               frame();
                               return juce::Time::getMillisecondCounterHiRes() - startMs > 1000; });
        midway();
        pumpMessagesUntil ([&]
                           {
                               picture.repaint();
                               frame();
                               return juce::Time::getMillisecondCounterHiRes() - startMs > 2000; });
        panel.onToggleVideoRecording();
        // Stopping the real recorder takes time, so frames go on until the processor reports that
        // the take is over.
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        {
                                            frame();
                                            return ! processor->takes().videoTakeRunning(); }));
        // The extra frames give a repeated message the chance to appear, which the log count below
        // would show.
        frame();
        frame();
    };

    record ([&]
            { ASSERT_TRUE (folder.deleteRecursively()); });
    const auto status = panel.controls().videoStatusLabel.getText();
    EXPECT_TRUE (status.startsWith ("Writing the video file failed: ")) << status;
    EXPECT_EQ (toast(), status);
    EXPECT_TRUE (overlay.toast.warning);
    EXPECT_TRUE (statusBar.savedFile.isEmpty()) << statusBar.savedFile;
    // One line in the log despite the extra frames after the end.
    EXPECT_EQ (log.countContaining ("Video capture failed: " + status), 1);
    saveVideoPage ("video-take-lost.png");

    statusBar.savedFile.clear();
    // A take left alone, in the same session and with the same settings. It must recreate the
    // deleted folder and end with a saved file and no warning.
    record ([] {});
    EXPECT_TRUE (juce::File (statusBar.savedFile).existsAsFile()) << "the next take makes the folder again: " << statusBar.savedFile;
    EXPECT_FALSE (overlay.toast.warning);
}

// Takes the live output through a loss of its service: publishing, stopped, published again. The
// controller's upkeep call does the reconnecting, so the test calls it in each wait as the
// application would again and again.
TEST_F (TakesControllerTest, ALiveOutputWhoseServiceGoesAwayKeepsItsOptionSaysWhyAndPublishesAgainWhenItReturns)
{
    PrivatePipeWire daemon;
    juce::String error;
    ASSERT_TRUE (daemon.start (error)) << error;
    open (true);
    NoisyWindow picture;
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return picture.isShowing(); }));
    window.view = picture.getPeer()->getNativeHandle();
    processor->prefs().edit().video.syphonEnabled = true;

    // A reference to the owning pointer, so it shows the current output even after upkeep has
    // replaced or removed it.
    auto& output = processor->takes().liveOutput();
    // Runs the upkeep and then reports whether the output is up, so it can serve as the condition
    // of both waits.
    const auto publishing = [&]
    {
        takes->upkeepLiveOutput();
        return output != nullptr && output->isRunning();
    };
    ASSERT_TRUE (pumpMessagesUntil (publishing, 10000)) << takes->liveOutputError();
    // Noted while all is well, so a further push shows that the options were told about the loss.
    const int pushes = liveOutputPushes;

    daemon.kill();
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        takes->upkeepLiveOutput();
                                        return takes->liveOutputError() == "The PipeWire service stopped; waiting for it to return."; },
                                    10000))
        << takes->liveOutputError();
    EXPECT_TRUE (processor->prefs().values().video.syphonEnabled) << "the user's switch stays on";
    EXPECT_GT (liveOutputPushes, pushes) << "the options show why";

    // Back, and published again with no click; the keeper asks every 2 s.
    ASSERT_TRUE (daemon.start (error)) << error;
    const auto back = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (pumpMessagesUntil (publishing, 10000)) << takes->liveOutputError();
    std::cout << "published again " << juce::Time::getMillisecondCounter() - back << " ms after the daemon answered\n";
    // The earlier reason has to disappear once publishing works again, or the options would go on
    // showing a fault that is over.
    EXPECT_TRUE (takes->liveOutputError().isEmpty());
    EXPECT_TRUE (processor->prefs().values().video.syphonEnabled);

    // Switched off and given one upkeep call before anything is destroyed.
    processor->prefs().edit().video.syphonEnabled = false;
    takes->upkeepLiveOutput();
    takes.reset();
    // The processor is a member of the fixture and outlives the daemon, which is local to this
    // test. Without this reset the output would still exist when the service goes away at the end
    // of the scope.
    output.reset(); // the output goes before its service
}
