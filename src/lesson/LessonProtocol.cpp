#include "lesson/LessonProtocol.h"

#include "base/SafeJson.h"

#include <cmath>
#include <limits>

namespace LessonProtocol
{
namespace
{
    constexpr const char* kTopicPrefix = "realtime:lesson-";
    constexpr const char* kSocketPath = "/realtime/v1/websocket?apikey=";
    constexpr const char* kProtocolVersion = "&vsn=1.0.0";
    constexpr int kJoinRef = 1;

    /** A JSON object; var::isObject() is also true for arrays. */
    bool isObject (const juce::var& v)
    {
        return v.getDynamicObject() != nullptr;
    }

    /** Frames come from a peer: SafeJson refuses what JUCE's parser would overflow on. */
    juce::var parseObject (const juce::String& text)
    {
        auto parsed = SafeJson::parse (text);
        return isObject (parsed) ? parsed : juce::var();
    }

    bool isNumber (const juce::var& v)
    {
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

    /** The sockets of a presence list ({ key: { "metas": [ { "phx_ref": ref, ... }, ... ] }, ... }),
        at most kMaxPresenceSockets. */
    std::vector<ListedSocket> listedSockets (const juce::var& list)
    {
        std::vector<ListedSocket> sockets;
        auto* o = list.getDynamicObject();
        if (o == nullptr)
            return sockets;
        for (const auto& property : o->getProperties())
        {
            const auto key = property.name.toString();
            if (key.isEmpty())
                continue;
            const auto before = sockets.size();
            if (const auto* metas = property.value["metas"].getArray())
                for (const auto& meta : *metas)
                    if (isObject (meta) && sockets.size() < kMaxPresenceSockets)
                        sockets.push_back ({ key, meta["phx_ref"].isString() ? meta["phx_ref"].toString() : juce::String() });
            if (sockets.size() == before && sockets.size() < kMaxPresenceSockets)
                sockets.push_back ({ key, {} });
        }
        return sockets;
    }

    /** A JSON number as an integer clamped into [lo, hi]; fractions are cut, non-numbers give 0. */
    juce::int64 clampedInteger (const juce::var& v, juce::int64 lo, juce::int64 hi)
    {
        const auto d = finiteNumber (v);
        if (! d)
            return juce::jlimit (lo, hi, (juce::int64) 0);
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
    const auto payload = object ({ { "type", "presence" }, { "event", "track" }, { "payload", object ({}) } });
    return frameText (topic, "presence", payload, ref);
}

juce::String heartbeatFrame (int ref)
{
    return frameText ("phoenix", "heartbeat", object ({}), ref);
}

juce::String broadcastFrame (const juce::String& topic, const juce::String& event, const juce::var& body, int ref)
{
    const auto payload = object ({ { "type", "broadcast" }, { "event", event }, { "payload", body } });
    return frameText (topic, "broadcast", payload, ref);
}

int bracketDepth (const juce::String& text)
{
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
    return text.length() > kMaxFrameChars || bracketDepth (text) > kMaxBracketDepth;
}

juce::var notesBody (const Notes& notes)
{
    juce::Array<juce::var> events, held;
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
    if (! isNumber (version) || (double) version != (double) kNotesVersion)
        return std::nullopt;

    const auto t = finiteNumber (body["t"]);
    if (! t || ! isNumber (body["seq"]))
        return std::nullopt;

    Notes notes;
    notes.sid = body["sid"].toString();
    notes.seq = clampedInteger (body["seq"], std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    notes.t = *t;
    notes.pedal = (int) clampedInteger (body["ped"], 0, 127);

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
            if (h == nullptr || h->size() < 2 || ! isNumber (h->getReference (0)))
                continue;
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
    if (exceedsLimits (text))
        return false;

    const auto frame = parseObject (text);
    const auto payload = frame["payload"];
    if (! isObject (payload))
        return false;

    const auto event = frame["event"].toString();

    if (event == "phx_reply")
    {
        if (frame["ref"].toString() != juce::String (kJoinRef) || handlers.onJoinReply == nullptr)
            return false;
        handlers.onJoinReply (payload["status"].toString() == "ok");
        return true;
    }

    if (event == "presence_state" || event == "presence_diff")
    {
        if (handlers.onPresence == nullptr)
            return false;
        Presence presence;
        presence.whole = event == "presence_state";
        if (presence.whole)
        {
            presence.joins = listedSockets (payload);
        }
        else
        {
            presence.joins = listedSockets (payload["joins"]);
            presence.leaves = listedSockets (payload["leaves"]);
        }
        handlers.onPresence (presence);
        return true;
    }

    if (event != "broadcast")
        return false;

    const auto name = payload["event"].toString();
    const auto body = payload["payload"];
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
