/*
 * Loads, drops, imports, ejects and plays MIDI files through one controller, and checks that the
 * player, the file button, the status bar, the toast and the window title tell the same story
 * afterwards. The first fixture builds the controller around widgets of its own and turns the file
 * dialog into a stored callback, so a test chooses a file by calling it. The second derives from
 * it, gives the status bar a real size and runs audio blocks by hand, so that playback moves on at
 * the test's word. Both depend on a teardown order: controller, then the bars it handed out, then
 * the processor.
 */
#include "window/midifile/MidiFileController.h"
#include "../EditorTestSupport.h"
#include "canvas/WidgetCanvas.h"
#include "engine/PluginProcessor.h"
#include "look/IconTextButton.h"
#include "support/LookContextParent.h"
#include "support/NoMidiHub.h"
#include "support/ProcessorProbe.h"
#include "support/RepaintCounter.h"
#include "support/SilentTap.h"
#include "support/SmfBuilder.h"
#include "support/TestMouse.h"
#include "support/TestPaths.h"
#include "uisettings/UiSettings.h"
#include "widgets/BuiltInWidgetTypes.h"
#include "widgets/timeline/MetronomeBar.h"
#include "widgets/timeline/PianoRollWidget.h"
#include "widgets/timeline/TransportBar.h"
#include "window/chrome/StatusBar.h"
#include "window/takes/RecordOverlay.h"

#include <memory>

namespace
{
// Goes through CharPointer_UTF8 because a juce::String made from a plain char pointer expects
// ASCII. expectShown puts it between the program's name and the file's name.
const juce::String kEmDash = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
// Opaque ARGB colour the button's dot must have while a file is loaded. After an eject the dot is
// compared with the theme's tertiary text colour instead.
constexpr juce::uint32 kLoadedDot = 0xFF5FD0BD;

// Writes one tempo event and one note held from tick 0 to tick 480. At 480 ticks a beat that is a
// single beat, so 0.5 s at the default 120 BPM. The tempo matters to the test that divides the
// metronome's tempo by the file's.
juce::File aMidiFile (const juce::String& name, double bpm = 120.0)
{
    Smf::Track track;
    track.tempo (0, bpm).on (0, 0, 60, 100).off (480, 0, 60).end();
    return Smf::save (Smf::file (0, 480, { track }), name);
}

/** A processor's MIDI file shown in a file button, a status bar, an overlay and a window title
    of the test's own; the sources switch and the top bar's layout passes are counted. */
class MidiFileControllerTest : public EditorTest
{
protected:
    // The processor has to exist before the controller, which is built on a reference to it and to
    // the fixture's widgets.
    void SetUp() override
    {
        EditorTest::SetUp();
        processor = std::make_unique<AudioPluginAudioProcessor>();

        MidiFileController::Hooks hooks;
        // The hooks only count, so a test can tell how often the controller asked for something
        // without a real window around it.
        hooks.fileBecameSource = [this]
        { ++sourceSwitches; };
        hooks.relayout = [this]
        { ++relayouts; };
        // Hands out the fixture's own window, whose name the tests read back as the title.
        hooks.window = [this]
        { return &window; };
        midiFile = std::make_unique<MidiFileController> (*processor, fileButton, statusBar, overlay, std::move (hooks));
        // Takes the place of the native dialog: it counts the launch and keeps the callback
        // without calling it, so the choice is made when the test calls answer (file). The stored
        // callback lives in the fixture and can therefore be called after the controller has gone.
        midiFile->launchFileChooser = [this] (juce::FileChooser&, std::function<void (const juce::File&)> chosen)
        {
            ++launched;
            answer = std::move (chosen);
        };
    }

    void TearDown() override
    {
        // The controller goes first, while the widgets and the processor it was built on still
        // exist.
        midiFile.reset();
        // The bars the controller gave the status bar watch the processor: they go first.
        statusBar.setMetronomeBar (nullptr, nullptr);
        statusBar.setTransportBar (nullptr, nullptr);
        processor.reset();
        EditorTest::TearDown();
    }

