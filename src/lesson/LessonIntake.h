#pragma once

#include "lesson/LessonPlayback.h"

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/** The budget every received lesson frame passes before it is read: how many frames and bytes
    one sender may cost this instance in a second. Reading a frame (its JSON parse) costs far more
    than this check, so a flooding partner's extra frames are dropped before they are read.

    The service's own frames (replies, presence lists and changes: any frame whose own "event" is
    not "broadcast") are always read and charged to nobody; only the service writes them. A
    broadcast's sender is the "sid" of the body it carries (its "payload"'s "payload"), found by a
    scan of the frame's text that follows its nesting but builds nothing. The relay does not vouch
    for it, so no rule can tell a forged frame from its partner's; instead no sender, and no crowd
    of made-up ones, may take what the partners the lesson has accepted need.

    A partner is accepted when the service lists a socket of it as present in the lesson's channel.
    Each accepted partner that sent within kReserveCarryMs keeps a reserve: a bucket refilled at a
    steady pace that carries over what is left unspent for kReserveCarryMs, so frames the network
    held back and delivered together are all read. A listed socket that sends nothing keeps none
    and costs the others nothing. The reserves together hold at most kAllReservesMessagesPerSecond,
    split evenly among the partners that send, whoever came first; what they leave of the second's
    total is spent first come, first served, by anyone, except that partners past their reserves
    leave one partner's full rate of it to the senders the lesson has not accepted, who share that
    however many they are. Every sender also stays
    within its own cap; past kMaxSenders new senders in a second that are not accepted, the others
    share one cap. A frame that claims an accepted partner's "sid" spends that partner's reserve and
    the shared rest, never another's reserve. The log names once each sender whose frames were
    dropped. [[ message_thread ]]
*/
class LessonIntake
{
public:
    /** One sender's frames in a second: the playback's cap, so no frame over it is ever read. */
    static constexpr int kMaxMessagesPerSecond = LessonPlayback::kMaxMessagesPerSecond;
    /** One sender's bytes in a second: a full hand of keys sent at the fastest pace is far below. */
    static constexpr juce::int64 kMaxBytesPerSecond = 256 * 1024;
    static constexpr int kMaxTotalMessagesPerSecond = 4 * kMaxMessagesPerSecond;
    static constexpr juce::int64 kMaxTotalBytesPerSecond = 1024 * 1024;
    /** New senders the lesson has not accepted that get a cap of their own in a second. */
    static constexpr size_t kMaxSenders = LessonPlayback::kMaxStrangers;
    /** A partner's full rate, what its reserve holds while few partners send: a frame every 25 ms
        (the fastest a partner sends, each with a full hand of keys) and its answers to pings. */
    static constexpr int kReservedMessagesPerSecond = 48;
    static constexpr juce::int64 kReservedBytesPerSecond = 64 * 1024;
    /** The most the reserves hold together: the rest of the total, one partner's full rate, is
        always left to the senders the lesson has not accepted. */
    static constexpr int kAllReservesMessagesPerSecond = kMaxTotalMessagesPerSecond - kReservedMessagesPerSecond;
    static constexpr juce::int64 kAllReservesBytesPerSecond = kMaxTotalBytesPerSecond - kReservedBytesPerSecond;
    /** The pace of a player's note frames (20 to 30 a second while playing): every partner's
        reserve holds at least this while no more partners send than the playback has places for. */
    static constexpr int kPlayerMessagesPerSecond = 20;
    static_assert (kAllReservesMessagesPerSecond / (int) LessonPlayback::kMaxPartners >= kPlayerMessagesPerSecond);
    static_assert (kReservedMessagesPerSecond >= 40);
    /** How long a reserve keeps what was left unspent: a partner's frames held up this long by
        the network and then delivered together still fit in its reserve. A partner silent this
        long gives its reserve up. */
    static constexpr double kReserveCarryMs = 2000.0;
    /** Longer "sid" texts are cut to this for counting. */
    static constexpr size_t kMaxSenderChars = 64;
    /** Senders whose drops the log has named; past these, drops are counted but not named. */
    static constexpr size_t kMaxToldSenders = 4 * kMaxSenders;

    LessonIntake();

    /** The partners the lesson accepts from now on (those the service lists as present). A
        partner no longer listed gives its reserve up. */
    void accept (const std::vector<juce::String>& partners);
    /** One partner more, or one fewer: each costs the same however many are accepted. */
    void acceptPartner (const juce::String& partner);
    void dropPartner (const juce::String& partner);

    /** Whether a frame received at `now` (ms) may be read; a frame let through is counted. */
    bool admit (const juce::String& text, double now);

    /** Who wrote a frame, read without parsing it. */
    struct Origin
    {
        bool fromService = false;
        /** The sender of a broadcast: its body's "sid" string, cut at an escape and to
            kMaxSenderChars; empty without one. */
        std::string_view sender;
    };
    static Origin originOf (std::string_view text);

    /** Frames dropped since this intake was made. */
    juce::int64 dropped() const noexcept { return droppedCount; }

private:
    /** What an accepted partner that sends keeps for itself: a bucket refilled at its share of the
        reserves' pace, holding at most kReserveCarryMs of it. */
    struct Reserve
    {
        std::string sender;
        double messages = 0.0, bytes = 0.0;
        double refilledAtMs = 0.0, heardAtMs = 0.0;
    };

    /** One sender's spending in the current second. */
    struct Budget
    {
        std::string sender;
        int messages = 0;
        juce::int64 bytes = 0;
    };

    /** An accepted partner's "sid" as its frames' text is counted. */
    static std::string_view countedSender (const juce::String& sid);
    bool isAccepted (std::string_view sender) const;
    /** Each reserve's pace now: a full rate each, or an even share of the reserves' total. */
    double reservePace() const;
    double reserveBytesPace() const;
    Reserve* reserveFor (std::string_view sender, double now);
    bool spendReserve (Reserve& reserve, juce::int64 size, double now) const;
    void beginSecond (double now);
    Budget& budgetFor (std::string_view sender);
    bool spend (Budget& budget, Reserve* reserve, juce::int64 size, double now);
    void tellDropped (const Budget& budget, bool accepted);

    struct SenderHash
    {
        using is_transparent = void;
        size_t operator() (std::string_view s) const noexcept { return std::hash<std::string_view>() (s); }
    };
    /** The accepted partners' senders as counted, each with the number of partners counted so. */
    std::unordered_map<std::string, int, SenderHash, std::equal_to<>> acceptedSenders;
    std::vector<Reserve> reserves; // the accepted partners heard from lately
    std::vector<Budget> budgets;   // this second's senders
    Budget unnamed, otherSenders;
    int newSenders = 0;
    int poolMessages = 0; // what the reserves leave of the second's total, first come
    juce::int64 poolBytes = 0;
    double secondStartMs = -1.0e300; // the first frame starts the first second
    std::vector<std::string> toldSenders;
    bool toldUnnamed = false, toldOtherSenders = false;
    juce::int64 droppedCount = 0;

    JUCE_DECLARE_NON_COPYABLE (LessonIntake)
};
