#pragma once

#include "lesson/ClockEnvelope.h"
#include "lesson/LessonProtocol.h"

#include <juce_core/juce_core.h>

#include <array>
#include <deque>
#include <utility>
#include <vector>

class MidiTrack;

/** The receiving half of a lesson: one playback stream per partner, each partner's clock offset,
    delayed replay with the spacing the notes were played with, the sustain pedal, and the merge of
    every partner into the one partner track. Partners that fall silent are released.

    Everything received is outside input: notes, velocities and pedal values are clamped again
    here, the number of partners and of queued entries is bounded. [[ message_thread ]]
*/
class LessonPlayback
{
public:
    /** A partner silent this long is released. */
    static constexpr double kSilenceMs = 3500.0;
    /** Clock samples older than this are forgotten. */
    static constexpr double kClockWindowMs = 30000.0;
    static constexpr int kMaxDelayMs = 2000;
    /** Places for senders: those beyond are ignored, so a flood of ids cannot grow the list.
        Senders the lesson has not accepted take at most kMaxStrangers of them, and a partner it
        has accepted takes the place of one of those when every place is taken. */
    static constexpr size_t kMaxPartners = 32;
    static constexpr size_t kMaxStrangers = 16;
    /** Past this many queued entries a stream plays its oldest at once. */
    static constexpr size_t kMaxPendingPerStream = 16384;
    /** A partner's messages past this many in one second are dropped unread (a sender sends
        one every 25 ms at most): each message carries the held keys whole, so the next one
        taken puts the keys right. */
    static constexpr int kMaxMessagesPerSecond = 200;

    /** One playable entry: a MIDI event, or the snapshot that ends each message. */
    struct Pending
    {
        juce::int64 seq = 0;
        double timeMs = 0.0;
        juce::uint8 kind = 0; // 0 event, 1 snapshot
        juce::uint8 status = 0;
        juce::uint8 data1 = 0;
        juce::uint8 data2 = 0;
        std::vector<std::pair<int, int>> notes;
        int pedal = 0;
    };

    /** Whether the lesson has accepted a sender as a partner (the service lists it as present). */
    enum class Standing
    {
        unknown,
        accepted
    };

    struct Stream
    {
        juce::String sid;
        Standing standing = Standing::unknown; // as of its last message
        juce::int64 lastSeq = 0;
        double lastHeardMs = 0.0;
        double offsetMs = 0.0;
        std::deque<Pending> pending;
        ClockEnvelope transit { kClockWindowMs }; // arrival minus sender time, lowest lately
        double secondStartMs = 0.0;               // the rate cap's current second
        int messagesThisSecond = 0;
        bool flooding = false; // said once in the log
        std::array<juce::uint8, 128> held {};
        std::array<juce::uint8, 128> sustained {};
        int pedal = 0;
    };

    explicit LessonPlayback (MidiTrack& partnerTrack);

    /** Limited to 0..kMaxDelayMs. */
    void setDelayMs (int ms);
    int getDelayMs() const { return delayMs; }

    /** Takes one partner message received at `now`; plays what is due. Returns true when the
        message came from a partner with a stream, whether its entries were queued or dropped as
        older than a snapshot already played or over the partner's rate. With every stream taken,
        an accepted partner's message releases the stream of a sender not accepted that was heard
        from least lately. */
    bool receive (const LessonProtocol::Notes& notes, double now, Standing standing = Standing::unknown);

    /** A sign of life without notes: refreshes a known partner, never creates one. */
    void heard (const juce::String& sid, double now);

    /** Releases every partner not heard from for kSilenceMs, with one log line each. */
    void sweep (double now);

    /** Plays every due entry and writes what changed to the track. */
    void pump (double now);

    /** Forgets every partner and silences the track at once. */
    void clear();

    const std::vector<Stream>& streams() const { return partners; }

private:
    Stream* streamFor (const juce::String& sid, Standing standing);
    void play (Stream& stream, const Pending& entry);
    void writeTrack();

    MidiTrack& track;
    std::vector<Stream> partners;
    int delayMs = 0;
    juce::StringArray toldRefused; // partners the log said had no place

    JUCE_DECLARE_NON_COPYABLE (LessonPlayback)
};
