/*
 * Plays a parsed file into the audio callback's MIDI buffer and keeps count of the notes and
 * pedals it has sent, so that it can end them itself. The message thread swaps schedules while
 * processing is suspended and otherwise reaches the audio thread through atomic controls and
 * one-shot requests. A block first takes those requests, then advance turns its samples into a
 * range of file seconds and emitRange writes the events of that range. position and cursor belong
 * together: when a seek or a loop moves position, reseek must run before the next range is
 * emitted.
 */
#include "engine/midifile/MidiFilePlayer.h"

#include "base/TonariumLog.h"
#include "engine/midi/MidiBytes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kEndToleranceSeconds = 0.000000001;
constexpr double kMinScaleDivisor = 0.000000001;
// Largest count a std::uint8_t cell holds; one more would wrap to 0 and make a ringing note look
// ended.
constexpr int kMaxCount = 255;
constexpr std::uint8_t kDefaultVelocity = 100;

void addMessage (juce::MidiBuffer& out, int sample, int status, int data1, int data2)
{
    const std::uint8_t bytes[3] { (std::uint8_t) status, (std::uint8_t) data1, (std::uint8_t) data2 };
    out.addEvent (bytes, 3, sample);
}

void addNoteOff (juce::MidiBuffer& out, int sample, int channel, int note) { addMessage (out, sample, MidiBytes::kNoteOff | channel, note, 0); }

void addPedal (juce::MidiBuffer& out, int sample, std::uint16_t channels, int value)
{
    for (int ch = 0; ch < MidiFilePlayer::kChannels; ++ch)
        if ((channels & (1u << ch)) != 0)
            addMessage (out, sample, MidiBytes::kController | ch, MidiBytes::kSustain, value);
}

// A note-on with velocity 0 means note-off, so a stored 0 is struck with the default instead.
int strikeVelocity (int stored) { return stored == 0 ? kDefaultVelocity : juce::jmin (127, stored); }

// NaN would pass through jlimit unchanged and infinity says nothing useful, so both fall back to
// normal speed.
double clampScale (double scale)
{
    return std::isfinite (scale) ? juce::jlimit (MidiFilePlayer::kMinTempoScale, MidiFilePlayer::kMaxTempoScale, scale) : 1.0;
}
} // namespace

MidiFilePlayer::MidiFilePlayer() = default;
MidiFilePlayer::~MidiFilePlayer() = default;

MidiFilePlayer::ParseResult MidiFilePlayer::parse (const juce::File& fileToRead)
{
    return MidiFileReader::read (fileToRead);
}

//==============================================================================
bool MidiFilePlayer::load (const juce::File& fileToLoad, juce::String& error, juce::AudioProcessor& host, TempoSync sync, MetronomeTempo& metronome)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto parsed = parse (fileToLoad);

    if (parsed.schedule == nullptr)
    {
        error = parsed.error;
        TonariumLog::write (juce::String (juce::CharPointer_UTF8 ("MidiFilePlayer: load failed \xe2\x80\x94 ")) + error);
        return false;
    }

    control.playing = false;
    // The swap leaves the sounding tables alone, so the next block can still end the old file's
    // notes on this request.
    control.flushRequest = true;
    // The old schedule is freed here, on the message thread and after processing has resumed, so
    // the deallocation does not lengthen the suspension.
    swapWhileSuspended (host, std::move (parsed.schedule)).reset();
    shown.file = fileToLoad.getFullPathName();

    // adopt has just filled shown from the new schedule, so the file's tempo and meter can be read
    // only after the swap.
    if (sync == TempoSync::takeFileTempo)
    {
        if (shown.fileBpm.load() > 0.0)
            metronome.bpm = juce::jlimit (MidiFileReader::kMinBpm, MidiFileReader::kMaxBpm, shown.fileBpm.load());

        metronome.numerator = juce::jlimit (1, 16, shown.meterNumerator.load());
        metronome.denominator = juce::jlimit (1, 32, shown.meterDenominator.load());
    }

    // The scale is the metronome's tempo over the file's first tempo: 120 against a file starting
    // at 80 gives 1.5, while 150 against 60 gives 2.5 and is held to 2.0.
    if (shown.loaded && shown.startBpm.load() > 0.0)
        control.tempoScale = juce::jlimit (kMinTempoScale, kMaxTempoScale, metronome.bpm / shown.startBpm.load());

    return true;
}

