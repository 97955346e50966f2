#include "lesson/LessonIntake.h"

namespace
{
/** The log says that frames are dropped at most this often. */
constexpr double kTellEveryMs = 60000.0;

bool isJsonSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
} // namespace

LessonIntake::LessonIntake()
{
    budgets.reserve (kMaxSenders);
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

LessonIntake::Budget& LessonIntake::budgetFor (std::string_view sender)
{
    if (sender.empty())
        return noSender;

    for (auto& budget : budgets)
        if (budget.sender == sender)
            return budget;

    if (budgets.size() >= kMaxSenders)
        return otherSenders;

    budgets.push_back ({ std::string (sender), 0, 0 });
    return budgets.back();
}

bool LessonIntake::admit (const juce::String& text, double now)
{
    if (now - secondStartMs >= 1000.0 || now < secondStartMs)
    {
        secondStartMs = now;
        budgets.clear();
        noSender = {};
        otherSenders = {};
        totalMessages = 0;
        totalBytes = 0;
    }

    // The text is held as UTF-8: its bytes are looked at in place.
    const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const auto size = (juce::int64) bytes.size();
    bool admitted = totalMessages < kMaxTotalMessagesPerSecond && totalBytes + size <= kMaxTotalBytesPerSecond;

    if (admitted)
    {
        auto& budget = budgetFor (senderOf (bytes));
        admitted = budget.messages < kMaxMessagesPerSecond && budget.bytes + size <= kMaxBytesPerSecond;

        if (admitted)
        {
            ++budget.messages;
            budget.bytes += size;
            ++totalMessages;
            totalBytes += size;
            return true;
        }
    }

    ++droppedCount;
    if (now - lastToldMs >= kTellEveryMs || now < lastToldMs)
    {
        lastToldMs = now;
        juce::Logger::writeToLog ("Lesson: frames past a sender's " + juce::String (kMaxMessagesPerSecond) + " a second or "
                                  + juce::String (kMaxBytesPerSecond / 1024) + " KB a second are dropped unread");
    }
    return false;
}
