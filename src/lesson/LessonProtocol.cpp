/*
 * Builds the JSON frames a lesson sends and reads the ones it receives, keeping no state between
 * calls. On the way out, each frame builder wraps its payload through object and frameText, so
 * that all frames share one envelope. On the way in, dispatch first walks the raw text with a
 * cursor to learn whether it is a presence frame; those are read socket by socket without building
 * a tree. Other texts must pass the length and depth limits before they are parsed, and then reach
 * at most one handler. Bodies with notes go through readNotes, which brings every number into
 * range before a handler sees it.
 */
#include "lesson/LessonProtocol.h"

#include "base/SafeJson.h"
#include "lesson/JsonCursor.h"

#include <cmath>
#include <limits>

namespace LessonProtocol
{
namespace
{
    constexpr const char* kTopicPrefix = "realtime:lesson-";
    constexpr const char* kSocketPath = "/realtime/v1/websocket?apikey=";
    constexpr const char* kProtocolVersion = "&vsn=1.0.0";
    // Compared as text with the "ref" of a received "phx_reply". It has to equal the ref passed to
    // joinFrame, whose default is also 1, or the answer to the join goes unnoticed.
    constexpr int kJoinRef = 1;

    /** A JSON object; var::isObject() is also true for arrays. */
    bool isObject (const juce::var& v)
    {
        return v.getDynamicObject() != nullptr;
    }

    /** Frames come from a peer: SafeJson refuses what JUCE's parser would overflow on. */
    juce::var parseObject (const juce::String& text)
    {
        // Text that is not an object becomes a void var. Looking up a property on it gives void
        // again, so dispatch needs no separate test for a failed parse.
        auto parsed = SafeJson::parse (text);
        return isObject (parsed) ? parsed : juce::var();
    }

    bool isNumber (const juce::var& v)
    {
        // Booleans and numeric text are left out on purpose of the test: a var would convert both
        // to a number without complaint.
        return v.isInt() || v.isInt64() || v.isDouble();
    }

    /** A JSON number as a finite double, or nothing. */
    std::optional<double> finiteNumber (const juce::var& v)
    {
        if (! isNumber (v))
            return std::nullopt;
        const auto d = (double) v;
        return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
    }

    /** Reads one presence list ({ key: { "metas": [ { "phx_ref": ref, ... }, ... ] }, ... }) into
        `sockets`, stepping over everything else an entry carries at the cost of its length. A
        repeated name counts as the parser counts it: the last "metas" of a key, the last "phx_ref"
        of an entry. */
    bool readListedSockets (JsonCursor& cursor, std::vector<ListedSocket>& sockets)
    {
        // A list that is not an object is stepped over and still counts as read, so the rest of
        // the frame stays usable and no socket is added.
        if (cursor.next() != '{')
            return cursor.skipValue();
        return cursor.readObject ([&] (std::string_view keyText)
                                  {
            // An entry under an empty or overlong key is still walked to its end, because the
            // cursor must stand behind it for the next key; it just adds no socket.
            const auto usable = ! keyText.empty() && keyText.size() <= kMaxPresenceKeyBytes;
            const auto key = usable ? juce::String::fromUTF8 (keyText.data(), (int) keyText.size()) : juce::String();
            // Marks where this key's sockets begin. With 3 sockets listed before and a first
            // "metas" of 2 entries, the list holds 5; a second "metas" cuts it back to 3 before
            // adding its own.
            const auto before = sockets.size();
            std::string ref;
            const auto readEntry = [&]
            {
                if (cursor.next() != '{')
                    return cursor.skipValue();
                juce::String entryRef;
                const auto read = cursor.readObject ([&] (std::string_view name)
                                                     {
                    if (name != "phx_ref")
                        return cursor.skipValue();
                    // Cleared before the value is looked at, so that a repeated "phx_ref" which is
                    // not text, or is too long, also replaces the earlier one.
                    entryRef = {};
                    if (cursor.next() != '"')
                        return cursor.skipValue();
                    if (! cursor.readString (ref))
                        return false;
                    if (ref.size() <= kMaxPresenceKeyBytes)
                        entryRef = juce::String::fromUTF8 (ref.data(), (int) ref.size());
                    return true; });
                // Added after the entry has been read to its end, since a later "phx_ref" in the
                // same entry may still change the reference.
                if (read && usable)
                    sockets.push_back ({ key, entryRef });
                return read;
            };
            const auto read = cursor.next() != '{' ? cursor.skipValue()
                                                   : cursor.readObject ([&] (std::string_view name)
                                                                        {
                    if (name != "metas")
                        return cursor.skipValue();
                    sockets.resize (before);
                    return cursor.next() == '[' ? cursor.readArray (readEntry) : cursor.skipValue(); });
            // Nothing was added for this key, for example because "metas" is missing or an empty
            // array. The key itself still shows that someone is present.
            if (read && usable && sockets.size() == before)
                sockets.push_back ({ key, {} });
            return read; });
    }