void MidiFilePlayer::eject (juce::AudioProcessor& host)
{
    JUCE_ASSERT_MESSAGE_THREAD
    control.playing = false;
    control.flushRequest = true;
    swapWhileSuspended (host, nullptr).reset();
    shown.file = {};
}

std::unique_ptr<MidiFilePlayer::Schedule> MidiFilePlayer::swapWhileSuspended (juce::AudioProcessor& host,
                                                                              std::unique_ptr<Schedule> next)
{
    // Suspending takes the callback lock, so it waits for a running block and keeps the next
    // ones out until the swap is done.
    host.suspendProcessing (true);
    auto previous = adopt (std::move (next));
    host.suspendProcessing (false);
    return previous;
}

// Position and cursor go back to 0 together with the swap, because the cursor is an index into the
// old schedule's events. Bar times and note spans are published as copies, so the interface can
// hold them after the schedule itself is gone.
std::unique_ptr<MidiFilePlayer::Schedule> MidiFilePlayer::adopt (std::unique_ptr<Schedule> next)
{
    auto previous = std::move (schedule);
    schedule = std::move (next);
    position = 0.0;
    blockStartPosition = 0.0;
    cursor = 0;

    if (schedule != nullptr)
    {
        shown.barTimes = std::make_shared<const std::vector<float>> (schedule->barTimes);
        shown.noteSpans = std::make_shared<const std::vector<NoteSpan>> (schedule->noteSpans.begin(), schedule->noteSpans.end());
        shown.loaded = true;
        shown.lengthSeconds = schedule->lengthSeconds;
        shown.trackCount = schedule->trackCount;
        shown.startBpm = schedule->startBpm;
        shown.fileBpm = schedule->fileBpm;
        shown.meterNumerator = schedule->meterNumerator;
        shown.meterDenominator = schedule->meterDenominator;
    }
    else
    {
        shown.barTimes.reset();
        shown.noteSpans.reset();
        shown.loaded = false;
        shown.lengthSeconds = 0.0;
        shown.trackCount = 0;
    }

    shown.displayPosition = 0.0;
    shown.changeCount.fetch_add (1);
    shown.restartCount.fetch_add (1);
    return previous;
}

//==============================================================================
void MidiFilePlayer::forgetSounding() noexcept
{
    // Nothing is sent from here: a note forgotten this way gets no note-off from the player later.
    std::memset (sounding, 0, sizeof (sounding));
    std::memset (velocity, 0, sizeof (velocity));
    soundingCount = 0;
    pedal = 0;
}

void MidiFilePlayer::prepare (double newSampleRate)
{
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    forgetSounding();
    // The position is kept, so a device restart does not lose the place in the file.
    blockStartPosition = position;
    control.flushRequest = true;
}

void MidiFilePlayer::release (double preparedSampleRate)
{
    control.playing = false;

    if (preparedSampleRate > 0.0)
        sampleRate = preparedSampleRate;

    forgetSounding();
    blockStartPosition = position;
}

