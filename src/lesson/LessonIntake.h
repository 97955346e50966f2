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
    no sender, and no crowd of new ones, may take what the partners the lesson knows need. Each
    known partner, and the frames without a sender (the service's replies), keep a reserve of the
    second's total for themselves; the rest is spent first come, first served, by anyone. Every
    sender also stays within its own cap; past kMaxSenders new senders in a second, the others
    share one cap. A frame that claims a known partner's "sid" spends that partner's reserve and
    the shared rest, never another's reserve. The log says once per sender that its frames were dropped.
    [[ message_thread ]]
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
    /** What each known partner, and the frames without a sender, keep of the total every second:
        an even share among the most partners a lesson has and the service, more than a partner
        sends at its fastest pace (a frame every 25 ms, with a full hand of keys). */
    static constexpr int kReservedMessagesPerSecond = kMaxTotalMessagesPerSecond / (int) (kMaxSenders + 1);
    static constexpr juce::int64 kReservedBytesPerSecond = kMaxTotalBytesPerSecond / (juce::int64) (kMaxSenders + 1);
    static_assert (kReservedMessagesPerSecond >= 40);
    /** Longer "sid" texts are cut to this for counting. */
    static constexpr size_t kMaxSenderChars = 64;
    /** Senders whose drops the log has named; past these, drops are counted but not named. */
    static constexpr size_t kMaxToldSenders = 4 * kMaxSenders;

    LessonIntake();

    /** Whether a frame received at `now` (ms) may be read; a frame let through is counted.
        `partners` are those the lesson knows: each has a reserve in every second, from the second's
        start or, for one that becomes known within it, from what is left of it (at most
        kMaxSenders partners). */
    bool admit (const juce::String& text, double now, const std::vector<LessonPlayback::Stream>& partners);

    /** The first "sid" string value in a frame's text, cut to kMaxSenderChars; empty without one. */
    static std::string_view senderOf (std::string_view text);

    /** Frames dropped since this intake was made. */
    juce::int64 dropped() const noexcept { return droppedCount; }

private:
    struct Budget
    {
        std::string sender;
        int messages = 0;
        juce::int64 bytes = 0;
        int reservedMessages = 0; // of the second's total, for this sender alone
        juce::int64 reservedBytes = 0;
        bool known = false; // a partner the lesson knows, with a reserve
    };

    /** A known partner's "sid" as its frames' text is counted. */
    static std::string_view countedSender (const juce::String& sid);
    void beginSecond (double now, const std::vector<LessonPlayback::Stream>& partners);
    bool isKnown (std::string_view sender, const std::vector<LessonPlayback::Stream>& partners) const;
    void reserveFor (Budget& budget);
    Budget& budgetFor (std::string_view sender, const std::vector<LessonPlayback::Stream>& partners);
    bool spend (Budget& budget, juce::int64 size);
    void tellDropped (const Budget& budget);

    std::vector<Budget> budgets; // this second's known partners, then its new senders
    Budget noSender, otherSenders;
    int knownSenders = 0, newSenders = 0;
    int poolMessages = 0; // what the reserves leave of the second's total, first come
    juce::int64 poolBytes = 0;
    double secondStartMs = -1.0e300; // the first frame starts the first second
    std::vector<std::string> toldSenders;
    bool toldNoSender = false, toldOtherSenders = false;
    juce::int64 droppedCount = 0;

    JUCE_DECLARE_NON_COPYABLE (LessonIntake)
};
