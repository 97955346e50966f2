/*
 * Plays small instruments through a real engine at 48 kHz and compares chosen output frames with
 * values worked out by hand. Many samples hold a constant level, so a frame of output shows the
 * gain applied at that moment. Tests write samples with FixturePack, get a loaded engine from
 * engineFor and drive it through render, whose callback queues events at offsets counted from the
 * start of the coming block. Where cases share an engine, allSoundOff clears the voices between
 * them. The allocation test calls renderBlock directly, because render itself allocates its
 * output.
 */
#include "sfz/Sfizz.h"

#include "support/AllocationCounter.h"
#include "support/FixturePack.h"

#include <gtest/gtest.h>

namespace
{
constexpr double kRate = 48000.0;

struct Output
{
    std::vector<float> left, right;
};

/** Renders numFrames in blocks; the callback queues events before each block (block start). */
Output render (sfz::Sfizz& engine, int numFrames, int blockSize = 256, const std::function<void (int blockStart)>& beforeBlock = {})
{
    Output out { std::vector<float> ((size_t) numFrames), std::vector<float> ((size_t) numFrames) };
    for (int start = 0; start < numFrames; start += blockSize)
    {
        // An empty std::function tests false, so callers that queue their events beforehand can
        // leave the callback out.
        if (beforeBlock)
            beforeBlock (start);
        // The last block may be short: 24000 frames in blocks of 256 end with one of 192.
        const auto n = std::min (blockSize, numFrames - start);
        float* buffers[] = { out.left.data() + start, out.right.data() + start };
        engine.renderBlock (buffers, (size_t) n);
    }
    return out;
}

/** Plays key 60 at full velocity from frame 0, released at noteOffAt (-1: held). */
Output playNote (sfz::Sfizz& engine, int numFrames, int noteOffAt = -1)
{
    constexpr int kBlock = 256;
    return render (engine, numFrames, kBlock, [&] (int blockStart)
                   {
        if (blockStart == 0)
            engine.noteOn (0, 60, 127);
        // The note-off goes into the one block that contains it, as an offset from that block's
        // start. For 3000 that is the block at 2816, offset 184. A value of -1 is below every
        // block start, so the key stays held.
        if (noteOffAt >= blockStart && noteOffAt < blockStart + kBlock)
            engine.noteOff (noteOffAt - blockStart, 60, 0); });
}

std::unique_ptr<sfz::Sfizz> engineFor (const juce::File& sfzFile)
{
    auto engine = std::make_unique<sfz::Sfizz>();
    engine->setSampleRate ((float) kRate);
    engine->setSamplesPerBlock (256);
    engine->setNumVoices (128);
    // EXPECT is used because gtest's ASSERT macros need a function that returns void. After a
    // failed load the caller still gets an engine, and the message carries the load error.
    EXPECT_TRUE (engine->loadSfzFile (sfzFile.getFullPathName().toStdString())) << engine->getLastLoadError();
    return engine;
}
} // namespace

TEST (Sfizz, MapsKeysAndVelocitiesToRegions)
{
    FixturePack pack ("mapping");
    pack.wav ("a.wav", FixturePack::constant (0.1f, 4800));
    pack.wav ("b.wav", FixturePack::constant (0.2f, 4800));
    pack.wav ("c.wav", FixturePack::constant (0.3f, 4800));
    // Turning velocity tracking off makes the output equal the sample's own level, so the level
    // tells which region played. The regions inherit both group settings.
    auto engine = engineFor (pack.sfz ("map.sfz", "<group> amp_veltrack=0 pitch_keytrack=0\n"
                                                  "<region> sample=a.wav lokey=60 hikey=61 hivel=63\n"
                                                  "<region> sample=b.wav lokey=60 hikey=61 lovel=64\n"
                                                  "<region> sample=c.wav key=62\n"));

    struct Case
    {
        int note, velocity;
        float expected;
    };
    // Velocities 63 and 64 sit on either side of the split between the first two regions, and
    // notes 59 and 63 lie just outside the mapped keys.
    const Case cases[] { { 60, 1, 0.1f }, { 61, 63, 0.1f }, { 60, 64, 0.2f }, { 61, 127, 0.2f }, { 62, 10, 0.3f }, { 62, 127, 0.3f }, { 59, 100, 0.0f }, { 63, 100, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.note) + "/" + juce::String (c.velocity));
        engine->allSoundOff();
        engine->noteOn (0, c.note, c.velocity);
        const auto out = render (*engine, 256);
        EXPECT_NEAR (out.left[128], c.expected, 1.0e-4);
        EXPECT_NEAR (out.right[128], c.expected, 1.0e-4);
    }
}

