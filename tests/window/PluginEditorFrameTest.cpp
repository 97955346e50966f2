/*
 * Runs an editor's frames by hand and checks what they do: bring notes to widgets, recover from a
 * gap in time, save the layout, look after the standalone shell's devices and raise prompts. The
 * fixture opens a processor and an editor, stops the editor's timer and puts its frame pump on the
 * inherited clocks; each frame then moves the clocks one step before the editor runs. Periods are
 * counted in frames, so 120 of them are two seconds. Tests with a fake shell create it before
 * opening the window and destroy the editor before the shell goes.
 */
#include "HandClocks.h"
#include "WindowTestSupport.h"
#include "base/AppPaths.h"
#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "engine/audio/StandaloneBridge.h"
#include "engine/midi/TestMidiPipeInput.h"
#include "look/LookContext.h"
#include "support/CapturedLog.h"
#include "support/FakeAudioDevices.h"
#include "support/HeldNotes.h"
#include "support/ProcessorProbe.h"
#include "support/ScopedWrapperType.h"
#include "widgets/harmony/ChordNameWidget.h"
#include "window/PluginEditor.h"

#include <memory>

namespace
{
/** The shell's side as the bridge hooks reach it: a device manager on the fake sound system and
    a count of state flushes. */
struct FakeShell
{
    FakeShell()
    {
        // The fake type is added before initialise because JUCE creates the platform's own device
        // types only when the list is still empty. No real device is opened this way. An empty
        // string from initialise means success.
        manager.addAudioDeviceType (devices.makeType());
        EXPECT_TRUE (manager.initialise (2, 0, nullptr, false, "USB Interface", nullptr).isEmpty());
        // The hooks capture nothing and find the shell through this static pointer, so it is set
        // before they are installed and one shell can exist at a time.
        instance = this;
        TonariumBridge::getAudioDeviceManager = []
        { return &instance->manager; };
        TonariumBridge::flushStandaloneState = []
        { ++instance->flushes; };
        manager.addAudioCallback (&starts);
    }

    ~FakeShell()
    {
        // The callback object is declared last and so is destroyed before the manager, which must
        // have let go of it by then.
        manager.removeAudioCallback (&starts);
        // The hooks are cleared before the pointer they dereference.
        TonariumBridge::getAudioDeviceManager = nullptr;
        TonariumBridge::flushStandaloneState = nullptr;
        instance = nullptr;
    }

    /** Counts the device starts the manager reports. */
    struct Starts final : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int, const juce::AudioIODeviceCallbackContext&) override {}
        void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++count; }
        void audioDeviceStopped() override {}
        int count = 0;
    };

    static inline FakeShell* instance = nullptr;
    // Declared before the manager, and so destroyed after it, because the manager holds a device
    // type made from it.
    FakeAudioDevices devices;
    juce::AudioDeviceManager manager;
    int flushes = 0;
    Starts starts;
};

/** An editor whose frames run on hand-set clocks, one sixtieth of a second apart. */
class PluginEditorFrameTest : public WindowTest, protected HandClocks
{
protected:
    void SetUp() override
    {
        // The base sets up first, then the app data folder is emptied, so that no layout or
        // preference saved by an earlier test is found when the window opens.
        WindowTest::SetUp();
        AppPaths::appDataFolder().deleteRecursively();
        AppPaths::appDataFolder().createDirectory();
    }

    void TearDown() override
    {
        // The editor goes before the processor it refers to, and both before the folder, so that
        // whatever they write while closing is deleted as well.
        editor.reset();
        processor.reset();
        AppPaths::appDataFolder().deleteRecursively();
    }

    // May be called several times in one test, each call giving a fresh processor and editor. The
    // clocks are not set back: they run on from where the last window left them.
    void open()
    {
        editor.reset(); // the window dies before its processor
        processor = std::make_unique<AudioPluginAudioProcessor>();
        ProcessorProbe::noteState (*processor).prepare();
        editor = std::make_unique<AudioPluginAudioProcessorEditor> (*processor, *processor);
        editor->stopTimer(); // frames run only when a test calls them
        // Fixed step: every frame is exactly one unit, so periods land on whole frames.
        editor->look().context().setFramePace (LookContext::FramePace::fixedStep);
        // The pump's clock functions point at this fixture, which outlives the editor.
        drive (editor->frame().pump());
    }

