#include "engine/midifile/MidiFileReader.h"

#include "base/LargePages.h"
#include "base/NumberText.h"
#include "base/RegularFile.h"
#include "base/TonariumLog.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <span>

namespace
{
using Schedule = MidiFileSchedule;

constexpr int kChannels = 16;
constexpr int kNotes = 128;
constexpr int kPairs = kChannels * kNotes;
constexpr int kMaxOverlaps = 255; // 8-bit chase counts
constexpr int kMaxTrackNumber = 31;
constexpr double kBarEpsilon = 0.000000001;
constexpr int kTempoMetaType = 0x51;
constexpr int kTimeSignatureMetaType = 0x58;
constexpr double kDefaultSecondsPerQuarter = 0.5; // 120 bpm, the standard's default

int pairOf (int channel, int note) { return channel * kNotes + note; }
int pairOf (const Schedule::Event& e) { return pairOf (e.channel(), e.note()); }

struct VariableLength
{
    int value = 0;
    int bytesUsed = 0;
    bool valid = false;
};

/** A variable-length number of at most four bytes (the standard's largest, 0x0fffffff); not
    valid when the bytes end first or a fifth would be needed. */
VariableLength readVariableLength (const juce::uint8* data, int maxBytes)
{
    // Most delays and lengths fit in one byte.
    if (maxBytes > 0 && data[0] < 0x80)
        return { data[0], 1, true };

    juce::uint32 v = 0;
    const auto limit = juce::jmin (maxBytes, 4);

    for (int i = 0; i < limit; ++i)
    {
        v = (v << 7) | (data[i] & 0x7fu);

        if ((data[i] & 0x80) == 0)
            return { (int) v, i + 1, true };
    }

    return {};
}

/** Bytes a short message holds, status included, by its status byte (0x80 and above, not F0). */
constexpr int shortMessageLength (int status)
{
    if (status < 0xf0)
        return (status & 0xe0) == 0xc0 ? 2 : 3; // program change and channel pressure have one data byte
    if (status == 0xf1 || status == 0xf3)
        return 2;
    return status == 0xf2 ? 3 : 1;
}

juce::String notAMidiFile (const juce::String& name) { return name + " is not a MIDI file"; }

juce::String tooLarge (const juce::String& name, juce::int64 numEvents)
{
    return name + " is too large (" + juce::String (numEvents) + " events)";
}

MidiFileParseResult failure (const juce::String& error)
{
    MidiFileParseResult result;
    result.error = error;
    return result;
}

/** The data of a meta event held in raw (0xff, type, length, data), bounded by the bytes the
    message really holds (a truncated file may declare more than it has). */
std::span<const juce::uint8> metaPayload (const juce::uint8* raw, int size)
{
    const auto length = readVariableLength (raw + 2, size - 2);

    if (! length.valid)
        return {};

    const auto start = 2 + length.bytesUsed;
    return { raw + start, (size_t) juce::jmin (length.value, size - start) };
}

int powerOfTwoClamped (int exponent, int maximum)
{
    return exponent >= 30 ? maximum : juce::jlimit (1, maximum, 1 << juce::jmax (0, exponent));
}

double clampBpm (double bpm) { return juce::jlimit (MidiFileReader::kMinBpm, MidiFileReader::kMaxBpm, bpm); }

/** Piecewise-linear map from ticks to seconds. Several tempo changes at one tick: the last
    counts, for the event times and the grid alike. */
class TickClock
{
public:
    struct Segment
    {
        double tick = 0.0;
        double seconds = 0.0;
        double secondsPerTick = 0.0;
    };

    TickClock (const std::vector<MidiFileReader::TempoChange>& tempi, int ticksPerQuarter)
    {
        segments.push_back ({ 0.0, 0.0, kDefaultSecondsPerQuarter / ticksPerQuarter });

        for (const auto& change : tempi)
        {
            const auto secondsPerTick = change.secondsPerQuarter / ticksPerQuarter;

            if (! (secondsPerTick > 0.0))
                continue;

            const auto tick = juce::jmax (0.0, change.tick);
            auto& latest = segments.back();

            if (tick <= latest.tick)
                latest.secondsPerTick = secondsPerTick;
            else
                segments.push_back ({ tick, latest.seconds + (tick - latest.tick) * latest.secondsPerTick, secondsPerTick });
        }
    }

    explicit TickClock (double ticksPerSecond)
    {
        segments.push_back ({ 0.0, 0.0, 1.0 / ticksPerSecond });
    }

    const Segment& segmentAt (double tick) const
    {
        auto after = std::upper_bound (segments.begin(), segments.end(), tick, [] (double t, const Segment& s)
                                       { return t < s.tick; });
        return after == segments.begin() ? segments.front() : *(after - 1);
    }

    double secondsAt (double tick) const
    {
        const auto& s = segmentAt (tick);
        return s.seconds + (tick - s.tick) * s.secondsPerTick;
    }