TEST (Sfizz, PitchFollowsKeycenterTuneTransposeRateAndBend)
{
    FixturePack pack ("pitch");
    // Both files hold 440 Hz, but at different sample rates. If the engine ignored the file's
    // rate, the 44100 Hz one would sound at 440 * 48000 / 44100, about 479 Hz.
    pack.wav ("a48.wav", FixturePack::sine (440.0, 48000));
    pack.wav ("a44.wav", FixturePack::sine (440.0, 44100, 44100.0), 44100.0);

    struct Case
    {
        const char* opcodes;
        int note;
        int bend;
        double expectedHz;
    };
    // Tune and bend_down are in cents: tune=100 is one semitone, 466.2 Hz, and bend_down=-1200 is
    // an octave at the wheel's lowest value. With no bend opcode the wheel's top gives two
    // semitones, 493.9 Hz. The name a4 must mean the same key as 69.
    const Case cases[] {
        { "sample=a48.wav pitch_keycenter=69", 69, 0, 440.0 },
        { "sample=a48.wav pitch_keycenter=69", 81, 0, 880.0 },
        { "sample=a48.wav pitch_keycenter=69", 57, 0, 220.0 },
        { "sample=a48.wav pitch_keycenter=a4 tune=100", 69, 0, 440.0 * std::pow (2.0, 1.0 / 12.0) },
        { "sample=a48.wav pitch_keycenter=69 transpose=-12", 69, 0, 220.0 },
        { "sample=a48.wav pitch_keycenter=69 pitch_keytrack=0", 81, 0, 440.0 },
        { "sample=a44.wav pitch_keycenter=69", 69, 0, 440.0 },
        { "sample=a48.wav pitch_keycenter=69", 69, 8191, 440.0 * std::pow (2.0, 2.0 / 12.0) },
        { "sample=a48.wav pitch_keycenter=69 bend_down=-1200", 69, -8192, 220.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes + juce::String (" note ") + juce::String (c.note));
        auto engine = engineFor (pack.sfz ("pitch.sfz", juce::String ("<region> lokey=0 hikey=127 ") + c.opcodes));
        engine->pitchWheel (0, c.bend);
        engine->noteOn (0, c.note, 100);
        // An octave up, the 48000-frame sample is used up after 24000 frames, which still covers
        // the measured stretch ending at 20000.
        const auto out = render (*engine, 24000);
        // The tolerance of 0.3 % is about 1.3 Hz at 440, far less than the 26 Hz to the next
        // semitone, so a wrong key or a missing tune cannot pass.
        EXPECT_NEAR (FixturePack::frequencyOf (out.left, 100, 20000, kRate), c.expectedHz, c.expectedHz * 0.003);
    }
}