    void frame()
    {
        // The clocks move first, so the frame sees a time 16.67 ms after the last one on the
        // high-resolution clock and 17 ms later on the wall clock.
        tick();
        editor->runFrame();
    }

    void frames (int count)
    {
        for (int i = 0; i < count; ++i)
            frame();
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
    // The log opens before the capture, or the processor's start would replace the capture.
    bool logOpen = []
    {
        // Members are initialised in the order of their declaration, so this one has to stay above
        // the capture.
        TonariumLog::initialise();
        return true;
    }();
    CapturedLog log;
};

// The 6.0 is the 6000 ms gap of the sleep test in seconds. The whole line is compared, so a change
// of its wording has to be made here too.
const juce::String kGapLine = "Resumed after a 6.0 s gap (sleep or stall) -- releasing notes and re-reconciling devices";
} // namespace

TEST_F (PluginEditorFrameTest, AChordReachesAWidgetOnTheCanvasInOneFrame)
{
    open();
    auto* widget = dynamic_cast<ChordNameWidget*> (editor->widgetCanvas().addWidget ("chordName", 0, 0, 4, 2, {}));
    ASSERT_NE (widget, nullptr);
    // One frame runs before the notes are struck, so that the check covers the single frame from
    // the strike to the widget.
    frame();

    HeldNotes::strike (*processor, { 57, 60, 64 });
    frame();
    EXPECT_EQ (widget->notes, (std::vector<int> { 57, 60, 64 }));
    // The root is a pitch class: 57 % 12 = 9, the A of the A minor chord 57, 60, 64.
    EXPECT_EQ (widget->chord.root, 9);
    EXPECT_EQ (editor->widgetCanvas().fxState.notes, (std::vector<int> { 57, 60, 64 }));
}

TEST_F (PluginEditorFrameTest, TheTimerRunsFramesOnlyWhenTheDisplayIsSilentAndKeepsItsSlotGrid)
{
    open();
    editor->look().context().setFramePace (LookContext::FramePace::measured);
    struct Step
    {
        enum
        {
            refresh,
            timer
        } driver;
        double atMs;
        bool expectedFrame;
        // The intervals follow from the times below. A refresh that runs no frame still proves the
        // display alive: the one at 15 puts the silent limit at 115, so the timer at 17 sleeps 98
        // ms and at 114 just 1. From the restart at 115 the slots are 16.67 ms apart. The next, at
        // 131.67, is 17 ms away when rounded; at 132 the one after it, at 148.33, is 16 ms away.
        int expectedInterval; // after a timer tick; 0 = not checked
    };
    const Step steps[] {
        { Step::timer, 0, true, 17 },    // no refresh yet
        { Step::refresh, 10, true, 0 },  //
        { Step::refresh, 15, false, 0 }, // 5 ms after the last frame
        { Step::timer, 17, false, 98 },  // the display is alive: sleep until it would count as silent
        { Step::timer, 114, false, 1 },  // 99 ms after the last refresh
        { Step::timer, 115, true, 17 },  // 100 ms: the grid restarts here
        { Step::timer, 132, true, 16 },  // and goes on from 115 ms
    };

    const auto start = nowMs;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.atMs);
        // Each time is an offset from the start and not from the step before. The clock is set
        // directly, so the wall clock stands still here.
        nowMs = start + step.atMs;
        // A frame is recognised by a change of its time stamp, so two steps must not share a time:
        // a frame run at the same moment as the last would go unseen.
        const auto framesBefore = editor->frame().pump().lastFrameMs;
        if (step.driver == Step::refresh)
            editor->displayRefresh();
        else
            editor->timerCallback();
        EXPECT_EQ (editor->frame().pump().lastFrameMs != framesBefore, step.expectedFrame);
        if (step.expectedInterval != 0)
        {
            EXPECT_EQ (editor->getTimerInterval(), step.expectedInterval);
        }
    }
}