    juce::String toast() const { return overlay.toast.message; }
    // Read from the player's published state and not from a widget, so it tells what is really
    // loaded. It is an empty string after an eject.
    juce::String shownFile() const { return processor->midiFile().published().file; }

    /** Shown as loaded everywhere: the player, the button, the title and the transport bar. */
    void expectShown (const juce::String& name)
    {
        // The player publishes a full path, while the button and the title carry the bare file
        // name, so the path is cut down before it is compared.
        EXPECT_EQ (juce::File (shownFile()).getFileName(), name);
        EXPECT_EQ (fileButton.getButtonText(), name);
        EXPECT_EQ (fileButton.dotColour, kLoadedDot);
        EXPECT_EQ (window.getName(), "Tonarium " + kEmDash + " " + name);
        EXPECT_TRUE (statusBar.fileShown);
    }

    // These are declared ahead of the processor and the controller because members are destroyed
    // in reverse order, so the controller would go before the widgets even without TearDown.
    IconTextButton fileButton;
    StatusBar statusBar;
    RecordOverlay overlay { false };
    // The last argument keeps it off the desktop: it serves as a holder for the title and is not
    // shown.
    juce::DocumentWindow window { "Tonarium", juce::Colours::black, 0, false };
    int sourceSwitches = 0, relayouts = 0, launched = 0;
    // The callback of the latest import, filled by launchFileChooser. It is empty until the first
    // import, and calling an empty std::function throws, so a test has to import before it
    // answers.
    std::function<void (const juce::File&)> answer;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<MidiFileController> midiFile;
};
} // namespace

// Two good loads come first so that each bad one has something to leave in place. After a refusal
// the player, the widgets, the count of source switches and the remembered path must still be
// those of second.mid.
TEST_F (MidiFileControllerTest, ALoadReplacesTheFileAndAFailedOneKeepsIt)
{
    const auto first = aMidiFile ("first.mid");
    const auto second = aMidiFile ("second.mid");

    midiFile->load (first, "drop");
    midiFile->load (second, "drop");
    expectShown ("second.mid");
    EXPECT_EQ (toast(), "Loaded second.mid");
    EXPECT_EQ (sourceSwitches, 2);
    // Only a lower bound on the layout passes, whereas the source switches are counted exactly,
    // one for each successful load.
    EXPECT_GE (relayouts, 2);
    // The file itself is remembered, and written at once.
    EXPECT_EQ (UiSettings::of (processor->prefs().values()).window.midiBrowsePath, second.getFullPathName());
    // Looks at the file on disk and not at the settings in memory; the test itself has asked for
    // no save.
    EXPECT_TRUE (AudioPluginAudioProcessor::getAppPrefsFile().loadFileAsString().contains (second.getFullPathName()));

    struct Bad
    {
        const char* name;
        // Called inside the loop, so each case prepares its path just before that path is loaded.
        std::function<juce::File()> make;
    };
    const Bad bad[] {
        { "not a MIDI file", []
          {
              auto f = TestPaths::freshFolder ("bad").getChildFile ("broken.mid");
              f.replaceWithText ("this is not a MIDI file at all");
              return f;
          } },
        { "a folder named like one", []
          {
              // A check of the name alone would accept this one, so the refusal has to come from
              // the attempt to load it.
              auto f = TestPaths::freshFolder ("bad").getChildFile ("songs.mid");
              f.createDirectory();
              return f;
          } },
        { "a vanished file", []
          { return TestPaths::freshFolder ("bad").getChildFile ("gone.mid"); } },
    };

    for (const auto& b : bad)
    {
        SCOPED_TRACE (b.name);
        const auto file = b.make();
        juce::String expected;
        // Asking the player directly yields its own reason, and the controller's toast is compared
        // with that, so the test needs no copy of the wording. This refused load also must not
        // disturb second.mid, or expectShown below would fail.
        ASSERT_FALSE (processor->midiFile().load (file, expected)) << "the player refuses it";
        ASSERT_TRUE (expected.isNotEmpty());

        midiFile->load (file, "drop");
        EXPECT_EQ (toast(), expected) << "the player's reason";
        expectShown ("second.mid");
        EXPECT_EQ (sourceSwitches, 2) << "a failure changes nothing";
        EXPECT_EQ (UiSettings::of (processor->prefs().values()).window.midiBrowsePath, second.getFullPathName());
    }
}

