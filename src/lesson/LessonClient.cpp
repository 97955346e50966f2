/*
 * Keeps one lesson session going over a message link, turning held keys into frames and received
 * frames into playback. A start opens a link, the open link sends a join request, and the accepted
 * reply sets joined, without which local changes are not taken. Received texts then pass the
 * intake's budget before they are dispatched to playback or to the presence list, which decides
 * who counts as accepted. Local changes collect in an outbox that the tick empties. A lost link or
 * a refused join clears the session and sets a reconnect time for the tick to act on.
 */
#include "lesson/LessonClient.h"

#include "base/TonariumLog.h"
#include "engine/midi/MidiTracks.h"
#include "lesson/LessonSocket.h"
#include "online/BuildSettings.h"
#include "online/TonariumSupabase.h"

#include <algorithm>
#include <utility>

namespace
{
using namespace LessonProtocol;

/** The real connection. */
class SocketLink final : public LessonClient::Link
{
public:
    // The handlers are looked up at each event, so they may be set after construction, and
    // clearing them silences the socket.
    SocketLink()
    {
        socket.onOpen = [this]
        {
            if (onOpen)
                onOpen();
        };
        socket.onMessage = [this] (const juce::String& text)
        {
            if (onMessage)
                onMessage (text);
        };
        socket.onClosed = [this]
        {
            if (onClosed)
                onClosed();
        };
    }

    void open (const juce::String& url) override { socket.open (url); }
    void send (const juce::String& text) override { socket.send (text); }
    void close() override { socket.close(); }

private:
    LessonSocket socket;
};

MidiTrack& partnerTrack()
{
    auto* track = MidiTracks::find (MidiTracks::kStudentTrackId);
    jassert (track != nullptr);
    return *track;
}

// Random 64 bits in lower-case hex without leading zeros, built from the lowest digit up: 31 gives
// "1f". The loop runs at least once, so zero gives "0".
juce::String makeSid()
{
    auto value = (juce::uint64) juce::Random::getSystemRandom().nextInt64();
    juce::String text;
    do
    {
        text = juce::String::charToString ("0123456789abcdef"[value & 0xF]) + text;
        value >>= 4;
    } while (value != 0);
    return text;
}
} // namespace

LessonClient::LessonClient()
    : LessonClient (partnerTrack())
{
}

LessonClient::LessonClient (MidiTrack& track)
    : LessonClient (track, Environment {})
{
}

LessonClient::LessonClient (MidiTrack& track, Environment environment)
    : env (std::move (environment))
    , playback (track)
    , sid (makeSid())
{
    if (! env.now)
        env.now = []
        { return juce::Time::getMillisecondCounterHiRes(); };
    if (! env.wallClock)
        env.wallClock = []
        { return (double) juce::Time::currentTimeMillis(); };
    if (! env.makeLink)
        env.makeLink = []
        { return std::unique_ptr<Link> (std::make_unique<SocketLink>()); };
}

LessonClient::~LessonClient()
{
    // stop() may change the state, and the owner's callback must not run while the client is being
    // destroyed.
    onStateChange = nullptr;
    stop();
}

juce::String LessonClient::makeCode()
{
    thread_local juce::Random random { juce::Random::getSystemRandom().nextInt64() };
    const juce::String alphabet (kHostCodeCharacters);
    juce::String result;
    for (int i = 0; i < kHostCodeLength; ++i)
        result += alphabet[random.nextInt (alphabet.length())];
    return result;
}

// The text is cut at & and # before filtering, or the letters of later parameters would join the
// code: "code=ab-3k&x=1" becomes AB3K.
juce::String LessonClient::normaliseCode (const juce::String& text)
{
    auto source = text;
    const auto key = text.indexOfIgnoreCase ("code=");
    if (key >= 0)
        source = text.substring (key + 5).upToFirstOccurrenceOf ("&", false, false).upToFirstOccurrenceOf ("#", false, false);
    return source.toUpperCase().retainCharacters (kCodeCharacters).substring (0, kMaxCodeLength);
}

double LessonClient::now() const { return env.now(); }