TEST_F (PluginEditorFrameTest, ASleepReleasesEveryNoteAndStartsTheDeviceUpkeepAfresh)
{
    struct Case
    {
        juce::int64 gapMs;
        bool expectedRecovery;
    };
    const Case cases[] { { 5000, false }, { 6000, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gapMs);
        open();
        // A few ordinary frames first, so that the gap is measured from a frame of this window.
        frames (3);
        // The list and the counters get values that differ from their reset state, so a recovery
        // shows as a change and its absence as the old values. The two requests are cleared
        // because opening may have raised them.
        editor->sourcesController().midiInputs().knownMidiInputs.add ("in:1");
        editor->sourcesController().deviceWatchdog().deviceReopenAttempts = 2;
        editor->sourcesController().audioOutputPin().outputOpenAttempts = 5;
        ProcessorProbe::panicRequest (*processor) = false;
        processor->midiFile().requests().flushRequest = false;
        // The log runs on over both cases, so lines are counted from here.
        const auto logged = log.lines().size();

        // The frame adds the missing 17 ms itself: 5983 + 17 makes a gap of exactly 6000 between
        // two frames. Only the wall clock jumps; the high-resolution clock moves by one frame, as
        // it would across a sleep.
        wallMs += c.gapMs - 17;
        frame();
        EXPECT_EQ (ProcessorProbe::panicRequest (*processor).load(), c.expectedRecovery);
        EXPECT_EQ (processor->midiFile().transport().flushRequest.load(), c.expectedRecovery);
        EXPECT_EQ (editor->sourcesController().midiInputs().knownMidiInputs.isEmpty(), c.expectedRecovery);
        EXPECT_EQ (editor->sourcesController().deviceWatchdog().deviceReopenAttempts, c.expectedRecovery ? 0 : 2);
        EXPECT_EQ (editor->sourcesController().audioOutputPin().outputOpenAttempts, c.expectedRecovery ? 0 : 5);
        EXPECT_EQ (log.lines().size() - logged, c.expectedRecovery ? 1u : 0u);
        if (c.expectedRecovery)
            EXPECT_EQ (log.last(), kGapLine);

        frame();
        EXPECT_EQ (log.lines().size() - logged, c.expectedRecovery ? 1u : 0u) << "one gap, one line";
    }
}

TEST_F (PluginEditorFrameTest, TheLayoutIsSavedWhenItsDeadlineComes)
{
    open();
    const auto file = WidgetCanvas::layoutFile();
    // Removed before the save is scheduled, so that its existence later can only come from the
    // save.
    file.deleteFile();
    editor->frame().scheduleLayoutSave();
    frames (29); // 483 ms
    EXPECT_FALSE (file.existsAsFile());
    // Now 31 frames have passed, about 517 ms, so the save fell between the two checks.
    frames (2);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (editor->frame().pump().layoutSaveDeadline, 0u);
}

TEST_F (PluginEditorFrameTest, StandaloneHousekeepingRunsThroughTheShellAndOnlyThere)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        bool expectedWork;
    };
    const Case cases[] { { juce::AudioProcessor::wrapperType_Standalone, true }, { juce::AudioProcessor::wrapperType_VST3, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wrapper);
        // The shell and the wrapper type have to be in place before the window opens, and both
        // live for one case.
        FakeShell shell;
        ScopedWrapperType wrapper (c.wrapper);
        open();
        editor->chrome().window().armResizeTracker();
        const auto logged = log.lines().size();

        // 120 frames are two seconds, long enough for a check of the session. In the standalone
        // case the flush count goes 1, 1, 2: the first check, an unchanged session, then the
        // edited preference. In the plugin case it stays at 0 throughout.
        frames (120);
        EXPECT_EQ (shell.flushes, c.expectedWork ? 1 : 0) << "the first check always flushes";
        frames (120);
        EXPECT_EQ (shell.flushes, c.expectedWork ? 1 : 0) << "nothing changed";
        processor->prefs().edit().midi.hardwareMidiOutName = "Synth Module";
        frames (120);
        EXPECT_EQ (shell.flushes, c.expectedWork ? 2 : 0) << "the session changed";

        // Only lines added since the window opened are searched. The output is described once in
        // these six seconds and not at each check.
        const auto lines = log.lines();
        int outputLines = 0;
        for (int i = (int) logged; i < lines.size(); ++i)
            if (lines[i].startsWith ("Audio output: "))
            {
                ++outputLines;
                EXPECT_EQ (lines[i], "Audio output: USB Interface @ 48000 Hz, 256 samples [following the system default]");
            }
        EXPECT_EQ (outputLines, c.expectedWork ? 1 : 0);

        // The shell is destroyed at the end of this round, and the editor has to be gone by then.
        // Left to the next open, it would outlive the devices it listens to.
        editor.reset();
    }
}

