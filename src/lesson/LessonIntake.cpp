#include "lesson/LessonIntake.h"

#include "base/TonariumLog.h"

#include <algorithm>
#include <utility>

namespace
{
bool isJsonSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
} // namespace

LessonIntake::LessonIntake()
{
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

void LessonIntake::beginSecond (double now, const std::vector<LessonPlayback::Stream>& partners)
{
    secondStartMs = now;
    budgets.clear();
    knownSenders = newSenders = 0;
    poolMessages = kMaxTotalMessagesPerSecond - kReservedMessagesPerSecond;
    poolBytes = kMaxTotalBytesPerSecond - kReservedBytesPerSecond;
    noSender = { {}, 0, 0, kReservedMessagesPerSecond, kReservedBytesPerSecond, true };
    otherSenders = {};

    for (const auto& partner : partners)
        if (const auto sid = countedSender (partner.sid); ! sid.empty() && knownSenders < (int) kMaxSenders)
            reserveFor (budgets.emplace_back (Budget { std::string (sid) }));
}

std::string_view LessonIntake::countedSender (const juce::String& sid)
{
    // As senderOf reads it from a frame: up to a quote or an escape, and no longer than the cut.
    const std::string_view text (sid.toRawUTF8(), sid.getNumBytesAsUTF8());
    return text.substr (0, std::min ({ text.find ('"'), text.find ('\\'), kMaxSenderChars }));
}

bool LessonIntake::isKnown (std::string_view sender, const std::vector<LessonPlayback::Stream>& partners) const
{
    return knownSenders < (int) kMaxSenders
           && std::any_of (partners.begin(), partners.end(), [sender] (const LessonPlayback::Stream& partner)
                           { return countedSender (partner.sid) == sender; });
}

void LessonIntake::reserveFor (Budget& budget)
{
    // A partner that becomes known within a second takes its reserve from what is left of it.
    ++knownSenders;
    budget.known = true;
    budget.reservedMessages = std::min (kReservedMessagesPerSecond, poolMessages);
    budget.reservedBytes = std::min (kReservedBytesPerSecond, poolBytes);
    poolMessages -= budget.reservedMessages;
    poolBytes -= budget.reservedBytes;
}

LessonIntake::Budget& LessonIntake::budgetFor (std::string_view sender, const std::vector<LessonPlayback::Stream>& partners)
{
    if (sender.empty())
        return noSender;

    for (auto& budget : budgets)
        if (budget.sender == sender)
        {
            if (! budget.known && isKnown (sender, partners))
                reserveFor (budget);
            return budget;
        }

    const bool known = isKnown (sender, partners);
    if (! known && newSenders >= (int) kMaxSenders)
        return otherSenders;

    auto& budget = budgets.emplace_back (Budget { std::string (sender) });
    if (known)
        reserveFor (budget);
    else
        ++newSenders;
    return budget;
}

bool LessonIntake::spend (Budget& budget, juce::int64 size)
{
    if (budget.messages >= kMaxMessagesPerSecond || budget.bytes + size > kMaxBytesPerSecond)
        return false;

    if (budget.reservedMessages > 0 && budget.reservedBytes >= size)
    {
        --budget.reservedMessages;
        budget.reservedBytes -= size;
    }
    else if (poolMessages > 0 && poolBytes >= size)
    {
        --poolMessages;
        poolBytes -= size;
    }
    else
    {
        return false;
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

bool LessonIntake::admit (const juce::String& text, double now, const std::vector<LessonPlayback::Stream>& partners)
{
    if (now - secondStartMs >= 1000.0 || now < secondStartMs)
        beginSecond (now, partners);

    // The text is held as UTF-8: its bytes are looked at in place.
    const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    auto& budget = budgetFor (senderOf (bytes), partners);
    if (spend (budget, (juce::int64) bytes.size()))
        return true;

    ++droppedCount;
    tellDropped (budget);
    return false;
}