void MidiFilePlayer::processBlock (juce::MidiBuffer& out, juce::MidiBuffer& silentOut, int numSamples)
{
    if (numSamples <= 0 || ! (sampleRate > 0.0))
        return;

    // Read before the count-in below: start() stores the count-in before it sets playing.
    const auto isPlaying = control.playing.load (std::memory_order_acquire);
    const auto scale = clampScale (control.tempoScale.load());

    // The held flush goes before the plain one. The other way round, the plain flush would end the
    // kept keys too, and the held one would then find nothing sounding and return without pressing
    // the user's pedal.
    if (heldFlushRequest.exchange (false))
        flushSounding (out, 0, heldKeep[0], heldKeep[1], heldPedal);

    if (control.flushRequest.exchange (false))
        flushSounding (out, 0, 0, 0, 0);

    // Requests are taken whether or not the file plays, so a seek while stopped already chases the
    // notes at the new place. A restrike after it works on the notes the seek left sounding.
    if (control.seekRequest.exchange (false, std::memory_order_acq_rel))
        seekTo (control.seekTarget.load (std::memory_order_relaxed), out, silentOut);

    if (control.restrikeRequest.exchange (false) && soundingCount > 0)
        restrike (out);

    // The exchange empties the request even when it is not used, so a count-in asked for away from
    // the start is dropped, not saved for later.
    const auto countInSeconds = control.pendingCountIn.exchange (0.0);

    // Multiplied by the scale because position counts file seconds: 2 real seconds at scale 1.5
    // become -3, which advance crosses in 2 real seconds.
    if (countInSeconds > 0.0 && std::abs (position) <= Transport::kAtStartSeconds)
        position = -(countInSeconds * scale);

    // Taken after the seek and count-in, so that it names the place this block really starts from.
    blockStartPosition = position;

    if (isPlaying)
        advance (out, numSamples, scale);

    shown.displayPosition = position;
}

bool MidiFilePlayer::hasEnded() const noexcept
{
    const auto* s = schedule.get();
    return s != nullptr && s->lengthSeconds > 0.0 && ! control.playing.load (std::memory_order_relaxed) && position >= s->lengthSeconds - kEndToleranceSeconds;
}

// Moves position by one block. Leading count-in time only shifts where the file begins in the
// block, and reaching the end either stops or wraps once to the top within the same block.
void MidiFilePlayer::advance (juce::MidiBuffer& out, int numSamples, double scale)
{
    const auto* s = schedule.get();

    if (s == nullptr || s->events.empty() || ! (s->lengthSeconds > 0.0))
        return;

    const auto length = s->lengthSeconds;
    // File seconds covered by this block: 1500 samples at 48000 Hz and scale 2 give 0.0625.
    auto span = numSamples / sampleRate * scale;
    auto startSample = 0;

    if (position < 0.0)
    {
        if (position + span <= 0.0)
        {
            position += span;
            return;
        }

        // The file begins partway through the block. From position -0.03125 in the example above,
        // it starts at sample 750 and 0.03125 file seconds remain to play.
        startSample = juce::jlimit (0, numSamples - 1, (int) (-position * sampleRate / scale));
        span += position;
        position = 0.0;
    }

    const auto from = position;
    const auto to = juce::jmin (from + span, length);
    emitRange (out, from, to, numSamples, scale, startSample);
    position = to;

    // The tolerance lets a position that rounding left a hair short of the end still count as the
    // end.
    if (to < length - kEndToleranceSeconds)
        return;

    const auto endSample = juce::jlimit (0, numSamples - 1, (int) (startSample + (length - from) * sampleRate / scale));
    // emitRange stops short of `to`, so a note-off stamped exactly at the length is not emitted;
    // this flush ends such notes, and any the file never ends.
    flushSounding (out, endSample, 0, 0, 0);
    shown.changeCount.fetch_add (1);
    shown.restartCount.fetch_add (1);

    if (control.loop)
    {
        position = 0.0;
        // Must follow the reset of position, which it searches by.
        reseek();

        // The part of the span past the end is played from the top: with length 10, from 9.75 and
        // a span of 0.5, rest is 0.25, and the new pass begins at endSample. A file shorter than
        // the rest is played only once more in this block.
        if (const auto rest = span - (to - from); rest > 0.0)
        {
            const auto end = juce::jmin (rest, length);
            emitRange (out, 0.0, end, numSamples, scale, endSample);
            position = end;
        }
    }
    else
    {
        control.playing = false;
        // Together with the cleared playing flag, this is the state hasEnded looks for.
        position = length;
    }
}