    std::vector<Segment> segments;
};

/** One message of a track as the standard MIDI file reader builds it. */
struct Token
{
    juce::int64 tick = 0;
    const juce::uint8* raw = nullptr; // where the message's bytes start in the file, for meta events
    juce::uint8 data[3] {};           // a short message's bytes, status first (running status applied), 0 past size
    int size = 0;                     // bytes the message holds
};

/** Reads the messages of one track chunk the way JUCE's MidiFile reader does, byte for byte:
    running status, the sysex and meta rules, and the stops at a malformed delay or message. Calls
    sink (const Token&) for each message; ticks are whole numbers, never negative. */
template <typename Sink>
void readTrack (const juce::uint8* data, int size, Sink&& sink)
{
    Token token;
    juce::uint8 lastStatusByte = 0;

    while (size > 0)
    {
        const auto delay = readVariableLength (data, size);

        if (! delay.valid)
            break;

        data += delay.bytesUsed;
        size -= delay.bytesUsed;
        token.tick += delay.value;

        if (size <= 0)
            break;

        // A data byte where a status byte belongs repeats the last channel status.
        const auto running = data[0] < 0x80;
        const int status = running ? lastStatusByte : data[0];
        const auto* src = running ? data : data + 1;
        const auto available = running ? size : size - 1;
        int used = running ? -1 : 0;

        if (status < 0x80)
            break;

        if (status == 0xf0)
        {
            // The length bytes after F0 are skipped; the message ends at F7 (kept) or at any
            // other byte with its top bit set after them.
            const auto* d = src;
            bool haveLength = false;
            int lengthBytes = 0;

            for (; d < src + available; ++d)
            {
                if (*d >= 0x80)
                {
                    if (*d == 0xf7)
                    {
                        ++d;
                        break;
                    }

                    if (haveLength)
                        break;

                    ++lengthBytes;
                }
                else if (! haveLength)
                {
                    haveLength = true;
                    ++lengthBytes;
                }
            }

            token.size = 1 + (int) (d - (src + lengthBytes));
            token.raw = nullptr;
            token.data[0] = 0xf0;
            token.data[1] = token.data[2] = 0;
            used += lengthBytes + token.size;
        }
        else if (status == 0xff)
        {
            const auto length = readVariableLength (src + 1, available - 1);
            token.size = (int) juce::jmin ((juce::int64) available + 1, (juce::int64) length.bytesUsed + 2 + length.value);
            token.raw = data;
            token.data[0] = 0xff;
            token.data[1] = token.data[2] = 0;
            used += token.size;
        }
        else
        {
            token.size = shortMessageLength (status);
            token.raw = nullptr;
            token.data[0] = (juce::uint8) status;
            token.data[1] = token.size > 1 && available > 0 ? src[0] : 0;
            token.data[2] = token.size > 2 && available > 1 ? src[1] : 0;
            used += juce::jmin (token.size, available + 1);
        }

        if (used <= 0)
            break;

        size -= used;
        data += used;

        sink (token);

        if ((status & 0xf0) != 0xf0)
            lastStatusByte = (juce::uint8) status;
    }
}

/** The header and track chunks of a file, checked as JUCE's reader checks them. */
struct Chunks
{
    int fileType = 0;
    short division = 0;
    std::vector<std::span<const juce::uint8>> tracks; // the MTrk chunks, in file order
};

std::optional<Chunks> readChunks (const void* data, size_t numBytes)
{
    auto* d = static_cast<const juce::uint8*> (data);
    auto remaining = numBytes;

    // Reads one big-endian uint32 or uint16, or fails when the data ends first.
    const auto readBigEndian = [&] (auto& value)
    {
        constexpr auto size = sizeof (value);
        if (remaining < size)
            return false;

        if constexpr (size == 4)
            value = juce::ByteOrder::bigEndianInt (d);
        else
            value = juce::ByteOrder::bigEndianShort (d);

        d += size;
        remaining -= size;
        return true;
    };

    const auto headerId = juce::ByteOrder::bigEndianInt ("MThd");
    juce::uint32 chunk = 0;

    if (! readBigEndian (chunk))
        return {};

    if (chunk != headerId)
    {
        if (chunk != juce::ByteOrder::bigEndianInt ("RIFF"))
            return {};

        auto found = false;

        for (int i = 0; i < 8 && ! found; ++i)
        {
            if (! readBigEndian (chunk))
                return {};

            found = chunk == headerId;
        }

        if (! found)
            return {};
    }

    juce::uint32 headerBytes = 0;
    juce::uint16 fileType = 0, numTracks = 0, division = 0;

    if (! readBigEndian (headerBytes) || headerBytes > remaining)
        return {};

    if (! readBigEndian (fileType) || fileType > 2)
        return {};

    if (! readBigEndian (numTracks) || (fileType == 0 && numTracks != 1))
        return {};

    if (! readBigEndian (division))
        return {};

    Chunks chunks;
    chunks.fileType = fileType;
    chunks.division = (short) division;
    const auto trackId = juce::ByteOrder::bigEndianInt ("MTrk");

    for (int t = 0; t < (short) numTracks; ++t)
    {
        juce::uint32 type = 0, size = 0;

        if (! readBigEndian (type) || ! readBigEndian (size) || remaining < size)
            return {};

        if (type == trackId)
            chunks.tracks.emplace_back (d, (size_t) size);

        d += size;
        remaining -= size;
    }

    if (remaining != 0)
        return {};

    return chunks;
}

bool isNoteOn (const Token& t) { return (t.data[0] & 0xf0) == 0x90 && t.data[2] != 0; }
bool isNoteOff (const Token& t) { return (t.data[0] & 0xf0) == 0x80 || ((t.data[0] & 0xf0) == 0x90 && t.data[2] == 0); }

/** The channel message a token carries, untimed; nothing for meta and system messages. */
std::optional<Schedule::Event> channelEvent (const Token& t)
{
    const auto status = t.data[0];

    if (status < 0x80 || status >= 0xf0)
        return {};

    // A malformed file can put status bytes where data bytes belong. A token's bytes beyond
    // its size are 0, so masking all of them keeps those 0.
    Schedule::Event e;
    e.size = (juce::uint8) t.size;
    e.data[0] = status;
    e.data[1] = t.data[1] & 0x7f;
    e.data[2] = t.data[2] & 0x7f;
    return e;
}

using OpenNotes = std::array<bool, kPairs>;

/** Follows which notes of a track are sounding. True when `e` strikes a note that is still
    sounding: JUCE's reader ends it with a note-off first, and so does ours. */
bool strikesOpenNote (OpenNotes& open, const Schedule::Event& e)
{
    auto& isOpen = open[(size_t) pairOf (e)];

    if (e.startsNote())
    {
        const auto again = isOpen;
        isOpen = true;
        return again;
    }

    if (e.endsNote())
        isOpen = false;

    return false;
}

juce::int64 countMessages (const Chunks& chunks)
{
    juce::int64 count = 0;
    for (const auto& track : chunks.tracks)
        readTrack (track.data(), (int) track.size(), [&count] (const Token&)
                   { ++count; });
    return count;
}

struct TimedChanges
{
    std::vector<MidiFileReader::TempoChange> tempi;
    std::vector<MidiFileReader::MeterChange> meters;
};

/** What a first pass over the tracks finds before any event is stored: the number of messages,
    the tempo and meter changes sorted by tick (equal ticks in track order) and the latest tick.
    Knowing the tempo map first lets the event pass give each event its time as it goes. The pass
    does no more than that: it walks every message of the file once more than the event pass. */
struct TrackScan
{
    juce::int64 numMessages = 0;
    juce::int64 addedNoteOffs = 0; // for notes struck again while sounding
    TimedChanges changes;
    double lastTick = 0.0;
};

TrackScan scanTracks (const Chunks& chunks)
{
    TrackScan scan;

    for (const auto& track : chunks.tracks)
    {
        juce::int64 endTick = 0, numMessages = 0, addedNoteOffs = 0;
        OpenNotes open {};

        readTrack (track.data(), (int) track.size(), [&] (const Token& t)
                   {
            ++numMessages;
            endTick = t.tick;

            // Reordering a track moves note-offs before note-ons at one tick, which can only
            // close a note sooner: the count is then an upper bound. Only notes are looked at.
            if (const auto type = t.data[0] & 0xf0; type == MidiBytes::kNoteOn || type == MidiBytes::kNoteOff)
            {
                addedNoteOffs += strikesOpenNote (open, *channelEvent (t)) ? 1 : 0;
                return;
            }

            if (t.data[0] != 0xff || t.size < 2)
                return;

            const auto type = t.raw[1];
            const auto payload = metaPayload (t.raw, t.size);

            if (type == kTempoMetaType && payload.size() >= 3)
            {
                const auto microseconds = (payload[0] << 16) | (payload[1] << 8) | payload[2];
                scan.changes.tempi.push_back ({ (double) t.tick, microseconds / 1000000.0 });
            }
            else if (type == kTimeSignatureMetaType && payload.size() >= 2)
            {
                scan.changes.meters.push_back ({ (double) t.tick, payload[0], payload[1] });
            } });

        scan.numMessages += numMessages;
        scan.addedNoteOffs += addedNoteOffs;
        scan.lastTick = juce::jmax (scan.lastTick, (double) endTick);
    }

    // Within a track the changes are in file order, which a track's reordering (note-offs before
    // note-ons at one tick) never alters.
    const auto byTick = [] (const auto& a, const auto& b)
    { return a.tick < b.tick; };
    std::stable_sort (scan.changes.tempi.begin(), scan.changes.tempi.end(), byTick);
    std::stable_sort (scan.changes.meters.begin(), scan.changes.meters.end(), byTick);
    return scan;
}

struct TimeFormat
{
    int ticksPerQuarter = 0;     // above 0 for files timed in beats
    double ticksPerSecond = 0.0; // above 0 for files timed in SMPTE frames
};

/** The division of the header; nothing when it names no usable time base (0 ticks per quarter
    note or 0 ticks per frame would put every event at time 0 or at infinity). */
std::optional<TimeFormat> timeFormatOf (short division)
{
    if (division > 0)
        return TimeFormat { division, 0.0 };

    const auto framesPerSecond = -(division >> 8);
    const auto ticksPerFrame = division & 0xff;

    if (division == 0 || ticksPerFrame == 0 || framesPerSecond <= 0)
        return {};

    return TimeFormat { 0, (double) framesPerSecond * ticksPerFrame };
}

/** The change in force at the earliest tick of a sorted list: the last of those at that tick. */
template <typename Change, typename Usable>
const Change* firstInForce (const std::vector<Change>& changes, Usable usable)
{
    const Change* found = nullptr;

    for (const auto& c : changes)
    {
        if (! usable (c))
            continue;

        if (found != nullptr && c.tick > found->tick)
            break;

        found = &c;
    }

    return found;
}

/** Every track read into the schedule's event list in one pass: each track's channel messages
    in order, timed as they are read, with the note-offs JUCE's reader would add for a note
    struck again before its note-off. */
class TrackReader
{
public:
    TrackReader (Schedule::EventList& eventsOut, size_t expectedEvents, const TickClock& clockIn)
        : events (eventsOut)
        , clock (clockIn)
    {
        events.reserve (expectedEvents);
    }