    bool isPresenceEvent (const std::string& event) { return event == "presence_state" || event == "presence_diff"; }

    /** A presence frame's payload (an object) at the cursor, read socket by socket. */
    bool readPresencePayload (JsonCursor& cursor, bool whole, Presence& presence)
    {
        presence = {};
        presence.whole = whole;
        // The whole list has no "joins" and "leaves" level: its keys are the sockets themselves,
        // and they land in joins while leaves stays empty.
        if (whole)
            return readListedSockets (cursor, presence.joins);
        return cursor.readObject ([&] (std::string_view name)
                                  {
            if (name != "joins" && name != "leaves")
                return cursor.skipValue();
            auto& sockets = name == "joins" ? presence.joins : presence.leaves;
            // A repeated "joins" or "leaves" replaces the earlier one instead of adding to it.
            sockets.clear();
            return readListedSockets (cursor, sockets); });
    }

    /** The parts of a frame that say what it is, found without parsing it. */
    struct FrameOutline
    {
        std::string event;
        bool eventIsText = false;
        // Points into the text given to outlineOf, so the outline must not outlive that text.
        std::string_view payload; // the payload's JSON text
        /** The payload read as presence in passing, when a presence event came before it (as the
            service writes its frames), so that a long list is walked once. */
        std::optional<Presence> presence;
    };

    /** The frame's top-level "event" and "payload" (the last of each, as for the parser), or
        nothing when the text is not one JSON object. */
    std::optional<FrameOutline> outlineOf (std::string_view text)
    {
        FrameOutline outline;
        JsonCursor cursor (text);
        const auto read = cursor.next() == '{' && cursor.readObject ([&] (std::string_view name)
                                                                     {
            if (name == "event")
            {
                // Recorded apart from the name because a later "event" that is not text leaves the
                // earlier name in place; the name counts only while this flag is true.
                outline.eventIsText = cursor.next() == '"';
                return outline.eventIsText ? cursor.readString (outline.event) : cursor.skipValue();
            }
            if (name != "payload")
                return cursor.skipValue();
            // An earlier payload's reading is dropped here, as the last payload is the one that
            // counts.
            outline.presence.reset();
            const auto start = cursor.next() != 0 ? cursor.position() : text.size();
            // When the payload comes before the event, its kind is not known yet. It is then
            // stepped over, and presenceOf reads it later from the kept text.
            if (outline.eventIsText && isPresenceEvent (outline.event) && cursor.next() == '{')
            {
                Presence presence;
                if (! readPresencePayload (cursor, outline.event == "presence_state", presence))
                    return false;
                outline.presence = std::move (presence);
            }
            else if (! cursor.skipValue())
            {
                return false;
            }
            outline.payload = text.substr (start, cursor.position() - start);
            return true; });
        // Text left over after the closing brace also makes the outline fail, so a presence frame
        // followed by anything more is not accepted.
        if (! read || ! cursor.atEnd())
            return std::nullopt;
        return outline;
    }

    /** A presence frame's payload, read in passing or now from its text. */
    std::optional<Presence> presenceOf (FrameOutline& outline)
    {
        const auto whole = outline.event == "presence_state";
        // The kinds can differ when "event" is repeated: "presence_diff", then the payload, then
        // "presence_state" leaves a reading made as a diff. The payload is then read again as a
        // whole list. A matching reading is moved out, so ask once per outline.
        if (outline.presence && outline.presence->whole == whole)
            return std::move (outline.presence);
        Presence presence;
        JsonCursor cursor (outline.payload);
        if (cursor.next() != '{' || ! readPresencePayload (cursor, whole, presence) || ! cursor.atEnd())
            return std::nullopt;
        return presence;
    }

