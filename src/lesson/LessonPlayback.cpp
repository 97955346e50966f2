/*
 * Merges the notes of several remote students into one MidiTrack, replaying them slightly late so
 * that uneven network delay does not disturb their timing. A received message is queued in its
 * sender's stream as its events followed by a snapshot of the keys held. Pumping plays the entries
 * that are due into that stream's held, sustained and pedal state, then writes the merged result
 * to the track. Streams that fall silent are removed by the sweep, which leaves the track's notes
 * alone: they end at the next pump, so pumping has to go on after a sweep.
 */
#include "lesson/LessonPlayback.h"

#include "engine/midi/MidiTrack.h"

#include <algorithm>
#include <utility>

namespace
{
// Sustain counts as down from 64 up, the usual MIDI split of 0 to 63 off and 64 to 127 on.
constexpr int kPedalThreshold = 63;
constexpr const char* kShownCharacters = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";

juce::uint8 toByte (int value) { return (juce::uint8) juce::jlimit (0, 127, value); }
} // namespace

LessonPlayback::LessonPlayback (MidiTrack& partnerTrack)
    : track (partnerTrack)
{
}

// Also moves entries already queued, since the delay is added when they are checked and not when
// they arrive.
void LessonPlayback::setDelayMs (int ms) { delayMs = juce::jlimit (0, kMaxDelayMs, ms); }

// Finds the sender's stream or makes one, and returns null when no place can be had. A later call
// may erase the stream the pointer refers to, so it is not to be kept.
LessonPlayback::Stream* LessonPlayback::streamFor (const juce::String& sid, Standing standing)
{
    for (auto& s : partners)
        if (s.sid == sid)
        {
            // Standing follows the latest message: a sender accepted meanwhile can no longer be
            // displaced, and one no longer accepted can.
            s.standing = standing;
            return &s;
        }

    const auto strangers = (size_t) std::count_if (partners.begin(), partners.end(), [] (const Stream& s)
                                                   { return s.standing == Standing::unknown; });
    // An unknown sender never displaces anyone; it needs a free place and room under the
    // strangers' own limit.
    if (standing == Standing::unknown && (strangers >= kMaxStrangers || partners.size() >= kMaxPartners))
        return nullptr;
    if (partners.size() >= kMaxPartners)
    {
        // Senders nobody accepted may fill places before a partner joins: the partner takes the
        // place of the one heard from least lately.
        auto stranger = partners.end();
        for (auto it = partners.begin(); it != partners.end(); ++it)
            if (it->standing == Standing::unknown && (stranger == partners.end() || it->lastHeardMs < stranger->lastHeardMs))
                stranger = it;
        if (stranger == partners.end())
        {
            // Each refused id is logged once, and the list is bounded so that changing ids cannot
            // grow it or the log without end.
            if ((size_t) toldRefused.size() < kMaxPartners && ! toldRefused.contains (sid))
            {
                toldRefused.add (sid);
                // The id is outside input: only letters, digits, dashes and underscores of it reach the log.
                juce::Logger::writeToLog ("Lesson: every place is taken by partners the service lists as present; '"
                                          + sid.retainCharacters (kShownCharacters).substring (0, 64) + "' is not played");
            }
            return nullptr;
        }
        juce::Logger::writeToLog ("Lesson: every place was taken; a sender the lesson has not accepted gives its place to a partner");
        partners.erase (stranger);
    }

    partners.emplace_back();
    partners.back().sid = sid;
    partners.back().standing = standing;
    track.active = true;
    return &partners.back();
}

// False means only that the sender got no place. Messages dropped for rate or age still return
// true.
bool LessonPlayback::receive (const LessonProtocol::Notes& notes, double now, Standing standing)
{
    auto* stream = streamFor (notes.sid, standing);
    if (stream == nullptr)
        return false;

    // Set before the rate check, so a sender whose messages are being dropped still counts as
    // present for the sweep.
    stream->lastHeardMs = now;

    if (now - stream->secondStartMs >= 1000.0 || now < stream->secondStartMs)
    {
        stream->secondStartMs = now;
        stream->messagesThisSecond = 0;
    }
    // Returning here also keeps the extra messages out of the transit estimate.
    if (++stream->messagesThisSecond > kMaxMessagesPerSecond)
    {
        if (! std::exchange (stream->flooding, true))
            juce::Logger::writeToLog ("Lesson: a student sent more than " + juce::String (kMaxMessagesPerSecond)
                                      + " messages in a second; the extra ones are dropped");
        return true;
    }

    // The lower envelope of arrival minus sender time absorbs both the clock difference and the
    // fastest transit seen lately.
    stream->offsetMs = stream->transit.add (now, now - notes.t);

    // The last sequence number advances when a snapshot is played, not when it arrives, so a late
    // message can still join the queue while newer ones wait there.
    if (notes.seq <= stream->lastSeq)
        return true; // a duplicate or a late arrival: its snapshot is already superseded

    std::vector<Pending> entries;
    entries.reserve (notes.events.size() + 1);
    for (const auto& e : notes.events)
    {
        Pending p;
        p.seq = notes.seq;
        // No event may be due after its own snapshot, as the queue plays in order and a late stamp
        // would hold up everything behind it: an event at 1020 in a message stamped 1000 is taken
        // as 1000.
        p.timeMs = std::min (e.timeMs, notes.t);
        p.status = (juce::uint8) (e.status & 0xFF);
        p.data1 = (juce::uint8) (e.data1 & 0x7F);
        p.data2 = (juce::uint8) (e.data2 & 0x7F);
        entries.push_back (std::move (p));
    }
    // The snapshot closes the message and corrects whatever lost or late messages left wrong in
    // the key state.
    Pending snapshot;
    snapshot.seq = notes.seq;
    snapshot.timeMs = notes.t;
    snapshot.kind = 1;
    for (const auto& key : notes.held)
        snapshot.notes.emplace_back (key.note, key.velocity);
    snapshot.pedal = juce::jlimit (0, 127, notes.pedal);
    entries.push_back (std::move (snapshot));

    // After the last entry of an equal or older message: a newer message that overtook this one
    // on the way stays behind it.
    auto at = stream->pending.end();
    // With 5, 5, 7, 7 queued, message 6 goes between the last 5 and the first 7.
    while (at != stream->pending.begin() && std::prev (at)->seq > notes.seq)
        --at;
    stream->pending.insert (at, std::make_move_iterator (entries.begin()), std::make_move_iterator (entries.end()));

    // On overflow the oldest entries are played early instead of discarded, so their note-offs and
    // pedal changes still take effect.
    while (stream->pending.size() > kMaxPendingPerStream)
    {
        play (*stream, stream->pending.front());
        stream->pending.pop_front();
    }

    pump (now);
    return true;
}

