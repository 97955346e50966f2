/*
 * Drives a canvas of recording widgets frame by frame under a hand-turned clock and checks what
 * reaches them. A test sets widget, look or environment state, calls frame(), then reads the
 * records: musical states, wheel values, ticks and struck notes. Struck notes take two steps:
 * emitEffects gathers them on the canvas, and the next frame hands them to the widgets and turns
 * their answers into particles. The canvas, the particle layer and the tests share one clock, so
 * time moves when frame() or a test moves it. The static helpers of FxDeveloperSwitches are
 * checked directly, without a canvas.
 */
#include "canvas/WidgetCanvas.h"

#include "engine/midi/MidiTrack.h"
#include "music/BassKeep.h"
#include "music/ChordHold.h"
#include "support/NoMidiHub.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
/** A widget that records what the driver gives it and answers the effect hooks. */
class DriverWidget final : public VizWidget
{
public:
    DriverWidget()
        : VizWidget (noMidiHub())
    {
    }

    void setMusicState (const MusicState& s) override { states.push_back (s); }
    void audioTick() override { ++ticks; }
    void setWheels (int bend, int mod) override { wheels.push_back ({ bend, mod }); }
    bool followsChordHold() const override { return follows; }

    // Uses the note number as x, so a particle's position tells which key made it: note 60 in a
    // widget at x 200 starts at canvas x 260. Three particles per note keep the totals easy to
    // predict.
    void effectBursts (const MusicState&, const std::vector<int>& newNotes, int style, std::vector<Fx::BurstSpec>& out) const override
    {
        struck.push_back (newNotes);
        styles.push_back (style);
        for (auto note : newNotes)
        {
            Fx::BurstSpec burst;
            burst.x = (float) note;
            burst.y = 5.0f;
            burst.count = 3;
            burst.spread = 0.0f;
            out.push_back (burst);
        }
    }

    // Answering false means there is no line at the moment; the coordinates are the widget's own,
    // so y 10 in a widget at y 200 is expected at 210 on the canvas.
    bool effectHitLine (const MusicState&, int, Fx::HitLineSpec& line) const override
    {
        if (! hitLine)
            return false;
        line.x = 0.0f;
        line.y = 10.0f;
        line.width = 80.0f;
        line.keyWidth = 10.0f;
        return true;
    }

    std::vector<MusicState> states;
    std::vector<std::pair<int, int>> wheels;
    // Mutable because the effect hooks are const, yet have to record their calls.
    mutable std::vector<std::vector<int>> struck;
    mutable std::vector<int> styles; // handed with each strike
    int ticks = 0;
    bool follows = false;
    bool hitLine = false;
};

class WidgetCanvasDriverTest : public ::testing::Test
{
protected:
    WidgetCanvasDriverTest()
    {
        canvas.setSize (1200, 800); // 100 px grid cells
        // Both clocks read nowMs, so canvas and particles see the same time and a frame lasts
        // exactly as long as frame() says.
        canvas.highResMs = [this]
        { return nowMs; };
        canvas.particles.clockMs = [this]
        { return nowMs; };
        canvas.particles.gpuActive = []
        { return false; };
        // A name that is not in the map yields an empty string. The switches are read once, so a
        // test has to fill env before its first frame.
        canvas.environment = [this] (const char* name)
        { return env[name]; };
        // A component counts as showing only when its top level has a native window, so without
        // this the widgets would get no ticks. It also provides the peer that windowMinimised is
        // asked about.
        canvas.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        canvas.setVisible (true);
        canvas.setLookContext (look);
    }

    DriverWidget& add (float gx, float gy, float gw, float gh)
    {
        // The cast cannot fail because the factory below makes a DriverWidget for any type name.
        // The canvas keeps ownership; the reference lasts as long as the widget's frame.
        return *dynamic_cast<DriverWidget*> (canvas.addWidget ("driver", gx, gy, gw, gh, {}));
    }

    // Moves the clock by a sixtieth of a second before the canvas runs, which is why tests divide
    // a particle's velocity by 60 to take one step back.
    void frame()
    {
        nowMs += 1000.0 / 60.0;
        canvas.pushAudioFrame();
    }