    void read (std::span<const juce::uint8> chunk, int trackIndex)
    {
        track = (juce::uint8) juce::jmin (trackIndex, kMaxTrackNumber);

        // Read in file order, unless JUCE's reader would change the order: it sorts a track by
        // tick with a note-off before a note-on at the same tick, and its std::stable_sort with
        // that comparison changes nothing unless a note-on comes before a note-off at one tick.
        // Seen, the track is read again the sorted way.
        const auto start = events.size();
        const auto totalBefore = total;
        juce::int64 groupTick = -1;
        bool noteOnAtTick = false, reorder = false;
        restart();

        readTrack (chunk.data(), (int) chunk.size(), [&] (const Token& t)
                   {
            if (reorder)
                return;

            if (t.tick != groupTick)
            {
                groupTick = t.tick;
                noteOnAtTick = false;
            }

            if (isNoteOn (t))
                noteOnAtTick = true;
            else if (noteOnAtTick && isNoteOff (t))
                reorder = true;

            add (t); });

        if (reorder)
        {
            events.resize (start);
            total = totalBefore;
            restart();

            // Only then is the track kept whole and sorted by the same algorithm, as no simpler
            // rule gives the same order. The token list is kept for the next such track.
            // A message takes at least two bytes; pages of the reserve never written are never
            // touched, so reserving the most a track can hold costs nothing more.
            tokens.clear();
            tokens.reserve (chunk.size() / 2 + 1);
            readTrack (chunk.data(), (int) chunk.size(), [this] (const Token& t)
                       { tokens.push_back (t); });
            std::stable_sort (tokens.begin(), tokens.end(), [] (const Token& a, const Token& b)
                              { return a.tick < b.tick || (a.tick == b.tick && isNoteOff (a) && isNoteOn (b)); });

            for (const auto& t : tokens)
                add (t);
        }

        trackEnds.push_back (events.size());
    }