// Sends each drop through the calls a window makes in turn: wantsDrag, dragEntered, dropped. They
// must agree: notes.txt with b.mid is welcome and loads b.mid, while notes.txt with take.wav is
// turned away and leaves no toast.
TEST_F (MidiFileControllerTest, OnlyTheFirstMidiPathOfADropIsLoaded)
{
    struct Case
    {
        const char* name;
        juce::StringArray names;
        juce::String loaded; // empty: nothing
    };
    const Case cases[] {
        { "upper-case .MIDI", { "Tune.MIDI" }, "Tune.MIDI" },
        { "a text file and a MIDI file", { "notes.txt", "b.mid" }, "b.mid" },
        { "two MIDI files", { "first.mid", "second.mid" }, "first.mid" },
        { "no MIDI file", { "notes.txt", "take.wav" }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts each case with no file and no message. Without this the case that loads nothing
        // would still see the file and toast of the case before it.
        midiFile->eject();
        overlay.toast.message.clear();
        juce::StringArray paths;
        for (const auto& name : c.names)
        {
            // Names with a MIDI ending get real MIDI content. For the others createTempFile only
            // picks an unused path that ends in the name and creates nothing, so the text is
            // written below.
            const auto file = name.endsWithIgnoreCase (".mid") || name.endsWithIgnoreCase (".midi") ? aMidiFile (name) : juce::File::createTempFile (name);
            if (! file.existsAsFile())
                file.replaceWithText ("text");
            paths.add (file.getFullPathName());
        }

        EXPECT_EQ (MidiFileController::wantsDrag (paths), c.loaded.isNotEmpty());
        // dragEntered returns whether the hint changed. It can return true in one case after
        // another because dropped has taken the hint down each time.
        EXPECT_EQ (midiFile->dragEntered (paths), c.loaded.isNotEmpty());
        midiFile->dropped (paths);
        EXPECT_FALSE (midiFile->dropHintShown());
        // With nothing loaded the published path is not absolute, so it becomes an empty name,
        // which is what the last case expects.
        EXPECT_EQ (juce::File::isAbsolutePath (shownFile()) ? juce::File (shownFile()).getFileName() : juce::String(), c.loaded);
        EXPECT_EQ (toast(), c.loaded.isEmpty() ? juce::String() : "Loaded " + c.loaded);
    }
}

// dragEntered and dragExited answer whether the hint changed, not whether the drag is welcome: the
// second MIDI drag is as good as the first and still returns false. A caller can repaint on true
// alone.
TEST_F (MidiFileControllerTest, TheDropHintChangesOnlyWithAMidiDrag)
{
    const juce::StringArray midi { aMidiFile ("hint.mid").getFullPathName() }, other { "/tmp/take.wav" };

    EXPECT_FALSE (midiFile->dragEntered (other));
    EXPECT_FALSE (midiFile->dropHintShown());
    EXPECT_TRUE (midiFile->dragEntered (midi));
    EXPECT_TRUE (midiFile->dropHintShown());
    EXPECT_FALSE (midiFile->dragEntered (midi)) << "already shown: no repaint";
    EXPECT_TRUE (midiFile->dragExited());
    EXPECT_FALSE (midiFile->dropHintShown());
    EXPECT_FALSE (midiFile->dragExited()) << "already gone: no repaint";
}

// importStart works from the remembered path, which an eject leaves alone. The three checks walk
// through its choices: no path gives the music folder, an existing file gives that file, and a
// deleted one gives its folder.
TEST_F (MidiFileControllerTest, EjectClearsTheFileButKeepsWhereTheNextImportStarts)
{
    EXPECT_EQ (midiFile->importStart(), juce::File::getSpecialLocation (juce::File::userMusicDirectory)) << "nothing loaded yet";

    const auto song = aMidiFile ("song.mid");
    midiFile->load (song, "drop");
    ASSERT_TRUE (statusBar.fileShown);

    // Puts the button under a parent with a light theme. The assertion below confirms that its
    // tertiary text colour differs from the default theme's, so a dot coloured from the defaults
    // would be noticed.
    LookContextParent lightWindow (fileButton); // the empty file's dot is the window's tertiary text
    lightWindow.context.setTheme (Theme::make (Theme::Mode::light, {}));
    ASSERT_NE (lightWindow.context.theme().textTertiary, LookContext::defaults().theme().textTertiary);

    midiFile->eject();
    EXPECT_TRUE (shownFile().isEmpty());
    EXPECT_EQ (fileButton.getButtonText(), "No file");
    EXPECT_EQ (fileButton.dotColour, lightWindow.context.theme().textTertiary);
    // The button belongs to the fixture and lightWindow to this test, so the button leaves this
    // parent as soon as its colour has been checked.
    lightWindow.removeChildComponent (&fileButton);
    EXPECT_EQ (window.getName(), "Tonarium");
    EXPECT_FALSE (statusBar.fileShown);
    EXPECT_EQ (sourceSwitches, 1) << "the sources stay on the file";
    EXPECT_EQ (midiFile->importStart(), song) << "beside the ejected file";

    song.deleteFile();
    EXPECT_EQ (midiFile->importStart(), song.getParentDirectory()) << "its folder once it is gone";
}

// The answers are an empty File, as a cancelled dialog gives, then a folder, then a path where no
// file exists. Each must be dropped without a word: no file loaded and no toast, not even an
// error.
TEST_F (MidiFileControllerTest, TheImportDialogLoadsOnlyAnExistingFile)
{
    const auto song = aMidiFile ("chosen.mid");
    for (const auto& result : { juce::File(), song.getParentDirectory(), song.getSiblingFile ("gone.mid") })
    {
        midiFile->import();
        answer (result);
        EXPECT_TRUE (shownFile().isEmpty()) << result.getFullPathName();
        EXPECT_TRUE (toast().isEmpty());
    }
    EXPECT_EQ (launched, 3);

    midiFile->import();
    // Kept only to compare the pointer with that of the next dialog; it is not dereferenced.
    auto* firstDialog = midiFile->openDialog();
    answer (song);
    expectShown ("chosen.mid");
    EXPECT_EQ (toast(), "Loaded chosen.mid");

    midiFile->import();
    EXPECT_NE (midiFile->openDialog(), firstDialog) << "a new dialog replaces the old one";

    // A dialog answered after its owner went does nothing.
    midiFile->eject();
    // The callback in answer survives the controller. If it held a bare pointer to it, the call
    // below would reach a destroyed object.
    midiFile.reset();
    answer (song);
    EXPECT_TRUE (shownFile().isEmpty());
}

TEST_F (MidiFileControllerTest, PlayOrPauseTogglesTheTransport)
{
    juce::String error;
    // Loads straight through the player, so the toggle is tested without the widgets and toast a
    // controller load brings along.
    ASSERT_TRUE (processor->midiFile().load (aMidiFile ("song.mid"), error)) << error;
    const auto& transport = processor->midiFile().transport();

    midiFile->playOrPause();
    EXPECT_TRUE (transport.playing.load());
    midiFile->playOrPause();
    EXPECT_FALSE (transport.playing.load());
}

// The scale is the metronome's tempo over the file's 120 BPM, held between 0.25 and 2. So 90 gives
// 0.75, 480 would give 4 and stops at 2, and 20 would give about 0.17 and is raised to 0.25.
TEST_F (MidiFileControllerTest, TheFileFollowsTheMetronomesTempoWithinItsLimits)
{
    struct Case
    {
        double metronomeBpm, scale;
    };
    const Case cases[] = {
        { 120.0, 1.0 },
        { 60.0, 0.5 },
        { 240.0, 2.0 },
        { 480.0, 2.0 },
        { 20.0, 0.25 },
        { 90.0, 0.75 },
    };

    midiFile->load (aMidiFile ("tempo.mid", 120.0), "import");
    const auto& transport = processor->midiFile().transport();
    for (const auto& c : cases)
    {
        ProcessorProbe::metronome (*processor).controls().bpm = c.metronomeBpm;
        // With no canvas there are no piano rolls to look at, so the count-in must come out as 0
        // whatever the tempo.
        midiFile->followLeadInAndTempo (nullptr);
        EXPECT_DOUBLE_EQ (transport.tempoScale.load(), c.scale) << c.metronomeBpm;
        EXPECT_DOUBLE_EQ (transport.countIn.load(), 0.0) << "no falling-notes roll";
    }

    // An unchanged tempo leaves a scale set elsewhere alone.
    processor->midiFile().editTransport().tempoScale = 1.5;
    // The metronome still holds the 90 BPM of the last case, so the next call sees no change of
    // tempo and must keep its hands off the 1.5.
    const auto revision = processor->prefs().revision();
    midiFile->followLeadInAndTempo (nullptr);
    EXPECT_DOUBLE_EQ (transport.tempoScale.load(), 1.5);
    EXPECT_EQ (processor->prefs().revision(), revision) << "a frame that changes nothing stores nothing";
}

// The trail has the larger speed, 9, and the falling roll 2.5. If the mode were ignored, the
// count-in would be 9.
TEST_F (MidiFileControllerTest, TheCountInIsTheLongestFallingRollsSpeed)
{
    juce::MidiKeyboardState keys;
    // The canvas's factory captures this context by reference, and the context refers to keys, so
    // both are declared before the canvas and outlive it.
    const WidgetContext context { keys, {}, {}, {}, noMidiHub(), silentTap() };
    WidgetCanvas canvas ([&context] (const juce::String& type)
                         { return builtInWidgetTypes().make (type, context); },
                         builtInWidgetTypes());
    canvas.setSize (1200, 800);
    auto* trail = dynamic_cast<PianoRollWidget*> (canvas.addWidget ("pianoRoll", 0, 0, 6, 3, {}));
    auto* falling = dynamic_cast<PianoRollWidget*> (canvas.addWidget ("pianoRoll", 6, 0, 6, 3, {}));
    ASSERT_NE (trail, nullptr);
    ASSERT_NE (falling, nullptr);
    trail->rollSpeed = 9.0;
    falling->rollMode = PianoRollWidget::Mode::falling;
    falling->rollSpeed = 2.5;

    const auto& transport = processor->midiFile().transport();
    midiFile->followLeadInAndTempo (&canvas);
    EXPECT_DOUBLE_EQ (transport.countIn.load(), 2.5) << "a trail's window is no count-in";

    falling->rollSpeed = 60.0;
    midiFile->followLeadInAndTempo (&canvas);
    EXPECT_DOUBLE_EQ (transport.countIn.load(), 20.0) << "the count-in is limited";

    // With no falling roll left the count-in has to go back to 0 and not stay at the 20 of the
    // call before.
    falling->rollMode = PianoRollWidget::Mode::liveTrail;
    midiFile->followLeadInAndTempo (&canvas);
    EXPECT_DOUBLE_EQ (transport.countIn.load(), 0.0);
}

TEST_F (MidiFileControllerTest, TheFileMenuShowsTheTransportAndItsChoicesDriveIt)
{
    EXPECT_FALSE (midiFile->fileState().loaded);
    midiFile->load (aMidiFile ("menu.mid"), "drop");
    using TopBarMenus::Action;
    // The starting mute state is read and not assumed. Each step says whether the mute is flipped
    // against it, and the != below then gives the expected value.
    const bool drumsMutedAtFirst = midiFile->fileState().muteCh10;

    struct Case
    {
        Action action;
        // The state expected after the action. Three are absolute; drumsFlipped is relative to the
        // mute state at the start.
        bool playing, loop, drumsFlipped, loaded;
    };
    // Each step starts from the one before: the menu toggles what the transport holds.
    const Case steps[] {
        { Action::playToggle, true, false, false, true },
        { Action::toggleLoop, true, true, false, true },
        { Action::toggleMuteDrums, true, true, true, true },
        { Action::playToggle, false, true, true, true },
        { Action::toggleLoop, false, false, true, true },
        { Action::playToggle, true, false, true, true },
        { Action::stop, false, false, true, true },
        { Action::ejectFile, false, false, true, false },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE ((int) step.action);
        // The result tells whether the action was one this controller handles. The last loop shows
        // the other answer, false, for choices such as the settings or the plug-in mode.
        EXPECT_TRUE (midiFile->runMenuChoice ({ step.action }));
        const auto state = midiFile->fileState();
        EXPECT_EQ (state.playing, step.playing);
        EXPECT_EQ (state.loop, step.loop);
        EXPECT_EQ (state.muteCh10, drumsMutedAtFirst != step.drumsFlipped);
        EXPECT_EQ (state.loaded, step.loaded);
        // The eject leaves no file whose name could be compared.
        if (step.loaded)
            EXPECT_EQ (state.fileName, "menu.mid");
    }

    // Import merely opens the dialog; no file is loaded here because the test does not answer it.
    EXPECT_TRUE (midiFile->runMenuChoice ({ Action::importFile }));
    EXPECT_EQ (launched, 1);
    for (auto action : { Action::setPluginMode, Action::loadPlugin, Action::resetStuckNotes, Action::openSettings })
        EXPECT_FALSE (midiFile->runMenuChoice ({ action, 0 })) << (int) action;
}

//==============================================================================
namespace
{
/** The status bar as the window sizes it, with the processor's blocks run by hand. */
class MidiFileStatusBarTest : public MidiFileControllerTest
{
protected:
    void SetUp() override
    {
        MidiFileControllerTest::SetUp();
        // Wide enough for both bars and the seek strip; without bounds there would be nothing to
        // lay out.
        statusBar.setBounds (0, 0, 1400, 48);
        // No inputs, two outputs, 48 kHz and 512 samples a block. One block is then about 10.7 ms
        // of audio, so blocks (200) runs a little over 2 s.
        processor->setPlayConfigDetails (0, 2, 48000.0, kBlock);
        processor->prepareToPlay (48000.0, kBlock);
    }

    void TearDown() override
    {
        // Has to come before the base TearDown, which deletes the processor.
        processor->releaseResources();
        MidiFileControllerTest::TearDown();
    }

    // Plays the part of the audio thread on the test's own thread. Tests call it after a request
    // so that the player can take the request up before its position is read.
    void blocks (int n)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        for (int i = 0; i < n; ++i)
        {
            juce::MidiBuffer midi;
            // The same buffer serves each round and still holds the output of the last one, so it
            // is cleared first.
            buffer.clear();
            processor->processBlock (buffer, midi);
        }
    }

    // Builds a left-button event. down stays at the point of the press while at moves on, which is
    // how the strip can tell a drag from a click.
    juce::MouseEvent on (juce::Component& c, juce::Point<float> at, juce::Point<float> down, bool drag = false)
    {
        return mouseEventOn (c, at, juce::ModifierKeys::leftButtonModifier, down, 1, drag);
    }

    static constexpr int kBlock = 512;
};

// Long enough for the seek test to jump to the middle and still have about 10 s left to play.
juce::File aLongMidiFile (const juce::String& name)
{
    Smf::Track track; // 120 BPM, 480 ticks a beat: 40 beats are 20 s
    track.tempo (0, 120.0).on (0, 0, 60, 100).off (480 * 40, 0, 60).end();
    return Smf::save (Smf::file (0, 480, { track }), name);
}
} // namespace