void MidiFilePlayer::reseek()
{
    if (schedule == nullptr)
    {
        cursor = 0;
        return;
    }

    const auto& events = schedule->events;
    const auto at = (float) position;
    // A binary search, so events must be ascending by time. Among equal times it picks the first:
    // for events at 0, 1, 1 and 2 seconds, position 1 gives cursor 1, and both events at 1 are
    // still played.
    cursor = (int) (std::lower_bound (events.begin(), events.end(), at, [] (const Event& e, float t)
                                      { return e.seconds < t; })
                    - events.begin());
}

bool MidiFilePlayer::silenced (int track, std::uint32_t mute, std::uint32_t solo) const noexcept
{
    // Tracks from 31 up share the last bit. Any solo bit makes the mute mask irrelevant: a track
    // both soloed and muted is heard.
    const auto bit = 1u << juce::jmin (track, 31);
    return solo != 0 ? (solo & bit) == 0 : (mute & bit) != 0;
}

void MidiFilePlayer::emitRange (juce::MidiBuffer& out, double from, double to, int numSamples, double scale, int startSample)
{
    if (schedule == nullptr || numSamples <= 0)
        return;

    const auto& events = schedule->events;
    const auto numEvents = (int) events.size();
    // At 48000 Hz and scale 2, one file second lasts 24000 samples.
    const auto samplesPerFileSecond = sampleRate / juce::jmax (scale, kMinScaleDivisor);
    const auto mute = control.trackMute.load();
    const auto solo = control.trackSolo.load();
    const auto dropChannel10 = control.muteCh10.load();
    const auto passPrograms = control.programChanges.load();

    // Skipped events count towards the limit too, so the work per call is bounded as well as the
    // output.
    for (int visited = 0; cursor < numEvents && visited < kMaxEventsPerCall; ++visited)
    {
        const auto& e = events[(size_t) cursor];

        if (! ((double) e.seconds < to))
            break;

        // Advanced before the filters, so an event they drop is not visited again.
        ++cursor;

        auto sample = startSample;

        // An event earlier than `from` was left over by the limit in an earlier call; it goes out
        // at startSample.
        if ((double) e.seconds > from)
            sample = startSample + (int) (((double) e.seconds - from) * samplesPerFileSecond);

        sample = juce::jlimit (0, numSamples - 1, sample);

        const auto ch = e.channel();
        const auto note = e.note();

        if (e.type() == 0xc0 && ! passPrograms)
            continue;

        // Channels are 0-based here, so 9 is channel 10.
        if (ch == 9 && dropChannel10)
            continue;

        if (e.startsNote())
        {
            if (silenced (e.track, mute, solo) || sounding[ch][note] >= kMaxCount)
                continue;

            // Overlapping starts of the same key are counted, and each needs its own end before
            // the key is free.
            ++sounding[ch][note];
            ++soundingCount;
            velocity[ch][note] = e.data[2];
        }
        else if (e.endsNote())
        {
            // The player never ends a note it did not start; mute and solo never hold an end back.
            if (sounding[ch][note] == 0)
                continue;

            --sounding[ch][note];
            soundingCount = juce::jmax (0, soundingCount - 1);
        }
        else
        {
            if (silenced (e.track, mute, solo))
                continue;

            if (e.isSustain())
            {
                const auto bit = (std::uint16_t) (1u << ch);
                // Remembered so that a flush or seek knows which channels' pedals to lift.
                pedal = e.sustainDown() ? (std::uint16_t) (pedal | bit) : (std::uint16_t) (pedal & ~bit);
            }
        }

        out.addEvent (e.data, e.size, sample);
    }
}