void LessonPlayback::heard (const juce::String& sid, double now)
{
    for (auto& s : partners)
        if (s.sid == sid)
            s.lastHeardMs = now;
}

void LessonPlayback::sweep (double now)
{
    for (auto it = partners.begin(); it != partners.end();)
    {
        const auto silence = now - it->lastHeardMs;
        if (silence >= kSilenceMs)
        {
            juce::Logger::writeToLog ("Lesson: nothing from a student for " + juce::String (silence / 1000.0, 1)
                                      + " s, releasing their notes");
            it = partners.erase (it);
        }
        else
        {
            ++it;
        }
    }
    if (partners.empty())
        track.active = false;
}

// Changes only the stream's state; the track sees the outcome at the next write.
void LessonPlayback::play (Stream& stream, const Pending& entry)
{
    if (entry.kind == 1)
    {
        std::array<juce::uint8, 128> newVel {};
        for (const auto& [note, velocity] : entry.notes)
            if (juce::isPositiveAndBelow (note, 128))
                newVel[(size_t) note] = velocity < 1 ? 0 : toByte (velocity);

        // Must run before the held keys are replaced, as it compares old with new. With the pedal
        // at 100, a key held at 80 and missing from the snapshot rings on as sustained at 80.
        if (entry.pedal > kPedalThreshold)
            for (size_t n = 0; n < 128; ++n)
            {
                if (newVel[n] == 0 && stream.held[n] != 0)
                    stream.sustained[n] = stream.held[n];
                if (newVel[n] != 0)
                    stream.sustained[n] = 0;
            }

        stream.held = newVel;
        stream.pedal = entry.pedal;
        if (stream.pedal <= kPedalThreshold)
            stream.sustained.fill (0);
        stream.lastSeq = entry.seq;
        return;
    }

    const auto type = entry.status & 0xF0;
    const auto n = (size_t) (entry.data1 & 0x7F);
    if (type == 0x80 || (type == 0x90 && entry.data2 == 0))
    {
        // A repeated note-off finds the key already up and must not overwrite its ringing velocity
        // with 0.
        if (stream.held[n] != 0 && stream.pedal > kPedalThreshold)
            stream.sustained[n] = stream.held[n];
        stream.held[n] = 0;
    }
    else if (type == 0x90)
    {
        stream.held[n] = (juce::uint8) (entry.data2 & 0x7F);
        stream.sustained[n] = 0;
    }
    else if (type == 0xB0 && entry.data1 == LessonProtocol::kSustainController)
    {
        stream.pedal = entry.data2 & 0x7F;
        if (stream.pedal <= kPedalThreshold)
            stream.sustained.fill (0);
    }
}

void LessonPlayback::pump (double now)
{
    for (auto& stream : partners)
        while (! stream.pending.empty())
        {
            const auto& front = stream.pending.front();
            // With a delay of 100 and an offset of 120, an entry stamped 5000 is due at 5220 on
            // the local clock.
            if (now < (double) delayMs + (front.timeMs + stream.offsetMs))
                break; // entries never overtake one another
            play (stream, front);
            stream.pending.pop_front();
        }
    writeTrack();
}

// A key's level is the loudest held or sustained velocity among all streams, so it ends only once
// no student holds or sustains it.
void LessonPlayback::writeTrack()
{
    for (size_t n = 0; n < 128; ++n)
    {
        bool anyHeld = false;
        int level = 0;
        for (const auto& s : partners)
        {
            anyHeld = anyHeld || s.held[n] != 0;
            level = std::max ({ level, (int) s.held[n], (int) s.sustained[n] });
        }
        const bool silentNow = level == 0;
        const bool wasSilent = track.velocity[n].load() == 0;
        const bool wasHeld = track.held[n].load() != 0;
        // A velocity change of a note that keeps sounding is not written: widgets only redraw
        // on a start or end.
        if (silentNow != wasSilent || wasHeld != anyHeld)
            track.setNote ((int) n, toByte (level), anyHeld && level != 0);
    }
}

void LessonPlayback::clear()
{
    partners.clear();
    track.clearNotes();
    track.active = false;
}
