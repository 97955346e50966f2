#include "lesson/LessonIntake.h"

#include "base/TonariumLog.h"

#include <algorithm>
#include <utility>

namespace
{
bool isJsonSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
} // namespace

LessonIntake::LessonIntake()
    : serviceReserve (fullReserve ({}, 0.0))
{
    reserves.reserve (kMaxSenders);
    budgets.reserve (2 * kMaxSenders);
    toldSenders.reserve (kMaxToldSenders);
}

std::string_view LessonIntake::senderOf (std::string_view text)
{
    constexpr std::string_view key ("\"sid\"");

    for (auto at = text.find (key); at != std::string_view::npos; at = text.find (key, at + 1))
    {
        auto p = at + key.size();
        while (p < text.size() && isJsonSpace (text[p]))
            ++p;
        if (p >= text.size() || text[p] != ':')
            continue; // a string "sid" that is no key
        ++p;
        while (p < text.size() && isJsonSpace (text[p]))
            ++p;
        if (p >= text.size() || text[p] != '"')
            continue;

        const auto start = p + 1;
        auto end = start;
        while (end < text.size() && text[end] != '"' && text[end] != '\\' && end - start < kMaxSenderChars)
            ++end;
        return text.substr (start, end - start);
    }

    return {};
}

void LessonIntake::Reserve::refill (double now)
{
    constexpr auto carrySeconds = kReserveCarryMs / 1000.0;
    const auto elapsedSeconds = std::max (0.0, now - refilledAtMs) / 1000.0; // a clock gone back adds nothing
    refilledAtMs = now;
    messages = std::min (messages + elapsedSeconds * kReservedMessagesPerSecond, carrySeconds * kReservedMessagesPerSecond);
    bytes = std::min (bytes + elapsedSeconds * (double) kReservedBytesPerSecond, carrySeconds * (double) kReservedBytesPerSecond);
}

bool LessonIntake::Reserve::spend (juce::int64 size)
{
    if (messages < 1.0 || bytes < (double) size)
        return false;
    messages -= 1.0;
    bytes -= (double) size;
    return true;
}

LessonIntake::Reserve LessonIntake::fullReserve (std::string_view sender, double now)
{
    constexpr auto carrySeconds = kReserveCarryMs / 1000.0;
    return { std::string (sender), carrySeconds * kReservedMessagesPerSecond, carrySeconds * (double) kReservedBytesPerSecond, now };
}

void LessonIntake::beginSecond (double now)
{
    secondStartMs = now;
    budgets.clear();
    newSenders = 0;
    // The reserves are kept out of the second's total whether or not they are spent.
    const auto reserved = (int) reserves.size() + 1;
    poolMessages = kMaxTotalMessagesPerSecond - reserved * kReservedMessagesPerSecond;
    poolBytes = kMaxTotalBytesPerSecond - reserved * kReservedBytesPerSecond;
    noSender = { {}, 0, 0, &serviceReserve };
    otherSenders = {};
}

std::string_view LessonIntake::countedSender (const juce::String& sid)
{
    // As senderOf reads it from a frame: up to a quote or an escape, and no longer than the cut.
    const std::string_view text (sid.toRawUTF8(), sid.getNumBytesAsUTF8());
    return text.substr (0, std::min ({ text.find ('"'), text.find ('\\'), kMaxSenderChars }));
}

void LessonIntake::acceptOnly (const std::vector<juce::String>& accepted, double now)
{
    // The list changes when someone joins or leaves: most frames find it as it was.
    if (accepted == acceptedBefore)
        return;
    acceptedBefore = accepted;

    std::vector<Reserve> kept;
    kept.reserve (kMaxSenders);
    for (const auto& partner : accepted)
    {
        const auto sid = countedSender (partner);
        if (kept.size() >= kMaxSenders)
            break;
        if (sid.empty() || std::any_of (kept.begin(), kept.end(), [sid] (const Reserve& r)
                                        { return r.sender == sid; }))
            continue;
        if (auto* known = reserveOf (sid))
            kept.push_back (*known); // what it had left, not a fresh reserve
        else
            kept.push_back (fullReserve (sid, now));
    }
    reserves = std::move (kept);
    for (auto& budget : budgets)
        budget.reserve = reserveOf (budget.sender);
}

LessonIntake::Reserve* LessonIntake::reserveOf (std::string_view sender)
{
    for (auto& reserve : reserves)
        if (reserve.sender == sender)
            return &reserve;
    return nullptr;
}

LessonIntake::Budget& LessonIntake::budgetFor (std::string_view sender)
{
    if (sender.empty())
        return noSender;

    for (auto& budget : budgets)
        if (budget.sender == sender)
            return budget;

    auto* reserve = reserveOf (sender);
    if (reserve == nullptr && newSenders >= (int) kMaxSenders)
        return otherSenders;
    if (reserve == nullptr)
        ++newSenders;
    return budgets.emplace_back (Budget { std::string (sender), 0, 0, reserve });
}

bool LessonIntake::spend (Budget& budget, juce::int64 size, double now)
{
    if (budget.messages >= kMaxMessagesPerSecond || budget.bytes + size > kMaxBytesPerSecond)
        return false;

    const auto fromReserve = [&]
    {
        if (budget.reserve == nullptr)
            return false;
        budget.reserve->refill (now);
        return budget.reserve->spend (size);
    };
    if (! fromReserve())
    {
        if (poolMessages <= 0 || poolBytes < size)
            return false;
        --poolMessages;
        poolBytes -= size;
    }

    ++budget.messages;
    budget.bytes += size;
    return true;
}

void LessonIntake::tellDropped (const Budget& budget)
{
    juce::String who;
    if (&budget == &noSender)
    {
        if (std::exchange (toldNoSender, true))
            return;
        who = "frames without a sender";
    }
    else if (&budget == &otherSenders)
    {
        if (std::exchange (toldOtherSenders, true))
            return;
        who = "frames of senders past the first " + juce::String (kMaxSenders) + " new ones in a second";
    }
    else
    {
        if (toldSenders.size() >= kMaxToldSenders || std::find (toldSenders.begin(), toldSenders.end(), budget.sender) != toldSenders.end())
            return;
        toldSenders.push_back (budget.sender);
        // The sender's text is outside input: only printable ASCII of it reaches the log.
        auto shown = budget.sender;
        for (auto& c : shown)
            if (c < 0x20 || c > 0x7E)
                c = '?';
        who = "frames of sender '" + juce::String (shown) + "'";
    }
    TonariumLog::write ("Lesson: " + who + " past their budget are dropped unread");
}

bool LessonIntake::admit (const juce::String& text, double now, const std::vector<juce::String>& accepted)
{
    acceptOnly (accepted, now);
    if (now - secondStartMs >= 1000.0 || now < secondStartMs)
        beginSecond (now);

    // The text is held as UTF-8: its bytes are looked at in place.
    const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    auto& budget = budgetFor (senderOf (bytes));
    if (spend (budget, (juce::int64) bytes.size(), now))
        return true;

    ++droppedCount;
    tellDropped (budget);
    return false;
}
