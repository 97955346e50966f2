#pragma once

#include "lesson/LessonPlayback.h"

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

/** The budget every received lesson frame passes before it is read: how many frames and bytes
    one sender may cost this instance in a second. Reading a frame (its JSON parse) costs far more
    than this check, so a flooding partner's extra frames are dropped before they are read.

    The sender is the first "sid" string of the frame, found by scanning its text, not parsing it.
    The relay does not vouch for it, so no rule can tell a forged frame from its partner's; instead
    no sender, and no crowd of made-up ones, may take what the partners the lesson has accepted
    need. A partner is accepted when the service lists it as present in the lesson's channel: one
    socket joined by the code is listed once, under its own id. Each accepted partner, and the
    frames without a sender (the service's own), keep a reserve that refills at a steady pace and
    carries over what is left unspent for kReserveCarryMs, so frames the network held back and
    delivered together are all read. The rest of the second's total is spent first come, first
    served, by anyone, so the senders the lesson has not accepted share it however many they are.
    Every sender also stays within its own cap; past kMaxSenders new senders in a second, the
    others share one cap. A frame that claims an accepted partner's "sid" spends that partner's
    reserve and the shared rest, never another's reserve. The log says once per sender that its
    frames were dropped. [[ message_thread ]]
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
    static constexpr size_t kMaxSenders = LessonPlayback::kMaxPartners;
    /** What each accepted partner, and the frames without a sender, keep of the total every second:
        an even share among the most partners a lesson has and the service, more than a partner
        sends at its fastest pace (a frame every 25 ms, with a full hand of keys). */
    static constexpr int kReservedMessagesPerSecond = kMaxTotalMessagesPerSecond / (int) (kMaxSenders + 1);
    static constexpr juce::int64 kReservedBytesPerSecond = kMaxTotalBytesPerSecond / (juce::int64) (kMaxSenders + 1);
    static_assert (kReservedMessagesPerSecond >= 40);
    /** How long a reserve keeps what was left unspent: a partner's frames held up this long by
        the network and then delivered together still fit in its reserve. */
    static constexpr double kReserveCarryMs = 2000.0;
    /** Longer "sid" texts are cut to this for counting. */
    static constexpr size_t kMaxSenderChars = 64;
    /** Senders whose drops the log has named; past these, drops are counted but not named. */
    static constexpr size_t kMaxToldSenders = 4 * kMaxSenders;

    LessonIntake();

    /** Whether a frame received at `now` (ms) may be read; a frame let through is counted.
        `accepted` are the partners the lesson has accepted (at most kMaxSenders of them have a
        reserve); one accepted anew has a full reserve from then on. */
    bool admit (const juce::String& text, double now, const std::vector<juce::String>& accepted);

    /** The first "sid" string value in a frame's text, cut to kMaxSenderChars; empty without one. */
    static std::string_view senderOf (std::string_view text);

    /** Frames dropped since this intake was made. */
    juce::int64 dropped() const noexcept { return droppedCount; }

private:
    /** What an accepted partner (or the service) keeps for itself: a bucket refilled at the
        reserved pace, holding at most kReserveCarryMs of it. */
    struct Reserve
    {
        std::string sender;
        double messages = 0.0, bytes = 0.0;
        double refilledAtMs = 0.0;

        void refill (double now);
        bool spend (juce::int64 size);
    };

    /** One sender's spending in the current second. */
    struct Budget
    {
        std::string sender;
        int messages = 0;
        juce::int64 bytes = 0;
        Reserve* reserve = nullptr; // an accepted partner's, or the service's
    };

    /** An accepted partner's "sid" as its frames' text is counted. */
    static std::string_view countedSender (const juce::String& sid);
    static Reserve fullReserve (std::string_view sender, double now);
    void beginSecond (double now);
    void acceptOnly (const std::vector<juce::String>& accepted, double now);
    Reserve* reserveOf (std::string_view sender);
    Budget& budgetFor (std::string_view sender);
    bool spend (Budget& budget, juce::int64 size, double now);
    void tellDropped (const Budget& budget);

    std::vector<juce::String> acceptedBefore; // as the last frame found the list
    std::vector<Reserve> reserves;            // the accepted partners', in the order accepted
    Reserve serviceReserve;
    std::vector<Budget> budgets; // this second's senders
    Budget noSender, otherSenders;
    int newSenders = 0;
    int poolMessages = 0; // what the reserves leave of the second's total, first come
    juce::int64 poolBytes = 0;
    double secondStartMs = -1.0e300; // the first frame starts the first second
    std::vector<std::string> toldSenders;
    bool toldNoSender = false, toldOtherSenders = false;
    juce::int64 droppedCount = 0;

    JUCE_DECLARE_NON_COPYABLE (LessonIntake)
};
