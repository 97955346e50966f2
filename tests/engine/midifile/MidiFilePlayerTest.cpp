/*
 * Runs a MIDI file player through whole playback sessions and compares the MIDI it sends, and the
 * state it publishes, with worked-out values. A test builds a small file in memory, loads it
 * through a rig, sets requests on the transport and then runs blocks, since seeks, scrubs and
 * flushes are carried out by the next block that has samples. The rig turns positions within a
 * block into samples counted from the first block and feeds the output to a simple model of an
 * instrument. Comparing that model with the player's own record of sounding notes is how hanging
 * notes are found.
 */
#include "engine/midifile/MidiFilePlayer.h"
#include "support/AllocationCounter.h"
#include "support/SmfBuilder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{
using Bytes = std::vector<int>;

// With a quarter note of 1000 ticks at 60 bpm, one tick is one millisecond.
constexpr int kTpq = 1000;

// Channels count from 0 here, so the drum channel, channel 10, is 9: noteOn (9, 36, 100) gives
// 0x99, 36, 100.
Bytes noteOn (int ch, int note, int velocity) { return { 0x90 | ch, note, velocity }; }
Bytes noteOff (int ch, int note) { return { 0x80 | ch, note, 0 }; }
Bytes sustain (int ch, int value) { return { 0xb0 | ch, 64, value }; }

/** A track with the tempo set so that ticks are milliseconds. */
Smf::Track timed()
{
    Smf::Track t;
    t.tempo (0, 60);
    return t;
}

struct Sent
{
    juce::int64 sample; // from the first block
    Bytes bytes;
};

// Drops the sample times, for tests where only the messages and their order matter.
std::vector<Bytes> bytesOf (const std::vector<Sent>& sent)
{
    std::vector<Bytes> result;
    for (const auto& s : sent)
        result.push_back (s.bytes);
    return result;
}

/** The player driven the way the audio callback drives it, block by block, with an instrument
    that remembers which notes it was told to sound. */
class Rig
{
public:
    explicit Rig (double rate = 48000.0, int blockSize = 480)
        : sampleRate (rate)
        , samplesPerBlock (blockSize)
    {
        // Both buffers get their full size up front. The allocation test relies on this, because
        // it counts what happens while the player fills them.
        out.ensureSize (MidiFilePlayer::kMaxBlockMidiBytes);
        silent.ensureSize (MidiFilePlayer::kMaxSilentMidiBytes);
        player.prepare (sampleRate);
    }

    // Goes through a real file on disk and the same load call a host would use. A failure is
    // recorded here with the player's error text but does not stop the test, so callers wrap the
    // call in ASSERT_TRUE.
    bool load (const std::vector<Smf::Track>& tracks, MidiFilePlayer::TempoSync sync = MidiFilePlayer::TempoSync::keepMetronome)
    {
        juce::String error;
        const auto ok = player.load (Smf::save (Smf::file (1, kTpq, tracks), "rig.mid"), error, host, sync, metronome);
        EXPECT_TRUE (ok) << error;
        return ok;
    }

    std::vector<Sent> block() { return block (samplesPerBlock); }

    /** One block; returns what the player sent in it. */
    std::vector<Sent> block (int n)
    {
        // The player adds to the buffers it is given, so anything left from the previous block
        // would be counted and played twice.
        out.clear();
        silent.clear();

        {
            // The suspended check and the processing share one hold of the lock, so a load on
            // another thread cannot come between them.
            const juce::ScopedLock sl (host.getCallbackLock());
            if (! host.isSuspended())
                player.processBlock (out, silent, n);
        }

        std::vector<Sent> sent;
        for (const auto m : out)
        {
            sent.push_back ({ clock + m.samplePosition, Bytes (m.data, m.data + m.numBytes) });
            // Just the main buffer reaches the model instrument; the silent one is kept in
            // lastSilent for tests to look at.
            play (m.data, m.numBytes);
        }

        lastSilent.clear();
        for (const auto m : silent)
            lastSilent.push_back ({ clock + m.samplePosition, Bytes (m.data, m.data + m.numBytes) });

        // The clock moves on even if the block was skipped because the host was suspended, as real
        // time would. The block counter is raised last, so a thread that sees the new count knows
        // the block has finished.
        clock += n;
        blocksRun.fetch_add (1);
        return sent;
    }

    /** Blocks until the clock reaches the time; returns everything sent. */
    std::vector<Sent> runUntil (double seconds)
    {
        // The time is measured on the rig's clock, not in the file, so after a seek the two
        // differ. Whole blocks are run, so the clock can pass the target by part of a block: with
        // 333-sample blocks at 44100 Hz, 2 s (88200 samples) ends at 88245. A time already reached
        // returns nothing.
        std::vector<Sent> all;
        while (clock < (juce::int64) (seconds * sampleRate))
            for (auto& s : block())
                all.push_back (s);
        return all;
    }

    bool instrumentSounds (int ch, int note) const { return sounding[ch][note]; }

    int instrumentNotes() const
    {
        int n = 0;
        for (auto& ch : sounding)
            for (auto on : ch)
                n += on ? 1 : 0;
        return n;
    }

    // Any processor will do: the shell's audio player takes its callback lock around every
    // block and skips blocks while it is suspended, which is all loading relies on.
    juce::AudioProcessorGraph host;
    MidiFilePlayer player;
    // The same 60 bpm as the files made by timed(), so loading them with keepMetronome leaves the
    // tempo scale at 1 and file seconds equal real seconds.
    MidiFilePlayer::MetronomeTempo metronome { 60.0, 4, 4 };
    juce::MidiBuffer out, silent;
    std::vector<Sent> lastSilent;
    double sampleRate;
    int samplesPerBlock;
    juce::int64 clock = 0;
    // Atomic because the threaded test reads it while another thread runs blocks. The clock, the
    // buffers and the sounding table have no such protection and must stay with the thread that
    // runs the blocks.
    std::atomic<int> blocksRun { 0 };

private:
    void play (const juce::uint8* d, int size)
    {
        // Program changes have two bytes and no effect on notes; returning here also keeps d[2]
        // from being read past their end.
        if (size < 3)
            return;
        const auto type = d[0] & 0xf0;
        // A note-on with velocity 0 is a note-off in MIDI, so it falls through to the branch
        // below.
        if (type == 0x90 && d[2] > 0)
            sounding[d[0] & 15][d[1] & 127] = true;
        else if (type == 0x80 || type == 0x90)
            sounding[d[0] & 15][d[1] & 127] = false;
    }

