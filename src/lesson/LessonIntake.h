#pragma once

#include "lesson/LessonPlayback.h"

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

/** The budget every received lesson frame passes before it is read: how many frames and bytes
    one sender may cost this instance in a second. Reading a frame (its JSON parse) costs far more
    than this check, so a flooding partner's extra frames are dropped before they are read.

    The sender is the first "sid" string of the frame, found by scanning its text, not parsing it.
    Frames without one (the service's replies, pings) share one budget; past kMaxSenders senders
    in a second, the others share one more; and all together stay within a total. A sender that
    lies about its "sid" only reaches the shared budgets, never another sender's.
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
    /** Longer "sid" texts are cut to this for counting. */
    static constexpr size_t kMaxSenderChars = 64;

    LessonIntake();

    /** Whether a frame received at `now` (ms) may be read; a frame let through is counted. */
    bool admit (const juce::String& text, double now);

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
    };

    Budget& budgetFor (std::string_view sender);

    std::vector<Budget> budgets; // this second's senders, then the shared ones
    Budget noSender, otherSenders;
    int totalMessages = 0;
    juce::int64 totalBytes = 0;
    double secondStartMs = -1.0e300; // the first frame starts the first second
    double lastToldMs = -1.0e12;
    juce::int64 droppedCount = 0;

    JUCE_DECLARE_NON_COPYABLE (LessonIntake)
};