// Adds the gap between the two clocks, measured once at the first call: with the wall clock at
// 1000000 and the counter at 400 it is 999600, so 450 becomes 1000050. Later corrections of the
// wall clock therefore leave sent times alone.
double LessonClient::senderClock (double ms)
{
    if (! haveEpoch)
    {
        epochAtZero = env.wallClock() - env.now();
        haveEpoch = true;
    }
    return epochAtZero + ms;
}

void LessonClient::setState (State newState)
{
    if (state == newState)
        return;
    state = newState;
    if (onStateChange)
        onStateChange();
}

void LessonClient::start (const juce::String& codeOrLink)
{
    const auto c = normaliseCode (codeOrLink);
    if (c.length() < kMinCodeLength || (state != idle && c == code))
        return;

    // Comes before code and topic change, because the farewell frame still has to go out on the
    // old topic.
    stop();
    if (! TonariumSupabase::isConfigured())
    {
        problem = TonariumSupabase::kNotConfigured;
        // The state is already idle here, so setState would stay silent and the problem would go
        // unnoticed.
        if (onStateChange)
            onStateChange();
        return;
    }
    problem = {};
    code = c;
    topic = topicFor (c);
    setState (connecting);
    connect();
    if (env.runTimer)
        startTimer (kTickMs);
}

void LessonClient::dropLink()
{
    if (link == nullptr)
        return;
    // Cleared before closing, so that nothing the old link still reports reaches this client.
    link->onOpen = nullptr;
    link->onMessage = nullptr;
    link->onClosed = nullptr;
    link->close();
    // The link may be the caller of this very handler: destroy it on the next step instead.
    retired = std::move (link);
}

void LessonClient::connect()
{
    // Zero means no reconnect is due; otherwise the tick would open another link while this one is
    // still opening.
    reconnectAt = 0.0;
    // Carries the key: never logged.
    const auto url = socketUrl (BuildSettings::supabaseUrl(), BuildSettings::supabaseKey());
    dropLink();
    if (! LessonSocket::parseAddress (url))
        return;
    link = env.makeLink();
    link->onOpen = [this]
    { handleOpen(); };
    link->onMessage = [this] (const juce::String& text)
    { handleMessage (text); };
    link->onClosed = [this]
    { handleClosed(); };
    link->open (url);
}

void LessonClient::send (const juce::String& frame)
{
    if (link != nullptr)
        link->send (frame);
}

void LessonClient::broadcast (const juce::String& event, const juce::var& payload)
{
    send (broadcastFrame (topic, event, payload, ++refCounter));
}

void LessonClient::handleOpen()
{
    joined = false;
    refCounter = 0;
    send (joinFrame (topic, ++refCounter, sid));
}

// Keeps listedKeys[k].sockets equal to the number of entries in listed with key k; unlist() relies
// on it when it uses a looked-up key without testing the result. A key is accepted with its first
// socket, and further ones only raise the count.
void LessonClient::list (const ListedSocket& socket)
{
    if (listed.count (socket) != 0)
        return;
    if (listed.size() >= kMaxPresenceSockets)
    {
        if (! std::exchange (toldListFull, true))
            TonariumLog::write ("Lesson: the service lists more than " + juce::String (kMaxPresenceSockets)
                                + " sockets as present; those past them are not accepted");
        return;
    }
    listed.insert (socket);
    auto& key = listedKeys[socket.key];
    if (key.sockets++ == 0)
    {
        key.order = ++listings;
        if (socket.key != sid)
        {
            intake.acceptPartner (socket.key);
            acceptedSidsStale = true;
        }
    }
}

void LessonClient::unlist (const ListedSocket& socket)
{
    // Sockets turned away at the limit were never listed, so their leaving changes nothing.
    if (listed.erase (socket) == 0)
        return;
    const auto key = listedKeys.find (socket.key);
    if (--key->second.sockets > 0)
        return;
    listedKeys.erase (key);
    if (socket.key != sid)
    {
        intake.dropPartner (socket.key);
        acceptedSidsStale = true;
    }
}