    // Replaces the whole chord: velocities are cleared first, so an empty list releases all keys.
    // The generation is stepped last because the driver rebuilds a state when that number moves,
    // and by then the velocities must be complete.
    static void press (VizWidget& w, std::initializer_list<int> notes)
    {
        for (auto& v : w.midiInput.velocity)
            v.store (0);
        for (auto n : notes)
            w.midiInput.velocity[(size_t) n].store (100);
        w.midiInput.generation.fetch_add (1);
    }

    // Members are destroyed in reverse order, so look, nowMs and env have to stay declared above
    // the canvas, whose callbacks read them.
    LookContext look; // outlives the canvas, as the window's does
    double nowMs = 10000.0;
    std::map<juce::String, juce::String> env;
    WidgetCanvas canvas { [] (const juce::String&) -> std::unique_ptr<VizWidget>
                          { return std::make_unique<DriverWidget>(); } };
};
} // namespace

TEST_F (WidgetCanvasDriverTest, ShowingWidgetsGetWheelsAndATickHiddenOnesNothing)
{
    auto& mainFollower = add (0, 0, 4, 2);
    auto& own = add (4, 0, 4, 2);
    auto& hidden = add (8, 0, 4, 2);
    // A device id makes the widget its own source, so its wheels come from its midiInput; the
    // widget without an id takes mainBend and mainMod.
    own.deviceId = "hw:keys";
    own.midiInput.bend.store (-300);
    own.midiInput.mod.store (64);
    hidden.setVisible (false);
    canvas.mainBend = 1200;
    canvas.mainMod = 7;

    frame();
    EXPECT_EQ (mainFollower.wheels, (std::vector<std::pair<int, int>> { { 1200, 7 } }));
    EXPECT_EQ (own.wheels, (std::vector<std::pair<int, int>> { { -300, 64 } }));
    EXPECT_EQ (mainFollower.ticks, 1);
    EXPECT_EQ (own.ticks, 1);
    EXPECT_TRUE (hidden.wheels.empty());
    EXPECT_EQ (hidden.ticks, 0);
    EXPECT_TRUE (mainFollower.states.empty()); // the main window feeds it its state

    // A hidden own-source widget is not rebuilt either.
    hidden.deviceId = "hw:other";
    press (hidden, { 60 });
    frame();
    EXPECT_TRUE (hidden.states.empty());
    // The generation now stands at 1 and the widget's mark still at 0, so the press has not been
    // consumed while hidden.
    EXPECT_EQ (hidden.lastGeneration, 0u);
}

TEST_F (WidgetCanvasDriverTest, AWidgetInAHiddenFrameOrOnAHiddenCanvasGetsNoTick)
{
    auto& shown = add (0, 0, 4, 2);
    auto& inHiddenFrame = add (4, 0, 4, 2);
    // Hides the frame and leaves the widget's own visible flag set, so a driver looking at that
    // flag alone would still tick it.
    inHiddenFrame.getParentComponent()->setVisible (false);

    frame();
    EXPECT_EQ (shown.ticks, 1);
    EXPECT_EQ (inHiddenFrame.ticks, 0);
    EXPECT_GE (inHiddenFrame.headroom, 1000.0f); // never written

    canvas.setVisible (false);
    frame();
    EXPECT_EQ (shown.ticks, 1);
    canvas.setVisible (true);
    frame();
    EXPECT_EQ (shown.ticks, 2);
}

