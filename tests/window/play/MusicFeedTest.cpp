/*
 * Checks how the music feed turns the live notes, the lesson partner's track and the MIDI file's
 * state into the one MusicState that widgets receive. Each test sends MIDI through audio blocks
 * and then runs a frame; the feed compares with what it last saw and calls the widgets only after
 * a change. Recording widgets keep the last state and count the calls. On the same path the tests
 * cover chord hold, chord capture, the first-chord flag, what goes to a lesson partner and the
 * stamp that marks a new file or its end.
 */
#include "window/play/MusicFeed.h"

#include "canvas/WidgetCanvas.h"
#include "canvas/WidgetFrame.h"
#include "engine/PluginProcessor.h"
#include "engine/midi/MidiTrack.h"
#include "lesson/LessonClient.h"
#include "lesson/LessonProtocol.h"
#include "look/LookContext.h"
#include "online/BuildSettings.h"
#include "online/TonariumAnalytics.h"
#include "widgets/BuiltInWidgetTypes.h"

#include "support/AllocationCounter.h"
#include "support/FakeMidiPorts.h"
#include "support/HeldNotes.h"
#include "support/ProcessorProbe.h"
#include "support/SmfBuilder.h"

#include <gtest/gtest.h>

namespace
{
/** A widget that keeps what the feed hands it. */
class RecordingWidget final : public VizWidget
{
public:
    RecordingWidget (WidgetMidiHub& hub, bool followsHold, bool isLabel)
        : VizWidget (hub)
        , follows (followsHold)
        , label (isLabel)
    {
    }

    void setMusicState (const MusicState& state) override
    {
        ++calls;
        last = state;
    }
    bool followsChordHold() const override { return follows; }
    bool isChordHoldLabel() const override { return label; }
    void accentPaintChanged() override { ++accentChanges; }

    // Fixed at construction: the two answers the feed asks for when it decides whether this widget
    // gets the held chord or the live notes.
    const bool follows, label;
    int calls = 0;
    int accentChanges = 0;
    MusicState last;
};

/** The processor's note state driven block by block as its audio callback does, a canvas of
    recording widgets and a feed on a hand-set clock. */
class MusicFeedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The preferences file has to go before the processor is made, or settings left by an
        // earlier run could be loaded. The analytics flag is static and outlives a test, so it is
        // cleared here and again in TearDown.
        AudioPluginAudioProcessor::getAppPrefsFile().deleteFile();
        TonariumAnalytics::state().chordFirstDetected = false;
        look.setHoldOptions ({ .holdLastChord = true });
        processor = std::make_unique<AudioPluginAudioProcessor> (ports);
        // The fixture does not call prepareToPlay, so the note state is prepared on its own before
        // the first block.
        ProcessorProbe::noteState (*processor).prepare();
        // The type name picks the widget's answers: "keyboard" follows the chord hold, "label"
        // follows it and is also the chord label, and "plain" does neither.
        canvas = std::make_unique<WidgetCanvas> ([this] (const juce::String& type) -> std::unique_ptr<VizWidget>
                                                 { return std::make_unique<RecordingWidget> (hub, type != "plain", type == "label"); },
                                                 builtInWidgetTypes());
        canvas->setSize (1200, 800);
        canvas->setLookContext (look);
        keyboard = add ("keyboard", 0);
        label = add ("label", 4);
        plain = add ("plain", 8);
        feed = std::make_unique<MusicFeed> (processor->play(), processor->midiFile(), processor->prefs(), &partnerTrack, look);
    }

    void TearDown() override
    {
        // Taken down in reverse order of making: the feed refers to the processor's services, and
        // clearing the canvas destroys the widgets that the raw pointers name.
        feed.reset();
        canvas.reset();
        processor.reset();
        TonariumAnalytics::state().chordFirstDetected = false;
    }

    RecordingWidget* add (const char* type, float gx)
    {
        // The canvas owns the widget, so the pointer is good only while the canvas keeps it. The
        // cast holds because the factory above makes nothing but RecordingWidget.
        return dynamic_cast<RecordingWidget*> (canvas->addWidget (type, gx, 0, 4, 2, {}));
    }

    /** One audio block with these events. */
    void block (const std::vector<juce::MidiMessage>& events)
    {
        // All the events sit at sample 0. A MidiBuffer keeps events of equal time in the order
        // they were added, so the order in the list is the order played.
        juce::MidiBuffer midi;
        for (const auto& e : events)
            midi.addEvent (e, 0);
        HeldNotes::block (*processor, midi);
    }

    static std::vector<juce::MidiMessage> on (std::initializer_list<int> notes)
    {
        std::vector<juce::MidiMessage> events;
        for (auto n : notes)
            events.push_back (juce::MidiMessage::noteOn (1, n, (juce::uint8) 100));
        return events;
    }
    static std::vector<juce::MidiMessage> off (std::initializer_list<int> notes)
    {
        std::vector<juce::MidiMessage> events;
        for (auto n : notes)
            events.push_back (juce::MidiMessage::noteOff (1, n));
        return events;
    }
    // Controller 64 is the sustain pedal in MIDI, sent here at its two extremes.
    static juce::MidiMessage pedal (bool down) { return juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0); }

    /** One frame 1/60 s after the last. */
    bool frame()
    {
        // The clock moves only here, so time within a test depends on the number of frames and not
        // on the speed of the machine. The result tells whether the feed rebuilt the state.
        nowMs += 1000.0 / 60.0;
        return feed->run (canvas.get(), nullptr, 1.0, nowMs);
    }

    FakeMidiPorts ports;
    LookContext look; // the window's: outlives the canvas and the feed
    // Widgets are constructed on this hub, so it is declared before the canvas that owns them.
    WidgetMidiHub hub { ports };
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<WidgetCanvas> canvas;
    RecordingWidget *keyboard = nullptr, *label = nullptr, *plain = nullptr;
    // The feed gets a pointer to this track, so it is declared first and outlives the feed.
    MidiTrack partnerTrack { "track:student", "Lesson partner" };
    std::unique_ptr<MusicFeed> feed;
    double nowMs = 50000.0;
};