    // One flag per channel and key, not a count: two strikes on one key are ended by a single
    // note-off.
    bool sounding[16][128] {};
};

/** A chord C E G from 1 s to 3 s in three tracks (velocities 90, 80, 70) under a pedal held
    from 0.9 s to 3.5 s, and a note 72 from 0.5 s to 0.8 s. */
std::vector<Smf::Track> chordFile()
{
    // Times are ticks since the previous event of the same track. In this track the pedal goes
    // down at 900, note 60 starts at 1000 and ends at 3000, and the pedal lifts at 3500.
    auto a = timed();
    a.cc (900, 0, 64, 127).on (100, 0, 60, 90).off (2000, 0, 60).cc (500, 0, 64, 0).end();
    Smf::Track b, c;
    b.on (1000, 0, 64, 80).off (2000, 0, 64).end();
    c.on (500, 0, 72, 50).off (300, 0, 72).on (200, 0, 67, 70).off (2000, 0, 67).end();
    return { a, b, c };
}
} // namespace

TEST (MidiFilePlayer, PlaysEventsAtTheirSamplesAtAnyTempoScale)
{
    for (const auto scale : { 1.0, 0.5, 2.0, 0.25 })
    {
        SCOPED_TRACE (scale);
        // A block of 333 samples does not line up with the event times, so the events fall at odd
        // offsets inside their blocks.
        Rig rig (44100.0, 333);
        auto t = timed();
        t.on (250, 0, 60, 100).off (750, 0, 60).cc (337, 1, 7, 99).end();
        ASSERT_TRUE (rig.load ({ t }));
        // Set after loading, because load derives the tempo scale from the metronome and would
        // overwrite it.
        rig.player.transport().tempoScale = scale;
        rig.player.transport().start();

        // Covers two file seconds at any scale. At 0.5 the note at 0.25 s is due at 0.5 s, sample
        // 22050, and the run lasts 4 s. By its end the player must have stopped by itself and rest
        // exactly on the file's length.
        const auto sent = rig.runUntil (2.0 / scale);
        const std::pair<double, Bytes> expected[] { { 0.25, noteOn (0, 60, 100) }, { 1.0, noteOff (0, 60) }, { 1.337, { 0xb1, 7, 99 } } };

        ASSERT_EQ (sent.size(), std::size (expected));
        for (size_t i = 0; i < sent.size(); ++i)
        {
            EXPECT_EQ (sent[i].bytes, expected[i].second);
            EXPECT_NEAR ((double) sent[i].sample, expected[i].first / scale * 44100.0, 1.0);
        }
        EXPECT_FALSE (rig.player.transport().playing.load());
        EXPECT_DOUBLE_EQ (rig.player.playPosition(), rig.player.published().lengthSeconds.load());
    }
}

TEST (MidiFilePlayer, TheRestartCountGrowsOnLoadEndAndLoopButNeverOnASeek)
{
    Rig rig;
    const auto& shown = rig.player.published();
    // Taken before loading, because the load itself counts as a restart.
    const auto atStart = shown.restartCount.load();
    ASSERT_TRUE (rig.load (chordFile()));
    EXPECT_EQ (shown.restartCount.load(), atStart + 1);

    // Seeks, while stopped and while playing, move within the music: only the change count grows.
    rig.player.transport().start();
    rig.runUntil (0.5);
    // Forwards, back to before the current position and forwards again: a jump backwards must not
    // be mistaken for a restart either.
    for (const auto to : { 2.0, 0.25, 3.0 })
    {
        const auto changes = shown.changeCount.load();
        rig.player.transport().requestSeek (to);
        rig.block();
        EXPECT_EQ (shown.restartCount.load(), atStart + 1) << to;
        EXPECT_GT (shown.changeCount.load(), changes) << to;
    }

    // The end of a looping file starts the music over.
    rig.player.transport().loop = true;
    // The clock stands just past half a second, so this plays more than one whole file length and
    // must pass the end at least once, wherever the last seek left the position.
    rig.runUntil (shown.lengthSeconds.load() + 1.0);
    EXPECT_GE (shown.restartCount.load(), atStart + 2);
}

// Chasing means sending, after a jump, what is needed to make the instrument sound as if the file
// had been played up to that point. The transport stays stopped throughout, so all output here
// comes from the seeks.
TEST (MidiFilePlayer, SeekChasesExactlyTheNotesSoundingThere)
{
    Rig rig;
    ASSERT_TRUE (rig.load (chordFile()));
    const auto changes = rig.player.published().changeCount.load();

    // Into the middle of the chord: its notes with their own velocities, and the pedal.
    rig.player.transport().requestSeek (2.0);
    EXPECT_EQ (bytesOf (rig.block()), (std::vector<Bytes> { noteOn (0, 60, 90), noteOn (0, 64, 80), noteOn (0, 67, 70), sustain (0, 127) }));
    EXPECT_EQ (rig.player.soundingNotes(), 3);
    EXPECT_EQ (rig.player.published().changeCount.load(), changes + 1);
    EXPECT_EQ (rig.player.published().displayPosition.load(), 2.0);

    // Within the chord: nothing for the notes that keep sounding.
    rig.player.transport().requestSeek (2.5);
    // The pedal is lifted and pressed again even though it is down at both places. Lifting it lets
    // go of anything that rang on by the pedal alone, while the three held keys are not struck
    // again.
    EXPECT_EQ (bytesOf (rig.block()), (std::vector<Bytes> { sustain (0, 0), sustain (0, 127) }));

    // A silent spot after the pedal lifted: everything ends.
    rig.player.transport().requestSeek (3.6);
    // The pedal goes up before the note-offs, so they end the sound at once instead of leaving it
    // to ring under the pedal.
    EXPECT_EQ (bytesOf (rig.block()), (std::vector<Bytes> { sustain (0, 0), noteOff (0, 60), noteOff (0, 64), noteOff (0, 67) }));
    EXPECT_EQ (rig.instrumentNotes(), 0);

    // Before the chord, and past the end (clamped).
    rig.player.transport().requestSeek (0.6);
    EXPECT_EQ (bytesOf (rig.block()), (std::vector<Bytes> { noteOn (0, 72, 50) }));
    rig.player.transport().requestSeek (99.0);
    EXPECT_EQ (bytesOf (rig.block()), (std::vector<Bytes> { noteOff (0, 72) }));
    EXPECT_DOUBLE_EQ (rig.player.playPosition(), rig.player.published().lengthSeconds.load());
}