    /** Puts the list in time order, equal times in track order; call once all tracks are read. */
    void mergeTracks()
    {
        tokens = {};

        const auto byTime = [] (const Schedule::Event& a, const Schedule::Event& b)
        { return a.seconds < b.seconds; };

        if (std::is_sorted (events.begin(), events.end(), byTime))
            return;

        std::vector<size_t> bounds { 0 };
        for (const auto end : trackEnds)
            if (end > bounds.back())
                bounds.push_back (end);

        Schedule::EventList merged;
        merged.reserve (events.size());
        mergeRuns (bounds, merged);
        events.swap (merged);
    }

    juce::int64 total = 0; // messages read, meta events and added note-offs included

private:
    /** Merges the sorted runs of events between neighbouring bounds into `out` in one pass,
        writing each event once: a tree of the runs' heads picks the earliest, equal times from
        the earlier run, as pairwise stable merges of neighbours would. n log runs, for the
        thousands of tracks a file may hold as for the usual few. */
    void mergeRuns (const std::vector<size_t>& bounds, Schedule::EventList& out) const
    {
        const auto numRuns = bounds.size() - 1;
        size_t leaves = 1;
        int depth = 0;
        for (; leaves < numRuns; ++depth)
            leaves *= 2;

        // A head's key orders by time, then by run: non-negative floats order as their bits
        // (adding +0 turns a -0 into +0), and the run in the low half keeps equal times stable
        // and names the winner. A node holds the least key of the leaves below it.
        constexpr auto kExhausted = std::numeric_limits<std::uint64_t>::max();
        const auto* in = events.data();
        std::vector<size_t> next (bounds.begin(), bounds.end() - 1);
        auto* heads = next.data();
        const auto* ends = bounds.data() + 1;
        const auto keyOf = [in, heads, ends] (size_t run)
        {
            if (heads[run] == ends[run])
                return kExhausted;

            const auto seconds = std::bit_cast<std::uint32_t> (in[heads[run]].seconds + 0.0f);
            return (std::uint64_t { seconds } << 32) | run;
        };

        std::vector<std::uint64_t> tree (2 * leaves, kExhausted);
        auto* nodes = tree.data();
        for (size_t run = 0; run < numRuns; ++run)
            nodes[leaves + run] = keyOf (run);

        for (auto node = leaves - 1; node >= 1; --node)
            nodes[node] = std::min (nodes[2 * node], nodes[2 * node + 1]);

        const auto numEvents = bounds.back() - bounds.front();

        // Only the path from the run's leaf up changes. The usual few runs take a path of fixed
        // length, which the compiler lays out without a loop.
        const auto mergeWith = [&] (auto levels)
        {
            for (auto remaining = numEvents; remaining > 0; --remaining)
            {
                const auto run = (size_t) (nodes[1] & 0xffffffffu);
                out.push_back (in[heads[run]++]);

                auto key = keyOf (run);
                auto node = leaves + run;

                for (int level = 0; level < (levels.value >= 0 ? levels.value : depth); ++level, node /= 2)
                {
                    nodes[node] = key;
                    key = std::min (key, nodes[node ^ 1]);
                }
                nodes[1] = key;
            }
        };

        switch (leaves)
        {
            case 1:
                mergeWith (std::integral_constant<int, 0> {});
                break;
            case 2:
                mergeWith (std::integral_constant<int, 1> {});
                break;
            case 4:
                mergeWith (std::integral_constant<int, 2> {});
                break;
            case 8:
                mergeWith (std::integral_constant<int, 3> {});
                break;
            case 16:
                mergeWith (std::integral_constant<int, 4> {});
                break;
            default:
                mergeWith (std::integral_constant<int, -1> {});
                break;
        }
    }