using Notes = std::vector<int>;

/** A lesson connection that keeps the frames the client sends. */
class RecordingLink final : public LessonClient::Link
{
public:
    explicit RecordingLink (juce::StringArray& sentTexts)
        : sent (sentTexts)
    {
    }
    void open (const juce::String&) override {}
    void send (const juce::String& text) override { sent.add (text); }
    void close() override {}

private:
    // The list belongs to the test, since the client owns the link and the test still has to read
    // and clear what was sent.
    juce::StringArray& sent;
};
} // namespace

TEST_F (MusicFeedTest, AWidgetHasTheChordAfterOneFrame)
{
    block (on ({ 60, 64, 67 }));
    EXPECT_TRUE (frame());

    for (auto* widget : { keyboard, label, plain })
    {
        EXPECT_EQ (widget->calls, 1);
        EXPECT_EQ (widget->last.notes, (Notes { 60, 64, 67 }));
        EXPECT_EQ (widget->last.held, (Notes { 60, 64, 67 }));
        EXPECT_EQ (widget->last.rootPc, 0);
    }
    // The effects state is filled in the same frame, not one frame later.
    EXPECT_EQ (canvas->fxState.notes, (Notes { 60, 64, 67 }));
}

TEST_F (MusicFeedTest, HeldChordGoesToTheWidgetsChordHoldAppliesTo)
{
    struct Case
    {
        bool labelOnly;
        bool keyboardHeld, labelHeld, plainHeld;
    };
    // With labelOnly just the label keeps the released chord; without it the keyboard keeps it
    // too. The plain widget goes empty in both cases because it does not follow the hold.
    const Case cases[] { { true, false, true, false }, { false, true, true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.labelOnly);
        look.setHoldOptions ({ .holdLastChord = true, .labelOnly = c.labelOnly });
        block (on ({ 60, 64, 67 }));
        frame();
        // Letting all three keys go is itself a change, so the next frame rebuilds and has to
        // choose between the held chord and silence for each widget.
        block (off ({ 60, 64, 67 }));
        ASSERT_TRUE (frame());

        const std::pair<RecordingWidget*, bool> expected[] { { keyboard, c.keyboardHeld }, { label, c.labelHeld }, { plain, c.plainHeld } };
        for (const auto& [widget, held] : expected)
        {
            EXPECT_EQ (widget->last.notes, held ? (Notes { 60, 64, 67 }) : Notes());
            EXPECT_EQ (widget->last.chordHeld, held);
            EXPECT_EQ (widget->last.chordLatched, held);
        }
        EXPECT_TRUE (canvas->fxState.notes.empty()) << "the effects always follow the live state";

        // Next chord, so the following case starts unlatched.
        block (on ({ 62 }));
        frame();
        block (off ({ 62 }));
        frame();
    }
}