TEST (MidiFilePlayer, SeekAnywhereInALongFileMatchesAFullReplay)
{
    // Notes never stack on one key (one event per tick across all tracks), so a full replay
    // names each sounding note's velocity.
    std::mt19937 rng (3);
    std::vector<Smf::Track> tracks (3);
    std::uint32_t lastTick[3] {};
    std::map<int, bool> open;
    for (std::uint32_t now = 1; now <= 24000; ++now)
    {
        const auto track = rng() % 3;
        auto& t = tracks[track];
        // File times are relative to the previous event of the same track, so each track remembers
        // its own last tick while the tick counter runs across all three.
        const auto delta = now - lastTick[track];
        lastTick[track] = now;
        // Gives channels 0, 3, 6 and 9. The last is the drum channel, which is why the test turns
        // its mute off before loading.
        const auto ch = (int) (rng() % 4) * 3;
        const auto note = 40 + (int) (rng() % 40);
        // One event in ten moves the pedal; the others toggle a key. The open map is shared by the
        // tracks, so a note may be ended by a different track from the one that started it, and
        // the player has to match by channel and key.
        if (rng() % 10 == 0)
            t.cc (delta, ch, 64, rng() % 2 ? 127 : 0);
        else if (open[ch * 128 + note])
            t.off (delta, ch, note), open[ch * 128 + note] = false;
        else
            t.on (delta, ch, note, 1 + (int) (rng() % 127)), open[ch * 128 + note] = true;
    }
    for (auto& t : tracks)
        t.end();

    Rig rig;
    rig.player.transport().muteCh10 = false;
    ASSERT_TRUE (rig.load (tracks));
    const auto& events = rig.player.currentSchedule()->events;
    // Makes sure the file is long enough to get several checkpoints; with just one or two, the
    // seeks would hardly test starting from different ones.
    ASSERT_GT (rig.player.currentSchedule()->checkpoints.size(), 5u);

    for (int round = 0; round < 40; ++round)
    {
        const auto target = rig.player.published().lengthSeconds.load() * (rng() % 1000) / 1000.0;
        SCOPED_TRACE (target);
        rig.player.transport().requestSeek (target);
        rig.block();

        // The reference result: a plain walk from the first event up to the target, with no
        // checkpoints, ending with the last velocity of each open key and one pedal bit per
        // channel.
        std::map<int, int> velocities;
        std::uint16_t pedal = 0;
        for (const auto& e : events)
        {
            // Strictly before the target: an event exactly there is not chased, as it is still to
            // be played.
            if (! (e.seconds < (float) target))
                break;
            const auto key = e.channel() * 128 + e.note();
            if (e.startsNote())
                velocities[key] = e.data[2];
            else if (e.endsNote())
                velocities.erase (key);
            else if (e.isSustain())
                pedal = e.sustainDown() ? (std::uint16_t) (pedal | (1 << e.channel())) : (std::uint16_t) (pedal & ~(1 << e.channel()));
        }

        EXPECT_EQ (rig.player.soundingNotes(), (int) velocities.size());
        EXPECT_EQ (rig.player.heldPedalChannels(), pedal);
        for (const auto& [key, v] : velocities)
        {
            EXPECT_EQ ((int) rig.player.isSounding (key / 128, key % 128), 1);
            EXPECT_EQ ((int) rig.player.velocityOf (key / 128, key % 128), v);
            EXPECT_TRUE (rig.instrumentSounds (key / 128, key % 128));
        }
        // The loop above would miss extra notes. Comparing totals catches any left over from an
        // earlier round, since the same rig carries on through all forty seeks.
        EXPECT_EQ (rig.instrumentNotes(), (int) velocities.size());
    }
}

// Scrubbing moves the position with the transport stopped. The notes found there are sent as usual
// but also listed in the silent buffer, so the receiver can tell which of them to show without
// sounding.
TEST (MidiFilePlayer, SilentChaseShowsTheNotesThenRestrikeSoundsThem)
{
    Rig rig;
    ASSERT_TRUE (rig.load (chordFile()));

    rig.player.transport().scrubTo (2.0);
    const auto shown = bytesOf (rig.block());
    EXPECT_EQ (shown, (std::vector<Bytes> { noteOn (0, 60, 90), noteOn (0, 64, 80), noteOn (0, 67, 70), sustain (0, 127) }));
    // The pedal is missing here: just the notes are marked as silent.
    EXPECT_EQ (bytesOf (rig.lastSilent), (std::vector<Bytes> { noteOn (0, 60, 90), noteOn (0, 64, 80), noteOn (0, 67, 70) }));
    EXPECT_FALSE (rig.player.transport().playing.load());

    rig.player.transport().endScrub();
    // Each note is ended and struck again at its own velocity, key by key, so it now really
    // sounds. The pedal is already down and is not sent again.
    EXPECT_EQ (bytesOf (rig.block()), (std::vector<Bytes> { noteOff (0, 60), noteOn (0, 60, 90), noteOff (0, 64), noteOn (0, 64, 80), noteOff (0, 67), noteOn (0, 67, 70) }));
    EXPECT_TRUE (rig.lastSilent.empty());
    EXPECT_FALSE (rig.player.transport().silentChase.load());
}