TEST_F (PluginEditorFrameTest, AStalledAudioCallbackReopensTheShellsDeviceThreeTimes)
{
    FakeShell shell;
    ScopedWrapperType wrapper (juce::AudioProcessor::wrapperType_Standalone);
    open();
    // JUCE reports a start as soon as a callback is added to a manager with an open device, so the
    // count is set to zero to leave just the restarts caused by the watchdog.
    shell.starts.count = 0;

    // Frames of 1/60 s; the frames at which the device was forced to reopen.
    const auto reopensOver = [this] (int frames, const std::function<void()>& eachFrame)
    {
        // Frames are numbered from 1. The attempt count is read before and after each frame and
        // only a rise is recorded, so a count that falls back to 0 does not pass for a reopen.
        std::vector<int> reopenFrames;
        for (int f = 1; f <= frames; ++f)
        {
            const auto attempts = editor->sourcesController().deviceWatchdog().deviceReopenAttempts;
            eachFrame();
            frame();
            if (editor->sourcesController().deviceWatchdog().deviceReopenAttempts > attempts)
                reopenFrames.push_back (f);
        }
        return reopenFrames;
    };

    // A device that never calls back: three seconds for its first callback, and each reopened
    // one three again.
    EXPECT_EQ (reopensOver (900, [] {}), (std::vector<int> { 180, 360, 540 }));
    // The 900 frames are 15 seconds. After the third attempt at frame 540 there was time for two
    // more waits of three seconds, yet no fourth came: the attempts are limited.
    EXPECT_EQ (shell.starts.count, 3) << "each reopen restarts the shell's device";
    EXPECT_NE (shell.devices.current, nullptr);

    // Once it runs, a stall is caught after 0.8 s.
    EXPECT_TRUE (reopensOver (10, [this]
                              { ProcessorProbe::blocksProcessed (*processor) += 2; })
                     .empty());
    // Blocks that keep arriving set the attempts back to zero, which gives the next stall its full
    // number of tries.
    EXPECT_EQ (editor->sourcesController().deviceWatchdog().deviceReopenAttempts, 0);
    // 48 frames are 0.8 s. No second reopen falls within the 100 frames, because the reopened
    // device again has three seconds for its first callback, until frame 228.
    EXPECT_EQ (reopensOver (100, [] {}), (std::vector<int> { 48 }));

    // The shell outlives its window, as the real one does: the options listen to its devices.
    editor.reset();
}

TEST_F (PluginEditorFrameTest, CaptureSourcesAreLoggedOnceAMinuteWhileActive)
{
    open();
    ProcessorProbe::mixer (*processor).controls (SourceMixer::kInputSource).enabled = true;
    const auto logged = log.lines().size();
    // One frame short of a minute, which is 60 * 60 = 3600 frames; the next frame writes the line.
    frames (3599);
    EXPECT_EQ (log.lines().size(), logged);
    frame();
    EXPECT_EQ (log.last(), "Capture source 2: underruns=0 trims=0 overruns=0 cushion=0 fill=0 drift=0ppm");

    ProcessorProbe::mixer (*processor).controls (SourceMixer::kInputSource).enabled = false;
    const auto later = log.lines().size();
    frames (3600);
    EXPECT_EQ (log.lines().size(), later) << "no active source, no line";
}

TEST_F (PluginEditorFrameTest, AFrameRaisesTheCardForACaptureTheEngineWasRefused)
{
    open();
    editor->setSize (900, 700);
    // The request is only left pending here. The card is still hidden on the next check and comes
    // up when a frame picks the request up.
    processor->requestPermission (Permission::microphone);
    auto& card = editor->prompts().promptCard();
    EXPECT_FALSE (card.isVisible());

    frame();
    ASSERT_TRUE (card.isVisible());
    EXPECT_EQ (card.titleLabel.getText(), juce::String ("Tonarium can't use the audio input"));
    EXPECT_EQ (card.getBounds(), editor->getLocalBounds());
    // The frame has taken the request, so the frames after it do not raise the card again for the
    // same refusal.
    EXPECT_EQ (ProcessorProbe::pendingPermission (*processor).pending(), Permission::none);
}