TEST_F (MidiFileStatusBarTest, ALoadedFileShowsTheSeekStripAndBothBarsAndEjectHidesTheStrip)
{
    ASSERT_NE (statusBar.metronomeBar, nullptr);
    ASSERT_NE (statusBar.transportBar, nullptr);
    EXPECT_EQ (statusBar.player, &processor->midiFile().requests());
    EXPECT_NE (dynamic_cast<MetronomeBar*> (statusBar.metronomeBar.get()), nullptr);
    EXPECT_NE (dynamic_cast<TransportBar*> (statusBar.transportBar.get()), nullptr);

    // Called by hand so that the layout is certain to have run once with no file loaded.
    statusBar.resized();
    EXPECT_TRUE (statusBar.scrubStrip.isEmpty()) << "no file, no strip";
    EXPECT_TRUE (statusBar.metronomeBar->isVisible());
    EXPECT_FALSE (statusBar.transportBar->isVisible());

    midiFile->load (aLongMidiFile ("long.mid"), "drop");
    // No resized() comes before this: the load itself must make the strip appear.
    EXPECT_FALSE (statusBar.scrubStrip.isEmpty());
    EXPECT_TRUE (statusBar.metronomeBar->isVisible());
    EXPECT_TRUE (statusBar.transportBar->isVisible());
    // Each bar at the width it asks for at the status bar's text size.
    auto* metronome = dynamic_cast<MetronomeBar*> (statusBar.metronomeBar.get());
    auto* transport = dynamic_cast<TransportBar*> (statusBar.transportBar.get());
    EXPECT_EQ (statusBar.metronomeBar->getWidth(), metronome->computeMetrics (statusBar.metronomeBar->getHeight()).naturalWidth());
    EXPECT_EQ (statusBar.transportBar->getWidth(), transport->computeMetrics (statusBar.transportBar->getHeight()).naturalWidth());
    EXPECT_FLOAT_EQ (metronome->computeMetrics (30).tempoSize, 14.5f);
    EXPECT_FLOAT_EQ (transport->computeMetrics (30).fontSize, 14.5f);

    midiFile->eject();
    EXPECT_TRUE (statusBar.scrubStrip.isEmpty());
    EXPECT_FALSE (statusBar.transportBar->isVisible());
}