TEST_F (MusicFeedTest, OwnSourceWidgetsGetNothingAndHiddenOnesAreFed)
{
    // A widget with a device id of its own has its own note source, so the feed must leave it
    // alone. Visibility is no such reason: the hidden keyboard still gets its call.
    label->deviceId = "track:student";
    keyboard->setVisible (false);
    block (on ({ 60, 64 }));
    frame();

    EXPECT_EQ (label->calls, 0);
    EXPECT_EQ (keyboard->calls, 1);
    EXPECT_EQ (keyboard->last.notes, (Notes { 60, 64 }));
}

TEST_F (MusicFeedTest, OnlyAChangeRebuilds)
{
    block (on ({ 60, 64 }));
    ASSERT_TRUE (frame());

    struct Step
    {
        const char* name;
        std::function<void()> change;
        bool expectedRebuild;
    };
    // The steps share one state, so their order matters. The pedal alone changes neither the
    // sounding nor the held notes, hence no rebuild. Letting 67 go under it moves that note from
    // held to merely sounding, and lifting the pedal at the end drops it. The chord definitions
    // are replaced by their own contents, and that still counts as a change.
    const Step steps[] {
        { "nothing", [] {}, false },
        { "nothing, again", [] {}, false },
        { "a note", [this]
          { block (on ({ 67 })); },
          true },
        { "the pedal alone", [this]
          { block ({ pedal (true) }); },
          false },
        { "a key let go under the pedal", [this]
          { block (off ({ 67 })); },
          true },
        { "the chord definitions replaced", [this]
          { look.setChordDefinitions (*look.chordDisplay().definitions); },
          true },
        { "a partner note", [this]
          { partnerTrack.setNote (48, 90, true); },
          true },
        { "the partner unchanged", [] {}, false },
        { "the partner silent", [this]
          { partnerTrack.clearNotes(); },
          true },
        { "the pedal let go", [this]
          { block ({ pedal (false) }); },
          true },
        { "nothing after all that", [] {}, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        const auto before = plain->calls;
        step.change();
        EXPECT_EQ (frame(), step.expectedRebuild);
        // The call count is checked beside the return value, so a rebuild has to reach the widget
        // exactly once.
        EXPECT_EQ (plain->calls - before, step.expectedRebuild ? 1 : 0);
    }
}

TEST_F (MusicFeedTest, PartnerNotesAreMergedOnceAndMarkTheTrack)
{
    // Note 60 is played by both sides and must appear once in the merged list, yet still be listed
    // among the track's notes.
    block (on ({ 60 }));
    partnerTrack.setNote (60, 80, true);
    partnerTrack.setNote (64, 80, true);
    partnerTrack.setNote (67, 80, false); // sounding, key up
    frame();

    EXPECT_EQ (plain->last.notes, (Notes { 60, 64, 67 }));
    // 67 is missing here because its partner key is up: it counts as sounding, not as held.
    EXPECT_EQ (plain->last.held, (Notes { 60, 64 }));
    EXPECT_EQ (plain->last.trackNotes, (Notes { 60, 64, 67 }));
    EXPECT_EQ (plain->last.track, &partnerTrack);
    EXPECT_EQ (plain->shownTrack, &partnerTrack);
    // One change when the partner's track starts to show. When it falls silent shownTrack goes
    // back to null, which makes the second.
    EXPECT_EQ (plain->accentChanges, 1);

    partnerTrack.clearNotes();
    frame();
    EXPECT_EQ (plain->last.notes, (Notes { 60 }));
    EXPECT_TRUE (plain->last.trackNotes.empty());
    EXPECT_EQ (plain->last.track, &partnerTrack) << "the track is named also when it is silent";
    EXPECT_EQ (plain->shownTrack, nullptr);
    EXPECT_EQ (plain->accentChanges, 2);
}

TEST_F (MusicFeedTest, PedalHeldNotesSoundButAreNotHeld)
{
    block (on ({ 60, 64 }));
    // The pedal goes down in a block before the keys come up; the other way round the notes would
    // simply end.
    block ({ pedal (true) });
    block (off ({ 60, 64 }));
    frame();
    EXPECT_EQ (plain->last.notes, (Notes { 60, 64 }));
    EXPECT_TRUE (plain->last.held.empty());
}

TEST_F (MusicFeedTest, ACaptureWaitsForALatchedChordOfTwoPitchClasses)
{
    look.setHoldOptions ({}); // the capture latches whatever the hold option says
    std::vector<std::pair<Notes, MusicFeed::CaptureTarget>> captured;
    feed->onChordCaptured = [&] (const Notes& notes, MusicFeed::CaptureTarget target)
    { captured.emplace_back (notes, target); };

    for (const auto target : { MusicFeed::CaptureTarget::panel, MusicFeed::CaptureTarget::dialog })
    {
        SCOPED_TRACE ((int) target);
        captured.clear();
        feed->armCapture (target);
        // On the second pass the released 64 and 67 from the end of the first pass are the older
        // latched chord that must not be taken.
        frame();
        EXPECT_TRUE (captured.empty()) << "a chord latched before arming is not captured";

        // A single note, octaves of one pitch class: the capture stays armed.
        block (on ({ 48, 60 }));
        frame();
        block (off ({ 48, 60 }));
        frame();
        // A further frame with nothing new, so a capture that came one frame late would be caught
        // as well.
        frame();
        EXPECT_TRUE (captured.empty());
        EXPECT_TRUE (feed->chordCaptureArmed);

        block (on ({ 62, 65, 69 }));
        frame();
        EXPECT_TRUE (captured.empty()) << "a chord still held is not latched";
        block (off ({ 62, 65, 69 }));
        frame();
        ASSERT_EQ (captured.size(), 1u);
        EXPECT_EQ (captured[0].first, (Notes { 62, 65, 69 }));
        EXPECT_EQ (captured[0].second, target);
        // The capture disarms on delivery, which is why the loop has to arm it again for the next
        // target.
        EXPECT_FALSE (feed->chordCaptureArmed);

        // 64 and 67 are two pitch classes and would qualify, so only the disarming keeps the count
        // at 1.
        block (on ({ 64, 67 }));
        frame();
        block (off ({ 64, 67 }));
        frame();
        EXPECT_EQ (captured.size(), 1u) << "a capture disarms itself";
    }
}

TEST_F (MusicFeedTest, RecentChordKeepsTheLastChordAndItsTime)
{
    block (on ({ 60, 64 }));
    frame();
    // The time of the frame that saw both notes. The two later frames move the clock on with just
    // 60 left, so equality shows that a lone note replaces neither the chord nor its time.
    const auto chordAt = nowMs;
    block (off ({ 64 }));
    frame();
    frame();

    EXPECT_EQ (feed->recentChord.notes, (Notes { 60, 64 }));
    EXPECT_EQ (feed->recentChord.ms, chordAt);
}

TEST_F (MusicFeedTest, TheFirstChordIsRecordedOnceAlsoAcrossRestarts)
{
    block (on ({ 60 }));
    frame();
    EXPECT_FALSE (TonariumAnalytics::state().chordFirstDetected) << "a single note is no chord";

    // 60 is still down from the first block, so the feed now sees 60, 64 and 67 together.
    block (on ({ 64, 67 }));
    frame();
    EXPECT_TRUE (TonariumAnalytics::state().chordFirstDetected);

    // A restart: the flag comes back from the preferences the feed saved.
    TonariumAnalytics::state().chordFirstDetected = false;
    // Loading has to set the flag again from the saved file; it was cleared by hand just before,
    // so nothing else could make it true.
    processor->prefs().load();
    EXPECT_TRUE (TonariumAnalytics::state().chordFirstDetected);
}

TEST_F (MusicFeedTest, AnIdleFrameAllocatesNothingAndCallsNoWidget)
{
    feed->armCapture (MusicFeed::CaptureTarget::panel);
    int repaints = 0;
    feed->onCaptureRepaint = [&]
    { ++repaints; };
    // A partner note and live keys are both down, so the idle frames run with a merged state and
    // not with an empty one. The keys stay down, so no chord is released into the armed capture.
    partnerTrack.setNote (48, 90, true);
    block (on ({ 60, 64, 67 }));
    // Lets the state settle first: the rebuild for these notes and any first-time allocation fall
    // outside the measured part.
    for (int i = 0; i < 5; ++i)
        frame();
    const auto calls = plain->calls;

    int rebuilds = 0;
    size_t allocated = 0;
    {
        // Only the frames run inside this scope. The total is copied out before it closes, and the
        // checks come afterwards so that their own allocations are not counted.
        ScopedAllocationCount allocations;
        for (int i = 0; i < 100; ++i)
            rebuilds += frame() ? 1 : 0;
        allocated = allocations.count();
    }
    EXPECT_EQ (rebuilds, 0);
    EXPECT_EQ (allocated, 0u);
    EXPECT_EQ (plain->calls, calls);
    // At least 100, not exactly, because the counter also saw the five settling frames.
    EXPECT_GE (repaints, 100) << "an armed capture repaints its panel every frame unit";
}

// The partner hears the keys the player holds down and the pedal, and sounds the pedal-held notes
// from those; a pedal-held note sent as a key held down would hang on at the partner's end.
TEST_F (MusicFeedTest, TheLessonPartnerGetsTheKeysHeldDownAndThePedalNeverThePedalHeldNotes)
{
    // These build settings are static, so they are replaced for this test and put back at its end.
    BuildSettings::overrideSupabase ("https://127.0.0.1:9", "test-key");
    juce::StringArray sent;
    RecordingLink* link = nullptr;
    // The client reads its time through this variable, so the test can step past the send gap
    // without waiting.
    double lessonMs = 1000.0;
    LessonClient::Environment env;
    env.now = [&lessonMs]
    { return lessonMs; };
    env.wallClock = []
    { return 1.75e12; };
    env.makeLink = [&]
    {
        // The address is taken before ownership moves to the client. The test uses it to play the
        // server's side.
        auto made = std::make_unique<RecordingLink> (sent);
        link = made.get();
        return std::unique_ptr<LessonClient::Link> (std::move (made));
    };
    // With no timer the client does its periodic work only when the test calls tick.
    env.runTimer = false;
    LessonClient lesson (partnerTrack, env);

    const auto code = juce::String ("ABCD12");
    lesson.start (code);
    ASSERT_NE (link, nullptr);
    // The client counts as joined only after the connection opens and the server accepts. In the
    // Phoenix channel protocol a reply carries the ref of the message it answers, here the join.
    link->onOpen();
    link->onMessage (juce::JSON::toString (LessonProtocol::object ({ { "topic", LessonProtocol::topicFor (code) },
                                                                     { "event", "phx_reply" },
                                                                     { "payload", LessonProtocol::object ({ { "status", "ok" }, { "response", LessonProtocol::object ({}) } }) },
                                                                     { "ref", "1" } }),
                                           true));
    ASSERT_TRUE (lesson.isJoined());

    // 60 and 64 down, the pedal down, then 64 let go: it sounds on under the pedal.
    block (on ({ 60, 64 }));
    block ({ pedal (true) });
    block (off ({ 64 }));
    ASSERT_TRUE (processor->play().pedalDown());
    // Run directly and not through frame(), which passes no lesson client and so would send the
    // partner nothing.
    feed->run (canvas.get(), &lesson, 1.0, nowMs);
    // Drops the frames sent so far, so the search below sees only what the tick sends.
    sent.clear();
    // Two full gaps, so the limit on how often notes are sent cannot hold this tick back.
    lessonMs += 2 * LessonClient::kMinSendGapMs;
    lesson.tick();

    juce::var body;
    for (const auto& text : sent)
    {
        const auto frame = juce::JSON::parse (text);
        // The note message is nested: the outer payload names the event "n", and its own payload
        // holds the notes. If several were sent, the last one is kept.
        if (frame["payload"]["event"] == "n")
            body = frame["payload"]["payload"];
    }
    ASSERT_TRUE (body.isObject()) << sent.joinIntoString ("\n");

    const auto notes = LessonProtocol::readNotes (body);
    ASSERT_TRUE (notes.has_value());
    std::vector<int> held;
    for (const auto& key : notes->held)
        held.push_back (key.note);
    // 64 still sounds at the player's end, but its key is up. It is left out of the list, and the
    // pedal value tells the partner the rest.
    EXPECT_EQ (held, (Notes { 60 }));
    EXPECT_EQ (notes->pedal, LessonProtocol::kPedalDown);

    lesson.stop();
    BuildSettings::overrideSupabase ({}, {});
}

TEST_F (MusicFeedTest, ASeekKeepsTheStampThatALoadOrTheFilesEndChanges)
{
    // The piano roll starts a clean trail when the stamp changes: on a new file, an end or a
    // loop, never when the user seeks within a playing file.
    Smf::Track track;
    // At 480 ticks a quarter and 120 beats a minute a quarter lasts 0.5 s, so each 960-tick note
    // lasts 1 s and the file about 2 s.
    track.tempo (0, 120.0).on (0, 0, 60, 100).off (960, 0, 60).on (0, 0, 64, 100).off (960, 0, 64).end();
    const auto file = Smf::save (Smf::file (0, 480, { track }), "feed.mid");
    auto& player = ProcessorProbe::midiFilePlayer (*processor);
    // The player is driven on its own here, apart from the processor's callback, so it needs its
    // own prepare.
    player.prepare (48000.0);
    juce::MidiBuffer out, silent;
    const auto playFor = [&] (double seconds)
    {
        // Runs whole blocks of 480 samples, 10 ms each: 0.2 s makes 9600 samples, or 20 blocks.
        for (int done = 0; done < (int) (seconds * 48000.0); done += 480)
        {
            out.clear();
            silent.clear();
            player.processBlock (out, silent, 480);
        }
    };

    juce::String error;
    ASSERT_TRUE (processor->midiFile().load (file, error)) << error;
    ASSERT_TRUE (frame());
    const auto loaded = plain->last.stamp;

    processor->midiFile().requests().start();
    playFor (0.2);
    // 1.2 s lies inside the second note, well before the end, so the short run after it cannot
    // reach the end and change the stamp for that reason.
    processor->midiFile().requests().requestSeek (1.2);
    playFor (0.05);
    // A live key gives the feed a sure change, so the frame rebuilds and the widget's stamp is a
    // fresh one. Letting it go does the same after the end.
    block (on ({ 72 }));
    ASSERT_TRUE (frame());
    EXPECT_EQ (plain->last.stamp, loaded) << "a seek";

    playFor (3.0); // past the end
    block (off ({ 72 }));
    ASSERT_TRUE (frame());
    EXPECT_NE (plain->last.stamp, loaded) << "the end";
    const auto ended = plain->last.stamp;

    ASSERT_TRUE (processor->midiFile().load (file, error)) << error;
    frame();
    EXPECT_NE (plain->last.stamp, ended) << "a new file";
}

TEST_F (MusicFeedTest, AllNotesOffAndAllSoundOffClearTheShownKeysAndChord)
{
    // In MIDI controller 123 is All Notes Off and 120 is All Sound Off.
    for (const auto controller : { 123, 120 })
    {
        SCOPED_TRACE (controller);
        block ({ pedal (true) });
        block (on ({ 57, 60, 64, 67 }));
        block (off ({ 67 })); // sustained by the pedal
        ASSERT_TRUE (frame());
        ASSERT_EQ (plain->last.notes, (Notes { 57, 60, 64, 67 }));
        ASSERT_NE (plain->last.rootPc, -1);

        // Sent on channel 3 while the notes came in on channel 1: the shown keys are cleared
        // whatever channel the message uses. The pedal is still down and must not keep the notes.
        block ({ juce::MidiMessage::controllerEvent (3, controller, 0) });
        ASSERT_TRUE (frame());
        EXPECT_TRUE (plain->last.notes.empty());
        EXPECT_TRUE (plain->last.held.empty());
        // -1 stands for no root, so the chord goes together with its notes.
        EXPECT_EQ (plain->last.rootPc, -1);
        // Lifts the pedal so the second controller starts from the same state as the first.
        block ({ pedal (false) });
        frame();
    }
}
