/*
 * Steps a FrameController frame by frame on hand-set clocks and checks when it calls its hooks for
 * gap recovery, layout saves, settings writes and the stock options button. Each frame() moves the
 * clocks first and then runs the controller's steps in a fixed order, while the lambdas from
 * hooks() count the calls and answer from the fixture's fields. Fixed-step pace makes 120 frames
 * stand for two seconds, so a test can name the exact frame on which a check falls. A second
 * fixture repeats the settings writes on a real processor, whose revision then replaces the
 * hand-bumped one.
 */
#include "window/frame/FrameController.h"
#include "HandClocks.h"
#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "engine/services/MidiFileService.h"
#include "engine/services/PlayService.h"
#include "engine/services/PrefsService.h"
#include "engine/services/SourcesService.h"
#include "engine/settings/StoredRevision.h"
#include "look/LookContext.h"
#include "support/CapturedLog.h"
#include "uisettings/UiSettings.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

namespace
{
/** A controller on hand-set clocks in fixed-step mode (one unit a frame), whose hooks record
    what they were asked and stand in for the shell. */
class FrameControllerTest : public ::testing::Test, protected HandClocks
{
protected:
    FrameControllerTest()
    {
        // Fixed step has to be chosen before any frame runs: the tests count frames, and a
        // measured pace would turn the 17 ms wall steps into slightly more than one unit each.
        look.setFramePace (LookContext::FramePace::fixedStep);
        frames.pump().setLookContext (look);
        drive (frames.pump());
    }

    // One whole frame in the order the steps depend on. begin() compares the wall clock with the
    // last committed time, so the commit must follow it; committing first would hide every gap.
    void frame (juce::int64 wallStepMs = 17)
    {
        tick (wallStepMs);
        frames.begin();
        frames.pump().commitWallClock();
        frames.saveLayoutWhenDue();
        frames.flushStandaloneStateWhenChanged (settled);
    }

    void run (int count)
    {
        for (int i = 0; i < count; ++i)
            frame();
    }

    FrameController::Hooks hooks()
    {
        FrameController::Hooks h;
        h.recoverFromGap = [this]
        { ++recoveries; };
        h.saveLayout = [this]
        { ++layoutSaves; };
        // An empty optional means there is no shell to write for. Otherwise the number is compared
        // between checks, taken from the processor when `engine` is set and from the fixture's own
        // counter when not.
        h.storedRevision = [this]() -> std::optional<std::uint64_t>
        {
            if (! shellPresent)
                return std::nullopt;
            return engine != nullptr ? engine->prefs().revision() : revision.current();
        };
        h.shellDevices = [this]() -> juce::ChangeBroadcaster*
        { return shellPresent ? &devices : nullptr; };
        h.flushStandaloneState = [this]
        { ++flushes; };
        // Fails on the first call and succeeds from the second on, so a test can tell whether the
        // controller retries after a failure and stops after a success.
        h.hideStockOptionsButton = [this] (juce::Component& window)
        {
            hideAttempts.add (&window);
            return hideAttempts.size() >= 2;
        };
        return h;
    }

    LookContext look; // outlives the controller, as the window's does
    int recoveries = 0, layoutSaves = 0, flushes = 0;
    juce::Array<juce::Component*> hideAttempts;
    StoredRevision revision;
    AudioPluginAudioProcessor* engine = nullptr; // when set, its revision stands in for the one above
    juce::AudioDeviceManager devices;            // outlives the controller, as the shell's does
    bool shellPresent = true, settled = true;
    // An initialiser run for its side effect: members are built in declaration order, so the log
    // is initialised before the CapturedLog below is constructed.
    bool logOpen = []
    {
        TonariumLog::initialise();
        return true;
    }();
    CapturedLog log;
    // Declared last, so it is built after the fields its hooks read and destroyed before them.
    // Keep new fields that a hook uses above this line.
    FrameController frames { hooks() };
};
} // namespace

TEST_F (FrameControllerTest, AWallClockGapOverFiveSecondsIsLoggedAndRecoveredFromOnce)
{
    struct Case
    {
        juce::int64 gapMs;
        bool expectedRecovery;
    };
    // The limit is exclusive: 5000 ms is still an ordinary frame, and 5001 ms is the shortest gap
    // that triggers a recovery.
    const Case cases[] { { 5000, false }, { 5001, true }, { 6000, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gapMs);
        // Ordinary frames commit a wall time first; without one there is nothing to measure a gap
        // against. They also separate a case from the gap of the one before.
        run (2);
        recoveries = 0;
        const auto logged = log.lines().size();

        // The steps of frame() are spelled out here because the test needs the value begin()
        // returns: the gap in milliseconds, or 0 when there is none.
        tick (c.gapMs);
        EXPECT_EQ (frames.begin(), c.expectedRecovery ? c.gapMs : 0);
        frames.pump().commitWallClock();
        EXPECT_EQ (recoveries, c.expectedRecovery ? 1 : 0);
        EXPECT_EQ (log.lines().size() - logged, c.expectedRecovery ? 1 : 0);
        if (c.expectedRecovery)
            EXPECT_EQ (log.last(), FramePump::gapMessage (c.gapMs));

        frame();
        EXPECT_EQ (recoveries, c.expectedRecovery ? 1 : 0) << "one gap, one recovery";
    }
}