TEST (MidiFilePlayer, MuteSoloChannelTenAndProgramChanges)
{
    // Track 0: note 60 on channel 1; track 1: note 62; track 2: a drum on channel 10.
    auto a = timed();
    // All three notes last from 0.1 s to 0.3 s. Notes due at the same time are expected in track
    // order, 60 before 62, and the program change comes earlier, at 0.05 s.
    a.program (50, 0, 5).on (50, 0, 60, 100).off (200, 0, 60).end();
    Smf::Track b, c;
    b.on (100, 0, 62, 100).off (200, 0, 62).end();
    c.on (100, 9, 36, 100).off (200, 9, 36).end();

    struct Case
    {
        // One bit per track, lowest bit for track 0. So mute 4 with solo 2 mutes track 2 and solos
        // track 1, solo 5 solos tracks 0 and 2, and mute 6 leaves just track 0.
        std::uint32_t mute, solo;
        bool muteCh10, programs;
        std::vector<Bytes> expected;
    };
    const Case cases[] {
        { 0, 0, true, false, { noteOn (0, 60, 100), noteOn (0, 62, 100), noteOff (0, 60), noteOff (0, 62) } },
        { 1, 0, true, false, { noteOn (0, 62, 100), noteOff (0, 62) } },
        { 4, 2, true, false, { noteOn (0, 62, 100), noteOff (0, 62) } },
        { 0, 5, false, false, { noteOn (0, 60, 100), noteOn (9, 36, 100), noteOff (0, 60), noteOff (9, 36) } },
        { 6, 0, true, true, { { 0xc0, 5 }, noteOn (0, 60, 100), noteOff (0, 60) } },
    };

    for (const auto& c0 : cases)
    {
        SCOPED_TRACE (testing::Message() << "mute " << c0.mute << " solo " << c0.solo);
        Rig rig;
        // Set before loading on purpose: the expected output holds only if a load leaves these
        // settings as they are.
        rig.player.transport().trackMute = c0.mute;
        rig.player.transport().trackSolo = c0.solo;
        rig.player.transport().muteCh10 = c0.muteCh10;
        rig.player.transport().programChanges = c0.programs;
        ASSERT_TRUE (rig.load ({ a, b, c }));
        rig.player.transport().start();
        EXPECT_EQ (bytesOf (rig.runUntil (0.5)), c0.expected);
    }

    {
        SCOPED_TRACE ("muting a track while its note sounds lets the note end");
        Rig rig;
        ASSERT_TRUE (rig.load ({ a, b, c }));
        rig.player.transport().start();
        rig.runUntil (0.2);
        rig.player.transport().trackMute = 1;
        // A track mute stops new notes but lets note-offs through, so note 60 still ends on time.
        // The drum does not appear because channel 10 is muted unless a test turns that off.
        EXPECT_EQ (bytesOf (rig.runUntil (0.5)), (std::vector<Bytes> { noteOff (0, 60), noteOff (0, 62) }));
        EXPECT_EQ (rig.instrumentNotes(), 0);
    }

    {
        SCOPED_TRACE ("muting channel 10 while a drum sounds drops its end until the next flush");
        Rig rig;
        rig.player.transport().muteCh10 = false;
        ASSERT_TRUE (rig.load ({ a, b, c }));
        rig.player.transport().start();
        rig.runUntil (0.2);
        rig.player.transport().muteCh10 = true;
        rig.runUntil (0.5);
        // Unlike a track mute, the channel 10 mute drops the note-off too. The player must keep
        // counting the drum as sounding, or the flush below would not know to end it.
        EXPECT_TRUE (rig.instrumentSounds (9, 36));
        EXPECT_EQ ((int) rig.player.isSounding (9, 36), 1);
        rig.player.transport().flushRequest = true;
        EXPECT_EQ (bytesOf (rig.block()), (std::vector<Bytes> { noteOff (9, 36) }));
    }
}

TEST (MidiFilePlayer, LoopEndsTheNotesAndStartsAgainInsideTheBlock)
{
    // Length 1 s (the last event at 0.75 s); blocks of 700 samples put the end at sample 400
    // of the block that starts at 47600.
    auto t = timed();
    // Note 62 starts at 0.6 s and has no note-off, so reaching the end of the file has to end it.
    t.on (0, 0, 60, 100).off (500, 0, 60).on (100, 0, 62, 90).cc (150, 0, 7, 1).end();

    for (const auto loop : { true, false })
    {
        SCOPED_TRACE (loop);
        Rig rig (48000.0, 700);
        ASSERT_TRUE (rig.load ({ t }));
        rig.player.transport().loop = loop;
        rig.player.transport().start();
        // 47600 is 68 blocks of 700, so the next block is the one that contains the end.
        rig.runUntil (47600.0 / 48000.0);
        const auto changes = rig.player.published().changeCount.load();

        const auto sent = rig.block();
        for (const auto& s : sent)
            EXPECT_NEAR ((double) s.sample, 48000.0, 1.0);

        if (loop)
        {
            EXPECT_EQ (bytesOf (sent), (std::vector<Bytes> { noteOff (0, 62), noteOn (0, 60, 100) }));
            // Both fall on the same sample, so their order matters: the old note must end before
            // the first note of the new pass starts.
            EXPECT_EQ (sent[0].sample, sent[1].sample);
            EXPECT_TRUE (rig.player.transport().playing.load());
            // The end comes 400 samples into the block, and the other 300 are already played from
            // the top.
            EXPECT_NEAR (rig.player.playPosition(), 300.0 / 48000.0, 1e-6);
        }
        else
        {
            EXPECT_EQ (bytesOf (sent), (std::vector<Bytes> { noteOff (0, 62) }));
            EXPECT_FALSE (rig.player.transport().playing.load());
            EXPECT_DOUBLE_EQ (rig.player.playPosition(), 1.0);

            // Playing again at the end starts from the top; a stop goes back to the start.
            rig.player.transport().start();
            EXPECT_EQ (bytesOf (rig.block()), (std::vector<Bytes> { noteOn (0, 60, 100) }));
            EXPECT_TRUE (rig.player.transport().playing.load());
            EXPECT_NEAR (rig.player.playPosition(), 700.0 / 48000.0, 1e-6);
            // One change for stopping at the end and one for starting again from the top.
            EXPECT_EQ (rig.player.published().changeCount.load(), changes + 2);
            rig.player.transport().stop();
            // The position is read after a block, since it is the block that carries out the stop.
            rig.block();
            EXPECT_EQ (rig.player.playPosition(), 0.0);
        }
        EXPECT_GE (rig.player.published().changeCount.load(), changes + 1);
    }
}