TEST (Sfizz, EnvelopeAttackDecaySustainRelease)
{
    FixturePack pack ("envelope");
    pack.wav ("one.wav", FixturePack::constant (1.0f, 96000));
    // In frames the stages last 480 for the attack, 240 for the hold, 4800 for the decay and 9600
    // for the release. The decay therefore begins at 720 and the sustain at 5520.
    auto engine = engineFor (pack.sfz ("env.sfz", "<region> sample=one.wav key=60 amp_veltrack=0 "
                                                  "ampeg_attack=0.01 ampeg_hold=0.005 ampeg_decay=0.1 "
                                                  "ampeg_sustain=50 ampeg_release=0.2"));
    // This must be a multiple of the block size of 256 (here 75 blocks), because the callback
    // compares it with the block start; any other value would never send the note-off.
    constexpr int kNoteOffAt = 19200; // 0.4 s
    const auto out = render (*engine, 38400, 256, [&] (int blockStart)
                             {
        if (blockStart == 0)
            engine->noteOn (0, 60, 127);
        if (blockStart == kNoteOffAt)
            engine->noteOff (0, 60, 0); });

    EXPECT_NEAR (out.left[240], 0.5f, 0.01f);              // halfway up the 480-frame attack
    EXPECT_NEAR (out.left[600], 1.0f, 0.01f);              // hold
    EXPECT_GT (out.left[1000], 0.55f);                     // still decaying
    EXPECT_NEAR (out.left[720 + 4800 + 10], 0.5f, 0.002f); // at sustain once the decay time is over
    EXPECT_NEAR (out.left[kNoteOffAt - 1], 0.5f, 1.0e-5f);
    // The release falls 60 dB over its time, evenly in dB, so half the time gives 10^(-30/20) =
    // 0.0316 of the sustain level.
    EXPECT_NEAR (out.left[kNoteOffAt + 4800], 0.5f * 0.0316f, 0.5f * 0.002f); // halfway: -30 dB
    EXPECT_EQ (out.left[kNoteOffAt + 9600 + 1], 0.0f);                        // done after the release time
    // The release ends at frame 28800, well inside the 38400 rendered, and a voice that has
    // finished must not stay counted.
    EXPECT_EQ (engine->getNumActiveVoices(), 0);
}

TEST (Sfizz, EventsSoundFromTheirSampleOffset)
{
    FixturePack pack ("offsets");
    pack.wav ("one.wav", FixturePack::constant (0.5f, 48000));
    // With no release time the output drops to zero on the very frame of the note-off, which lets
    // the test check exact frames.
    auto engine = engineFor (pack.sfz ("o.sfz", "<region> sample=one.wav key=60 amp_veltrack=0 ampeg_release=0"));

    const auto out = render (*engine, 768, 256, [&] (int blockStart)
                             {
        if (blockStart == 0)
        {
            engine->noteOff (200, 60, 0);   // queued out of order: the engine sorts by offset
            // Handled in call order, the note-off would find nothing to stop and the note would
            // still sound at frame 200.
            engine->noteOn (100, 60, 90);
        }
        // Past the block's end: sounds from the next block.
        if (blockStart == 256)
            engine->noteOn (300, 60, 90); });

    EXPECT_EQ (out.left[99], 0.0f);
    EXPECT_NEAR (out.left[100], 0.5f, 1.0e-5f);
    EXPECT_NEAR (out.left[199], 0.5f, 1.0e-5f);
    EXPECT_EQ (out.left[200], 0.0f);
    EXPECT_EQ (out.left[511], 0.0f);
    // Offset 300 in the block starting at 256 would be frame 556, but the late event is moved to
    // the first frame of the next block, 512.
    EXPECT_NEAR (out.left[512], 0.5f, 1.0e-5f);
}