    void restart()
    {
        open.fill (false);
        segment = 0;
        nextSegmentTick = clock.segments.size() > 1 ? clock.segments[1].tick : kNoTick;
    }

    // Inlined into each track loop: a call per message costs more than its work.
    [[gnu::always_inline]] void add (const Token& t)
    {
        ++total;
        auto e = channelEvent (t);

        if (! e)
            return;

        e->track = track;
        e->seconds = secondsAt (t.tick);

        if (strikesOpenNote (open, *e))
        {
            auto off = *e;
            off.data[0] = (juce::uint8) (0x80 | e->channel());
            off.data[2] = 0;
            off.size = 3;
            events.push_back (off);
            ++total;
        }

        events.push_back (*e);
    }

    /** Ticks never fall within a track, so the tempo segment only moves forward. */
    float secondsAt (juce::int64 tickIn)
    {
        const auto tick = (double) tickIn;

        if (tick >= nextSegmentTick)
        {
            const auto& segments = clock.segments;

            while (segment + 1 < segments.size() && segments[segment + 1].tick <= tick)
                ++segment;

            nextSegmentTick = segment + 1 < segments.size() ? segments[segment + 1].tick : kNoTick;
        }

        const auto& seg = clock.segments[segment];
        return (float) juce::jmax (0.0, seg.seconds + (tick - seg.tick) * seg.secondsPerTick);
    }

    static constexpr double kNoTick = std::numeric_limits<double>::infinity();

