// The falling notes' playhead against a real file player driven block by block, read by paints
// on a clock that jitters as a display does.
#include "PianoRollTestSupport.h"

#include "engine/midifile/MidiFilePlayer.h"
#include "support/SmfBuilder.h"

#include <gtest/gtest.h>

#include <random>

using namespace RollTest;

namespace
{
/** What one paint saw: the playhead, and the published position and count it was based on. */
struct Seen
{
    double playhead, published;
    // Neighbouring paints with equal counts are held to the rule against stepping back; a changed
    // count excuses them.
    std::uint32_t count;
};
} // namespace

// Each frame moves the clock, runs the player to a slightly different time and records what the
// roll shows. The rules are checked afterwards over the whole recording, once per tempo.
TEST (PianoRollPlayhead, NeverStepsBackForJitterAndLeadsByAtMost50MsOfPlayback)
{
    for (const double rate : { 1.0, 2.0, 0.5 })
    {
        SCOPED_TRACE (rate);
        PlayerRig rig;
        Clock clock;
        clock.seconds = 0.0;
        auto roll = makeRoll (clock, &rig.player.transport());
        roll->setMode (PianoRollWidget::Mode::falling);
        rig.player.transport().tempoScale = rate;
        rig.player.transport().start();

        // A fixed seed, so a failure repeats on the next run.
        std::mt19937 random (7);
        std::uniform_real_distribution<double> jitter (-0.006, 0.006);
        std::vector<Seen> seen;
        for (int frame = 0; frame < 180; ++frame)
        {
            // Steps lie between about 10.7 and 22.7 ms, so the clock is uneven but still moves
            // forward.
            clock.seconds += 1.0 / 60.0 + jitter (random);
            // The device delivers blocks late and in bursts, as a busy callback does.
            rig.runUntil (clock.seconds - 0.004 + jitter (random));
            const auto count = rig.player.published().changeCount.load();
            seen.push_back ({ roll->smoothedPlayhead (clock.seconds), rig.position(), count });
        }

        for (size_t i = 1; i < seen.size(); ++i)
        {
            SCOPED_TRACE (i);
            // The allowance is in file time, so it grows with the tempo: 0.1 s at double speed,
            // 0.025 s at half.
            EXPECT_LE (seen[i].playhead, seen[i].published + 0.05 * rate + 1e-9);
            EXPECT_GE (seen[i].playhead, seen[i].published - 0.05 * rate); // it follows the player
            if (seen[i].count == seen[i - 1].count)
                EXPECT_FALSE (seen[i].playhead < seen[i - 1].playhead && seen[i - 1].playhead - seen[i].playhead < 0.25 * rate);
        }
        // 180 frames are about 3 s, so a playhead that stands still fails here.
        EXPECT_GT (seen.back().playhead, 2.5 * rate);
    }
}

TEST (PianoRollPlayhead, JumpsOnASeekAndOnALoop)
{
    PlayerRig rig;
    Clock clock;
    clock.seconds = 0.0;
    auto roll = makeRoll (clock, &rig.player.transport());
    roll->setMode (PianoRollWidget::Mode::falling);
    rig.player.transport().loop = true;
    rig.player.transport().start();

    // The clock moves first, then the player catches up, and only then is the playhead read.
    const auto frame = [&]
    {
        clock.seconds += 1.0 / 60.0;
        rig.runUntil (clock.seconds);
        return roll->smoothedPlayhead (clock.seconds);
    };

    for (int i = 0; i < 60; ++i)
        frame();
    const double beforeSeek = frame();
    // Both targets lie only about a tenth of a second back, a drop the jitter test forbids while
    // the count stays the same.
    rig.player.transport().requestSeek (0.9); // back by less than a jitter step would allow
    rig.player.transport().requestSeek (beforeSeek - 0.1);
    const double afterSeek = frame();
    EXPECT_LT (afterSeek, beforeSeek);

    rig.player.transport().requestSeek (7.9);
    frame();
    double last = frame();
    bool looped = false;
    // A loop shows as a fall of more than a second between two frames. The value after the fall is
    // kept, so it can be checked to lie near the start.
    for (int i = 0; i < 60 && ! looped; ++i)
    {
        const double t = frame();
        looped = t < last - 1.0;
        last = t;
    }
    EXPECT_TRUE (looped);
    EXPECT_LT (last, 1.0);
}

// The position runs below zero during the count-in. 30 frames take half of its one second, so the
// first note must come nearer in every frame without reaching the line.
TEST (PianoRollPlayhead, DuringACountInTheNotesAlreadyFallTowardsTheLine)
{
    PlayerRig rig;
    Clock clock;
    clock.seconds = 0.0;
    auto roll = makeRoll (clock, &rig.player.transport(), 360, 300);
    roll->setMode (PianoRollWidget::Mode::falling);
    rig.player.transport().countIn = 1.0;
    rig.player.transport().start();

    float previousNear = 1.0e9f;
    for (int i = 0; i < 30; ++i)
    {
        clock.seconds += 1.0 / 60.0;
        rig.runUntil (clock.seconds);
        ASSERT_LT (rig.position(), 0.0); // still counting in
        std::vector<Emitted> bars;
        roll->collectFalling (into (bars), roll->frame());
        ASSERT_FALSE (bars.empty());
        EXPECT_EQ (bars.front().note, 60);
        EXPECT_GT (bars.front().nearPx, 0.0f);
        EXPECT_LT (bars.front().nearPx, previousNear);
        previousNear = bars.front().nearPx;
    }
}