TEST_F (PluginEditorFrameTest, AnOpenReportCoversTheWindowUntilClosedAndThenTheCanvasTakesClicks)
{
    open();
    editor->setSize (900, 700);
    auto& report = editor->prompts().bugReportDialog();
    // The lookup may return the canvas or a widget on it, and isParentOf is false for the
    // component itself, so the helper below tests both.
    const auto centre = editor->getLocalBounds().getCentre();
    const auto onCanvas = [&]
    { return editor->widgetCanvas().isParentOf (editor->getComponentAt (centre)) || editor->getComponentAt (centre) == &editor->widgetCanvas(); };
    editor->setVisible (true); // a hidden component finds nothing under a point
    ASSERT_TRUE (onCanvas());

    // Escape on the card, Escape in the description and the Cancel button each close it.
    const std::pair<const char*, std::function<void()>> closings[] {
        { "Escape", [&]
          { EXPECT_TRUE (report.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); } },
        { "Escape in the field", [&]
          {
              // JUCE's text editor passes Escape on to its listeners through a posted message, so
              // the message loop has to run before the dialog can have closed.
              report.descriptionEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
              pump (20);
          } },
        { "Cancel", [&]
          { report.cancelButton.onClick(); } },
    };
    for (const auto& [name, close] : closings)
    {
        SCOPED_TRACE (name);
        editor->prompts().showBugReport ({}, {}); // what the overflow item calls
        ASSERT_TRUE (report.isVisible());
        EXPECT_EQ (report.getBounds(), editor->getLocalBounds());
        EXPECT_EQ (report.descriptionEditor.getText(), juce::String());
        EXPECT_TRUE (&report == editor->getComponentAt (centre) || report.isParentOf (editor->getComponentAt (centre))) << "the dialog takes the clicks";
        frame();
        EXPECT_TRUE (report.isVisible()) << "a frame keeps it open";

        // Visibility alone does not show that anything is drawn, so the window is painted into an
        // image and one pixel is compared with the theme's surface colour, 5 pixels below the
        // card's top edge at the middle of its width.
        juce::Image image (juce::Image::RGB, 900, 700, true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
        const auto cardCentre = report.cardBounds().getCentre();
        EXPECT_EQ (image.getPixelAt (cardCentre.x, report.cardBounds().getY() + 5).getARGB(), juce::Colour (LookContext::of (report).theme().bgSurface).getARGB()) << "the card paints";

        close();
        EXPECT_FALSE (report.isVisible());
        // The frame after closing matters as much as the one before: it must neither close an open
        // dialog nor show a closed one again.
        frame();
        EXPECT_FALSE (report.isVisible()) << "no layout pass brings it back";
        EXPECT_TRUE (onCanvas()) << "a click at the centre reaches the canvas again";
    }
}

TEST_F (PluginEditorFrameTest, BugReportFactsListTheInputsAsTheInputControllerSeesThem)
{
    FakeShell shell;
    ScopedWrapperType wrapper (juce::AudioProcessor::wrapperType_Standalone);
    const auto pipe = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bug-report-facts-midi-pipe");
    // The variable is set just for the opening of the window and removed right after, so that
    // editors opened by later tests do not get the test input.
    setenv (TestMidiPipeInput::kEnvironmentVariable, pipe.getFullPathName().toRawUTF8(), 1);
    open();
    unsetenv (TestMidiPipeInput::kEnvironmentVariable);
    frames (120); // the input pass enables new inputs

    const auto testInput = [&]() -> juce::var
    {
        // The provider is asked anew at each call, so the result follows changes made between the
        // checks. If the input is not listed the result is a void var, which the isObject check
        // below catches.
        const auto info = editor->prompts().bugReportDialog().systemInfoProvider();
        for (const auto& input : *info->getProperty ("midiInputs").getArray())
            if (input["name"].toString() == TestMidiPipeInput::kName)
                return input;
        return {};
    };
    auto& inputs = editor->sourcesController().midiInputs();

    ASSERT_TRUE (testInput().isObject()) << "the developer's test input is listed";

    // Silent and disabled are separate states: a silenced input stays open and counts as
    // listening, while disabling it ends that.
    inputs.setSilentByUser (TestMidiPipeInput::deviceInfo(), true);
    EXPECT_TRUE ((bool) testInput()["listening"]) << "a silent input listens";
    inputs.setEnabledByUser (TestMidiPipeInput::kIdentifier, false);
    EXPECT_FALSE ((bool) testInput()["listening"]) << "a disabled one does not";
    editor.reset();
}