TEST_F (FrameControllerTest, TheLayoutIsSavedOnceItsDeadlinePassesOrAtOnceWhenAsked)
{
    // Covers three ways to a save: waiting for the deadline, savePendingLayout(), which writes
    // only if a request is open, and saveLayoutNow(). Each of them must also clear the request, or
    // the 60 frames that follow would bring a second save.
    run (1);
    frames.scheduleLayoutSave();
    run (29); // 483 ms
    EXPECT_EQ (layoutSaves, 0);
    // The two runs of 29 frames together exceed the half-second delay, so no save after the second
    // run proves that the deadline was counted anew from this call.
    frames.scheduleLayoutSave(); // a later change moves the deadline
    run (29);
    EXPECT_EQ (layoutSaves, 0);
    run (2);
    EXPECT_EQ (layoutSaves, 1);
    run (60);
    EXPECT_EQ (layoutSaves, 1) << "one request, one save";

    frames.savePendingLayout();
    EXPECT_EQ (layoutSaves, 1) << "nothing pending, nothing written";
    frames.scheduleLayoutSave();
    frames.savePendingLayout();
    EXPECT_EQ (layoutSaves, 2);
    run (60);
    EXPECT_EQ (layoutSaves, 2) << "the deadline went with the save";

    frames.scheduleLayoutSave();
    // The count goes from 2 to 3 and not to 4: the immediate save also takes the scheduled one
    // with it.
    frames.saveLayoutNow();
    run (60);
    EXPECT_EQ (layoutSaves, 3);
}

TEST_F (FrameControllerTest, TheShellWritesItsSettingsWithinTwoSecondsOfAChangeAndOnlyThen)
{
    // Checks fall every 120 frames. The 240 unsettled frames are two whole periods, so the first
    // settled check comes exactly 120 frames later, and 119 frames are one too few.
    settled = false;
    run (240);
    EXPECT_EQ (flushes, 0) << "not before the window settled";

    settled = true;
    run (119);
    EXPECT_EQ (flushes, 0);
    run (1);
    EXPECT_EQ (flushes, 1) << "the first check always writes";
    run (120);
    EXPECT_EQ (flushes, 1) << "nothing changed";

    revision.bump();
    run (119);
    EXPECT_EQ (flushes, 1) << "the change waits for the next check";
    run (1);
    EXPECT_EQ (flushes, 2);

    // The synchronous call reaches listeners before it returns, so no message loop has to run. The
    // revision stays the same here, which shows that a device change alone is enough for a write.
    devices.sendSynchronousChangeMessage();
    run (120);
    EXPECT_EQ (flushes, 3) << "a device change writes too";
    run (600);
    EXPECT_EQ (flushes, 3);

    revision.bump();
    devices.sendSynchronousChangeMessage();
    revision.bump();
    run (120);
    EXPECT_EQ (flushes, 4) << "changes between two checks make one write";

    // Both shell hooks now answer with nothing, so the bumped revision must not lead to a write
    // even though two checks pass.
    shellPresent = false;
    revision.bump();
    run (240);
    EXPECT_EQ (flushes, 4) << "no shell, nothing to write";
}

TEST_F (FrameControllerTest, TheStockOptionsButtonIsAskedForUntilItIsGone)
{
    juce::Component window;
    frames.hideStockOptionsButton (window);
    EXPECT_EQ (hideAttempts, juce::Array<juce::Component*> { &window });
    frames.hideStockOptionsButton (window);
    // The hook already reported success on the second call, so this third one must not reach it.
    frames.hideStockOptionsButton (window);
    EXPECT_EQ (hideAttempts.size(), 2) << "gone after the second attempt";
}

namespace
{
/** The frame plumbing on a real processor's stored revision, as the window wires it: what the
    shell is asked to write after each kind of change. */
class FrameControllerStoredStateTest : public FrameControllerTest
{
protected:
    FrameControllerStoredStateTest()
    {
        processor.prepareToPlay (48000.0, 256);
        engine = &processor;
    }