// The file goes in through the player before the second controller exists, so no load call tells
// that controller about it. Its constructor has to pick up the state it finds.
TEST_F (MidiFileStatusBarTest, AFileRestoredBeforeTheWindowOpenedShowsAtOnce)
{
    juce::String error;
    ASSERT_TRUE (processor->midiFile().load (aLongMidiFile ("restored.mid"), error)) << error;

    StatusBar another;
    another.setBounds (0, 0, 1400, 48);
    IconTextButton button;
    RecordOverlay anotherOverlay { false };
    {
        // The inner block ends this controller before the bars are taken off below, the same order
        // as in TearDown. Its window hook returns null, so it must also manage without a title to
        // set.
        MidiFileController restored (*processor, button, another, anotherOverlay, { [] {}, [] {}, []
                                                                                    { return nullptr; } });
        EXPECT_TRUE (another.fileShown);
        EXPECT_FALSE (another.scrubStrip.isEmpty());
        ASSERT_NE (another.transportBar, nullptr);
        EXPECT_TRUE (another.transportBar->isVisible());
    }
    another.setMetronomeBar (nullptr, nullptr);
    another.setTransportBar (nullptr, nullptr);
}

TEST_F (MidiFileStatusBarTest, ADragOnTheStripMovesTheRealPlayerAndLeavesItPausedAndTheBarPlaysIt)
{
    midiFile->load (aLongMidiFile ("long.mid"), "drop");
    const auto& shown = processor->midiFile().published();
    const double length = shown.lengthSeconds.load();
    // The file lasts about 20 s, so half of it is 10 s and the 1 % tolerance below is 0.2 s.
    ASSERT_GT (length, 19.0);

    auto& requests = processor->midiFile().requests();
    requests.start();
    blocks (20);
    ASSERT_TRUE (requests.playing.load());

    const auto strip = statusBar.scrubStrip.toFloat();
    const juce::Point<float> down { strip.getX() + strip.getWidth() * 0.25f, strip.getCentreY() };
    const juce::Point<float> up { strip.getX() + strip.getWidth() * 0.5f, strip.getCentreY() };
    statusBar.mouseDown (on (statusBar, down, down));
    statusBar.mouseDrag (on (statusBar, up, down, true));
    // The button is still down here: the player must already follow the drag. Two blocks let it
    // take up the new position.
    blocks (2);
    EXPECT_NEAR (shown.displayPosition.load(), 0.5 * length, 0.01 * length);
    statusBar.mouseUp (on (statusBar, up, down, true));
    blocks (4);
    EXPECT_FALSE (requests.playing.load()) << "a scrub leaves the file paused";
    EXPECT_NEAR (shown.displayPosition.load(), 0.5 * length, 0.01 * length);

    // The transport bar's play button plays it on from there, without a count-in.
    auto& bar = *statusBar.transportBar;
    auto* transport = dynamic_cast<TransportBar*> (&bar);
    ASSERT_NE (transport, nullptr);
    // The press and release points are the same, in the middle of the play button, so the single
    // mouseUp counts as a click on it.
    const auto play = transport->playBounds().getCentre().toFloat();
    bar.mouseUp (on (bar, play, play));
    EXPECT_TRUE (requests.playing.load());
    const double before = shown.displayPosition.load();
    // About 0.11 s of audio, enough for the position to have moved on.
    blocks (10);
    EXPECT_GT (shown.displayPosition.load(), before);
}

