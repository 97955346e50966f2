#pragma once

#include "lesson/LessonIntake.h"
#include "lesson/LessonPlayback.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class MidiTrack;

/** Joins instances of the application in a lesson: each publishes the keys its user holds and
    the sustain pedal on the lesson code's broadcast channel of the hosted realtime service, and
    plays what the others hold into the lesson partner's track.

    Anyone holding the code may send anything under any sender id; only the service's own word
    says who is in the lesson. Each instance asks it to list this socket as present, under its
    sender id, and the partners it lists are the ones the lesson accepts: their frames keep a
    reserve of what received frames may cost (LessonIntake), and they take a playback place from a
    sender nobody accepted.

    Session states: idle, connecting (socket opening, join pending or reconnect waiting), waiting
    (joined, no partner heard) and connected (a partner is heard). Network loss shows as
    connecting and is retried every 2000 ms. [[ message_thread ]]
*/
class LessonClient : private juce::Timer
{
public:
    enum State
    {
        idle = 0,
        connecting = 1,
        waiting = 2,
        connected = 3
    };

    static constexpr int kTickMs = 10;
    static constexpr double kMinSendGapMs = 25.0;
    static constexpr double kIdleSendMs = 1000.0;
    static constexpr double kPingMs = 2000.0;
    static constexpr double kHeartbeatMs = 25000.0;
    static constexpr double kReconnectMs = 2000.0;
    static constexpr int kMinCodeLength = 4;

    /** One queued local change. */
    struct LocalEvent
    {
        double timeMs = 0.0; // sender clock
        int status = 0;
        int data1 = 0;
        int data2 = 0;
    };

    /** The connection the client talks through; the default is a LessonSocket. */
    class Link
    {
    public:
        virtual ~Link() = default;
        virtual void open (const juce::String& url) = 0;
        virtual void send (const juce::String& text) = 0;
        /** Closes without calling back. */
        virtual void close() = 0;

        std::function<void()> onOpen;
        std::function<void (const juce::String&)> onMessage;
        std::function<void()> onClosed;
    };

    /** Test seams: the clock and the connection. Empty members take the real ones. */
    struct Environment
    {
        /** High-resolution milliseconds of this process. */
        std::function<double()> now;
        /** Wall-clock milliseconds since 1970. */
        std::function<double()> wallClock;
        std::function<std::unique_ptr<Link>()> makeLink;
        /** Runs the 10 ms timer; off when a test ticks by hand. */
        bool runTimer = true;
    };

    /** Plays into the lesson partner's track of the engine. */
    LessonClient();
    explicit LessonClient (MidiTrack& partnerTrack);
    LessonClient (MidiTrack& partnerTrack, Environment environment);
    ~LessonClient() override;

    /** A new code for hosting: six characters of an alphabet without I, L, O, 0 and 1. */
    static juce::String makeCode();
    static constexpr const char* kHostCodeCharacters = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
    static constexpr int kHostCodeLength = 6;

    /** A typed code or a pasted join link as a code: what follows "code=" (any case) up to "&"
        or "#", upper-cased, letters and digits only, at most 12. May be empty. */
    static juce::String normaliseCode (const juce::String& text);

    /** Joins the lesson of a code or link. Codes shorter than 4 characters and the code already
        in use are ignored. Without the service's address and key nothing is opened and
        getProblem() says so. */
    void start (const juce::String& codeOrLink);

    /** Leaves the lesson, releasing this instance's notes at the partners at once. */
    void stop();

    /** Playback delay of the partners' notes, limited to 0..2000 ms. */
    void setDelayMs (int ms);
    int getDelayMs() const { return playback.getDelayMs(); }

    /** The local keys held and the sustain pedal, once per frame; ignored unless joined. */
    void setLocalState (const std::vector<int>& heldNotes, bool pedalDown);

    State getState() const { return state; }
    const juce::String& getCode() const { return code; }
    bool isJoined() const { return joined; }
    const juce::String& getSid() const { return sid; }
    /** Why the last start opened nothing, or empty. */
    const juce::String& getProblem() const { return problem; }
    const std::vector<LessonPlayback::Stream>& streams() const { return playback.streams(); }
    /** The partners the lesson has accepted: the keys of the sockets the service lists as present
        in the lesson's channel, other than this instance's, in the order first listed. */
    const std::vector<juce::String>& acceptedPartners() const;
    bool isAccepted (const juce::String& partnerSid) const;
    /** Frames received past their sender's budget and dropped unread, since the client was made. */
    juce::int64 framesDropped() const noexcept { return intake.dropped(); }

    /** Called after every change of state. */
    std::function<void()> onStateChange;

    /** One 10 ms step: the timer calls it; tests on a fake clock call it by hand. */
    void tick();

    /** Sender-clock milliseconds (wall clock, never jumping back within a run) for a time of
        the high-resolution counter. */
    double senderClock (double ms);

private:
    void timerCallback() override { tick(); }
    double now() const;
    void setState (State newState);
    void connect();
    void dropLink();
    void sendLocal (double time);
    void broadcast (const juce::String& event, const juce::var& payload);
    void send (const juce::String& frame);
    void handleOpen();
    void handleMessage (const juce::String& text);
    void handleClosed();
    void updatePresence (const LessonProtocol::Presence& presence);
    void forgetPresence();

    Environment env;
    LessonIntake intake;
    LessonPlayback playback;
    std::unique_ptr<Link> link;
    std::unique_ptr<Link> retired; // a link dropped inside one of its own callbacks
    State state = idle;
    juce::String code, topic, problem;
    bool joined = false;
    int refCounter = 0;
    double reconnectAt = 0.0, nextPingAt = 0.0, nextHeartbeatAt = 0.0;
    juce::String sid;
    juce::int64 seq = 0;
    std::array<juce::uint8, 128> localHeld {};
    bool localPedal = false;
    std::vector<LocalEvent> outbox;
    /** Keys are chosen by whoever joins: hashed by the standard library's hash of their bytes,
        not the text's own, whose collisions are easy to make. */
    struct KeyHash
    {
        size_t operator() (const juce::String& s) const noexcept
        {
            return std::hash<std::string_view>() (std::string_view (s.toRawUTF8(), s.getNumBytesAsUTF8()));
        }
    };
    struct ListedSocketHash
    {
        size_t operator() (const LessonProtocol::ListedSocket& s) const noexcept { return KeyHash() (s.key) * 31u + KeyHash() (s.ref); }
    };
    /** A key listed as present: how many of its sockets are, and when it was first listed. */
    struct ListedKey
    {
        int sockets = 0;
        juce::uint64 order = 0;
    };
    void list (const LessonProtocol::ListedSocket& socket);
    void unlist (const LessonProtocol::ListedSocket& socket);

    // Present in the channel by the service's word, each change found in constant time so that a
    // presence frame costs what it carries, however many are listed.
    std::unordered_set<LessonProtocol::ListedSocket, ListedSocketHash> listed;
    std::unordered_map<juce::String, ListedKey, KeyHash> listedKeys;
    juce::uint64 listings = 0;
    mutable std::vector<juce::String> acceptedSids; // listedKeys in order, this instance's aside
    mutable bool acceptedSidsStale = false;
    bool toldListFull = false;
    double lastSendAt = 0.0;
    bool haveEpoch = false;
    double epochAtZero = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LessonClient)
};