TEST (Sfizz, LoopModes)
{
    // Frames 0..49 hold 0.2, frames 50..99 hold 0.4; the loop spans the second half.
    std::vector<float> frames (100, 0.2f);
    std::fill (frames.begin() + 50, frames.end(), 0.4f);
    FixturePack pack ("loops");
    pack.wav ("plain.wav", frames);
    // The loop is written into the file itself, with its end given as the last frame inside the
    // loop: 99 of 0..99.
    pack.wav ("looped.wav", frames, kRate, 50, 99);

    struct Case
    {
        const char* opcodes;
        float atFrame2000;  // key held
        float afterNoteOff; // 1000 frames after a note-off at 3000
    };
    // Without a loop the 100 frames are long over by frame 2000. A continuous loop goes on through
    // the release, while loop_sustain leaves the loop at the note-off and runs off the sample's
    // end. An opcode overrides the file's loop.
    const Case cases[] {
        { "sample=plain.wav", 0.0f, 0.0f },
        { "sample=plain.wav loop_mode=loop_continuous loop_start=50 loop_end=99", 0.4f, 0.4f },
        { "sample=looped.wav", 0.4f, 0.4f }, // the file's own loop
        { "sample=looped.wav loop_mode=no_loop", 0.0f, 0.0f },
        { "sample=plain.wav loop_mode=loop_sustain loop_start=50 loop_end=99", 0.4f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        // The very long release means that silence after the note-off can come only from leaving
        // the loop, not from the envelope.
        auto engine = engineFor (pack.sfz ("l.sfz", juce::String ("<region> key=60 amp_veltrack=0 ampeg_release=50 ") + c.opcodes));
        const auto out = playNote (*engine, 4096, 3000);
        EXPECT_NEAR (out.left[10], 0.2f, 1.0e-4f);
        EXPECT_NEAR (out.left[2000], c.atFrame2000, 1.0e-3f);
        // At 60 dB in 50 s, 1000 frames lose 0.025 dB, which takes about 0.0012 off 0.4 and stays
        // within the tolerance.
        EXPECT_NEAR (out.left[4000], c.afterNoteOff, 0.002f); // a 50 s release barely moves in 1000 frames
    }
}

TEST (Sfizz, DecayAndReleaseLandOnSilenceWithoutAStep)
{
    // A full-scale constant sample shows the envelope itself. Each case ends the note in silence:
    // a decay to no sustain (key held), or a release after a held sustain.
    FixturePack pack ("landing");
    pack.wav ("one.wav", FixturePack::constant (1.0f, 96000), kRate, 100, 95999);

    struct Case
    {
        const char* opcodes;
        int noteOffAt; // -1: held
        int silentFrom;
    };
    // Each silentFrom is the stage's seconds times 48000, counted from the note-on or from the
    // note-off at 4096. In the last case the release begins during the decay, at about 5 dB down,
    // so the midway check divides by the level at the note-off.
    const Case cases[] {
        { "ampeg_decay=0.5 ampeg_sustain=0", -1, 24000 },
        { "ampeg_decay=0.05 ampeg_sustain=0 ampeg_release=1", -1, 2400 },
        { "ampeg_sustain=100 ampeg_release=0.5", 4096, 4096 + 24000 },
        { "ampeg_decay=1 ampeg_sustain=0 ampeg_release=0.25", 4096, 4096 + 12000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        auto engine = engineFor (pack.sfz ("land.sfz", juce::String ("<region> sample=one.wav key=60 amp_veltrack=0 loop_mode=loop_continuous ") + c.opcodes));
        const auto out = playNote (*engine, 36864, c.noteOffAt).left;

        // Half-way through its span the curve has fallen by 30 dB, as an exponential does.
        const auto start = c.noteOffAt >= 0 ? out[(size_t) c.noteOffAt] : 1.0f;
        // jmax turns the -1 of a held key into frame 0. For the third case this gives (28096 +
        // 4096) / 2 = 16096, which is 12000 frames into the release.
        const auto midway = (c.silentFrom + juce::jmax (0, c.noteOffAt)) / 2;
        EXPECT_NEAR (out[(size_t) midway] / start, 0.0316f, 0.002f);

        // It reaches silence at its stated time, and its last steps are no larger than those
        // before them: no click from a level 60 dB down jumping to zero.
        EXPECT_GT (out[(size_t) c.silentFrom - 200], 0.0f);
        EXPECT_EQ (out[(size_t) c.silentFrom + 1], 0.0f);
        float lastStep = 0.0f, earlierStep = 0.0f;
        // A step is the drop from one frame to the next. The window runs one frame past the stated
        // end so that a final jump to zero falls inside it.
        for (int i = c.silentFrom - 5; i <= c.silentFrom + 1; ++i)
            lastStep = std::max (lastStep, out[(size_t) i - 1] - out[(size_t) i]);
        // The reference is the slope a little earlier in the tail. For the 0.5 s decay that is
        // around 3e-7 per frame, while a jump from 0.001 to zero would be some 3000 times larger.
        for (int i = c.silentFrom - 400; i < c.silentFrom - 300; ++i)
            earlierStep = std::max (earlierStep, out[(size_t) i - 1] - out[(size_t) i]);
        EXPECT_LE (lastStep, earlierStep);
        // This holds for the held keys too: a decay to zero sustain ends the voice without a
        // note-off.
        EXPECT_EQ (engine->getNumActiveVoices(), 0);
    }
}

TEST (Sfizz, LoopedToneWrapsWithoutAStepAtAnyPitch)
{
    // 100 whole cycles of a sine in a 24000-frame loop that ends the file. The loop starts at a
    // crest, so that reading past the loop's end instead of wrapping would show.
    constexpr int kLoopStart = 4860, kLoopFrames = 24000;
    // This comes to 200 Hz, a period of 240 frames. The loop start at 4860 is 20.25 periods in,
    // hence the crest, and 24000 frames hold exactly 100 periods, so both ends of the loop meet in
    // phase.
    const auto hz = 100.0 * kRate / kLoopFrames;
    FixturePack pack ("seamless");
    pack.wav ("sine.wav", FixturePack::sine (hz, kLoopStart + kLoopFrames), kRate);
    auto engine = engineFor (pack.sfz ("s.sfz", "<region> sample=sine.wav lokey=0 hikey=127 pitch_keycenter=60 amp_veltrack=0 "
                                                "loop_mode=loop_continuous loop_start="
                                                    + juce::String (kLoopStart) + " loop_end=" + juce::String (kLoopStart + kLoopFrames - 1)));

    // Key 60 reads the sample frame by frame. The others move at speeds of about 1.06, 0.67 and
    // 3.0, so their reads fall between frames and must interpolate across the loop's seam.
    for (const auto note : { 60, 61, 53, 79 })
    {
        SCOPED_TRACE (note);
        const auto speed = std::pow (2.0, (note - 60) / 12.0);
        const auto playedHz = hz * speed;
        engine->allSoundOff();
        engine->noteOn (0, note, 127);
        // Long enough for several wraps at each pitch: at speed 1 they come at frame 28860 and
        // every 24000 after it, five in all. At the lowest key there are still three.
        const auto out = render (*engine, 144000);

        // A sine's largest step is 2 pi f / rate of its amplitude; the wraps add none.
        const auto sineStep = 0.5 * juce::MathConstants<double>::twoPi * playedHz / kRate;
        float largest = 0.0f;
        for (size_t i = 1000; i < out.left.size(); ++i)
            largest = std::max (largest, std::abs (out.left[i] - out.left[i - 1]));
        // For key 60 the limit is 0.5 * 2 pi * 200 / 48000, about 0.0131 per frame. The extra 0.05
        // % leaves room for rounding only.
        EXPECT_LE (largest, sineStep * 1.0005);

        // In tune over stretches that hold several wraps.
        const auto wraps = (kLoopStart + kLoopFrames) / speed;
        // One frame dropped or repeated at each wrap would shift the pitch by about 1 part in
        // 24000, or 4.2e-5, twice this tolerance.
        EXPECT_NEAR (FixturePack::frequencyOf (out.left, (int) wraps - 12000, 144000, kRate), playedHz, playedHz * 2.0e-5);
    }
}

TEST (Sfizz, OneShotIgnoresNoteOff)
{
    FixturePack pack ("oneshot");
    pack.wav ("one.wav", FixturePack::constant (1.0f, 2000));
    // With a release time of zero, obeying the note-off at 256 would silence the note there. Sound
    // at 1999, the sample's last frame, shows that it was ignored.
    auto engine = engineFor (pack.sfz ("s.sfz", "<region> sample=one.wav key=60 amp_veltrack=0 loop_mode=one_shot ampeg_release=0"));
    const auto out = render (*engine, 2560, 256, [&] (int blockStart)
                             {
        if (blockStart == 0)
            engine->noteOn (0, 60, 100);
        if (blockStart == 256)
            engine->noteOff (0, 60, 0); });
    EXPECT_NEAR (out.left[1999], 1.0f, 1.0e-5f);
    EXPECT_EQ (out.left[2001], 0.0f);
    EXPECT_EQ (engine->getNumActiveVoices(), 0);
}

TEST (Sfizz, ReleaseTriggersFollowTheKeyAndThePedal)
{
    FixturePack pack ("release");
    pack.wav ("tone.wav", FixturePack::constant (0.1f, 96000));
    pack.wav ("thump.wav", FixturePack::constant (0.5f, 4800));
    // rt_decay lowers the release sample by 6 dB for each second the note was held. The tone has
    // no release time, so it leaves nothing under the thump.
    auto engine = engineFor (pack.sfz ("r.sfz", "<group> amp_veltrack=0 key=60\n"
                                                "<region> sample=tone.wav ampeg_release=0\n"
                                                "<region> sample=thump.wav trigger=release rt_decay=6\n"));

    // Held one second, released: the thump sounds 6 dB down, the tone stops.
    auto out = render (*engine, 49152, 256, [&] (int blockStart)
                       {
        if (blockStart == 0)
            engine->noteOn (0, 60, 100);
        // Block 187 starts at 47872, and 128 more makes frame 48000, exactly one second after the
        // note-on.
        if (blockStart == 47872)
            engine->noteOff (128, 60, 0); });
    EXPECT_NEAR (out.left[47999], 0.1f, 1.0e-5f);
    // 6 dB down is a factor of 10^(-6/20) = 0.5012, so the thump sounds at about 0.2506.
    EXPECT_NEAR (out.left[48100], 0.5f * 0.5012f, 1.0e-3f);

    // With the pedal down the tone keeps sounding and the thump waits for the pedal.
    engine->allSoundOff();
    out = render (*engine, 3072, 256, [&] (int blockStart)
                  {
        if (blockStart == 0)
        {
            // The pedal has to be down before the key goes up at frame 100, or the tone would stop
            // there and the thump would start.
            engine->cc (0, 64, 127);
            engine->noteOn (0, 60, 100);
            engine->noteOff (100, 60, 0);
        }
        if (blockStart == 2048)
            engine->cc (0, 64, 0); });
    EXPECT_NEAR (out.left[1000], 0.1f, 1.0e-5f);
    EXPECT_GT (out.left[2100], 0.4f); // thump, 43 ms after the key went up
    // A tone still sounding would add 0.1 and push the sum over this bound; the short hold costs
    // the thump only a fraction of a dB.
    EXPECT_LT (out.left[2100], 0.5f);
    // The remaining voice is the thump, whose 4800 frames began at 2048 and outlast this render.
    EXPECT_EQ (engine->getNumActiveVoices(), 1); // the tone has stopped
}

// Controller 64 is down from 64 and up below: 64 holds a released note, 63 lets it go.
TEST (Sfizz, SustainPedalIsDownFrom64AndUpBelow)
{
    FixturePack pack ("pedal");
    pack.wav ("tone.wav", FixturePack::constant (0.25f, 48000));
    auto engine = engineFor (pack.sfz ("p.sfz", "<region> sample=tone.wav key=60 amp_veltrack=0 ampeg_release=0"));

    struct Case
    {
        int down, up;
    };
    // The first pair sits right at the threshold; the other two check the ends of the range and
    // values in between.
    const Case cases[] { { 64, 63 }, { 127, 0 }, { 90, 10 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.down) + "/" + juce::String (c.up));
        engine->allSoundOff();
        const auto out = render (*engine, 1024, 256, [&] (int blockStart)
                                 {
            if (blockStart == 0)
            {
                engine->cc (0, 64, c.down);
                engine->noteOn (0, 60, 100);
                engine->noteOff (100, 60, 0);
            }
            if (blockStart == 512)
                engine->cc (0, 64, c.up); });

        EXPECT_NEAR (out.left[400], 0.25f, 1.0e-5f) << "the pedal holds the released note";
        // Frame 511 is the last before the pedal event at 512, so the note has to be held right up
        // to it.
        EXPECT_NEAR (out.left[511], 0.25f, 1.0e-5f);
        EXPECT_EQ (out.left[600], 0.0f) << "pedal up ends it";
        EXPECT_EQ (engine->getNumActiveVoices(), 0);
    }

    // A pedal that never went down leaves the key's release alone.
    engine->allSoundOff();
    const auto out = render (*engine, 512, 256, [&] (int blockStart)
                             {
        if (blockStart == 0)
        {
            // 63 is the highest value that counts as up, so although a controller event did
            // arrive, the note-off at frame 100 ends the note.
            engine->cc (0, 64, 63);
            engine->noteOn (0, 60, 100);
            engine->noteOff (100, 60, 0);
        } });
    EXPECT_NEAR (out.left[50], 0.25f, 1.0e-5f);
    EXPECT_EQ (out.left[200], 0.0f);
}

// A region's pan moves it between the channels: -100 is all left, 100 all right, 0 both full.
TEST (Sfizz, RegionPanSetsEachChannelsGain)
{
    FixturePack pack ("pan");
    pack.wav ("tone.wav", FixturePack::constant (0.5f, 4800));

    struct Case
    {
        const char* pan;
        float left, right;
    };
    // Pan only lowers the side it moves away from. At -50 the left stays at 0.5 and the right is
    // halved to 0.25; in the centre neither channel is reduced.
    const Case cases[] { { "-100", 0.5f, 0.0f }, { "100", 0.0f, 0.5f }, { "0", 0.5f, 0.5f }, { "-50", 0.5f, 0.25f }, { "50", 0.25f, 0.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        auto engine = engineFor (pack.sfz ("pan.sfz", juce::String ("<region> sample=tone.wav key=60 amp_veltrack=0 pan=") + c.pan));
        engine->noteOn (0, 60, 100);
        const auto out = render (*engine, 256);
        EXPECT_NEAR (out.left[128], c.left, 1.0e-5f);
        EXPECT_NEAR (out.right[128], c.right, 1.0e-5f);
    }
}

TEST (Sfizz, OffByGroupsTurnVoicesOff)
{
    FixturePack pack ("groups");
    pack.wav ("a.wav", FixturePack::constant (0.1f, 48000));
    pack.wav ("b.wav", FixturePack::constant (0.2f, 48000));
    // off_by names the group whose new notes turn this region off. The group's 1 s release is long
    // enough to tell a quick turn-off from an ordinary release by the end of the render.
    auto engine = engineFor (pack.sfz ("g.sfz", "<group> amp_veltrack=0 ampeg_release=1\n"
                                                "<region> sample=a.wav key=60 group=1 off_by=2\n"
                                                "<region> sample=b.wav key=62 group=2\n"
                                                "<region> sample=b.wav key=64 group=3 off_by=3 off_mode=normal\n"));

    struct Case
    {
        std::vector<int> notes; // struck one block apart
        float expected;         // a few blocks after the last
        int activeVoices;
    };
    const Case cases[] {
        { { 60, 62 }, 0.2f, 1 }, // group 2 turns off group 1 within a few milliseconds
        { { 62, 60 }, 0.3f, 2 }, // but not the other way round
        { { 60, 60 }, 0.2f, 2 }, // a region does not turn off its own group unless told to
        { { 64, 64 }, 0.2f, 2 }, // off_by its own group with off_mode=normal: the first releases
    };

    for (const auto& c : cases)
    {
        engine->allSoundOff();
        const auto out = render (*engine, 2048, 256, [&] (int blockStart)
                                 {
            // The block number doubles as the index into the notes, so one note starts per block
            // until the list runs out.
            const auto i = (size_t) (blockStart / 256);
            if (i < c.notes.size())
                engine->noteOn (0, c.notes[i], 100); });
        // The first voice is released at frame 256. By 2047 it has lost about 2.2 dB of the 60 dB
        // per second, leaving roughly 0.77 of its 0.2, so this branch checks a bound instead of
        // c.expected.
        if (c.notes.back() == 64)
            EXPECT_LT (out.left[2047], 0.2f + 0.2f * 0.95f); // the released voice fades by its own 1 s release
        else
            EXPECT_NEAR (out.left[2047], c.expected, 1.0e-4f);
        // A voice that is still releasing counts as active, which is why the last case expects
        // two.
        EXPECT_EQ (engine->getNumActiveVoices(), c.activeVoices);
    }
}

TEST (Sfizz, AllSoundOffSilencesAtOnce)
{
    FixturePack pack ("panic");
    pack.wav ("one.wav", FixturePack::constant (0.5f, 48000));
    // The 3 s release rules out an ordinary note-off as the cause of the silence checked below.
    auto engine = engineFor (pack.sfz ("p.sfz", "<region> sample=one.wav lokey=0 hikey=127 ampeg_release=3"));
    for (int note = 40; note < 50; ++note)
        engine->noteOn (0, note, 100);
    render (*engine, 512);
    EXPECT_EQ (engine->getNumActiveVoices(), 10);

    engine->allSoundOff();
    // Checked before any further render: the call takes effect at once and does not wait in the
    // queue like a note event.
    EXPECT_EQ (engine->getNumActiveVoices(), 0);
    const auto out = render (*engine, 256);
    EXPECT_EQ (juce::FloatVectorOperations::findMaximum (out.left.data(), 256), 0.0f);
}

TEST (Sfizz, StealsTheOldestVoiceWhenAllAreBusy)
{
    FixturePack pack ("steal");
    pack.wav ("one.wav", FixturePack::constant (0.1f, 48000));
    auto engine = engineFor (pack.sfz ("s.sfz", "<region> sample=one.wav lokey=0 hikey=127 amp_veltrack=0"));
    // Lowered from the 128 set by engineFor, after the load; the loaded region stays usable. Notes
    // then arrive at frames 0, 512, 1024 and 1536, so the third and the fourth each have to take a
    // voice.
    engine->setNumVoices (2);
    const auto out = render (*engine, 3072, 512, [&] (int blockStart)
                             {
        if (blockStart < 2048)
            engine->noteOn (0, 60 + blockStart / 512, 100); });

    // The third note fades the first out over 6 ms (288 frames) instead of cutting it off.
    EXPECT_NEAR (out.left[1023], 0.2f, 1.0e-4f);
    // Two full voices make 0.2, and the rest is what remains of the stolen one. Cutting it off
    // would give 0.2 here, and not fading it at all would give 0.3.
    EXPECT_GT (out.left[1024 + 100], 0.25f);
    EXPECT_LT (out.left[1024 + 100], 0.3f);
    // The sum may only fall during the fade; the 1.0e-6 allows for float rounding. The comparison
    // starts at 1025 because the new note itself enters at 1024.
    for (int i = 1025; i < 1024 + 288; ++i)
        EXPECT_LE (out.left[(size_t) i], out.left[(size_t) i - 1] + 1.0e-6f);
    EXPECT_NEAR (out.left[1024 + 300], 0.2f, 1.0e-4f);

    EXPECT_NEAR (out.left[2000], 0.2f, 1.0e-4f);
    // The fourth note's fade ended by 1824, and the faded voices no longer count towards the limit
    // of two.
    EXPECT_EQ (engine->getNumActiveVoices(), 2);
}

TEST (Sfizz, RenderingAllocatesNothing)
{
    FixturePack pack ("realtime");
    pack.wav ("tone.wav", FixturePack::sine (220.0, 48000), kRate, 1000, 40000);
    pack.wav ("thump.wav", FixturePack::constant (0.1f, 4800));
    // The instrument combines a looped tone, attack and release stages, an off_by setting and a
    // release-triggered sample, so that the loop below runs these paths while allocations are
    // counted.
    auto engine = engineFor (pack.sfz ("rt.sfz", "<group> lokey=0 hikey=127 pitch_keycenter=57\n"
                                                 "<region> sample=tone.wav ampeg_attack=0.01 ampeg_release=0.3 group=1 off_by=2\n"
                                                 "<region> sample=thump.wav trigger=release\n"));
    const int blockSizes[] { 32, 256, 512, 1024 };

    for (const auto blockSize : blockSizes)
    {
        SCOPED_TRACE (blockSize);
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        float* buffers[] = { left.data(), right.data() };
        // One block of this size is rendered before counting starts, so anything set up on that
        // first render is left out of the count.
        engine->renderBlock (buffers, (size_t) blockSize);

        // Counting begins here, so the output vectors and the trace message are created above.
        // Code added inside this scope must not allocate either.
        ScopedAllocationCount allocations;
        for (int block = 0; block < 64; ++block)
        {
            // The modulo keeps the offset inside the block: with 32 frames it runs from 0 to 31
            // twice. The events below are queued out of offset order, so sorting them is covered
            // too.
            engine->noteOn (block % blockSize, 30 + block, 100);
            // The pedal is down for four blocks and up for four, so some note-offs are held back
            // and later let go together.
            engine->cc (blockSize / 2, 64, block % 8 < 4 ? 127 : 0);
            engine->pitchWheel (1, block * 100);
            // Releases the key struck four blocks earlier: block 5 lifts key 31, which block 1
            // played.
            if (block > 4)
                engine->noteOff (blockSize - 1, 26 + block, 0);
            engine->renderBlock (buffers, (size_t) blockSize);
        }
        // Some keys, such as the last four struck, never get a note-off. This clears them for the
        // next block size, and the call itself is part of the count.
        engine->allSoundOff();
        engine->renderBlock (buffers, (size_t) blockSize);
        EXPECT_EQ (allocations.count(), 0u);
    }
}