    /** A JSON number as an integer clamped into [lo, hi]; fractions are cut, non-numbers give 0. */
    juce::int64 clampedInteger (const juce::var& v, juce::int64 lo, juce::int64 hi)
    {
        const auto d = finiteNumber (v);
        if (! d)
            return juce::jlimit (lo, hi, (juce::int64) 0);
        // Both ends are compared as doubles before the cast, because casting a double that does
        // not fit the integer type is undefined. For 0..127, 300 gives 127, -4 gives 0 and 64.9
        // gives 64.
        if (*d <= (double) lo)
            return lo;
        if (*d >= (double) hi)
            return hi;
        return (juce::int64) *d;
    }
} // namespace

juce::var object (std::initializer_list<std::pair<juce::Identifier, juce::var>> properties)
{
    auto* o = new juce::DynamicObject(); // owned by the var below
    juce::var result (o);
    for (const auto& [name, value] : properties)
        o->setProperty (name, value);
    return result;
}

juce::String topicFor (const juce::String& code)
{
    return juce::String (kTopicPrefix) + code;
}

juce::String socketUrl (const juce::String& serviceUrl, const juce::String& key)
{
    auto base = serviceUrl.trim().trimCharactersAtEnd ("/");
    if (base.startsWithIgnoreCase ("https://"))
        base = "wss://" + base.substring (8);
    else if (base.startsWithIgnoreCase ("http://"))
        base = "ws://" + base.substring (7);
    return base + kSocketPath + key + kProtocolVersion;
}

juce::String frameText (const juce::String& topic, const juce::String& event, const juce::var& payload, int ref)
{
    // The ref is written as text, the form in which dispatch compares the one in a reply.
    const auto frame = object ({ { "topic", topic }, { "event", event }, { "payload", payload }, { "ref", juce::String (ref) } });
    return juce::JSON::toString (frame, true);
}

juce::String joinFrame (const juce::String& topic, int ref, const juce::String& presenceKey)
{
    const auto config = object ({ { "broadcast", object ({ { "self", false }, { "ack", false } }) },
                                  { "presence", object ({ { "key", presenceKey }, { "enabled", true } }) },
                                  { "private", false } });
    return frameText (topic, "phx_join", object ({ { "config", config } }), ref);
}

juce::String trackFrame (const juce::String& topic, int ref)
{
    // The inner payload is empty, so this client attaches nothing of its own to its listing; the
    // key it is listed under was given in the join.
    const auto payload = object ({ { "type", "presence" }, { "event", "track" }, { "payload", object ({}) } });
    return frameText (topic, "presence", payload, ref);
}

juce::String heartbeatFrame (int ref)
{
    // Sent on the topic "phoenix", not on the lesson's channel. Its ref should differ from 1:
    // dispatch goes by the ref alone and would report the reply as one to the join.
    return frameText ("phoenix", "heartbeat", object ({}), ref);
}

juce::String broadcastFrame (const juce::String& topic, const juce::String& event, const juce::var& body, int ref)
{
    // The body sits two levels down: the frame's event is "broadcast", and the payload carries the
    // name and body that dispatch looks up.
    const auto payload = object ({ { "type", "broadcast" }, { "event", event }, { "payload", body } });
    return frameText (topic, "broadcast", payload, ref);
}

int bracketDepth (const juce::String& text)
{
    // Brackets side by side do not add up: {"a":[1],"b":[[2]]} gives 3, reached inside the second
    // array.
    int depth = 0, deepest = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '[' || c == '{')
            deepest = juce::jmax (deepest, ++depth);
        else if (c == ']' || c == '}')
            --depth;
    }
    return deepest;
}

bool exceedsLimits (const juce::String& text)
{
    // Exactly 65536 characters and a depth of exactly 32 still pass. The depth is counted just for
    // texts within the length limit.
    return text.length() > kMaxFrameChars || bracketDepth (text) > kMaxBracketDepth;
}

juce::var notesBody (const Notes& notes)
{
    juce::Array<juce::var> events, held;
    // Readers find these four values by position, so their order must match the indexes in
    // readNotes. Values are written as given; limiting them is left to the receiving side.
    for (const auto& e : notes.events)
        events.add (juce::Array<juce::var> { e.timeMs, e.status, e.data1, e.data2 });
    for (const auto& h : notes.held)
        held.add (juce::Array<juce::var> { h.note, h.velocity });

    return object ({ { "v", kNotesVersion },
                     { "sid", notes.sid },
                     { "seq", notes.seq },
                     { "t", notes.t },
                     { "ev", events },
                     { "held", held },
                     { "ped", notes.pedal } });
}