TEST_F (WidgetCanvasDriverTest, AMinimisedWindowStopsTheTicksAndIsAskedSparinglyWhileItShows)
{
    auto& shown = add (0, 0, 4, 2);
    bool minimised = false;
    int asked = 0;
    canvas.windowMinimised = [&] (juce::ComponentPeer&)
    {
        ++asked;
        return minimised;
    };
    // Rounded up because a recheck can only fall on a frame: a period of 2.5 frames would mean
    // asking at each third one.
    const auto framesPerAsk = (int) std::ceil (WidgetCanvas::kMinimisedRecheckMs / (1000.0 / 60.0));

    // Shown: one round trip to the display server per recheck period, not per frame.
    for (int i = 0; i < 4 * framesPerAsk; ++i)
        frame();
    EXPECT_EQ (shown.ticks, 4 * framesPerAsk);
    EXPECT_EQ (asked, 4);

    // Minimised: noticed within a period; from then on asked every frame, and no tick.
    minimised = true;
    for (int i = 0; i < framesPerAsk; ++i)
        frame();
    const auto ticksWhenNoticed = shown.ticks;
    // Four periods have ticked already. A fifth full period would reach 5 * framesPerAsk, so
    // staying below it proves that at least one frame of this period went without a tick.
    EXPECT_LT (ticksWhenNoticed, 5 * framesPerAsk);
    asked = 0;
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ (shown.ticks, ticksWhenNoticed);
    EXPECT_EQ (asked, 3);

    // Restored: the widgets tick again on the very next frame.
    minimised = false;
    // Works without waiting for a period because a minimised window is asked about on each frame.
    frame();
    EXPECT_EQ (shown.ticks, ticksWhenNoticed + 1);

    // A clock that steps back (a test or a suspended machine) asks again.
    nowMs -= 10000.0;
    asked = 0;
    frame();
    // The frame before has just asked, so by elapsed time the next question would be a whole
    // period away. The stored time now lies in the future, and without the special case the driver
    // would wait for the clock to catch up.
    EXPECT_EQ (asked, 1);
}