TEST (MidiFilePlayer, CountInDelaysTheFileByRealTimeAtHalfTempo)
{
    auto t = timed();
    t.on (0, 0, 60, 100).off (500, 0, 60).end();
    Rig rig;
    ASSERT_TRUE (rig.load ({ t }));
    rig.player.transport().tempoScale = 0.5;
    // The count-in is in real seconds and is not stretched by the tempo scale. At half tempo a
    // stretched one would last 4 s and put the first note at sample 192000 instead of 96000.
    rig.player.transport().countIn = 2.0;
    rig.player.transport().start();

    rig.block();
    // During the count-in the position runs up to the start of the file from below zero.
    EXPECT_LT (rig.player.playPosition(), 0.0);

    const auto sent = rig.runUntil (4.0);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].bytes, noteOn (0, 60, 100));
    EXPECT_NEAR ((double) sent[0].sample, 96000.0, 1.0);  // 2 s of count-in
    EXPECT_NEAR ((double) sent[1].sample, 144000.0, 1.0); // then 0.5 file seconds at half speed

    // Away from the start there is no count-in.
    rig.player.transport().requestSeek (0.3);
    rig.block();
    rig.player.transport().start();
    rig.block();
    EXPECT_GT (rig.player.playPosition(), 0.3);
}

TEST (MidiFilePlayer, TwoThousandEventsAtOneInstantSpillIntoTheNextBlock)
{
    auto t = timed();
    t.cc (505, 0, 1, 0);
    // The value is the event's number modulo 128, so the checks below can tell which event stands
    // on either side of the split.
    for (int i = 1; i < 2000; ++i)
        t.cc (0, 0, 1, i % 128);
    t.end();

    Rig rig;
    ASSERT_TRUE (rig.load ({ t }));
    rig.player.transport().start();
    rig.runUntil (0.5);

    const auto first = rig.block(); // 0.505 s is sample 240 of this block
    const auto second = rig.block();
    // A block sends at most 1024 of the file's events; the other 2000 - 1024 = 976 wait for the
    // next one.
    ASSERT_EQ (first.size(), 1024u);
    ASSERT_EQ (second.size(), 976u);
    EXPECT_NEAR ((double) first.front().sample, 24240.0, 1.0);
    EXPECT_EQ (first.back().sample, first.front().sample);
    // The late events go to the first sample of the next block, 24000 + 480, and in their old
    // order: number 1024 (value 0) comes first and number 1999 (value 79) last.
    EXPECT_EQ (second.front().sample, 24480);
    EXPECT_EQ (second.back().sample, 24480);
    EXPECT_EQ (second.front().bytes, (Bytes { 0xb0, 1, 1024 % 128 }));
    EXPECT_EQ (second.back().bytes, (Bytes { 0xb0, 1, 1999 % 128 }));
}

TEST (MidiFilePlayer, LoadingAndEjectingEndTheOldFilesNotes)
{
    Rig rig;
    ASSERT_TRUE (rig.load (chordFile()));
    rig.player.transport().start();
    rig.runUntil (2.0);
    ASSERT_EQ (rig.instrumentNotes(), 3);

    const auto changes = rig.player.published().changeCount.load();
    ASSERT_TRUE (rig.load (chordFile()));
    EXPECT_FALSE (rig.player.transport().playing.load());
    EXPECT_EQ (rig.player.published().changeCount.load(), changes + 1);
    // Loading sends nothing itself. The new file is in place and stopped, but the player still
    // remembers what the old one left sounding and ends it in the first block that runs.
    EXPECT_EQ (bytesOf (rig.block()), (std::vector<Bytes> { sustain (0, 0), noteOff (0, 60), noteOff (0, 64), noteOff (0, 67) }));

    rig.player.transport().requestSeek (2.0);
    rig.block();
    ASSERT_EQ (rig.instrumentNotes(), 3);
    rig.player.eject (rig.host);
    EXPECT_FALSE (rig.player.published().loaded.load());
    EXPECT_EQ (rig.player.published().lengthSeconds.load(), 0.0);
    EXPECT_EQ (rig.player.published().file, juce::String());
    EXPECT_EQ (rig.player.published().noteSpans, nullptr);
    // With no file loaded a block must still do this clean-up, or the notes would ring on after an
    // eject.
    rig.block();
    EXPECT_EQ (rig.instrumentNotes(), 0);
    EXPECT_EQ (rig.player.heldPedalChannels(), 0);
}