// A whole list replaces the former one in two steps: sockets listed before are counted again and
// keys left with none are dropped, then the common path adds the new ones. With A and B listed
// first, a whole list of C and A keeps A at order 1, drops B and gives C order 3. A key that
// returns only with other sockets is dropped and listed anew, so it loses its place.
void LessonClient::updatePresence (const Presence& presence)
{
    // Socket by socket, joins before leaves as the service means them: a key stays accepted while
    // any socket of it is listed, however many others of it come and go.
    if (presence.whole)
    {
        // Those listed before and again keep their place and their reserve.
        auto before = std::move (listed);
        listed.clear();
        for (auto& [key, listing] : listedKeys)
            listing.sockets = 0;
        // The result of insert() keeps a socket named twice in the frame from counting twice.
        for (const auto& socket : presence.joins)
            if (before.count (socket) != 0 && listed.size() < kMaxPresenceSockets && listed.insert (socket).second)
                ++listedKeys[socket.key].sockets;
        for (auto key = listedKeys.begin(); key != listedKeys.end();)
        {
            if (key->second.sockets > 0)
            {
                ++key;
                continue;
            }
            if (key->first != sid)
                intake.dropPartner (key->first);
            key = listedKeys.erase (key);
        }
        acceptedSidsStale = true;
    }
    for (const auto& socket : presence.joins)
        list (socket);
    for (const auto& socket : presence.leaves)
        unlist (socket);
}

// Rebuilt on the first call after a key came or went; isAccepted() reads listedKeys and needs no
// rebuild. Order numbers are unique, so the sort follows them alone. A later rebuild rewrites the
// vector behind the returned reference.
const std::vector<juce::String>& LessonClient::acceptedPartners() const
{
    if (std::exchange (acceptedSidsStale, false))
    {
        std::vector<std::pair<juce::uint64, juce::String>> ordered;
        for (const auto& [key, listing] : listedKeys)
            if (key != sid)
                ordered.emplace_back (listing.order, key);
        std::sort (ordered.begin(), ordered.end());
        acceptedSids.clear();
        for (auto& [order, key] : ordered)
            acceptedSids.push_back (std::move (key));
    }
    return acceptedSids;
}

bool LessonClient::isAccepted (const juce::String& partnerSid) const
{
    return partnerSid != sid && listedKeys.count (partnerSid) != 0;
}

void LessonClient::forgetPresence()
{
    listed.clear();
    listedKeys.clear();
    acceptedSids.clear();
    acceptedSidsStale = false;
    intake.accept ({});
}

void LessonClient::handleMessage (const juce::String& text)
{
    // Until the join is answered only the service itself talks on the socket; from then on the
    // partners do too, and what one of them sends past its budget is never read.
    if (joined && ! intake.admit (text, now()))
        return;

    Handlers handlers;
    handlers.onJoinReply = [this] (bool joinAccepted)
    {
        const auto time = now();
        if (joinAccepted)
        {
            joined = true;
            // Starts from nothing held, so keys still down since before a reconnect differ at the
            // next setLocalState() and are sent as new presses. The zeroed ping time makes a ping
            // due at the next tick, while the heartbeat waits its full interval.
            localHeld.fill (0);
            localPedal = false;
            outbox.clear();
            lastSendAt = 0.0;
            nextPingAt = 0.0;
            nextHeartbeatAt = time + kHeartbeatMs;
            forgetPresence();
            // Listed as present, this instance is a partner the others accept.
            send (trackFrame (topic, ++refCounter));
            setState (waiting);
        }
        else
        {
            // Also when a refusal comes while joined (a repeated reply): the lesson is left as
            // on a close, never kept "joined" without a socket.
            dropLink();
            handleClosed();
        }
    };
    handlers.onNotes = [this] (const Notes& notes)
    {
        const auto standing = isAccepted (notes.sid) ? LessonPlayback::Standing::accepted
                                                     : LessonPlayback::Standing::unknown;
        if (playback.receive (notes, now(), standing))
            setState (connected);
    };
    handlers.onPing = [this] (const juce::var& t0)
    { broadcast ("pong", object ({ { "t0", t0 }, { "sid", sid } })); };
    handlers.onPong = [this] (const juce::String& partner)
    { playback.heard (partner, now()); };
    handlers.onPresence = [this] (const Presence& presence)
    { updatePresence (presence); };
    dispatch (text, handlers);
}