    // The processor is a member of this class and is destroyed before the controller in the base.
    // Clearing the pointer first keeps the revision hook from reading a dead processor during the
    // rest of the teardown.
    ~FrameControllerStoredStateTest() override
    {
        engine = nullptr;
        processor.releaseResources();
    }

    /** What the shell and prefs.xml would hold now. */
    juce::String stored()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block.toBase64Encoding() + processor.prefs().createXml()->toString();
    }

    // Must stay above the processor: the preferences file is deleted before the processor is
    // constructed, so settings left by an earlier run cannot become its starting values.
    bool noPrefs = []
    {
        AudioPluginAudioProcessor::getAppPrefsFile().deleteFile();
        return true;
    }();
    AudioPluginAudioProcessor processor;
};
} // namespace

TEST_F (FrameControllerStoredStateTest, EachStoredChangeIsWrittenOnceWithinTwoSeconds)
{
    using Change = std::function<void (AudioPluginAudioProcessor&)>;
    struct Case
    {
        const char* what;
        Change change;
    };
    // The cases share one processor and each starts from what the earlier ones left. That is why
    // the switches are inverted rather than set, and why the restored session uses key 9 when the
    // first case has already stored 5.
    const Case cases[] {
        { "a setting", [] (auto& p)
          { UiSettings::of (p.prefs().edit()).chords.globalKeyIndex = 5; } },
        { "a look setting", [] (auto& p)
          { UiSettings::of (p.prefs().edit()).look.themeMode = ThemeMode::light; } },
        { "a held MIDI record", [] (auto& p)
          { p.prefs().record (&Settings::midi).edit().silentMidiInputs.add ({ "Pads", "pads-1" }); } },
        { "the synth volume", [] (auto& p)
          { p.play().setSynthVolume (0.25f); } },
        { "the sustain switch", [] (auto& p)
          { p.play().setSustain (! p.play().sustain()); } },
        { "the input's mono choice", [] (auto& p)
          { p.sources().setInputMono (! p.prefs().values().audioDevice.inputMono); } },
        { "the file's loop", [] (auto& p)
          { p.midiFile().editTransport().loop = true; } },
        { "the file's tempo", [] (auto& p)
          { p.midiFile().editTransport().tempoScale = 0.5; } },
        { "a layout's source gain", [] (auto& p)
          {
              juce::XmlElement audio ("Audio");
              p.prefs().writeLayoutAudio (audio);
              audio.setAttribute ("synthVolume", 0.125);
              p.prefs().readLayoutAudio (audio);
          } },
        { "a restored session", [] (auto& p)
          {
              AudioPluginAudioProcessor other;
              UiSettings::of (other.prefs().edit()).chords.globalKeyIndex = 9;
              juce::MemoryBlock block;
              other.getStateInformation (block);
              p.setStateInformation (block.getData(), (int) block.getSize());
          } },
    };

    // Uses up the unconditional first write and leaves the frame count on a check. Each case then
    // runs 120 + 360 frames, four whole periods, so the next change again comes right after a
    // check and waits the full two seconds.
    run (120);
    ASSERT_EQ (flushes, 1) << "the first check writes";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = stored();
        const auto revision = processor.prefs().revision();
        const auto written = flushes;

        c.change (processor);
        // Guards the table itself: a change that altered nothing stored would make the write count
        // below meaningless. The revision is checked separately, since it is what the controller
        // sees.
        EXPECT_NE (stored(), before) << "the case changes what the session or prefs.xml keep";
        EXPECT_NE (processor.prefs().revision(), revision);

        run (120);
        EXPECT_EQ (flushes, written + 1) << "within 2 s";
        run (360);
        EXPECT_EQ (flushes, written + 1) << "once";
    }
}

TEST_F (FrameControllerStoredStateTest, NothingIsWrittenWhileNothingStoredChanges)
{
    run (120);
    ASSERT_EQ (flushes, 1);
    const auto before = stored();

    juce::AudioBuffer<float> buffer (2, 256);
    // 30 rounds of 60 frames make 1800 frames, so 15 checks pass, and each must find the revision
    // unchanged despite the notes, metronome toggles and count-in requests.
    for (int frame = 0; frame < 30; ++frame)
    {
        // Playing, reading and the transport's requests store nothing.
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + frame % 12, 0.8f), 0);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (UiSettings::of (processor.prefs().values()).chords.globalKeyIndex, 0);
        processor.play().toggleMetronome();
        processor.play().panic();
        processor.midiFile().requests().countIn = 0.5 * (frame % 2);
        run (60);
    }

    EXPECT_EQ (flushes, 1) << "30 s without a stored change";
    EXPECT_EQ (stored(), before);
}