TEST (MidiFilePlayer, LoadingWhileTheAudioThreadRunsIsSafe)
{
    // While the audio thread runs, this thread may use just load, eject, the atomic transport
    // requests and the block counter. The rest of the rig belongs to the audio thread until it is
    // joined.
    Rig rig;
    std::atomic<bool> running { true };

    // The audio thread: blocks back to back, as the device would run them.
    std::thread audio ([&]
                       {
        while (running.load())
        {
            rig.block (64);
            std::this_thread::yield();
        } });

    const auto letBlocksRun = [&]
    {
        // Three more blocks, because the first one counted may have begun before the requests were
        // made; at least two then start after them. The deadline keeps a stuck audio thread from
        // hanging the test.
        const auto target = rig.blocksRun.load() + 3;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 5000.0;
        while (rig.blocksRun.load() < target && juce::Time::getMillisecondCounterHiRes() < deadline)
            std::this_thread::yield();
    };

    for (int i = 0; i < 30; ++i)
    {
        EXPECT_TRUE (rig.load (chordFile()));
        // The targets are 1, 1.5 and 2 s, at the start of the chord or inside it, so notes are
        // usually sounding when the next load or eject replaces the file.
        rig.player.transport().requestSeek (1.0 + (i % 3) * 0.5);
        rig.player.transport().start();
        letBlocksRun();
        // Half of the rounds eject first and the others load straight over the old file, so both
        // ways of replacing it are used.
        if (i % 2 == 0)
            rig.player.eject (rig.host);
    }
    rig.player.eject (rig.host);

    running = false;
    audio.join();
    // After the join it is this thread's turn to run a block, which ends whatever the last eject
    // left sounding.
    rig.block();
    EXPECT_EQ (rig.instrumentNotes(), 0);
}

TEST (MidiFilePlayer, PlayingAKeyWhilePausedEndsTheFilesNotesButTheUsers)
{
    Rig rig;
    ASSERT_TRUE (rig.load (chordFile()));
    rig.player.transport().start();
    rig.runUntil (2.0);
    rig.player.transport().pause();
    rig.runUntil (2.5);
    ASSERT_EQ (rig.instrumentNotes(), 3); // a pause leaves the notes ringing

    juce::MidiBuffer userBlock;
    // JUCE counts channels from 1, so this strikes key 64 on channel index 0, the channel of the
    // file's chord.
    userBlock.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 10);

    // Not while the player itself produced events, nor for a block without a strike.
    rig.player.requestHeldFlushIfUserPlays (userBlock, true, 0, 0, 0);
    rig.player.requestHeldFlushIfUserPlays (juce::MidiBuffer(), false, 0, 0, 0);
    EXPECT_FALSE (rig.player.heldFlushPending());

    // The user holds note 67 and strikes 64 with the pedal down on channel 2.
    rig.player.requestHeldFlushIfUserPlays (userBlock, false, std::uint64_t { 0 }, std::uint64_t { 1 } << (67 - 64), 0x0002);
    ASSERT_TRUE (rig.player.heldFlushPending());
    // Only key 60 gets a note-off: 64 was just struck and 67 is held by the user, and ending them
    // would cut the user's own notes. The file's pedal is lifted and the user's on the other
    // channel is sent again. The player then forgets all three notes, as the two that remain are
    // no longer its to end.
    EXPECT_EQ (bytesOf (rig.block()), (std::vector<Bytes> { sustain (0, 0), noteOff (0, 60), sustain (1, 127) }));
    EXPECT_EQ (rig.player.soundingNotes(), 0);

    // Nothing left of the file's: a further strike asks for nothing.
    rig.player.requestHeldFlushIfUserPlays (userBlock, false, 0, 0, 0);
    EXPECT_FALSE (rig.player.heldFlushPending());
}

TEST (MidiFilePlayer, LoadTakesOrFollowsTheMetronome)
{
    auto t = timed(); // 60 bpm
    // MIDI files store the denominator as a power of two, so 3 and 2 mean 3/4.
    t.timeSignature (0, 3, 2).on (0, 0, 60, 100).off (500, 0, 60).end();

    {
        Rig rig;
        rig.metronome = { 120.0, 4, 4 };
        ASSERT_TRUE (rig.load ({ t }, MidiFilePlayer::TempoSync::takeFileTempo));
        EXPECT_EQ (rig.metronome.bpm, 60.0);
        EXPECT_EQ (rig.metronome.numerator, 3);
        EXPECT_EQ (rig.metronome.denominator, 4);
        EXPECT_EQ (rig.player.transport().tempoScale.load(), 1.0);
        EXPECT_TRUE (rig.player.published().file.endsWith ("rig.mid"));
    }
    {
        Rig rig;
        rig.metronome = { 90.0, 4, 4 };
        ASSERT_TRUE (rig.load ({ t }, MidiFilePlayer::TempoSync::keepMetronome));
        EXPECT_EQ (rig.metronome.bpm, 90.0);
        EXPECT_EQ (rig.metronome.numerator, 4);
        // The scale is the metronome's tempo over the file's: 90 / 60 = 1.5. The time signature
        // stays as the user had it.
        EXPECT_DOUBLE_EQ (rig.player.transport().tempoScale.load(), 1.5);
    }
    {
        Rig rig;
        rig.metronome = { 300.0, 4, 4 };
        ASSERT_TRUE (rig.load ({ t }));
        // 300 / 60 would be 5, but the scale is capped at 2.
        EXPECT_EQ (rig.player.transport().tempoScale.load(), 2.0);
    }
}