    Schedule::EventList& events;
    const TickClock& clock;
    size_t segment = 0;
    double nextSegmentTick = kNoTick; // where the segment after `segment` starts
    LargePages::Vector<Token> tokens;
    std::vector<size_t> trackEnds;
    OpenNotes open {};
    juce::uint8 track = 0;
};

std::int32_t checkpointIntervalFor (size_t numEvents)
{
    return juce::jmax (Schedule::kMinCheckpointInterval, (std::int32_t) ((numEvents + 1023) / 1024));
}

/** The notes of s.events as spans, and chase checkpoints every s.checkpointInterval events, in
    one pass over the events. Returns false when more notes sound at once than a seek may walk. */
bool buildNotes (Schedule& s)
{
    const auto& events = s.events;
    const auto numEvents = (std::int32_t) events.size();
    const auto interval = s.checkpointInterval;
    auto& spans = s.noteSpans;
    spans.reserve (events.size() / 2 + 1);
    s.checkpoints.reserve ((size_t) (numEvents / interval + 1));

    // Spans: a first-in first-out list of open spans per channel and note, linked through nextOpen.
    LargePages::Vector<std::int32_t> nextOpen;
    nextOpen.reserve (spans.capacity());
    std::array<std::int32_t, kPairs> head, tail;
    head.fill (-1);
    tail.fill (-1);

    // Checkpoints: the note-ons still sounding, at most kMaxOverlaps per pair. Their lists
    // gather here, then move to the schedule in one list of their exact size: a fraction of the
    // events' bytes, whose total is known only at the end of the pass.
    std::vector<std::int32_t> chaseNotes;
    std::array<juce::uint8, kPairs> counts {};
    std::vector<std::int32_t> sounding; // indices of note-ons still sounding
    sounding.reserve (MidiFileReader::kMaxSoundingNotes);

    // Where each pair's entries sit in `sounding`, so that ending a note finds its entry without
    // searching the whole list. A row of 256 a pair makes the table one large page: one first
    // touch, where notes spread over a keyboard would touch a hundred small pages.
    constexpr size_t kRow = kMaxOverlaps + 1;
    // Slots are read only below their pair's count, so none needs a value first.
    const auto positions = LargePages::uninitialised<std::int32_t> ((size_t) kPairs * kRow);
    std::uint16_t pedal = 0;

    const auto slotsOf = [&] (int pair)
    { return positions.get() + (size_t) pair * kRow; };

    for (std::int32_t i = 0, untilCheckpoint = 0; i < numEvents; ++i)
    {
        if (untilCheckpoint-- == 0)
        {
            untilCheckpoint = interval - 1;
            s.checkpoints.push_back ({ i, (std::int32_t) chaseNotes.size(), (std::int32_t) sounding.size(), pedal });
            chaseNotes.insert (chaseNotes.end(), sounding.begin(), sounding.end());
        }

        const auto& e = events[(size_t) i];
        const auto pair = pairOf (e);

        if (e.startsNote())
        {
            const auto index = (std::int32_t) spans.size();
            spans.push_back ({ e.seconds, e.seconds, (juce::uint8) e.note(), (juce::uint8) e.channel(), e.track, e.data[2] });
            nextOpen.push_back (-1);

            if (tail[(size_t) pair] >= 0)
                nextOpen[(size_t) tail[(size_t) pair]] = index;
            else
                head[(size_t) pair] = index;

            tail[(size_t) pair] = index;

            // A note struck a 256th time over itself keeps its span but is not chased.
            auto& count = counts[(size_t) pair];

            if (count == kMaxOverlaps)
                continue;

            if (sounding.size() == MidiFileReader::kMaxSoundingNotes)
                return false;

            slotsOf (pair)[count++] = (std::int32_t) sounding.size();
            sounding.push_back (i);
        }
        else if (e.endsNote())
        {
            if (const auto index = head[(size_t) pair]; index >= 0)
            {
                spans[(size_t) index].end = e.seconds;
                head[(size_t) pair] = nextOpen[(size_t) index];

                if (head[(size_t) pair] < 0)
                    tail[(size_t) pair] = -1;
            }

            auto& count = counts[(size_t) pair];

            if (count == 0)
                continue;

            // The latest entry of this note in the list goes; the list's last entry takes its place.
            auto* slots = slotsOf (pair);
            const auto latest = std::max_element (slots, slots + count);
            const auto hole = *latest;
            *latest = slots[--count];

            const auto last = (std::int32_t) sounding.size() - 1;

            if (hole != last)
            {
                const auto moved = sounding[(size_t) last];
                sounding[(size_t) hole] = moved;
                const auto movedPair = pairOf (events[(size_t) moved]);
                auto* movedSlots = slotsOf (movedPair);
                *std::find (movedSlots, movedSlots + counts[(size_t) movedPair], last) = hole;
            }

            sounding.pop_back();
        }
        else if (e.isSustain())
        {
            const auto bit = (std::uint16_t) (1u << e.channel());
            pedal = e.sustainDown() ? (std::uint16_t) (pedal | bit) : (std::uint16_t) (pedal & ~bit);
        }
    }

    for (auto first : head)
        for (auto i = first; i >= 0; i = nextOpen[(size_t) i])
            spans[(size_t) i].end = (float) s.lengthSeconds;

    s.chaseNotes.assign (chaseNotes.begin(), chaseNotes.end());
    return true;
}

juce::String logLine (const juce::String& name, const Schedule& s, int fileType, short division, double elapsedMs)
{
    juce::String line;
    line << "MidiFilePlayer: loaded " << name << juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 "))
         << (juce::int64) s.trackCount << " tracks, "
         << (juce::int64) s.events.size() << " events, "
         << juce::String (s.lengthSeconds, 1) << "s, "
         << (juce::int64) s.barTimes.size() << " bars, "
         << (juce::int64) s.meterSegs.size() << " tempo/meter segs, "
         << (juce::int64) s.checkpoints.size() << " chase points/"
         << (juce::int64) s.chaseNotes.size() << " open, type " << fileType
         << ", timeFormat " << (int) division
         << ", parsed in " << juce::String (elapsedMs, 1) << " ms";
    return line;
}

MidiFileParseResult parseBytes (const juce::MemoryBlock& bytes, const juce::String& name, double startMs)
{
    if ((juce::int64) bytes.getSize() > MidiFileReader::kMaxFileBytes)
        return failure (notAMidiFile (name));

    const auto chunks = readChunks (bytes.getData(), bytes.getSize());

    if (! chunks.has_value())
        return failure (notAMidiFile (name));

    // Count first, allocating little, so that a file of a hundred million tiny events is
    // refused before anything is built, and the event list is sized once.
    const auto scan = scanTracks (*chunks);
    const auto counted = scan.numMessages;

    if (counted > MidiFileReader::kMaxEvents)
        return failure (tooLarge (name, counted));

    const auto division = chunks->division;
    const auto timeFormat = timeFormatOf (division);

    if (! timeFormat.has_value())
        return failure (notAMidiFile (name));

    if (chunks->tracks.empty())
        return failure (name + " has no tracks");

    auto schedule = std::make_unique<Schedule>();
    auto& s = *schedule;
    const auto& changes = scan.changes;

    if (const auto* tempo = firstInForce (changes.tempi, [] (const auto& c)
                                          { return c.secondsPerQuarter > 0.0; }))
        s.startBpm = s.fileBpm = clampBpm (60.0 / tempo->secondsPerQuarter);

    if (const auto* meter = firstInForce (changes.meters, [] (const auto&)
                                          { return true; }))
    {
        s.meterNumerator = juce::jlimit (1, 16, meter->numerator);
        s.meterDenominator = powerOfTwoClamped (meter->denominatorExponent, 32);
    }

    if (s.fileBpm <= 0.0)
    {
        const auto dot = name.lastIndexOfChar ('.');
        s.fileBpm = MidiFileReader::bpmFromFileName (dot >= 0 ? name.substring (0, dot) : name);
    }

    const auto clock = timeFormat->ticksPerQuarter > 0 ? TickClock (changes.tempi, timeFormat->ticksPerQuarter)
                                                       : TickClock (timeFormat->ticksPerSecond);

    TrackReader reader (s.events, (size_t) (counted + scan.addedNoteOffs), clock);
    for (size_t t = 0; t < chunks->tracks.size(); ++t)
        reader.read (chunks->tracks[t], (int) t);

    if (timeFormat->ticksPerQuarter > 0)
        s.barTimes = MidiFileReader::computeGrid (changes.tempi, changes.meters, timeFormat->ticksPerQuarter, scan.lastTick, s.meterSegs);

    const auto total = reader.total;

    if (total > MidiFileReader::kMaxEvents)
        return failure (tooLarge (name, total));

    s.trackCount = (std::uint32_t) chunks->tracks.size();

    if (s.events.empty())
        return failure (name + " contains no playable MIDI events");

    reader.mergeTracks();

    s.lengthSeconds = (double) s.events.back().seconds + Schedule::kTailSeconds;
    s.checkpointInterval = checkpointIntervalFor (s.events.size());
    if (! buildNotes (s))
        return failure (tooLarge (name, total));

    TonariumLog::write (logLine (name, s, chunks->fileType, division, juce::Time::getMillisecondCounterHiRes() - startMs));
    return { std::move (schedule), {} };
}
} // namespace

