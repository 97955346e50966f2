#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

/** The frames lesson participants exchange through the hosted realtime service (its channel
    protocol in JSON form, version "1.0.0"). The service only relays broadcasts between the
    sockets joined to one channel; the meaning is all in the bodies built and read here.

    Everything received is outside input: readers never throw, drop what they cannot use and
    clamp values into their ranges. [[ any_thread ]] (pure functions)
*/
namespace LessonProtocol
{
/** Received texts longer than this (in characters) are dropped before parsing, but for the
    service's presence frames (see Presence). */
constexpr int kMaxFrameChars = 65536;
/** Received texts whose brackets nest deeper than this, strings included, are dropped. */
constexpr int kMaxBracketDepth = 32;
/** The lesson code: 1 to 12 characters of kCodeCharacters. */
constexpr int kMaxCodeLength = 12;
constexpr const char* kCodeCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
/** The only "n" body version understood. */
constexpr int kNotesVersion = 1;

constexpr int kStatusKeyUp = 0x80;
constexpr int kStatusKeyDown = 0x90;
constexpr int kStatusController = 0xB0;
constexpr int kSustainController = 64;
constexpr int kKeyDownVelocity = 100;
constexpr int kPedalDown = 127;

/** A dynamic object whose properties keep the order given (frames are written in that order). */
juce::var object (std::initializer_list<std::pair<juce::Identifier, juce::var>> properties);

/** "realtime:lesson-" + code. */
juce::String topicFor (const juce::String& code);

/** The socket address for a service base address and key: its "https://" ("http://") prefix
    becomes "wss://" ("ws://"), an address without either is kept, then the realtime path with
    the key and protocol version as query. Carries the key: never log it. */
juce::String socketUrl (const juce::String& serviceUrl, const juce::String& key);

/** One frame as one line of JSON: "topic", "event", "payload", "ref" (decimal text). */
juce::String frameText (const juce::String& topic, const juce::String& event, const juce::var& payload, int ref);

/** The channel join sent once after each socket open, always with ref 1. `presenceKey` is the
    key the service lists this socket under among those present in the channel (the sender id). */
juce::String joinFrame (const juce::String& topic, int ref = 1, const juce::String& presenceKey = {});
/** Asks the service to list this socket as present in the channel, under its join's key; the
    service tells every socket joined to the channel, and whoever joins later. */
juce::String trackFrame (const juce::String& topic, int ref);
juce::String heartbeatFrame (int ref);
juce::String broadcastFrame (const juce::String& topic, const juce::String& event, const juce::var& body, int ref);

/** True when a received text other than a presence frame must be dropped unparsed: too long,
    or nested too deep. */
bool exceedsLimits (const juce::String& text);

/** The deepest running count of opening minus closing brackets, strings included. */
int bracketDepth (const juce::String& text);

/** One change in an "n" body: [time, status, data1, data2]. */
struct NoteEvent
{
    double timeMs = 0.0;
    int status = 0;
    int data1 = 0;
    int data2 = 0;
};

/** A held key in an "n" body: [note, velocity]. */
struct HeldKey
{
    int note = 0;
    int velocity = 0;
};

/** The "n" (notes) body. */
struct Notes
{
    juce::String sid;
    juce::int64 seq = 0;
    double t = 0.0;
    std::vector<NoteEvent> events;
    std::vector<HeldKey> held;
    int pedal = 0;
};

/** The "n" body as sent: "v", "sid", "seq", "t", "ev", "held", "ped" in that order. */
juce::var notesBody (const Notes& notes);

/** Reads a received "n" body, or nothing when it is not an object, its "v" is not 1, or its
    "t" or "seq" is unusable. What is kept is clamped: status to 8 bits, data bytes to 7 bits,
    event times to at most "t", held keys outside 0..127 dropped, velocities to 0..127 (0 = not
    held), "ped" to 0..127; array elements too short to read are skipped. */
std::optional<Notes> readNotes (const juce::var& body);

/** One socket the service lists as present in the channel: the key it joined under (the sender
    id) and the service's own reference for that listing ("phx_ref"), which tells apart two sockets
    that joined under one key. */
struct ListedSocket
{
    juce::String key, ref;

    bool operator== (const ListedSocket&) const = default;
};

/** Who the service says is present in the channel, or came or went: its "presence_state" (the
    whole list) or "presence_diff" frames, read socket by socket ("key": {"metas": [one entry per
    socket]}). A key without a readable entry counts as one socket with an empty reference. These
    frames are read whatever their length (the socket bounds it), at a cost that grows with it
    alone: what one socket asked to be listed with is stepped over, so no entry hides another. */
struct Presence
{
    bool whole = false; // the list of everyone present, in place of what was known
    std::vector<ListedSocket> joins, leaves;
};

/** Presence keys longer than this (in bytes) name no instance (a sender id is at most 16
    hexadecimal digits): their sockets are not read. A longer reference counts as none. */
constexpr size_t kMaxPresenceKeyBytes = 64;

/** The most sockets a client keeps listed as present: joins past them, which only a crowd of
    sockets that never leave can bring, are not accepted. Far more than a lesson has. */
constexpr size_t kMaxPresenceSockets = 16384;

/** What a received frame asks of the client; each handler is optional. */
struct Handlers
{
    /** The reply to the join (ref "1"): true when the service accepted it. */
    std::function<void (bool accepted)> onJoinReply;
    std::function<void (const Notes&)> onNotes;
    /** A "ping" body's "t0", as received. */
    std::function<void (const juce::var& t0)> onPing;
    std::function<void (const juce::String& sid)> onPong;
    std::function<void (const Presence&)> onPresence;
};

/** Reads one received text and calls at most one handler. Presence frames are read whatever
    their length and nesting; other oversized or too deeply nested frames, and unparsable and
    non-object frames, replies other than the join's, unknown events and unknown body names call
    none. Returns true when a handler was called. */
bool dispatch (const juce::String& text, const Handlers& handlers);
} // namespace LessonProtocol