TEST (MidiFilePlayer, AFailedLoadChangesNothingAndIsLogged)
{
    // Takes the place of JUCE's global logger for as long as it lives. JUCE keeps a plain pointer
    // to the current logger, so the destructor has to put the previous one back.
    struct CapturedLog final : juce::Logger
    {
        CapturedLog()
            : previous (juce::Logger::getCurrentLogger())
        {
            juce::Logger::setCurrentLogger (this);
        }
        ~CapturedLog() override { juce::Logger::setCurrentLogger (previous); }
        void logMessage (const juce::String& m) override { lines.add (m); }
        juce::StringArray lines;
        juce::Logger* previous;
    };

    Rig rig;
    ASSERT_TRUE (rig.load (chordFile()));
    rig.player.transport().requestSeek (2.0);
    rig.block();
    const auto changes = rig.player.published().changeCount.load();
    const auto fileBefore = rig.player.published().file;

    // Created after the good load, so the count of log lines below covers the failed load alone.
    CapturedLog log;
    juce::String error;
    // Just the four-byte tag that opens a MIDI file, with nothing after it, so the reader gets
    // past the tag and then has no header to read.
    const auto bad = Smf::save (juce::MemoryBlock ("MThd", 4), "broken.mid");
    EXPECT_FALSE (rig.player.load (bad, error, rig.host, MidiFilePlayer::TempoSync::takeFileTempo, rig.metronome));

    EXPECT_EQ (error, "broken.mid is not a MIDI file");
    ASSERT_EQ (log.lines.size(), 1);
    // Compares the end of the line, so a prefix added by the logging code does not matter. The
    // escaped bytes are a dash in UTF-8.
    EXPECT_TRUE (log.lines[0].endsWith (juce::String (juce::CharPointer_UTF8 ("MidiFilePlayer: load failed \xe2\x80\x94 broken.mid is not a MIDI file"))));
    EXPECT_EQ (rig.player.published().changeCount.load(), changes);
    EXPECT_EQ (rig.player.published().file, fileBefore);
    EXPECT_TRUE (rig.player.published().loaded.load());
    EXPECT_TRUE (rig.block().empty()); // the chord plays on
    EXPECT_EQ (rig.instrumentNotes(), 3);
}

// Forgetting is different from flushing: the player clears its record of notes and pedals and
// sends no note-offs, so the sound has to be ended by someone else.
TEST (MidiFilePlayer, PrepareAndReleaseForgetNotesWithoutSendingAnything)
{
    Rig rig;
    ASSERT_TRUE (rig.load (chordFile()));
    rig.player.transport().requestSeek (2.0);
    rig.block();
    rig.player.transport().start();

    rig.player.release (0.0);
    EXPECT_FALSE (rig.player.transport().playing.load());
    EXPECT_EQ (rig.player.soundingNotes(), 0);
    EXPECT_EQ (rig.player.heldPedalChannels(), 0);
    EXPECT_EQ (rig.player.preparedSampleRate(), 48000.0);

    rig.player.prepare (96000.0);
    EXPECT_EQ (rig.player.preparedSampleRate(), 96000.0);
    EXPECT_TRUE (rig.player.transport().flushRequest.load());
    // The position survives both release and prepare, so playback can go on from 2 s at the new
    // sample rate.
    EXPECT_EQ (rig.player.blockStart(), 2.0);
    EXPECT_TRUE (rig.block().empty()); // the processor's panic ends the sound; nothing is left to end
    EXPECT_FALSE (rig.player.transport().flushRequest.load());
}

TEST (MidiFilePlayer, NothingHappensInAnEmptyBlock)
{
    Rig rig;
    ASSERT_TRUE (rig.load (chordFile()));
    rig.player.transport().requestSeek (2.0);
    // A block without samples has nowhere to put events. If it took the seek request, the three
    // notes and the pedal would be lost.
    rig.block (0);
    EXPECT_TRUE (rig.player.transport().seekRequest.load()); // left for the next real block
    EXPECT_EQ (rig.block().size(), 4u);
}