MidiFileParseResult MidiFileReader::read (const juce::File& file)
{
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto name = file.getFileName();

    if (! file.existsAsFile())
        return failure ("File not found: " + name);

    // Only a regular file: a device reads for ever and a FIFO blocks at open.
    juce::MemoryBlock bytes;

    switch (RegularFile::read (file, kMaxFileBytes, bytes))
    {
        case RegularFile::ReadOutcome::ok:
            break;
        case RegularFile::ReadOutcome::tooLarge:
            return failure (notAMidiFile (name));
        case RegularFile::ReadOutcome::notRegular:
        case RegularFile::ReadOutcome::unreadable:
            return failure ("Could not read " + name);
    }

    return parseBytes (bytes, name, startMs);
}

MidiFileParseResult MidiFileReader::read (const juce::MemoryBlock& bytes, const juce::String& fileName)
{
    return parseBytes (bytes, fileName, juce::Time::getMillisecondCounterHiRes());
}

double MidiFileReader::bpmFromFileName (const juce::String& nameWithoutExtension)
{
    std::vector<juce::juce_wchar> text;

    for (auto p = nameWithoutExtension.getCharPointer(); ! p.isEmpty();)
        text.push_back (p.getAndAdvance());

    const auto length = (int) text.size();
    const auto at = [&] (int i)
    { return juce::CharacterFunctions::toLowerCase (text[(size_t) i]); };
    const auto isSeparator = [&] (int i)
    { const auto c = at (i); return c == ' ' || c == '-' || c == ':' || c == '_'; };
    const auto isNumber = [&] (int i)
    { const auto c = at (i); return (c >= '0' && c <= '9') || c == '.'; };
    const auto valueOf = [&] (int start, int end)
    {
        return NumberText::readFinite (juce::String (juce::CharPointer_UTF32 ((const juce::juce_wchar*) text.data() + start),
                                                     juce::CharPointer_UTF32 ((const juce::juce_wchar*) text.data() + end)),
                                       0.0);
    };
    const auto inRange = [] (double bpm)
    { return bpm >= kMinBpm && bpm <= kMaxBpm; };

    for (int i = 0; i + 3 <= length; ++i)
    {
        if (at (i) != 'b' || at (i + 1) != 'p' || at (i + 2) != 'm')
            continue;

        auto end = i;
        while (end > 0 && isSeparator (end - 1))
            --end;

        auto start = end;
        while (start > 0 && isNumber (start - 1))
            --start;

        if (const auto before = valueOf (start, end); inRange (before))
            return before;

        start = i + 3;
        while (start < length && isSeparator (start))
            ++start;

        end = start;
        while (end < length && isNumber (end))
            ++end;

        if (const auto after = valueOf (start, end); inRange (after))
            return after;

        i += 2;
    }

    return 0.0;
}