// Returns early when the player holds nothing, and then pedalChannels is not pressed either. The
// keep masks go by note number on all channels: note 70 is bit 6 of keepHigh.
void MidiFilePlayer::flushSounding (juce::MidiBuffer& out, int sample, std::uint64_t keepLow, std::uint64_t keepHigh, std::uint16_t pedalChannels)
{
    if (soundingCount <= 0 && pedal == 0)
        return;

    addPedal (out, sample, pedal, 0);
    pedal = 0;

    for (int ch = 0; ch < kChannels; ++ch)
    {
        for (int note = 0; note < kNotes; ++note)
        {
            if (sounding[ch][note] == 0)
                continue;

            // A kept note now belongs to the user's key: it is forgotten, not ended.
            sounding[ch][note] = 0;
            const auto keep = note < 64 ? (keepLow >> note) & 1u : (keepHigh >> (note - 64)) & 1u;

            if (keep == 0)
                addNoteOff (out, sample, ch, note);
        }
    }

    soundingCount = 0;
    // Pressed last, since a pedal already down would make the notes just ended ring on. It belongs
    // to the user, so `pedal` stays 0.
    addPedal (out, sample, pedalChannels, 127);
}

// Works out which notes and pedals should be down at the target by replaying from a checkpoint
// into the scratch tables, then sends what differs from the tables of sounding notes. With no
// schedule the scratch tables stay empty, so everything still sounding is ended.
void MidiFilePlayer::seekTo (double target, juce::MidiBuffer& out, juce::MidiBuffer& silentOut)
{
    const auto* s = schedule.get();
    const auto length = s != nullptr ? s->lengthSeconds : 0.0;
    position = std::isfinite (target) ? juce::jlimit (0.0, length, target) : 0.0;
    reseek();

    std::memset (chaseCount, 0, sizeof (chaseCount));
    std::uint16_t chasePedal = 0;

    if (s != nullptr && ! s->checkpoints.empty())
    {
        const auto& events = s->events;
        const auto numEvents = (int) events.size();
        const auto mute = control.trackMute.load();
        const auto solo = control.trackSolo.load();
        const auto dropChannel10 = control.muteCh10.load();

        const auto strike = [&] (const Event& e)
        {
            const auto ch = e.channel();

            if ((ch == 9 && dropChannel10) || silenced (e.track, mute, solo))
                return;

            const auto note = e.note();
            chaseCount[ch][note] = (std::uint8_t) juce::jmin (kMaxCount, chaseCount[ch][note] + 1);
            chaseVelocity[ch][note] = e.size >= 3 ? e.data[2] : kDefaultVelocity;
        };

        // The checkpoint saves replaying from the top: with an interval of 100 and cursor 250 it
        // is number 2, or the last one if there are fewer. Its notes are struck first, then the
        // events from its eventIndex up to the cursor are applied.
        const auto k = juce::jmin ((size_t) (cursor / juce::jmax (1, s->checkpointInterval)), s->checkpoints.size() - 1);
        const auto& cp = s->checkpoints[k];

        for (int i = 0; i < cp.count; ++i)
        {
            const auto index = s->chaseNotes[(size_t) (cp.first + i)];

            if (index >= 0 && index < numEvents)
                strike (events[(size_t) index]);
        }

        chasePedal = cp.pedal;

        for (int i = cp.eventIndex, end = juce::jmin (cursor, numEvents); i < end; ++i)
        {
            const auto& e = events[(size_t) i];

            if (e.startsNote())
            {
                strike (e);
            }
            else if (e.endsNote())
            {
                auto& count = chaseCount[e.channel()][e.note()];
                // The end of a note that strike filtered out finds 0 here, and the floor keeps the
                // count from wrapping to 255.
                count = (std::uint8_t) juce::jmax (0, count - 1);
            }
            else if (e.isSustain())
            {
                const auto bit = (std::uint16_t) (1u << e.channel());
                chasePedal = e.sustainDown() ? (std::uint16_t) (chasePedal | bit) : (std::uint16_t) (chasePedal & ~bit);
            }
        }
    }

    // The old pedal is lifted before the note-offs and the new one pressed after them, so that
    // notes ending here do not ring on.
    addPedal (out, 0, pedal, 0);

    const auto silent = control.silentChase.load();
    auto total = 0;

    // Only the difference is sent: notes that keep sounding are left alone.
    for (int ch = 0; ch < kChannels; ++ch)
    {
        for (int note = 0; note < kNotes; ++note)
        {
            const auto was = sounding[ch][note];
            const auto now = chaseCount[ch][note];

            if (was == 0 && now > 0)
            {
                const auto v = strikeVelocity (chaseVelocity[ch][note]);
                addMessage (out, 0, MidiBytes::kNoteOn | ch, note, v);

                if (silent)
                    addMessage (silentOut, 0, MidiBytes::kNoteOn | ch, note, v);

                velocity[ch][note] = (std::uint8_t) v;
            }
            else if (was > 0 && now == 0)
            {
                addNoteOff (out, 0, ch, note);
            }
            else if (was > 0 && now > 0)
            {
                // Not struck again, but a later restrike uses the velocity the note has at the new
                // position.
                velocity[ch][note] = chaseVelocity[ch][note];
            }

            // The whole count is taken over, not just on or off, so that the ends still ahead in
            // the file match it.
            sounding[ch][note] = now;
            total += now;
        }
    }

    // A sum of counts, not of keys: one key started twice adds 2.
    soundingCount = total;
    addPedal (out, 0, chasePedal, 127);
    pedal = chasePedal;
    shown.changeCount.fetch_add (1);
}