// Runs for a link that closed by itself and for a refused join. The tick opens the next link once
// 2000 ms have passed; until the new join is accepted, local changes are ignored rather than
// queued.
void LessonClient::handleClosed()
{
    joined = false;
    forgetPresence();
    playback.clear();
    reconnectAt = now() + kReconnectMs;
    setState (connecting);
}

void LessonClient::setDelayMs (int ms) { playback.setDelayMs (ms); }

void LessonClient::setLocalState (const std::vector<int>& heldNotes, bool pedalDown)
{
    if (! joined)
        return;

    std::array<juce::uint8, 128> newHeld {};
    for (auto n : heldNotes)
        if (juce::isPositiveAndBelow (n, 128))
            newHeld[(size_t) n] = 1;

    const auto time = now();
    const auto t = senderClock (std::max (lastSendAt, time));
    // A press goes before this frame's key changes and a release after them, so that keys let go
    // in the frame of a press stay sustained and those let go in the frame of a release do not.
    if (pedalDown && ! localPedal)
        outbox.push_back ({ t, kStatusController, kSustainController, kPedalDown });
    // Only differences are queued: going from {60, 64} to {64, 67} gives a key-up for 60 and a
    // key-down for 67. Changes from one call share the same time, so their order in the outbox
    // matters.
    for (size_t n = 0; n < 128; ++n)
        if (newHeld[n] != localHeld[n])
            outbox.push_back (newHeld[n] != 0 ? LocalEvent { t, kStatusKeyDown, (int) n, kKeyDownVelocity }
                                              : LocalEvent { t, kStatusKeyUp, (int) n, 0 });
    if (! pedalDown && localPedal)
        outbox.push_back ({ t, kStatusController, kSustainController, 0 });

    localHeld = newHeld;
    localPedal = pedalDown;
}

// Sends the queued changes with their own times together with everything held now, so a frame
// states the current keys even if an earlier one was lost. seq runs on across reconnects.
void LessonClient::sendLocal (double time)
{
    Notes notes;
    notes.sid = sid;
    notes.seq = ++seq;
    notes.t = senderClock (time);
    for (const auto& e : outbox)
        notes.events.push_back ({ e.timeMs, e.status, e.data1, e.data2 });
    for (size_t n = 0; n < 128; ++n)
        if (localHeld[n] != 0)
            notes.held.push_back ({ (int) n, kKeyDownVelocity });
    notes.pedal = localPedal ? kPedalDown : 0;
    broadcast ("n", notesBody (notes));
    outbox.clear();
    lastSendAt = time;
}

void LessonClient::tick()
{
    // The timer calls from outside the link's callbacks, so the retired link can be destroyed
    // here.
    retired.reset();
    const auto time = now();
    if (joined)
    {
        playback.sweep (time);
        playback.pump (time);
        if (playback.streams().empty() && state == connected)
            setState (waiting);

        const auto elapsed = time - lastSendAt;
        // Changes wait until 25 ms after the last frame, and an unchanged state is repeated after
        // 1000 ms: following a frame at 5000, a key pressed at 5010 goes out at the first tick
        // from 5025; without it the next frame is due at 6000.
        if ((! outbox.empty() && elapsed >= kMinSendGapMs) || elapsed >= kIdleSendMs)
            sendLocal (time);
        if (time >= nextPingAt)
        {
            // Counted from now and not from the time that was due, so a stalled timer causes one
            // ping instead of a burst.
            nextPingAt = time + kPingMs;
            broadcast ("ping", object ({ { "t0", time } }));
        }
        if (time >= nextHeartbeatAt)
        {
            nextHeartbeatAt = time + kHeartbeatMs;
            send (heartbeatFrame (++refCounter));
        }
    }
    else if (reconnectAt > 0.0 && time >= reconnectAt)
    {
        connect();
    }
}

void LessonClient::stop()
{
    stopTimer();
    if (joined)
    {
        // A frame with nothing held lets the partners release this instance's notes; it must go
        // before dropLink(), after which send() discards frames.
        localHeld.fill (0);
        localPedal = false;
        outbox.clear();
        sendLocal (now());
    }
    dropLink();
    joined = false;
    forgetPresence();
    reconnectAt = 0.0;
    if (state != idle)
    {
        playback.clear();
        // The state changes last, so the callback finds everything already cleared.
        setState (idle);
    }
}