std::optional<Notes> readNotes (const juce::var& body)
{
    if (! isObject (body))
        return std::nullopt;

    const auto version = body["v"];
    // The type is tested first because the text "1" would convert to 1.0 and pass the comparison.
    if (! isNumber (version) || (double) version != (double) kNotesVersion)
        return std::nullopt;

    // The time must be finite since it caps every event time below. A missing "sid", by contrast,
    // does not reject the body and arrives as empty text.
    const auto t = finiteNumber (body["t"]);
    if (! t || ! isNumber (body["seq"]))
        return std::nullopt;

    Notes notes;
    notes.sid = body["sid"].toString();
    notes.seq = clampedInteger (body["seq"], std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    notes.t = *t;
    notes.pedal = (int) clampedInteger (body["ped"], 0, 127);

    // A missing "ev", or one that is not an array, means no events; the held keys and the pedal
    // are still read.
    if (const auto* events = body["ev"].getArray())
    {
        for (const auto& element : *events)
        {
            const auto* e = element.getArray();
            if (e == nullptr || e->size() < 4)
                continue;
            const auto time = finiteNumber (e->getReference (0));
            if (! time)
                continue;
            // No event may be later than its message: with "t" at 1000, a time of 1200 becomes
            // 1000. Negative numbers become 0 before the mask, and larger ones keep their low
            // bits, so a status of 400 turns into 144 and a data byte of 200 into 72.
            notes.events.push_back ({ juce::jmin (*time, notes.t),
                                      (int) (clampedInteger (e->getReference (1), 0, std::numeric_limits<int>::max()) & 0xFF),
                                      (int) (clampedInteger (e->getReference (2), 0, std::numeric_limits<int>::max()) & 0x7F),
                                      (int) (clampedInteger (e->getReference (3), 0, std::numeric_limits<int>::max()) & 0x7F) });
        }
    }

    if (const auto* held = body["held"].getArray())
    {
        for (const auto& element : *held)
        {
            const auto* h = element.getArray();
            // The note must be a number because clampedInteger turns anything else into 0, which
            // is a valid note. A velocity that is not a number may become 0, as that reads as not
            // held.
            if (h == nullptr || h->size() < 2 || ! isNumber (h->getReference (0)))
                continue;
            // The range is one wider at each end than the valid notes, so that a note outside
            // stays recognisable: 200 becomes 128 and is dropped, where a limit of 127 would turn
            // it into a real key.
            const auto note = clampedInteger (h->getReference (0), -1, 128);
            if (note < 0 || note > 127)
                continue;
            notes.held.push_back ({ (int) note, (int) clampedInteger (h->getReference (1), 0, 127) });
        }
    }

    return notes;
}

bool dispatch (const juce::String& text, const Handlers& handlers)
{
    // Who is present is read whatever the length of its list: the service lists every socket with
    // whatever it tracked, and one large entry must not hide the others. Its reading costs the
    // frame's length; the socket bounds that.
    auto outline = outlineOf (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    if (outline && outline->eventIsText && isPresenceEvent (outline->event))
    {
        if (handlers.onPresence == nullptr)
            return false;
        const auto presence = presenceOf (*outline);
        if (! presence)
            return false;
        handlers.onPresence (*presence);
        return true;
    }

    // Has to come before parseObject, which builds a tree of the whole text.
    if (exceedsLimits (text))
        return false;

    const auto frame = parseObject (text);
    const auto payload = frame["payload"];
    if (! isObject (payload))
        return false;

    const auto event = frame["event"].toString();

    if (event == "phx_reply")
    {
        // Replies to other frames, such as heartbeats, end here. A join reply with any status but
        // "ok" still calls the handler, with false.
        if (frame["ref"].toString() != juce::String (kJoinRef) || handlers.onJoinReply == nullptr)
            return false;
        handlers.onJoinReply (payload["status"].toString() == "ok");
        return true;
    }

    if (event != "broadcast")
        return false;

    const auto name = payload["event"].toString();
    const auto body = payload["payload"];
    // This holds for every body name, so a "ping" without an object as its body is dropped too.
    if (! isObject (body))
        return false;

    if (name == "n")
    {
        if (handlers.onNotes == nullptr)
            return false;
        const auto notes = readNotes (body);
        if (! notes)
            return false;
        handlers.onNotes (*notes);
        return true;
    }

    if (name == "ping" && handlers.onPing != nullptr)
    {
        // Passed on as received, void when the body has no "t0"; the handler must check its type
        // before using it.
        handlers.onPing (body["t0"]);
        return true;
    }

    if (name == "pong" && handlers.onPong != nullptr)
    {
        handlers.onPong (body["sid"].toString());
        return true;
    }

    return false;
}
} // namespace LessonProtocol