// Sends one off and on pair per sounding key, whatever its count, and leaves the tables as they
// are because the same notes go on sounding.
void MidiFilePlayer::restrike (juce::MidiBuffer& out)
{
    for (int ch = 0; ch < kChannels; ++ch)
    {
        for (int note = 0; note < kNotes; ++note)
        {
            if (sounding[ch][note] == 0)
                continue;

            addNoteOff (out, 0, ch, note);
            addMessage (out, 0, MidiBytes::kNoteOn | ch, note, strikeVelocity (velocity[ch][note]));
        }
    }
}

void MidiFilePlayer::requestHeldFlushIfUserPlays (const juce::MidiBuffer& blockMidi, bool playerProducedEvents, std::uint64_t heldLow, std::uint64_t heldHigh, std::uint16_t userPedalChannels)
{
    // blockMidi already contains the player's own events, so when there are any, a note-on in it
    // could not be told from the user's.
    if (playerProducedEvents || control.playing.load())
        return;

    auto keepLow = heldLow;
    auto keepHigh = heldHigh;
    auto struck = false;

    for (const auto metadata : blockMidi)
    {
        const auto* d = metadata.data;

        if (metadata.numBytes < 3 || (d[0] & 0xf0) != MidiBytes::kNoteOn || d[2] == 0)
            continue;

        struck = true;
        const auto note = d[1] & 0x7f;

        // A key struck in this block is kept even if the held masks lack it; otherwise the next
        // block's flush would cut off the note just played.
        if (note < 64)
            keepLow |= std::uint64_t { 1 } << note;
        else
            keepHigh |= std::uint64_t { 1 } << (note - 64);
    }

    if (! struck || (soundingCount <= 0 && pedal == 0))
        return;

    requestHeldFlush (keepLow, keepHigh, userPedalChannels);
}

void MidiFilePlayer::requestHeldFlush (std::uint64_t keepLow, std::uint64_t keepHigh, std::uint16_t pedalChannels) noexcept
{
    heldKeep[0] = keepLow;
    heldKeep[1] = keepHigh;
    heldPedal = pedalChannels;
    // Set after the values it announces. The same callback sets and takes it, so those can be
    // plain members; a second request before the next block replaces the first.
    heldFlushRequest = true;
}