TEST (MidiFilePlayer, BlocksAllocateNothingEvenAtTheirBusiest)
{
    // Every channel holds every note under its pedal, then one block takes every request.
    std::vector<Smf::Track> tracks (1, timed());
    for (int ch = 0; ch < 16; ++ch)
    {
        // Together 16 pedals and 16 x 128 = 2048 notes at tick 0, far more than one block sends,
        // so the spill into later blocks is counted too.
        tracks[0].cc (0, ch, 64, 127);
        for (int note = 0; note < 128; ++note)
            tracks[0].on (0, ch, note, 1 + note % 127);
    }
    // Half of the controllers pile up at tick 0 and the rest follow one per tick, giving both a
    // burst and a steady stream.
    for (int i = 0; i < 3000; ++i)
        tracks[0].cc (i < 1500 ? 0 : 1, i % 16, 7, i % 128);
    tracks[0].on (500, 0, 1, 1).end();

    for (const auto blockSize : { 32, 480, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Rig rig (44100.0, blockSize);
        rig.player.transport().muteCh10 = false;
        rig.player.transport().loop = true;
        ASSERT_TRUE (rig.load (tracks));
        rig.player.transport().requestSeek (0.2);
        // Runs before counting starts, so that all notes are already sounding when the flush and
        // the next seek have to end or keep them.
        rig.block();

        std::size_t allocations = 0;
        {
            ScopedAllocationCount counting;

            rig.player.requestHeldFlush (0x5555, 0, 0xffff);
            rig.player.transport().flushRequest = true;
            rig.player.transport().requestSeek (0.3);
            rig.player.transport().restrikeRequest = true;
            rig.player.transport().countIn = 0.0;
            rig.player.transport().start();
            rig.out.clear();
            rig.silent.clear();
            // Calls the player directly, because the rig's own block() collects its results in
            // vectors, which would be counted as allocations.
            rig.player.processBlock (rig.out, rig.silent, blockSize);

            for (int i = 0; i < 120; ++i)
            {
                rig.out.clear();
                rig.silent.clear();
                // Going back to the start at blocks 0 and 60 brings on the burst at tick 0 again.
                if (i % 60 == 0)
                    rig.player.transport().requestSeek (0.0);
                rig.player.processBlock (rig.out, rig.silent, blockSize);
            }
            // Read while the counter is still alive and checked outside its scope, so the test
            // framework's own allocations do not count.
            allocations = counting.count();
        }
        EXPECT_EQ (allocations, 0u);
    }
}

TEST (MidiFilePlayer, RandomTransportNeverLeavesANoteHanging)
{
    std::mt19937 rng (99);
    std::vector<Smf::Track> tracks (4, Smf::Track());
    tracks[0] = timed();
    // Random on purpose: tracks share keys, note-offs come without a note-on, keys are struck
    // twice, and the pedal takes any value from 0 to 127. Channels 0 to 10 include the drums.
    for (int i = 0; i < 6000; ++i)
    {
        auto& t = tracks[rng() % 4];
        const auto ch = (int) (rng() % 11);
        const auto note = 50 + (int) (rng() % 12);
        switch (rng() % 6)
        {
            case 0:
            case 1:
                t.on (rng() % 20, ch, note, 1 + rng() % 127);
                break;
            case 2:
            case 3:
                t.off (rng() % 20, ch, note);
                break;
            case 4:
                t.cc (rng() % 20, ch, 64, rng() % 128);
                break;
            default:
                t.program (rng() % 20, ch, rng() % 128);
                break;
        }
    }
    for (auto& t : tracks)
        t.end();

    Rig rig (48000.0, 256);
    ASSERT_TRUE (rig.load (tracks));
    const auto length = rig.player.published().lengthSeconds.load();

    for (int step = 0; step < 3000; ++step)
    {
        switch (rng() % 40)
        {
            case 0:
                rig.player.transport().requestSeek (length * (rng() % 1000) / 1000.0);
                break;
            case 1:
                rig.player.transport().scrubTo (length * (rng() % 1000) / 1000.0);
                break;
            case 2:
                rig.player.transport().endScrub();
                break;
            case 3:
                rig.player.transport().trackMute = (std::uint32_t) (rng() % 16);
                break;
            // Solo is off in about two thirds of the draws, as a solo silences the other tracks
            // and would leave little to test.
            case 4:
                rig.player.transport().trackSolo = (std::uint32_t) (rng() % 3 == 0 ? rng() % 16 : 0);
                break;
            case 5:
                rig.player.transport().muteCh10 = rng() % 2 == 0;
                break;
            case 6:
                rig.player.transport().loop = rng() % 2 == 0;
                break;
            case 7:
                rig.player.transport().tempoScale = 0.25 + (rng() % 8) * 0.25;
                break;
            case 8:
                rig.player.transport().pause();
                break;
            case 9:
                rig.player.transport().countIn = (rng() % 3) * 0.1;
                rig.player.transport().start();
                break;
            case 10:
                rig.player.transport().stop();
                break;
            case 11:
                rig.player.transport().restrikeRequest = true;
                break;
            // 28 of the 40 draws land here and just keep the music going, so notes build up
            // between the disturbances.
            default:
                if (! rig.player.transport().playing.load())
                    rig.player.transport().start();
                break;
        }

        rig.block (16 + (int) (rng() % 1024));

        // A note the instrument plays is always one the player knows it has to end.
        for (int ch = 0; ch < 16; ++ch)
        {
            for (int note = 0; note < 128; ++note)
            {
                // Checked in one direction only. The instrument's flag clears at the first
                // note-off, while the player may still count a second strike on that key; that is
                // harmless, but a sounding note the player has forgotten could not be ended.
                if (rig.instrumentSounds (ch, note))
                {
                    ASSERT_GT ((int) rig.player.isSounding (ch, note), 0) << "step " << step << " ch " << ch << " note " << note;
                }
            }
        }
    }

    // Paused first, so the last block just flushes and does not start new notes of its own.
    rig.player.transport().pause();
    rig.player.transport().flushRequest = true;
    rig.block();
    EXPECT_EQ (rig.instrumentNotes(), 0);
    EXPECT_EQ (rig.player.heldPedalChannels(), 0);
}

TEST (MidiFilePlayer, MutatedFilesPlayWithoutHangingNotes)
{
    // Whatever a damaged file still reads as, playing, seeking and looping it ends every note.
    std::mt19937 rng (77);
    auto base = chordFile();
    base[1].cc (10, 9, 64, 127).on (0, 9, 36, 90).program (5, 2, 7).end();
    const auto seed = Smf::file (1, kTpq, base);

    // Stops after two seconds even if fewer rounds were run, so a slow machine tests fewer files
    // instead of taking longer.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 2000.0;
    int played = 0;

    for (int round = 0; round < 3000 && juce::Time::getMillisecondCounterHiRes() < deadline; ++round)
    {
        auto bytes = seed;
        // Overwrites one to six bytes. The first 14, the header chunk, are left alone, as most
        // files with a broken header would be refused before any playing is tested.
        for (int i = 0, n = 1 + (int) (rng() % 6); i < n; ++i)
            bytes[(int) (14 + rng() % (bytes.getSize() - 14))] = (char) rng();
        // One file in four is also cut short by at least one byte, which can end a track in the
        // middle of an event.
        if (rng() % 4 == 0)
            bytes.setSize (14 + rng() % (bytes.getSize() - 14));

        auto parsed = MidiFileReader::read (bytes, "mutant.mid");
        if (parsed.schedule == nullptr)
            continue;

        ++played;
        Rig rig (48000.0, 64 + (int) (rng() % 2000));
        rig.player.transport().muteCh10 = rng() % 2 == 0;
        rig.player.transport().loop = true;
        rig.player.transport().programChanges = true;
        // Hands the parsed schedule over directly, with no file on disk and no lock; nothing else
        // is running blocks here.
        rig.player.adopt (std::move (parsed.schedule));
        const auto length = rig.player.published().lengthSeconds.load();

        rig.player.transport().requestSeek (length * (rng() % 100) / 100.0);
        rig.player.transport().start();
        for (int b = 0; b < 40; ++b)
        {
            // Seeks again at blocks 12, 25 and 38, so jumps also happen in the middle of playing.
            if (b % 13 == 12)
                rig.player.transport().requestSeek (length * (rng() % 100) / 100.0);
            rig.block();
        }

        rig.player.transport().pause();
        rig.player.transport().flushRequest = true;
        rig.block();
        ASSERT_EQ (rig.instrumentNotes(), 0) << "round " << round;
    }

    // Without this the test would pass even if the reader refused all of the damaged files.
    EXPECT_GT (played, 0);
}