TEST_F (MidiFileStatusBarTest, TheFrameRefreshesBothBarsWhichWakeNothingOfTheirOwn)
{
    auto* metronome = dynamic_cast<MetronomeBar*> (statusBar.metronomeBar.get());
    auto* transport = dynamic_cast<TransportBar*> (statusBar.transportBar.get());
    ASSERT_NE (metronome, nullptr);
    ASSERT_NE (transport, nullptr);
    EXPECT_FALSE (metronome->pollsItself());
    EXPECT_FALSE (transport->pollsItself());

    midiFile->load (aLongMidiFile ("long.mid"), "drop");
    statusBar.setSize (1200, 30);
    ASSERT_TRUE (metronome->isVisible() && transport->isVisible());
    midiFile->refreshBars(); // the load's own change
    // Counting starts after the load's own change has been drawn, so the counters see only what
    // the calls below cause.
    RepaintCounter metronomeRepaints (*metronome), transportRepaints (*transport);

    midiFile->refreshBars();
    EXPECT_EQ (metronomeRepaints.count() + transportRepaints.count(), 0) << "nothing changed";

    // A tempo set elsewhere and the file playing show on the next frame.
    ProcessorProbe::metronome (*processor).controls().bpm = 90.0;
    midiFile->playOrPause();
    // A little over 2 s of playback, so the position the transport bar shows has changed by the
    // next refresh.
    blocks (200);
    midiFile->refreshBars();
    EXPECT_GT (metronomeRepaints.count(), 0);
    EXPECT_GT (transportRepaints.count(), 0);
}