TEST_F (WidgetCanvasDriverTest, AnOwnSourceIsRebuiltOnlyWhenItsGenerationMoves)
{
    look.setHoldOptions ({ .labelOnly = true }); // a plain widget is then not latched
    auto& w = add (0, 0, 4, 2);
    w.follows = true;
    w.deviceId = "hw:keys";

    // Pressed out of order on purpose: the state is expected in ascending note order, whatever
    // order the keys came in.
    press (w, { 64, 60, 67 });
    frame();
    ASSERT_EQ (w.states.size(), 1u);
    EXPECT_EQ (w.states[0].notes, (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ (w.states[0].held, (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ (w.states[0].stamp, 0u);

    frame();
    frame();
    EXPECT_EQ (w.states.size(), 1u);

    // A velocity change without a generation step is not seen; the step brings it.
    w.midiInput.velocity[72].store (90);
    frame();
    EXPECT_EQ (w.states.size(), 1u);
    w.midiInput.generation.fetch_add (1);
    frame();
    // An assertion, not an expectation, because the next line indexes the second state and must
    // not run without it.
    ASSERT_EQ (w.states.size(), 2u);
    EXPECT_EQ (w.states[1].notes, (std::vector<int> { 60, 64, 67, 72 }));
}

TEST_F (WidgetCanvasDriverTest, ATrackBoundWidgetCountsOnlyHeldFlagsAsHeld)
{
    look.setHoldOptions ({ .labelOnly = true });
    MidiTrack track ("track:t", "T");
    auto& w = add (0, 0, 4, 2);
    w.deviceId = "track:t";
    w.midiInput.track = &track;
    // The last argument is the held flag. Note 64 sounds without being held, so it belongs in
    // notes but not in held.
    track.setNote (60, 100, true);
    track.setNote (64, 90, false);

    frame();
    ASSERT_EQ (w.states.size(), 1u);
    EXPECT_EQ (w.states[0].notes, (std::vector<int> { 60, 64 }));
    EXPECT_EQ (w.states[0].held, (std::vector<int> { 60 }));
    EXPECT_EQ (w.wheels.back(), std::make_pair (0, 0));
}

TEST_F (WidgetCanvasDriverTest, ABassKeepFlipMakesTheLatchTakeTheLiveNotes)
{
    look.setHoldOptions ({ .holdLastChord = true });
    auto& w = add (0, 0, 4, 2);
    w.follows = true;
    w.deviceId = "hw:keys";

    press (w, { 60, 64, 67 });
    frame();
    // The release steps the generation, so the widget is rebuilt with no live keys, and the latch
    // has to supply the chord.
    press (w, {});
    frame();
    ASSERT_FALSE (w.states.empty());
    EXPECT_EQ (w.states.back().notes, (std::vector<int> { 60, 64, 67 })); // held after release
    EXPECT_TRUE (w.chordHold.holding);

    // Nothing moves: the latch keeps the chord and no state is sent.
    const auto sent = w.states.size();
    frame();
    EXPECT_EQ (w.states.size(), sent);

    // Bass keep was on and stops: the latch adopts the live (empty) notes at once.
    w.bassWasKept = true;
    frame();
    ASSERT_EQ (w.states.size(), sent + 1);
    EXPECT_TRUE (w.states.back().notes.empty());
    EXPECT_FALSE (w.states.back().bassKept);
    // The remembered flag has caught up with the present value, so the flip counts once and the
    // following frame finds no difference.
    EXPECT_FALSE (w.bassWasKept);
}

TEST_F (WidgetCanvasDriverTest, HeadroomIsTheFreeSpaceUpToAWideEnoughFrameAbove)
{
    auto& top = add (0, 0, 10, 2);   // y 0..200, x 0..1000
    auto& below = add (0, 3, 10, 2); // y 300: 100 px below top
    // Covers x 1000 to 1200 and y 200 to 300. The top frame ends at x 1000 and shares no width
    // with it, so its free space runs 200 px up to the canvas edge. The frame under it starts at y
    // 500 and has 500 - 300 = 200 px.
    auto& narrowAbove = add (10, 2, 2, 1);
    auto& underNarrow = add (10, 5, 2, 2); // narrowAbove covers all its width
    auto& popped = add (0, 6, 1, 1);
    canvas.frameOf (&popped)->poppedOut = true;
    // A marker value: if the driver computed headroom for a popped-out frame too, the 42 would be
    // overwritten.
    popped.headroom = 42.0f;

    frame();
    EXPECT_EQ (top.headroom, 0.0f);
    EXPECT_EQ (below.headroom, 100.0f);
    EXPECT_EQ (narrowAbove.headroom, 200.0f);
    EXPECT_EQ (underNarrow.headroom, 200.0f);
    EXPECT_EQ (popped.headroom, 42.0f);
}

TEST (FxDeveloperSwitches, HeadroomCountsFramesCoveringAFifthAndTouchingGivesZero)
{
    const juce::Rectangle<int> r (100, 300, 500, 100);
    struct Case
    {
        juce::Rectangle<int> other;
        float headroom;
    };
    // The rectangle spans x 100 to 600 with its top at 300, so a fifth of its width is 100 px. A
    // frame from x 500 overlaps by 100 and counts; one from 501 overlaps by 99 and does not. When
    // no frame counts, the result is the distance to y 0, here 300.
    for (const auto& c : { Case { { 100, 100, 500, 100 }, 100.0f }, // straight above
                           Case { { 500, 100, 100, 100 }, 100.0f }, // overlap 100 = a fifth
                           Case { { 501, 100, 100, 100 }, 300.0f }, // 99: less than a fifth
                           Case { { 100, 200, 500, 100 }, 0.0f },   // touching
                           Case { { 100, 250, 500, 100 }, 0.0f },   // overlapping
                           Case { { 100, 300, 500, 100 }, 300.0f }, // same top: not above
                           Case { { 700, 0, 100, 100 }, 300.0f } }) // beside
        EXPECT_EQ (FxDeveloperSwitches::headroom (r, { c.other }), c.headroom) << c.other.toString();

    // With two frames above, the nearer one decides: their bottoms are at 200 and 150, so 300 -
    // 200 = 100.
    EXPECT_EQ (FxDeveloperSwitches::headroom (r, { { 100, 100, 500, 100 }, { 100, 0, 500, 150 } }), 100.0f);
}

TEST_F (WidgetCanvasDriverTest, EmitEffectsCollectsNewlyStruckKeysForTheWidgetsBursts)
{
    auto& w = add (2, 3, 4, 2);      // at (200, 300)
    look.values().particleStyle = 1; // the canvas hands the style of its look to the widgets and the layer
    auto state = FxDeveloperSwitches::demoState ({ 60, 64 });
    canvas.emitEffects (state);
    EXPECT_EQ (canvas.fxNewNotes, (std::vector<int> { 60, 64 }));
    EXPECT_EQ (canvas.fxPrevRoot, 0);
    // No frame has run since the first call, so 67 and 71 join the 60 and 64 still waiting.
    // Replacing the list here would lose strikes that arrive between two frames.
    canvas.emitEffects (FxDeveloperSwitches::demoState ({ 60, 64, 67, 71 }));
    EXPECT_EQ (canvas.fxNewNotes, (std::vector<int> { 60, 64, 67, 71 }));
    EXPECT_EQ (canvas.fxPrevNotes, (std::vector<int> { 60, 64, 67, 71 }));
    EXPECT_EQ (canvas.fxState.notes, (std::vector<int> { 60, 64, 67, 71 }));

    frame();
    ASSERT_EQ (w.struck.size(), 1u);
    EXPECT_EQ (w.struck[0], (std::vector<int> { 60, 64, 67, 71 }));
    EXPECT_EQ (w.styles, std::vector<int> { 1 });
    EXPECT_EQ (canvas.particles.getParticleStyle(), 1);
    EXPECT_TRUE (canvas.particles.getDeviceEffects());
    look.values().gpuEffects = false; // the user's effects switch reaches the layer with the next frame
    frame();
    EXPECT_FALSE (canvas.particles.getDeviceEffects());
    // Four bursts of three, moved from widget into canvas pixels (before this frame's step).
    ASSERT_EQ (canvas.particles.particleCount(), 12);
    // Takes one step of a sixtieth of a second back from each particle. The leftmost then has to
    // lie near the widget's 200 plus the 60 of the lowest note, within the half pixel of
    // tolerance.
    auto xs = std::vector<float>();
    for (const auto& p : canvas.particles.particles)
        xs.push_back (p.x - p.vx / 60.0f);
    EXPECT_NEAR (*std::min_element (xs.begin(), xs.end()), 200.0f + 60.0f, 0.5f);

    // Struck keys are handed over once; keys still held are not struck again.
    canvas.emitEffects (FxDeveloperSwitches::demoState ({ 60, 64, 67, 71 }));
    frame();
    // The hook is not called at all without new notes; a call with an empty list would have added
    // an entry.
    EXPECT_EQ (w.struck.size(), 1u);
    canvas.emitEffects (FxDeveloperSwitches::demoState ({ 59, 67 }));
    EXPECT_EQ (canvas.fxNewNotes, (std::vector<int> { 59 }));
    // The root follows the lowest note when the demo state names no chord: 59 modulo 12 is 11.
    EXPECT_EQ (canvas.fxPrevRoot, 11);

    // emitEffects given its own state object works on it in place.
    canvas.emitEffects (canvas.fxState);
    // Note 59 is still waiting for a frame and is now also among the previous notes, so it is
    // neither lost nor added twice.
    EXPECT_EQ (canvas.fxNewNotes, (std::vector<int> { 59 }));
}

TEST_F (WidgetCanvasDriverTest, SwitchingParticlesOffDropsTheFlyingOnesAndStopsNewOnes)
{
    auto& w = add (2, 3, 4, 2);
    canvas.emitEffects (FxDeveloperSwitches::demoState ({ 60, 64 }));
    frame();
    ASSERT_EQ (canvas.particles.particleCount(), 6);

    look.values().particles = false;
    frame();
    EXPECT_EQ (canvas.particles.particleCount(), 0);
    // Struck while particles are off: 67 must not appear later, yet it still has to be remembered
    // as a previous note.
    canvas.emitEffects (FxDeveloperSwitches::demoState ({ 60, 64, 67 }));
    frame();
    EXPECT_EQ (canvas.particles.particleCount(), 0);

    // Back on, the old ones stay gone and new strikes fly again.
    look.values().particles = true;
    frame();
    EXPECT_EQ (canvas.particles.particleCount(), 0);
    canvas.emitEffects (FxDeveloperSwitches::demoState ({ 60, 64, 67, 71 }));
    frame();
    // Of the four notes only 71 is new, because 67 was noted while particles were off. One burst
    // of three gives 3; forgetting 67 would give 6.
    EXPECT_EQ (canvas.particles.particleCount(), 3);
    EXPECT_EQ (w.struck.back(), std::vector<int> { 71 });
}

TEST_F (WidgetCanvasDriverTest, AHitLineLivesWhileItsWidgetAnswers)
{
    auto& w = add (1, 2, 4, 2); // at (100, 200)
    w.hitLine = true;
    frame();
    ASSERT_EQ (canvas.particles.lines.size(), 1u);
    EXPECT_EQ (canvas.particles.lines[0].x, 100.0f);
    EXPECT_EQ (canvas.particles.lines[0].y, 210.0f);
    frame();
    // A second frame must update the widget's line in place, not add another.
    EXPECT_EQ (canvas.particles.lines.size(), 1u);

    w.hitLine = false;
    frame();
    EXPECT_TRUE (canvas.particles.lines.empty());

    w.hitLine = true;
    frame();
    EXPECT_EQ (canvas.particles.lines.size(), 1u);
    // The widget would still answer true, so the line has to go because a hidden widget does not
    // count.
    w.setVisible (false);
    frame();
    EXPECT_TRUE (canvas.particles.lines.empty());
}

TEST (FxDeveloperSwitches, DemoNotesFollowTheLoop)
{
    struct Case
    {
        double t;
        std::vector<int> notes;
    };
    // Times are in seconds. The pattern repeats after 9.6 s, so 10.1 gives the chord of 0.5. Empty
    // results are the gaps between chords and between the single notes, such as 6.56 between 60
    // and 64.
    for (const auto& c : { Case { 0.5, { 48, 60, 64, 67 } }, Case { 1.3, {} }, Case { 1.7, { 45, 57, 60, 64 } }, Case { 3.3, { 41, 57, 60, 65 } }, Case { 5.0, { 43, 59, 62, 67 } }, Case { 6.3, {} }, Case { 6.5, { 60 } }, Case { 6.56, {} }, Case { 6.65, { 64 } }, Case { 7.85, { 79 } }, Case { 9.0, { 36, 72 } }, Case { 10.1, { 48, 60, 64, 67 } } })
        EXPECT_EQ (FxDeveloperSwitches::demoNotes (c.t), c.notes) << c.t;

    const auto state = FxDeveloperSwitches::demoState ({ 67, 48, 60, 64, 72 });
    EXPECT_EQ (state.notes, (std::vector<int> { 48, 60, 64, 67, 72 }));
    EXPECT_EQ (state.held, state.notes);
    // 48, 60 and 72 fall together on 0, 64 gives 4 and 67 gives 7, so octaves are folded and
    // duplicates dropped.
    EXPECT_EQ (state.pitchClasses, (std::vector<int> { 0, 4, 7 }));
    EXPECT_EQ (state.rootPc, 0);
    EXPECT_EQ (state.chord.root, -1);
    EXPECT_EQ (state.chord.bass, -1);
    EXPECT_EQ (FxDeveloperSwitches::demoState ({}).rootPc, -1);
}

TEST (FxDeveloperSwitches, SwitchesReadTheirVariables)
{
    struct Case
    {
        std::map<juce::String, juce::String> env;
        int stress;
        bool bottom, demo;
        int forced;
    };
    // Text that is not a number reads as 0. The area matters only with a stress count and has to
    // be "bottom" in lower case. The demo needs exactly "1", and without it the style is ignored
    // and stays -1; a demo style of "abc" gives 0, which differs from no style at all.
    for (const auto& c : { Case { {}, 0, false, false, -1 },
                           Case { { { "TONARIUM_FX_STRESS", "1000" }, { "TONARIUM_FX_STRESS_AREA", "bottom" } }, 1000, true, false, -1 },
                           Case { { { "TONARIUM_FX_STRESS", "lots" }, { "TONARIUM_FX_STRESS_AREA", "bottom" } }, 0, false, false, -1 },
                           Case { { { "TONARIUM_FX_STRESS", "50" }, { "TONARIUM_FX_STRESS_AREA", "Bottom" } }, 50, false, false, -1 },
                           Case { { { "TONARIUM_FX_DEMO", "1" }, { "TONARIUM_FX_STYLE", "12" } }, 0, false, true, 12 },
                           Case { { { "TONARIUM_FX_DEMO", "1" }, { "TONARIUM_FX_STYLE", "abc" } }, 0, false, true, 0 },
                           Case { { { "TONARIUM_FX_DEMO", "1" } }, 0, false, true, -1 },
                           Case { { { "TONARIUM_FX_DEMO", "yes" }, { "TONARIUM_FX_STYLE", "3" } }, 0, false, false, -1 } })
    {
        // A copy, because the lookup adds missing names to the map and the case itself is const.
        auto env = c.env;
        const auto s = FxDeveloperSwitches::read ([&env] (const char* name)
                                                  { return env[name]; });
        EXPECT_EQ (s.stress, c.stress);
        EXPECT_EQ (s.bottom, c.bottom);
        EXPECT_EQ (s.demo, c.demo);
        EXPECT_EQ (s.forced, c.forced);
    }

    struct Request
    {
        int stress, count, request;
    };
    // The requests match a twentieth of the target with a floor of 20: 1000 gives 50, while 100
    // would give 5 and is raised to 20. One missing particle still brings the full request; a
    // reached target brings none.
    for (const auto& c : { Request { 100, 0, 20 }, Request { 1000, 0, 50 }, Request { 1000, 999, 50 }, Request { 1000, 1000, 0 }, Request { 0, 0, 0 }, Request { 400, 10, 20 } })
        EXPECT_EQ (FxDeveloperSwitches::stressRequest (c.stress, c.count), c.request) << c.stress << " " << c.count;

    // The bottom third in whole pixels: 100 / 3 is 33, so the area starts at 67.
    EXPECT_EQ (FxDeveloperSwitches::stressArea ({ 0, 0, 640, 100 }, true), juce::Rectangle<int> (0, 67, 640, 33));
    EXPECT_EQ (FxDeveloperSwitches::stressArea ({ 0, 0, 640, 100 }, false), juce::Rectangle<int> (0, 0, 640, 100));
}

TEST_F (WidgetCanvasDriverTest, StressSwitchFillsTheLayerInBurstsOfTwenty)
{
    env["TONARIUM_FX_STRESS"] = "1000";
    env["TONARIUM_FX_STRESS_AREA"] = "bottom";
    frame();
    EXPECT_EQ (canvas.particles.particleCount(), 60); // 50 requested: three bursts
    // A third of 800 is 266 in whole pixels, so the particles start no higher than y 534, less
    // half a pixel of tolerance, once a step is taken back.
    for (const auto& p : canvas.particles.particles)
        EXPECT_GE (p.y - p.vy / 60.0f, 800.0f - 266.0f - 0.5f);

    // Read once: changing the environment later changes nothing.
    env["TONARIUM_FX_STRESS"] = "0";
    frame();
    EXPECT_GT (canvas.particles.particleCount(), 60);
}

TEST_F (WidgetCanvasDriverTest, DemoSwitchForcesTheStyleAndFeedsItsChords)
{
    env["TONARIUM_FX_DEMO"] = "1";
    env["TONARIUM_FX_STYLE"] = "12";
    auto& w = add (0, 4, 6, 2);
    // One hundred whole loops of 9.6 s plus half a second. The length of one frame is subtracted
    // because frame() adds it before the canvas reads the clock, giving 960500 ms.
    nowMs = 9.6 * 1000.0 * 100.0 + 500.0 - 1000.0 / 60.0; // 0.5 s into a loop after this frame's tick
    look.values().particleStyle = 2;                      // the demo's style wins over the look's
    frame();
    // The switch is read as 12 but the style in use is 9, so the limit is applied after reading,
    // for the layer and the widgets alike.
    EXPECT_EQ (canvas.particles.getParticleStyle(), 9);
    EXPECT_EQ (w.styles, std::vector<int> { 9 });
    EXPECT_EQ (canvas.fxState.notes, (std::vector<int> { 48, 60, 64, 67 }));
    ASSERT_EQ (w.struck.size(), 1u);
    EXPECT_EQ (w.struck[0], (std::vector<int> { 48, 60, 64, 67 }));

    // The live state in between: the demo's next call strikes its chord again against it.
    canvas.emitEffects (FxDeveloperSwitches::demoState ({}));
    frame();
    EXPECT_EQ (w.struck.size(), 2u);
}