std::optional<juce::int64> MidiFileReader::countEvents (const void* data, size_t numBytes)
{
    const auto chunks = readChunks (data, numBytes);

    if (! chunks.has_value())
        return {};

    return countMessages (*chunks);
}

std::vector<float> MidiFileReader::computeGrid (const std::vector<TempoChange>& tempi,
                                                const std::vector<MeterChange>& meterChanges,
                                                int ticksPerQuarter,
                                                double lastTick,
                                                std::vector<MidiFileSchedule::MeterSeg>& segmentsOut)
{
    segmentsOut.clear();
    std::vector<float> bars;

    if (! (lastTick > 0.0) || ticksPerQuarter <= 0)
        return bars;

    const TickClock clock (tempi, ticksPerQuarter);
    const auto tpq = (double) ticksPerQuarter;

    struct Meter
    {
        double tick;
        int numerator;   // 1..32
        int denominator; // 1..64
        double barTicks;
        double barIndex = 0.0;
    };

    const auto barTicksOf = [tpq] (int numerator, int denominator)
    { return 4.0 / denominator * numerator * tpq; };

    std::vector<Meter> meters;
    meters.reserve (meterChanges.size() + 1);

    for (const auto& m : meterChanges)
    {
        const auto numerator = juce::jlimit (1, 32, m.numerator);
        const auto denominator = powerOfTwoClamped (m.denominatorExponent, 64);
        meters.push_back ({ juce::jmax (0.0, m.tick), numerator, denominator, barTicksOf (numerator, denominator) });
    }

    if (meters.empty() || meters.front().tick > 0.0)
        meters.insert (meters.begin(), { 0.0, 4, 4, barTicksOf (4, 4) });

    for (size_t i = 1; i < meters.size(); ++i)
    {
        const auto& previous = meters[i - 1];
        meters[i].barIndex = previous.barIndex;

        if (previous.barTicks > 0.0)
            meters[i].barIndex += std::floor (juce::jmax (0.0, meters[i].tick - previous.tick) / previous.barTicks + kBarEpsilon);
    }

    for (size_t i = 0; i < meters.size() && (int) bars.size() < MidiFileSchedule::kMaxBarLines; ++i)
    {
        const auto& m = meters[i];
        const auto end = i + 1 < meters.size() ? meters[i + 1].tick : lastTick;

        if (! (m.barTicks > 0.0))
            continue;

        for (auto k = 0.0; (int) bars.size() < MidiFileSchedule::kMaxBarLines; k += 1.0)
        {
            const auto tick = m.tick + k * m.barTicks;

            if (tick > end)
                break;

            bars.push_back ((float) clock.secondsAt (tick));
        }
    }

    std::vector<double> ticks;
    ticks.reserve (clock.segments.size() + meters.size());

    for (const auto& s : clock.segments)
        ticks.push_back (s.tick);

    for (const auto& m : meters)
        ticks.push_back (m.tick);

    std::sort (ticks.begin(), ticks.end());
    ticks.erase (std::unique (ticks.begin(), ticks.end()), ticks.end());

    for (const auto t : ticks)
    {
        if ((int) segmentsOut.size() >= MidiFileSchedule::kMaxMeterSegs)
            break;

        const auto active = std::upper_bound (meters.begin(), meters.end(), t, [] (double tick, const Meter& m)
                                              { return tick < m.tick; })
                            - 1;
        const auto numerator = juce::jlimit (1, 32, active->numerator);
        const auto denominator = juce::jlimit (1, 32, active->denominator);
        const auto barTicks = barTicksOf (numerator, denominator);

        if (! (barTicks > 0.0))
            continue;

        const auto k = std::floor ((t - active->tick) / barTicks + kBarEpsilon);

        MidiFileSchedule::MeterSeg seg;
        seg.seconds = (float) clock.secondsAt (t);
        seg.beat = t / tpq;
        seg.secondsPerQuarter = (float) (clock.segmentAt (t).secondsPerTick * tpq);
        seg.barStartBeat = (active->tick + k * barTicks) / tpq;
        seg.quartersPerBar = (float) (numerator * 4.0 / denominator);
        seg.barIndex = (std::int32_t) juce::jlimit (0.0, (double) std::numeric_limits<std::int32_t>::max(), k + active->barIndex);
        seg.numerator = (std::uint8_t) numerator;
        seg.denominator = (std::uint8_t) denominator;
        segmentsOut.push_back (seg);
    }

    return bars;
}
